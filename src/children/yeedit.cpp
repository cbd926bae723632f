#include "children/yeedit.h"

#include <QBuffer>
#include <QDate>

#include "services/head.h"
#include "services/session.h"
#include "db/numbers.h"

namespace xm {

namespace {

QString trimmed(const QString& s) { return s.trimmed(); }

// Columns written by a save, in the order of the insert statement.
const char* const kColumns[] = {"xm",   "xh",     "xb",   "csny",   "nj",    "bj",     "mq",  "sj",  "jtdz",
                                "email", "bydh",  "bydh1", "rysj",  "bm",    "sfgl",   "kqcode", "yesfzh", "mz",
                                "jg",   "ybf",    "dzf",  "jzsfzh", "jzgzdw", "jkdaf", "zkl", "qcqf"};

QVariant dateOrThrow(const QString& text) {
    const DateBoxValue v = dateBoxValue(text);
    if (!v.error.isEmpty()) throw DbError(v.error);
    return v.value;
}

// Values in the order of kColumns.
Params valuesOf(const ChildRecord& r, const ProgramFolders& folder) {
    return {r.xm,     r.xh,     r.xb,         dateOrThrow(r.csny), r.nj,   r.bj,    r.mq,     r.sj,
            r.jtdz,   r.email,  r.bydh,       r.bydh1,             dateOrThrow(r.rysj), get_namepy(r.xm, folder),
            r.sfgl,   r.kqcode, r.yesfzh,     r.mz,                r.jg,   r.ybf,   r.dzf,    r.jzsfzh,
            r.jzgzdw, r.jkdaf,  r.zkl, r.qcqf.isZero() ? QVariant() : QVariant::fromValue(r.qcqf)};
}

}  // namespace

std::optional<ChildCheckFailure> checkChild(const ChildRecord& r) {
    if (trimmed(r.xm).isEmpty()) return ChildCheckFailure{QStringLiteral("幼儿姓名不能为空！"), ChildField::Name};
    if (trimmed(r.csny).isEmpty()) return ChildCheckFailure{QStringLiteral("幼儿生日不能为空！"), ChildField::None};
    if (trimmed(r.nj).isEmpty()) return ChildCheckFailure{QStringLiteral("幼儿所在年级不能为空！"), ChildField::Grade};
    if (trimmed(r.bj).isEmpty()) return ChildCheckFailure{QStringLiteral("幼儿所在班级不能为空！"), ChildField::Class};
    if (trimmed(r.mq).isEmpty()) return ChildCheckFailure{QStringLiteral("幼儿家长姓名不能为空！"), ChildField::Parent};
    if (trimmed(r.sj).isEmpty()) return ChildCheckFailure{QStringLiteral("幼儿家长联系电话不能为空！"), ChildField::Phone};
    return std::nullopt;
}

DateBoxValue dateBoxValue(const QString& text) {
    QString t = text;
    t.remove(QLatin1Char('-'));
    if (t.trimmed().isEmpty()) return {};
    const QDate d = QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) return {QVariant(), QStringLiteral("'%1'不是有效的日期").arg(text.trimmed())};
    return {d, {}};
}

std::optional<ChildRecord> loadChild(Database& db, const QString& xh) {
    const QVector<Row> rows = db.query(QStringLiteral("select * from yeda where xh=?"), {xh});
    if (rows.size() != 1) return std::nullopt;
    const Row& row = rows.front();
    ChildRecord r;
    auto t = [&](const char* c) { return row.text(QLatin1String(c)); };
    r.xh = t("xh");
    r.xm = t("xm");
    r.xb = t("xb") == QStringLiteral("男") ? QStringLiteral("男") : QStringLiteral("女");
    const QDate csny = parseDbDate(row.value(QStringLiteral("csny")));
    r.csny = csny.isValid() ? csny.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    const QDate rysj = parseDbDate(row.value(QStringLiteral("rysj")));
    r.rysj = rysj.isValid() ? rysj.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    r.mz = t("mz");
    r.jg = t("jg");
    r.nj = t("nj");
    r.bj = t("bj");
    r.mq = t("mq");
    r.sj = t("sj");
    r.jtdz = t("jtdz");
    r.email = t("email");
    r.kqcode = t("kqcode");
    r.bydh = t("bydh");
    r.bydh1 = t("bydh1");
    r.yesfzh = t("yesfzh");
    r.jzsfzh = t("jzsfzh");
    r.jzgzdw = t("jzgzdw");
    auto yes = [&](const char* c) { return t(c) == QStringLiteral("是") ? QStringLiteral("是") : QStringLiteral("否"); };
    r.dzf = yes("dzf");
    r.ybf = yes("ybf");
    r.jkdaf = yes("jkdaf");
    r.zkl = row.real(QStringLiteral("zkl"));
    r.qcqf = row.money(QStringLiteral("qcqf"));
    r.sfgl = t("sfgl");
    return r;
}

