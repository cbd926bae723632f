#include "vehicles/vehicles.h"

#include <QImage>

#include "common/messages.h"
#include "report/report.h"

namespace xm::vehicles {

namespace {

const QString kHint = QStringLiteral("操作提示");

Vehicle vehicleOf(const Row& r) {
    Vehicle v;
    v.cphm = r.text(QStringLiteral("cphm"));
    v.scdh = r.text(QStringLiteral("scdh"));
    v.sjxm = r.text(QStringLiteral("sjxm"));
    v.sjdh = r.text(QStringLiteral("sjdh"));
    v.gcsj = parseDbDate(r.value(QStringLiteral("gcsj")));
    v.cllb = r.text(QStringLiteral("cllb"));
    v.bz = r.text(QStringLiteral("bz"));
    v.zp = r.blob(QStringLiteral("zp"));
    v.isprint = r.boolean(QStringLiteral("isprint"));
    return v;
}

QVariant dateOrNull(const QDate& d) { return d.isValid() ? QVariant(dbDate(d)) : QVariant(); }

Money sumBetween(Database& db, const QString& plate, const QDate& from, const QDate& until) {
    // Refuel dates are stored as 'YYYY-MM-DD' (a time may follow).
    return Money::fromRaw(db.scalar(QStringLiteral("select coalesce(sum(jyje),0) from jyjl where cphm=? and jysj>=? and jysj<?"),
                                    {plate, dbDate(from), dbDate(until)})
                              .toLongLong());
}

}  // namespace

const QStringList& kinds() {
    static const QStringList k{QStringLiteral("小车"), QStringLiteral("货车"), QStringLiteral("校车")};
    return k;
}

int iconOfKind(const QString& kind) { return int(kinds().indexOf(kind)); }

QVector<Vehicle> list(Database& db) {
    QVector<Vehicle> out;
    for (const Row& r : db.query(QStringLiteral("select * from clxx order by id"))) out.push_back(vehicleOf(r));
    return out;
}

std::optional<Vehicle> find(Database& db, const QString& plate) {
    const auto r = db.queryOne(QStringLiteral("select * from clxx where cphm=?"), {plate});
    if (!r) return std::nullopt;
    return vehicleOf(*r);
}

QString tooltip(const Vehicle& v) {
    return QStringLiteral("车牌号码:") + v.cphm + QStringLiteral("\n随车电话:") + v.scdh + QStringLiteral("\n司机姓名:") +
           v.sjxm + QStringLiteral("\n司机电话:") + v.sjdh + QStringLiteral("\n购车时间:") +
           (v.gcsj.isValid() ? dbDate(v.gcsj) : QString());
}

void add(Database& db, const Vehicle& v) {
    const QString plate = v.cphm.trimmed();
    if (plate.isEmpty()) throw Refused(QStringLiteral("车版号码不能为空！"), QStringLiteral("错误提示"));
    Transaction tx(db);
    if (db.exists(QStringLiteral("select 1 from clxx where cphm=?"), {plate}))
        throw Refused(QStringLiteral("车牌号码“%1”已存在，不能重复增加！").arg(plate), QStringLiteral("错误提示"));
    db.exec(QStringLiteral("insert into clxx(cphm,scdh,sjxm,sjdh,gcsj,bz,cllb,zp,isprint) values(?,?,?,?,?,?,?,?,1)"),
            {plate, v.scdh, v.sjxm, v.sjdh, dateOrNull(v.gcsj), v.bz, v.cllb,
             v.zp.isEmpty() ? QVariant() : QVariant(v.zp)});
    tx.commit();
}

bool update(Database& db, const Vehicle& v) {
    const QString plate = v.cphm.trimmed();
    if (plate.isEmpty()) throw Refused(QStringLiteral("车版号码不能为空！"), QStringLiteral("错误提示"));
    Transaction tx(db);
    const int n = db.exec(QStringLiteral("update clxx set scdh=?,sjxm=?,sjdh=?,cllb=?,gcsj=?,bz=? where cphm=?"),
                          {v.scdh, v.sjxm, v.sjdh, v.cllb, dateOrNull(v.gcsj), v.bz, plate});
    if (n > 0 && !v.zp.isEmpty()) db.exec(QStringLiteral("update clxx set zp=? where cphm=?"), {v.zp, plate});
    tx.commit();
    return n > 0;
}

void addRefuel(Database& db, const QString& plate, const QDate& date, Money amount) {
    if (amount.raw() <= 0) throw Refused(QStringLiteral("加油金额不能为零"), QStringLiteral("信息提示"));
    const QString p = plate.trimmed();
    if (p.isEmpty()) throw Refused(QStringLiteral("车牌号码不能为空！"), QStringLiteral("信息提示"));
    if (!date.isValid()) throw Refused(QStringLiteral("加油时间不正确！"), QStringLiteral("信息提示"));
    Transaction tx(db);
    // A refuel of a vehicle not stored yet would never reach its sheet and
    // could not hold back its deletion.
    if (!db.exists(QStringLiteral("select 1 from clxx where cphm=?"), {p}))
        throw Refused(QStringLiteral("请先保存车辆信息，再记录加油。"), QStringLiteral("信息提示"));
    db.exec(QStringLiteral("insert into jyjl(cphm,jysj,jyje) values(?,?,?)"), {p, dbDate(date), QVariant::fromValue(amount)});
    db.exec(QStringLiteral("update clxx set isprint=0 where cphm=?"), {p});
    tx.commit();
}

QVector<Row> refuels(Database& db, const QString& plate) {
    return db.query(QStringLiteral("select jysj as 加油时间,jyje as 加油金额 from jyjl where cphm=? order by jysj desc, ID desc"),
                    {plate});
}

Money monthTotal(Database& db, const QString& plate, const QDate& today) {
    const QDate first(today.year(), today.month(), 1);
    return sumBetween(db, plate, first, first.addMonths(1));
}

Money yearTotal(Database& db, const QString& plate, const QDate& today) {
    const QDate first(today.year(), 1, 1);
    return sumBetween(db, plate, first, first.addYears(1));
}

QString monthTotalText(Database& db, const QString& plate, const QDate& today) {
    return QStringLiteral("本月合计：") + monthTotal(db, plate, today).toPlain() + QStringLiteral("元");
}

QString yearTotalText(Database& db, const QString& plate, const QDate& today) {
    return QStringLiteral("本年合计：") + yearTotal(db, plate, today).toPlain() + QStringLiteral("元");
}

void markPrinted(Database& db, const QString& plate) {
    db.exec(QStringLiteral("update clxx set isprint=1 where cphm=?"), {plate});
}

bool remove(Database& db, const QString& plate) {
    return db.exec(QStringLiteral("delete from clxx where cphm=?"), {plate}) > 0;
}

bool prepareSheet(report::Report& r, Database& db, const QString& templateFile, const QString& plate,
                  const QString& dwmc, const QDate& today, QString* error) {
    const auto v = find(db, plate);
    if (!v) {
        if (error) *error = QStringLiteral("车辆“%1”不存在。").arg(plate);
        return false;
    }
    if (!r.load(templateFile, error)) return false;
    r.setText(QStringLiteral("Memo1"), dwmc + QStringLiteral("车辆信息"));
    r.setText(QStringLiteral("cphm"), v->cphm);
    r.setText(QStringLiteral("scdh"), v->scdh);
    r.setText(QStringLiteral("sjxm"), v->sjxm);
    r.setText(QStringLiteral("sjdh"), v->sjdh);
    r.setText(QStringLiteral("gcsj"), v->gcsj.isValid() ? dbDate(v->gcsj) : QString());
    r.setText(QStringLiteral("bz"), v->bz);
    r.setText(QStringLiteral("cxlb"), v->cllb);
    r.setText(QStringLiteral("byhj"), monthTotalText(db, plate, today));
    if (!v->zp.isEmpty()) {
        const QImage img = QImage::fromData(v->zp);
        if (!img.isNull()) r.setPicture(QStringLiteral("zp"), img);
    }
    const QDate first(today.year(), 1, 1);
    r.bindData(QStringLiteral("frxclxx"),
               db.query(QStringLiteral("select jysj as 加油时间,jyje as 加油金额 from jyjl where cphm=? and jysj>=? and jysj<? "
                                       "order by jysj desc, ID desc"),
                        {plate, dbDate(first), dbDate(first.addYears(1))}));
    return true;
}

QStringList exportHeaders() {
    return {QStringLiteral("车牌号码"), QStringLiteral("车型"),     QStringLiteral("司机姓名"),
            QStringLiteral("司机电话"), QStringLiteral("随车电话"), QStringLiteral("购车时间"),
            QStringLiteral("加油次数"), QStringLiteral("本年加油合计"), QStringLiteral("加油总计")};
}

QVector<QStringList> exportLines(Database& db, const QDate& today) {
    const QDate first(today.year(), 1, 1);
    QVector<QStringList> out;
    for (const Row& r : db.query(
             QStringLiteral("select c.cphm,c.cllb,c.sjxm,c.sjdh,c.scdh,c.gcsj,"
                            "(select count(*) from jyjl j where j.cphm=c.cphm) as n,"
                            "(select coalesce(sum(jyje),0) from jyjl j where j.cphm=c.cphm and j.jysj>=? and j.jysj<?) as y,"
                            "(select coalesce(sum(jyje),0) from jyjl j where j.cphm=c.cphm) as t "
                            "from clxx c order by c.id"),
             {dbDate(first), dbDate(first.addYears(1))})) {
        const QDate bought = parseDbDate(r.value(QStringLiteral("gcsj")));
        out.push_back({r.text(QStringLiteral("cphm")), r.text(QStringLiteral("cllb")), r.text(QStringLiteral("sjxm")),
                       r.text(QStringLiteral("sjdh")), r.text(QStringLiteral("scdh")),
                       bought.isValid() ? dbDate(bought) : QString(), r.text(QStringLiteral("n")),
                       r.money(QStringLiteral("y")).toString(), r.money(QStringLiteral("t")).toString()});
    }
    return out;
}

DeleteResult deleteWithRule(Messenger& messenger, Database& db, const QString& plate, const std::function<bool()>& printSheet) {
    if (!askQuestion(messenger, QStringLiteral("确定要删除选定的车辆吗？"), QStringLiteral("询问"), MsgIcon::Question))
        return DeleteResult::Cancelled;
    const auto v = find(db, plate);
    if (!v) return DeleteResult::Cancelled;
    if (!v->isprint) {
        if (!askQuestion(messenger, QStringLiteral("该车还没有打印过加油记录，只有打印过加油记录后才可以删除车辆，确认打印加油记录吗？"),
                         QStringLiteral("询问"), MsgIcon::Question))
            return DeleteResult::NotPrinted;
        if (!printSheet || !printSheet()) return DeleteResult::NotPrinted;
        markPrinted(db, plate);
    }
    remove(db, plate);
    return DeleteResult::Deleted;
}

}  // namespace xm::vehicles
