#include "tempreceipts/tempreceipts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "children/grades.h"
#include "services/session.h"
#include "common/clock.h"
#include "common/config.h"
#include "services/head.h"
#include "common/inifile.h"
#include "db/sqlhelpers.h"
#include "report/escpos.h"
#include "db/numbers.h"
#include "fees/ways.h"
#include "common/groupfolder.h"

namespace xm::lssj {

namespace {

const QString kSource = QStringLiteral("frxdb");

QString readNotice(const QString& programFolder) {
    QFile file(resolvePathCI(programFolder, QStringLiteral("msg.dat")));
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return {};
    return IniFile::decode(file.readAll()).trimmed();
}

bool noticeExists(const QString& programFolder) {
    return QFileInfo::exists(resolvePathCI(programFolder, QStringLiteral("msg.dat")));
}

}  // namespace

std::optional<Money> lineAmount(const Line& l) {
    if (l.amountText.trimmed().isEmpty()) return Money();
    return Money::parseTyped(l.amountText);
}

Money dueOf(const QVector<Line>& lines) {
    Money sum;
    for (const Line& l : lines) sum += lineAmount(l).value_or(Money());
    return sum;
}

Money receivedFor(Money due, int discountTenths) {
    if (discountTenths == 0) return due;
    return due.mulDiv(discountTenths, 100, Rounding::HalfAwayFromZero).roundedCents();
}

std::optional<int> parseDiscount(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return 0;
    const auto m = Money::parse(t);
    if (!m || m->isNegative()) return std::nullopt;
    // Tenths of a 折, rounded to the one decimal the box shows.
    const int64_t tenths = m->mulDiv(10, Money::kScale, Rounding::HalfAwayFromZero).raw();
    if (tenths > 99) return std::nullopt;
    return int(tenths);
}

QString discountText(int discountTenths) {
    return Money::fromRaw(int64_t(discountTenths) * Money::kScale / 10).toPlain();
}

QVector<Line> chargedLines(const QVector<Line>& lines) {
    QVector<Line> out;
    for (const Line& l : lines) {
        if (l.content.trimmed().isEmpty()) continue;
        const auto a = lineAmount(l);
        if (!a || *a <= Money()) continue;
        out << l;
    }
    return out;
}

QString sfnrOf(const QVector<Line>& lines) {
    QString s;
    for (const Line& l : chargedLines(lines))
        s += l.content + QStringLiteral(":") + l.amountText.trimmed() + QStringLiteral("元;");
    return s;
}

QString checkReceipt(const Receipt& r) {
    if (r.xm.trimmed().isEmpty()) return QStringLiteral("幼儿姓名不能为空");
    if (r.ssje <= Money()) return QStringLiteral("收费金额不能为0");
    for (int i = 0; i < r.lines.size(); ++i)
        if (!lineAmount(r.lines[i]))
            return (Money::hasMoreThanCents(r.lines[i].amountText) ? QStringLiteral("第%1行的收费金额“%2”超过两位小数，请输入到分为止的金额")
                                                                    : QStringLiteral("第%1行的收费金额“%2”不是数字"))
                .arg(i + 1)
                .arg(r.lines[i].amountText.trimmed());
    if (r.xslb == kOld && r.oldxh.trimmed().isEmpty()) return QStringLiteral("请先选择老生幼儿");
    if (!r.rq.isValid()) return QStringLiteral("收据日期无效");
    if (!isPaymentWay(r.way.trimmed())) return QStringLiteral("缴费方式“%1”无效，应为%2之一").arg(r.way.trimmed(), paymentWays().join(QStringLiteral("、")));
    return {};
}

Saved save(Session& session, const Receipt& r) {
    Database& db = session.database();
    const QString problem = checkReceipt(r);
    if (!problem.isEmpty()) throw std::invalid_argument(problem.toStdString());

    const QString jffs = r.way.trimmed();
    const Money due = dueOf(r.lines);
    const QString jfy = QString::number(r.rq.year());
    const QString jfm = QString::number(r.rq.month());
    const double zkl = r.discountTenths / 10.0;
    const QVector<Line> charged = chargedLines(r.lines);

    // Everything of one receipt, or nothing: the number is drawn inside the
    // transaction, so a fee payment can never be handed the same one.
    Transaction tx(db);
    Saved s;
    s.lsh = getlsh(db).trimmed();
    if (s.lsh.isEmpty()) throw DbError(QStringLiteral("未能取得收据号"));
    const bool isNew = r.xslb != kOld;
    s.xh = isNew ? getxh(db) : r.oldxh.trimmed();

    if (isNew && r.saveChild) {
        db.exec(QStringLiteral("insert into yeda(xm,xh,xb,csny,nj,bj,sj,rysj,bm,yesfzh,zkl) values(?,?,?,?,?,?,?,?,?,?,?)"),
                {r.xm.trimmed(), s.xh, r.xb, r.csny.isValid() ? QVariant(r.csny) : QVariant(), children::gradeOfClass(db, r.bj), r.bj, r.sj,
                 r.rq, get_namepy(r.xm.trimmed(), session.folders()), r.yesfzh.trimmed(), zkl});
    }
    if (db.exec(QStringLiteral("insert into lssjb(lsh,xm,xb,rq,xslb,sfnr,sfje,zkl,ssje,bz,bj) values(?,?,?,?,?,?,?,?,?,?,?)"),
                {s.lsh, r.xm.trimmed(), r.xb, r.rq, r.xslb, sfnrOf(r.lines), QVariant::fromValue(due), zkl,
                 QVariant::fromValue(r.ssje), r.bz, r.bj}) != 1)
        throw DbError(QStringLiteral("临时收据未能写入"));
    if (db.exec(QStringLiteral("insert into jfjl(xh,jfje,ssje,jfsj,jffs,lsh,djlb,jsf,bz,jfy,jfm) values(?,?,?,?,?,?,?,?,?,?,?)"),
                {s.xh, QVariant::fromValue(due), QVariant::fromValue(r.ssje), r.rq, jffs, s.lsh, QStringLiteral("2"),
                 QStringLiteral("否"), QString(), jfy, jfm}) != 1)
        throw DbError(QStringLiteral("缴费记录未能写入"));
    for (const Line& l : charged)
        db.exec(QStringLiteral("insert into jflsb(lsh,jfxm,jfje,xh,jfy,jfm,jflb,sfbm) values(?,?,?,?,?,?,?,?)"),
                {s.lsh, l.content, QVariant::fromValue(*lineAmount(l)), s.xh, jfy, jfm, QStringLiteral("1"),
                 QStringLiteral("lssj")});
    tx.commit();
    if (isNew && r.saveChild) emit session.childrenChanged();
    emit session.paymentsChanged();
    return s;
}

QStringList listHeaders() {
    return {QStringLiteral("流水号"), QStringLiteral("姓名"), QStringLiteral("性别"), QStringLiteral("折扣"),
            QStringLiteral("金额"),   QStringLiteral("实收"), QStringLiteral("日期"), QStringLiteral("班级"),
            QStringLiteral("幼儿类别"), QStringLiteral("备注")};
}

QVector<Row> listReceipts(Database& db, const QDate& from, const QDate& to) {
    // rq holds 'YYYY-MM-DD'; a stored time of day would still fall on its day.
    return db.query(QStringLiteral("select lsh as 流水号,xm as 姓名,xb as 性别,zkl as 折扣,sfje as 金额,ssje as 实收,"
                                   "rq as 日期,bj as 班级,xslb as 幼儿类别,bz as 备注 from lssjb "
                                   "where rq>=? and rq<? order by rq,lsh"),
                    {from, to.addDays(1)});
}

QVector<Row> receiptLines(Database& db, const QString& lsh) {
    return db.query(QStringLiteral("select jfxm as 缴费项目,jfje as 缴费金额 from jflsb where lsh=? order by id"), {lsh});
}

bool isTempReceipt(Database& db, const QString& lsh) {
    return db.exists(QStringLiteral("select 1 from lssjb where lsh=?"), {lsh});
}

// ---------------------------------------------------------------- templates

void saveTemplate(const QString& file, const Template& t) {
    for (const Line& l : t.lines) {
        const QString key = l.content.trimmed();
        if (key.contains(QLatin1Char('=')) || key.startsWith(QLatin1Char('[')) || key.startsWith(QLatin1Char(';')) ||
            key.contains(QLatin1Char('\n')) || key.contains(QLatin1Char('\r')))
            throw std::runtime_error(
                QStringLiteral("收费内容“%1”含有不能保存到模板的字符（= [ ; 或换行）").arg(key).toStdString());
    }
    makeFolders(QFileInfo(file).absolutePath());
    IniFile ini(file);  // reads what the file already holds
    for (const Line& l : t.lines) {
        if (l.content.trimmed().isEmpty()) continue;
        ini.writeString(QStringLiteral("sfxm"), l.content.trimmed(), l.amountText.trimmed());
    }
    ini.writeString(QStringLiteral("yyje"), QStringLiteral("value"), t.due);
    ini.writeString(QStringLiteral("zkl"), QStringLiteral("value"), t.discount);
    ini.writeString(QStringLiteral("ssje"), QStringLiteral("value"), t.received);
    ini.writeBool(QStringLiteral("sffs"), QStringLiteral("value"), t.way == QStringLiteral("现金"));
    ini.writeString(QStringLiteral("sffs"), QStringLiteral("fkfs"), t.way);
    ini.writeString(QStringLiteral("bz"), QStringLiteral("value"), t.bz);
    ini.save();
}

Template loadTemplate(const QString& file) {
    Template t;
    IniFile ini(file);
    for (const QString& key : ini.keys(QStringLiteral("sfxm")))
        t.lines << Line{key, ini.readString(QStringLiteral("sfxm"), key)};
    t.due = ini.readString(QStringLiteral("yyje"), QStringLiteral("value"));
    t.discount = ini.readString(QStringLiteral("zkl"), QStringLiteral("value"), QStringLiteral("0"));
    t.received = ini.readString(QStringLiteral("ssje"), QStringLiteral("value"));
    const QString way = ini.readString(QStringLiteral("sffs"), QStringLiteral("fkfs")).trimmed();
    t.way = isPaymentWay(way) ? way
            : ini.readBool(QStringLiteral("sffs"), QStringLiteral("value"), true) ? QStringLiteral("现金")
                                                                                : QStringLiteral("刷卡");
    t.bz = ini.readString(QStringLiteral("bz"), QStringLiteral("value"));
    return t;
}

QString rememberedTemplate(const IniFile& ini) { return cfg::lssfmb(ini); }

void rememberTemplate(IniFile& ini, const QString& name) { cfg::setLssfmb(ini, name); }

QString templateFile(const QString& folder, const QString& name) { return folder + QStringLiteral("config/") + name; }

// ---------------------------------------------------------------- printing

bool prepareReceipts(Database& db, const IniFile& ini, const ProgramFolders& folders, const QString& lsh, ReceiptJob* job,
                     QString* error) {
    job->receipts.clear();
    auto fail = [&](const QString& m) {
        if (error) *error = m;
        job->receipts.clear();
        return false;
    };
    const bool vertical = cfg::printFx(ini);
    const int paper = cfg::printW(ini);
    const int copies = cfg::printZs(ini);
    job->printer = cfg::printXp(ini);

    const auto rec = db.queryOne(QStringLiteral("select * from lssjb where lsh=?"), {lsh});
    if (!rec) return fail(QStringLiteral("临时收据 %1 不存在，无法打印。").arg(lsh));
    const QString rel = receiptTemplate(vertical, paper);
    if (rel.isEmpty()) return fail(receiptTemplateLostMessage());
    const QString file = folders.resourceFile(rel);
    if (!QFileInfo::exists(file)) return fail(QStringLiteral("打印模板文件丢失：%1 不存在，打印任务已取消。").arg(rel));

    const QString dwmc = cfg::dwmc(ini);
    const QString tel = cfg::dwlxdh(ini);
    const QString xm = rec->text(QStringLiteral("xm"));
    const QString bj = rec->text(QStringLiteral("bj"));
    const QString bz = rec->text(QStringLiteral("bz"));
    const Money due = rec->money(QStringLiteral("sfje"));
    const Money got = rec->money(QStringLiteral("ssje"));
    const QString month = parseDbDate(rec->value(QStringLiteral("rq"))).toString(QStringLiteral("yyyy-MM"));
    // The way of payment, kept with the payment row of the receipt.
    const QString way =
        db.scalar(QStringLiteral("select jffs from jfjl where lsh=? and djlb='2' order by id limit 1"), {lsh}).toString().trimmed();
    const QString notice = readNotice(folders.data);
    const bool hasNotice = noticeExists(folders.data);
    const QString logo = folders.resourceFile(QStringLiteral("image/logo.jpg"));
    const QString now = db.clock().now().toString(QStringLiteral("yyyy-M-d hh:mm:ss"));

    for (int pass = 0; pass < copies; ++pass) {
        const QVector<Row> lines =
            db.query(QStringLiteral("select jfxm,jfje as sfje from jflsb where lsh=? order by id"), {lsh});
        if (lines.isEmpty()) continue;
        report::Report r;
        QString err;
        if (!r.load(file, &err)) return fail(err + QStringLiteral("，打印任务已取消。"));
        ReceiptFace f;
        f.dwmc = dwmc;
        f.tel = tel;
        f.address = cfg::dwdz(ini);
        f.skr = cfg::skr(ini);
        f.logo = logo;
        f.lsh = lsh;
        f.printed = now;
        f.xm = xm;
        f.bj = bj;
        f.total = due;
        f.received = got;
        f.change = due;
        f.rollName = QStringLiteral("姓名:") + xm + QStringLiteral("\r\n班级:") + bj;
        f.rollMonth = month;
        f.rollRemark = QStringLiteral("备注:") + bz;
        f.sheetMonth = QStringLiteral("缴费月份:") + month;
        f.way = way;
        f.withNotice = hasNotice;
        f.rollNotice = notice;
        f.sheetNotice = QStringLiteral("备注:") + bz + QStringLiteral("\r\n") + notice;
        fillReceiptFace(r, vertical, f, lines);
        r.bindData(kSource, lines);
        job->receipts << r;
    }
    return true;
}

bool renderReceiptsPdf(Database& db, const IniFile& ini, const ProgramFolders& folders, const QString& lsh,
                       const QString& pdfFile, QString* error) {
    ReceiptJob job;
    if (!lssj::prepareReceipts(db, ini, folders, lsh, &job, error)) return false;
    if (job.receipts.isEmpty()) {
        if (error) *error = QStringLiteral("临时收据 %1 没有可打印的收费内容。").arg(lsh);
        return false;
    }
    QVector<const report::Report*> list;
    for (const auto& r : job.receipts) list << &r;
    return report::writePdf(list, pdfFile, error);
}

bool renderReceiptsEscPos(Database& db, const IniFile& ini, const ProgramFolders& folders, const QString& lsh, int dots,
                          QByteArray* out, QString* error) {
    ReceiptJob job;
    if (!lssj::prepareReceipts(db, ini, folders, lsh, &job, error)) return false;
    if (job.receipts.isEmpty()) {
        if (error) *error = QStringLiteral("临时收据 %1 没有可打印的收费内容。").arg(lsh);
        return false;
    }
    QVector<const report::Report*> list;
    for (const auto& r : job.receipts) list << &r;
    *out = escpos::encodeReports(list, dots);
    return true;
}

}  // namespace xm::lssj