QByteArray loadChildPhoto(Database& db, const QString& xh) {
    const auto row = db.queryOne(QStringLiteral("select zp from yeda where xh=?"), {xh});
    return row ? row->blob(QStringLiteral("zp")) : QByteArray();
}

QByteArray encodeJpeg(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImage img = image;
    if (img.hasAlphaChannel()) img = img.convertToFormat(QImage::Format_RGB32);
    if (!img.save(&buf, "JPEG", quality)) return {};
    return bytes;
}

bool savepic(Database& db, const QString& xh, const QImage& photo) {
    if (photo.isNull()) return false;
    const QVector<Row> rows = db.query(QStringLiteral("select xh from yeda where xh=?"), {xh});
    if (rows.size() != 1) return false;
    const QByteArray jpeg = encodeJpeg(photo);
    if (jpeg.isEmpty()) return false;
    return db.exec(QStringLiteral("update yeda set zp=? where xh=?"), {jpeg, xh}) == 1;
}

int insertChild(Database& db, const ChildRecord& r, const QImage* photo, const ProgramFolders& folder) {
    QStringList cols, marks;
    for (const char* c : kColumns) {
        cols << QLatin1String(c);
        marks << QStringLiteral("?");
    }
    const Params values = valuesOf(r, folder);
    Transaction tx(db);
    const int n = db.exec(QStringLiteral("insert into yeda(%1) values(%2)").arg(cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                          values);
    if (n < 1) return n;
    // The number shown when the editor opened is handed out with the row.
    notexh(db, r.xh);
    if (photo && !photo->isNull()) savepic(db, r.xh, *photo);
    tx.commit();
    return n;
}

int updateChild(Database& db, const ChildRecord& r, const QImage* photo, const ProgramFolders& folder) {
    QStringList sets;
    Params values;
    const Params all = valuesOf(r, folder);
    for (int i = 0; i < int(std::size(kColumns)); ++i) {
        if (QLatin1String(kColumns[i]) == QLatin1String("xh")) continue;  // the key is never changed
        sets << QLatin1String(kColumns[i]) + QStringLiteral("=?");
        values << all[i];
    }
    values << r.xh;
    Transaction tx(db);
    const int n = db.exec(QStringLiteral("update yeda set %1 where xh=?").arg(sets.join(QLatin1Char(','))), values);
    if (n != 1) return n;  // rolled back: an ambiguous or missing key changes nothing
    if (photo && !photo->isNull()) savepic(db, r.xh, *photo);
    tx.commit();
    return n;
}

QString joinSfgl(const QStringList& codes) {
    QStringList out;
    for (const QString& c : codes)
        if (!out.contains(c)) out << c;
    return out.join(QLatin1Char(','));
}

QStringList splitSfgl(const QString& sfgl) { return sfgl.split(QLatin1Char(',')); }

IdNumberInfo readIdNumber(const QString& number) {
    IdNumberInfo info;
    if (number.size() != 18) return info;
    info.applies = true;
    info.birth = number.mid(6, 4) + QLatin1Char('-') + number.mid(10, 2) + QLatin1Char('-') + number.mid(12, 2);
    const QChar c = number.at(16);
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        info.male = (c.unicode() - '0') % 2 == 1;
    else
        info.sexUnreadable = true;
    return info;
}

QVector<Row> feeItemsForGrade(Database& db, const QString& grade) {
    return db.query(QStringLiteral("select * from sfxm where yybj=? or yybj=? order by id"), {grade, QStringLiteral("全部年级")});
}

QStringList ethnicGroupNames(Database& db) {
    QStringList r;
    for (const Row& row : db.query(QStringLiteral("select mzmc from mzb order by id"))) r << row.text(QStringLiteral("mzmc"));
    return r;
}

}  // namespace xm
