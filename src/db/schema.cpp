#include "db/schema.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/clock.h"
#include "common/inifile.h"
#include "common/safefile.h"
#include "db/numbers.h"
#include "db/dbfile.h"
#include "db/dbkey.h"
#include "db/pgbackend.h"
#include "db/serversettings.h"
#include "db/sqlhelpers.h"
#include "common/passwordhash.h"
#include "common/groupfolder.h"

namespace xm {

namespace {
// The hash of the initial password: worked out once per process (a key
// stretch costs a noticeable fraction of a second), with its own random salt.
const QString& initialAdminHash() {
    static const QString hash = hashPassword(QStringLiteral("qorvk"));
    return hash;
}
}  // namespace

const QVector<MigrationStep>& migrationSteps() {
    // Types as stored: Counter -> INTEGER PRIMARY KEY, Money -> INTEGER
    // (ten-thousandths), yes/no -> INTEGER 0/1, dates -> TEXT, Single -> REAL,
    // Memo -> TEXT, image -> BLOB. A NOT NULL column added to a table that may
    // already hold rows needs a default, so those get an empty one.
    static const QVector<MigrationStep> steps = {
        {"tempkq", "", "create table tempkq (ID INTEGER primary key,kqsj VarChar(20),kqid VarChar(20))"},
        {"addwplog", "", "create table addwplog (ID INTEGER primary key,wpdm VarChar(20),wpmc VarChar(20),wpsl INTEGER,addtime TEXT)"},
        {"tempkqtotal", "", "create table tempkqtotal (ID INTEGER primary key,kqid VarChar(20),kqts INTEGER)"},
        {"sftemp", "", "create table sftemp (ID INTEGER primary key,xh VarChar(20),xm VarChar(20),nj VarChar(20),bj VarChar(20),je INTEGER)"},
        {"templqwpxd", "", "create table templqwpxd (ID INTEGER primary key,lqr VarChar(12),lqsj TEXT,lsh varchar(20),lqxd varchar(255))"},
        {"printxp", "", "create table printxp (ID INTEGER primary key,jfxm VarChar(15),sfje INTEGER,wz varchar(2))"},
        {"kcb", "", "create table kcb (ID INTEGER primary key,hwbm varchar(8),hwmc varchar(50),hwgg varchar(50),jldw varchar(15),cgj INTEGER,kcl INTEGER,spms varchar(225))"},
        {"wplbb", "", "create table wplbb (ID INTEGER primary key,bm VarChar(4),mc VarChar(20))"},
        {"wplqlsb", "", "create table wplqlsb (ID INTEGER primary key,bm VarChar(8),mc varchar(50),sl INTEGER,lqr varchar(12),jsr varchar(12),lqsj TEXT,lsh varchar(20))"},
        {"clxx", "", "create table clxx (cphm VarChar(20) unique,scdh varchar(50),sjxm varchar(15),sjdh varchar(50),gcsj TEXT,bz TEXT,zp BLOB,cllb varchar(5),isprint INTEGER default 1 not null,id INTEGER primary key)"},
        {"jyjl", "", "create table jyjl (ID INTEGER primary key,cphm VarChar(20),jysj TEXT,jyje INTEGER)"},
        {"lssjb", "", "create table lssjb (ID INTEGER primary key,lsh VarChar(15) not null,xm varchar(15),xb varchar(2),rq TEXT,xslb varchar(15),bj varchar(15),sfnr TEXT,sfje INTEGER,zkl REAL,ssje INTEGER,bz TEXT)"},
        {"yjgl", "", "create table yjgl (ID INTEGER primary key,xh VarChar(15),lsh varchar(15) not null,xm varchar(15),bj varchar(15),yjsj TEXT,yjlb varchar(10),je INTEGER,ytje INTEGER,yjyy varchar(10),bz TEXT,printcount INTEGER default 0 not null)"},
        {"mzb", "", "create table mzb (id INTEGER primary key,mzmc VarChar(20) not null)"},
        {"zfjl", "", "create table zfjl (ID INTEGER primary key,lsh varchar(20),xh varchar(20),xm varchar(20),bj varchar(20),"
                     "jfje INTEGER,ssje INTEGER,jmje INTEGER,jfsj TEXT,jffs TEXT,jsf TEXT,jssj TEXT,jfy TEXT,jfm TEXT,"
                     "djlb varchar(1),bz varchar(50),jfmx TEXT,zfr varchar(20),zfsj TEXT)"},
        {"backconfig", "", "create table backconfig (fini BLOB)"},
        // The kindergarten's own pictures, one per name (mc), for every seat
        // to print the same: the collection code (收款码) on the fee notices.
        // tp holds the picture file's bytes; gxr / gxsj who set it and when.
        {"yeytp", "", "create table yeytp (ID INTEGER primary key,mc varchar(20) not null unique,tp BLOB,gxr varchar(50),gxsj TEXT)"},
        {"clxx", "isprint", "alter table clxx add column isprint INTEGER default 1 not null"},
        {"printxp", "sfje", "alter table printxp add column sfje INTEGER"},
        {"sfxm", "printwz", "alter table sfxm add column printwz varchar(2) default '1' not null"},
        {"jfjl", "bz", "alter table jfjl add column bz varchar(50)"},
        {"jflsb", "sfbm", "alter table jflsb add column sfbm varchar(10) not null default ''"},
        {"jflsb", "xh", "alter table jflsb add column xh varchar(20) not null default ''"},
        {"jflsb", "jfy", "alter table jflsb add column jfy varchar(4) not null default ''"},
        {"jflsb", "jfm", "alter table jflsb add column jfm varchar(2) not null default ''"},
        {"yeda", "isly", "alter table yeda add column isly INTEGER default 0 not null"},
        {"yeda", "bydh1", "alter table yeda add column bydh1 varchar(50)"},
        {"yeda", "yesfzh", "alter table yeda add column yesfzh varchar(18)"},
        {"yeda", "jzsfzh", "alter table yeda add column jzsfzh varchar(18)"},
        {"yeda", "mz", "alter table yeda add column mz varchar(20)"},
        {"yeda", "jg", "alter table yeda add column jg varchar(20)"},
        {"yeda", "dzf", "alter table yeda add column dzf varchar(2) default '是'"},
        {"yeda", "ybf", "alter table yeda add column ybf varchar(2) default '是'"},
        {"yeda", "jzgzdw", "alter table yeda add column jzgzdw varchar(50)"},
        {"yeda", "kqcode", "alter table yeda add column kqcode varchar(50)"},
        {"yeda", "jkdaf", "alter table yeda add column jkdaf varchar(2) default '是'"},
        {"yeda", "zkl", "alter table yeda add column zkl REAL default 0"},
        {"yeda", "yjf", "alter table yeda add column yjf varchar(2) default '否'"},
        {"jfjl", "djlb", "alter table jfjl add column djlb varchar(1)"},
        {"yfb", "qyxx", "alter table yfb add column qyxx INTEGER default 0"},
        {"yfb", "wpgl", "alter table yfb add column wpgl INTEGER default 0"},
        {"yfb", "gdzc", "alter table yfb add column gdzc INTEGER default 0"},
        {"yfb", "dsf", "alter table yfb add column dsf INTEGER default 0"},
        {"yfb", "issf", "alter table yfb add column issf INTEGER default 0"},
        // Set when an administrator gave the user a password: the user
        // chooses an own one at the next login.
        {"yfb", "yfmmcz", "alter table yfb add column yfmmcz INTEGER default 0"},
        {"wplqlsb", "mc", "alter table wplqlsb add column mc varchar(50)"},
        {"wplqlsb", "jldw", "alter table wplqlsb add column jldw varchar(15)"},
        {"jflsb", "wz", "alter table jflsb add column wz varchar(2)"},
        {"jflsb", "jflb", "alter table jflsb add column jflb varchar(2)"},
        {"yjgl", "printcount", "alter table yjgl add column printcount INTEGER default 0 not null"},
        {"yjgl", "lsh", "alter table yjgl add column lsh varchar(15) not null default ''"},
        {"yjgl", "ytje", "alter table yjgl add column ytje INTEGER"},
        // What the receipt of a payment showed of the attendance (the days
        // and the mode, 出勤 or 缺勤), so that a reprint shows the same.
        {"jfjl", "kqts", "alter table jfjl add column kqts INTEGER"},
        {"jfjl", "kqlb", "alter table jfjl add column kqlb varchar(2)"},
        // Who recorded a payment and on which computer: a payment refused
        // because another seat was quicker names them.
        {"jfjl", "sfr", "alter table jfjl add column sfr varchar(50)"},
        {"jfjl", "sfzd", "alter table jfjl add column sfzd varchar(100)"},
        // What a family already owed when the kindergarten started using the
        // program (期初欠费, Money): owed until a payment line pays it.
        {"yeda", "qcqf", "alter table yeda add column qcqf INTEGER"},
        // The cash handed over for a payment (Money; empty when paid by card
        // or recorded before it was kept): the receipt and its reprints show
        // it with the change.
        {"jfjl", "xjje", "alter table jfjl add column xjje INTEGER"},
        // The lines of bank and mobile-payment statements taken in as
        // payments (收款对账): one row per transaction number, written with
        // the payment, so a statement read twice pays nothing twice.
        {"dzjl", "", "create table dzjl (ID INTEGER primary key,jyh varchar(64) not null unique,lsh varchar(20),"
                     "xh varchar(20),jfy TEXT,jfm TEXT,jysj TEXT,je INTEGER,fkr varchar(100),bz TEXT,ly varchar(50),"
                     "czr varchar(50),czsj TEXT)"},
        // The column layouts of bank statements, saved by name for every seat.
        {"dzgs", "", "create table dzgs (ID INTEGER primary key,mc varchar(50) not null unique,rq varchar(50),"
                     "je varchar(50),fkr varchar(50),bz varchar(50),jyh varchar(50),sz varchar(50),srz varchar(20),"
                     "dfje varchar(50),jffs varchar(10))"},
        // The running numbers handed out so far (made with its first values
        // by createNumberCounters, see migrate()).
        {"bhb", "", counterTableSql()},
    };
    return steps;
}

const QStringList& ethnicGroups() {
    static const QStringList groups = QStringLiteral(
        "汉族 蒙古族 回族 藏族 维吾尔族 苗族 彝族 壮族 布依族 朝鲜族 满族 侗族 瑶族 白族 土家族 哈尼族 "
        "哈萨克族 傣族 黎族 傈僳族 佤族 畲族 高山族 拉祜族 水族 东乡族 纳西族 景颇族 柯尔克孜族 土族 "
        "达斡尔族 仫佬族 羌族 布朗族 撒拉族 毛南族 仡佬族 锡伯族 阿昌族 普米族 塔吉克族 怒族 乌孜别克族 "
        "俄罗斯族 鄂温克族 德昂族 保安族 裕固族 京族 塔塔尔族 独龙族 鄂伦春族 赫哲族 门巴族 珞巴族 基诺族")
                                         .split(QLatin1Char(' '));
    return groups;
}

namespace {

// Indexes that keep the look-ups of the fee screens and running numbers fast.
// An index is made only where its table has every one of its columns: an
// older file may hold a table of that name without them, and the migration
// leaves such a table as it is.
struct IndexDef { const char* name; const char* table; const char* columns; };
const IndexDef kIndexes[] = {
    {"idx_yeda_xh", "yeda", "xh"},
    {"idx_yeda_bj", "yeda", "bj,isly"},
    {"idx_yeda_nj", "yeda", "nj,isly"},
    // Search as you type reads the short columns it matches on from this
    // index instead of every child's row (which spills over into the pages of
    // the photo); only the children found are read whole.
    {"idx_yeda_find", "yeda", "isly,bm,xm,kqcode"},
    // The child management tree (a class's children when it is opened) and
    // the birthday lists read the few short columns they show from these,
    // never the rows themselves.
    {"idx_yeda_tree", "yeda", "isly,bj,xm,xb"},
    // The birthday lists read the enrolled children of one month (their
    // month key, see Dialect::monthKeyOf) in the order they are shown:
    // student number, then entry.
    {"idx_yeda_birthmonth", "yeda", "isly,monthkey(csny),xh,id,csny,xm,xb,bj,sj"},
    {"idx_jfjl_lsh", "jfjl", "lsh"},
    {"idx_jfjl_xh", "jfjl", "xh,jfy,jfm"},
    {"idx_jflsb_lsh", "jflsb", "lsh"},
    {"idx_jflsb_xh", "jflsb", "xh,jfy,jfm,sfbm"},
    {"idx_yjgl_lsh", "yjgl", "lsh"},
    {"idx_kcb_hwbm", "kcb", "hwbm"},
    // Goods statistics sum a period of the intake and issue logs; vouchers are
    // read by number; refuel totals by vehicle and date.
    {"idx_addwplog_period", "addwplog", "addtime,wpdm,wpsl"},
    {"idx_wplqlsb_period", "wplqlsb", "lqsj,bm,sl"},
    {"idx_wplqlsb_lsh", "wplqlsb", "lsh"},
    {"idx_jyjl_cphm", "jyjl", "cphm,jysj"},
    {"idx_jflsb_ym", "jflsb", "jfy,jfm,xh,sfbm"},
    {"idx_jfjl_ym", "jfjl", "jfy,jfm"},
    {"idx_jfjl_jfsj", "jfjl", "jfsj,lsh,jfje,ssje"},
    {"idx_jflsb_lshx", "jflsb", "lsh,xh,sfbm,jfje"},
    {"idx_jfjl_jssj", "jfjl", "jssj"},
    {"idx_zfjl_lsh", "zfjl", "lsh"},
    {"idx_dzjl_lsh", "dzjl", "lsh"},
    {"idx_dzjl_xh", "dzjl", "xh"},
};

// Indexes of earlier versions that one above has replaced: dropped where they
// are still found, so that writing a child does not keep them up to date.
const char* const kReplacedIndexes[] = {"idx_yeda_birth"};

QStringList replacedIndexesPresent(Database& db) {
    QStringList out;
    for (const char* name : kReplacedIndexes)
        if (db.dialect().indexExists(QLatin1String(name))) out << QLatin1String(name);
    return out;
}

// An index's keys: its columns, and monthkey(column) for the month of a date.
QStringList indexKeys(const IndexDef& ix) { return QString::fromLatin1(ix.columns).split(QLatin1Char(',')); }

const QString kMonthKey = QStringLiteral("monthkey(");

QString keyColumn(const QString& key) {
    return key.startsWith(kMonthKey) ? key.mid(kMonthKey.size()).chopped(1) : key;
}

QString keySql(Database& db, const QString& key) {
    return key.startsWith(kMonthKey) ? db.dialect().monthKeyOf(keyColumn(key)) : key;
}

// The indexes not yet made whose table exists with all their columns.
QVector<const IndexDef*> missingIndexes(Database& db) {
    QVector<const IndexDef*> out;
    for (const IndexDef& ix : kIndexes) {
        if (db.dialect().indexExists(QLatin1String(ix.name))) continue;
        const QString table = QLatin1String(ix.table);
        if (!db.hasTable(table)) continue;
        const QStringList present = db.columnNames(table);
        bool complete = true;
        for (const QString& c : indexKeys(ix)) complete = complete && present.contains(keyColumn(c), Qt::CaseInsensitive);
        if (complete) out << &ix;
    }
    return out;
}

int ensureIndexes(Database& db) {
    const QVector<const IndexDef*> missing = missingIndexes(db);
    for (const IndexDef* ix : missing) {
        QStringList keys;
        for (const QString& k : indexKeys(*ix)) keys << keySql(db, k);
        db.exec(QStringLiteral("create index %1 on %2(%3)")
                    .arg(QLatin1String(ix->name), QLatin1String(ix->table), keys.join(QLatin1Char(','))));
    }
    const QStringList replaced = replacedIndexesPresent(db);
    for (const QString& name : replaced) db.exec(QStringLiteral("drop index ") + name);
    return int(missing.size() + replaced.size());
}

// Whether the unique index over the receipt numbers can be made now.
bool uniqueReceiptIndexDue(Database& db) {
    if (db.dialect().indexExists(QStringLiteral("ux_jfjl_lsh"))) return false;
    return !db.exists(QStringLiteral("select 1 from jfjl where lsh is not null and lsh<>'' group by lsh having count(*)>1"));
}

// One receipt number per payment: a unique index over the numbers that are
// filled in. An older database may hold a number twice (or rows without one);
// such rows are never changed or removed here. The index is then left for a
// later start, and receiptNumberProblems() names what stands in its way.
bool ensureUniqueReceiptNumbers(Database& db) {
    if (!uniqueReceiptIndexDue(db)) return false;
    db.exec(QStringLiteral("create unique index ux_jfjl_lsh on jfjl(lsh) where lsh is not null and lsh<>''"));
    return true;
}

// ---- The children's photos at the end of their rows

// A child's photo (zp) is by far the largest value of the row: a column stored
// after it (the attendance of each month, and every column an older version
// added later) is reached only by reading through the whole photo.
bool photoStoredLast(Database& db) {
    if (db.isServer()) return true;  // the server keeps wide values apart from the row
    const QStringList columns = db.columnNames(QStringLiteral("yeda"));
    return !columns.contains(QStringLiteral("zp"), Qt::CaseInsensitive) ||
           columns.last().compare(QLatin1String("zp"), Qt::CaseInsensitive) == 0;
}

// ---- Rows addressed by their own id

// The tables whose rows are listed in the order they were stored, or changed
// one by one: each has an id column numbering its rows.
const QStringList& numberedTables() {
    static const QStringList tables = {QStringLiteral("jfjl"), QStringLiteral("jflsb"), QStringLiteral("sfxm"),
                                       QStringLiteral("sflx"), QStringLiteral("nj"),    QStringLiteral("bj"),
                                       QStringLiteral("yfb"),  QStringLiteral("clxx"),  QStringLiteral("mzb")};
    return tables;
}

bool rowsNumbered(Database& db) {
    for (const QString& t : numberedTables())
        if (db.hasTable(t) && !db.hasColumn(t, QStringLiteral("id"))) return false;
    return true;
}

// An older database's tables get their id column, numbered in the order the
// rows were stored. Each table is rebuilt in its own transaction.
int numberRows(Database& db) {
    int changed = 0;
    for (const QString& t : numberedTables())
        if (db.hasTable(t) && db.dialect().addIdColumn(t)) ++changed;
    return changed;
}

// The starting grade and class that isnewnjbj() adds when they are missing.
bool newGradeAndClassPresent(Database& db) {
    return db.exists(QStringLiteral("select 1 from nj where njmc=?"), {QStringLiteral("新生年级")}) &&
           db.exists(QStringLiteral("select 1 from bj where bjmc=?"), {QStringLiteral("新生班级")});
}

// Whether every table, column, index and starting row is already in place:
// the usual case at every start, checked under one lock of the file.
bool upToDate(Database& db) {
    ReadTransaction read(db);
    for (const MigrationStep& s : migrationSteps()) {
        if (s.column.isEmpty() ? !db.hasTable(s.table) : !db.hasColumn(s.table, s.column)) return false;
    }
    return missingIndexes(db).isEmpty() && replacedIndexesPresent(db).isEmpty() && !uniqueReceiptIndexDue(db) && newGradeAndClassPresent(db) &&
           photoStoredLast(db) && rowsNumbered(db);
}

}  // namespace

void createInitialDatabase(Database& db) {
    QString months;
    for (int i = 1; i <= 12; ++i) months += QStringLiteral(",a%1 INTEGER").arg(i);
    QString feeMonths;
    for (int i = 1; i <= 12; ++i) feeMonths += QStringLiteral(",a%1 TEXT").arg(i);

    Transaction tx(db);
    db.exec(QStringLiteral(
        "create table yeda (id INTEGER primary key,xh TEXT,xm TEXT,xb TEXT,csny TEXT,nj TEXT,bj TEXT,mq TEXT,"
        "sj TEXT,jtdz TEXT,email TEXT,bydh TEXT,bydh1 varchar(50),rysj TEXT,bm TEXT,sfgl TEXT,kqcode varchar(50),"
        "yesfzh varchar(18),jzsfzh varchar(18),jzgzdw varchar(50),mz varchar(20),jg varchar(20),"
        "dzf varchar(2) default '是',ybf varchar(2) default '是',jkdaf varchar(2) default '是',zkl REAL default 0,"
        "yjf varchar(2) default '否',isly INTEGER default 0 not null") + months + QStringLiteral(",zp BLOB)"));
    db.exec(QStringLiteral(
        "create table jfjl (id INTEGER primary key,xh TEXT,jfy TEXT,jfm TEXT,lsh TEXT,jfje INTEGER,ssje INTEGER,jmje INTEGER,jfsj TEXT,"
        "jffs TEXT,jsf TEXT,jssj TEXT,djlb varchar(1),bz varchar(50))"));
    db.exec(QStringLiteral(
        "create table jflsb (id INTEGER primary key,lsh TEXT,jfxm TEXT,jfje INTEGER,sfbm varchar(10) not null,xh varchar(20) not null,"
        "jfy varchar(4) not null,jfm varchar(2) not null,wz varchar(2),jflb varchar(2))"));
    db.exec(QStringLiteral("create table sfxm (id INTEGER primary key,sfbm varchar(10),sfxm TEXT,sflx TEXT,sfje INTEGER,bz TEXT") + feeMonths +
            QStringLiteral(",yybj TEXT,printwz varchar(2) default '1' not null)"));
    db.exec(QStringLiteral("create table sflx (id INTEGER primary key,sflx TEXT,bz TEXT)"));
    db.exec(QStringLiteral("create table nj (id INTEGER primary key,njmc TEXT,bz TEXT)"));
    db.exec(QStringLiteral("create table bj (id INTEGER primary key,bjmc TEXT,njmc TEXT,bz TEXT)"));
    db.exec(QStringLiteral(
        "create table yfb (id INTEGER primary key,yfm TEXT,yfmm TEXT,yfjs TEXT,yflb TEXT,yfzt TEXT,yfcjsj TEXT,sfgl INTEGER default 0,"
        "yegl INTEGER default 0,zhtj INTEGER default 0,jczl INTEGER default 0,yfgl INTEGER default 0,"
        "csh INTEGER default 0,sjgl INTEGER default 0,cwgl INTEGER default 0,qyxx INTEGER default 0,"
        "wpgl INTEGER default 0,gdzc INTEGER default 0,dsf INTEGER default 0,issf INTEGER default 0)"));
    // One row per payment line: grade of the child, fee code, payment date, amount.
    db.exec(QStringLiteral(
        "create view v_flxm as select y.nj as nj, l.sfbm as sfbm, "
        "(select max(j.jfsj) from jfjl j where j.lsh = l.lsh) as jfsj, l.jfje as je "
        "from jflsb l left join yeda y on y.xh = l.xh"));
    // The migration makes mzb; the initial database delivers it filled.
    for (const MigrationStep& s : migrationSteps())
        if (s.table == QLatin1String("mzb") && s.column.isEmpty()) db.exec(s.sql);
    for (const QString& g : ethnicGroups()) db.exec(QStringLiteral("insert into mzb(mzmc) values(?)"), {g});
    db.exec(QStringLiteral(
                "insert into yfb(yfm,yfmm,yfjs,yflb,yfzt,yfcjsj,sfgl,yegl,zhtj,jczl,yfgl,csh,sjgl,cwgl,qyxx,wpgl,gdzc,dsf,issf) "
                "values(?,?,?,?,?,?,1,1,1,1,1,1,1,1,1,1,1,1,1)"),
            {QStringLiteral("admin"), initialAdminHash(), QStringLiteral("管理员"),
             QStringLiteral("超级管理员"), QStringLiteral("启用"), dbDateTime(db.clock().now())});
    tx.commit();
}

namespace {

int runSteps(Database& db) {
    int changed = 0;
    for (const MigrationStep& s : migrationSteps()) {
        if (s.table == counterTable()) continue;  // below, once every table it reads from exists
        if (s.column.isEmpty()) {
            if (addtable(db, s.sql, s.table)) ++changed;
        } else {
            if (updatetable(db, s.sql, s.table, s.column)) ++changed;
        }
    }
    // The children's table of an older version is rebuilt once with the photo
    // last. A failure (a full disk) leaves the table as it was: the program
    // works with it, only more slowly, and the next start tries again.
    try {
        FailureGuard guard(db);
        if (db.dialect().moveColumnLast(QStringLiteral("yeda"), QStringLiteral("zp"))) ++changed;
        guard.release();
    } catch (const DbError&) {
    }
    changed += numberRows(db);
    // The counters start from the highest numbers in use, in the same
    // transaction that makes their table: a start killed meanwhile leaves
    // neither, and the next start fills them.
    if (createNumberCounters(db)) ++changed;
    changed += ensureIndexes(db);
    if (ensureUniqueReceiptNumbers(db)) ++changed;
    isnewnjbj(db);
    return changed;
}

// The server's schema version: which program version last brought it up to
// date. A program refuses a schema newer than it knows.
constexpr int kServerSchemaVersion = 1;

// What this program's migration makes, in short: a schema marked with it
// (xm_schemamark) was brought up to date by a program that makes the same,
// and needs no look into the catalogue. A program with other steps checks
// the schema again and marks it with its own.
QString schemaMark() {
    static const QString mark = [] {
        QCryptographicHash h(QCryptographicHash::Sha1);
        h.addData(QByteArray::number(kServerSchemaVersion));
        for (const MigrationStep& s : migrationSteps()) h.addData((s.table + u'|' + s.column + u'|' + s.sql + u'\n').toUtf8());
        for (const IndexDef& i : kIndexes) h.addData(QByteArray(i.name) + '|' + i.table + '|' + i.columns + '\n');
        for (const char* i : kReplacedIndexes) h.addData(QByteArray(i) + '\n');
        return QString::fromLatin1(h.result().toHex());
    }();
    return mark;
}

bool serverSchemaMarked(Database& db) {
    try {
        const auto r = db.queryOne(QStringLiteral("select (select max(version) from xm_schema) as v, "
                                                  "(select max(mark) from xm_schemamark) as m"));
        return r && r->integer(QStringLiteral("v")) == kServerSchemaVersion && r->text(QStringLiteral("m")) == schemaMark();
    } catch (const DbError&) {
        return false;  // a database without the tables yet
    }
}

void markServerSchema(Database& db) {
    try {
        Transaction tx(db);
        if (!db.hasTable(QStringLiteral("xm_schemamark"))) db.exec(QStringLiteral("create table xm_schemamark (mark TEXT)"));
        db.exec(QStringLiteral("delete from xm_schemamark"));
        db.exec(QStringLiteral("insert into xm_schemamark(mark) values(?)"), {schemaMark()});
        tx.commit();
    } catch (const DbError&) {
        // A seat whose user may not make tables checks the schema at each start.
    }
}

void refuseNewerSchema(Database& db) {
    if (!db.hasTable(QStringLiteral("xm_schema"))) return;
    const int64_t stored = db.scalar(QStringLiteral("select max(version) from xm_schema")).toLongLong();
    if (stored > kServerSchemaVersion)
        throw DbError(QStringLiteral("服务器上的数据库已被更新版本的软件升级（数据库版本%1，本软件只能使用到版本%2），"
                                     "本软件不能使用它。请把这台电脑上的软件升级到与其他电脑相同的版本。")
                          .arg(stored)
                          .arg(kServerSchemaVersion));
}

// Every seat migrates at its start; two seats starting together must not
// both do it, so the whole migration runs in one transaction that first takes
// the server's migration lock (the other seat waits for it, then finds
// everything done).
//
// A database already up to date is left as it is, so that a seat may log in
// as a user with only the right to read and write the tables: what is
// missing is made by the database's owner, and such a seat is told so.
int migrateServer(Database& db) {
    Transaction tx(db);
    lockServerMigration(db);
    refuseNewerSchema(db);
    int changed = 0;
    try {
        if (!db.hasTable(QStringLiteral("yeda"))) {
            createInitialDatabase(db);
            ++changed;
        }
        changed += createServerFunctions(db);
        if (!upToDate(db)) changed += runSteps(db);
        if (!db.hasTable(QStringLiteral("xm_schema"))) db.exec(QStringLiteral("create table xm_schema (version INTEGER not null)"));
        if (db.scalar(QStringLiteral("select count(*) from xm_schema where version=?"), {kServerSchemaVersion}).toLongLong() == 0) {
            db.exec(QStringLiteral("delete from xm_schema"));
            db.exec(QStringLiteral("insert into xm_schema(version) values(?)"), {kServerSchemaVersion});
        }
    } catch (const DbError& e) {
        if ((e.code() & 0xff) != dbcode::Denied) throw;
        throw DbError(QStringLiteral("服务器上的数据库需要更新，但这台电脑登录服务器用的用户没有更新它的权限。请在一台电脑上"
                                     "用数据库所有者的用户名启动一次本软件（它会更新数据库），然后再启动这台电脑上的软件"),
                      DbError::kNeedsOwner | dbcode::Denied);
    }
    tx.commit();
    return changed;
}

}  // namespace

int migrate(Database& db) {
    if (db.isServer()) return migrateServer(db);
    if (upToDate(db)) return 0;
    return runSteps(db);
}

QStringList receiptNumberProblems(Database& db) {
    QStringList out;
    const int64_t blank =
        db.scalar(QStringLiteral("select count(*) from jfjl where lsh is null or trim(lsh)=''")).toLongLong();
    if (blank > 0) out << QStringLiteral("有%1条缴费记录没有收据号").arg(blank);
    for (const Row& r : db.query(QStringLiteral("select lsh,count(*) as n from jfjl where lsh is not null and lsh<>'' "
                                                "group by lsh having count(*)>1 order by lsh")))
        out << QStringLiteral("收据号%1重复%2次").arg(r.text(QStringLiteral("lsh"))).arg(r.integer(QStringLiteral("n")));
    return out;
}

QString databaseKey(const IniFile& ini) { return storedDatabaseKey(ini); }

namespace {

// The initial database is made completely under a temporary name beside the
// file and renamed into place only when it is whole, so that a start killed
// meanwhile leaves no half-made file behind to block the next start.
void makeInitialDatabaseFile(const QString& file, const QString& key) {
    TempBeside temp(file);
    try {
        {
            Database db;
            db.open(temp.name(), key, true);
            createInitialDatabase(db);
            migrate(db);
        }
        temp.sync();
        verifyDatabaseFile(temp.name(), key);
        // Another copy starting at the same moment may have been quicker: its
        // file is kept and ours dropped.
        try {
            temp.moveTo(file, false);
        } catch (const FileError&) {
            if (!QFileInfo(file).isFile() || QFileInfo(file).size() == 0) throw;
        }
    } catch (const FileError& e) {
        throw DbError(e.message());
    }
}

}  // namespace

void openServerDatabase(Database& db, const ServerSettings& server) {
    db.openServer(server);
    // The usual start reads one row: the schema is as this program left it.
    if (serverSchemaMarked(db)) return;
    migrate(db);
    markServerSchema(db);
    // Tables made just now (a new database) get their private copies too.
    makeScratchTablesPrivate(db);
}

void openConfiguredDatabase(Database& db, const QString& programFolder, const IniFile& ini, const QString& key) {
    const ServerSettings server = readServerSettings(ini);
    if (server.enabled)
        openServerDatabase(db, server);
    else
        openProgramDatabase(db, programFolder, key);
}

void openProgramDatabase(Database& db, const QString& programFolder, const QString& key) {
    const QString dir = QDir(programFolder).filePath(QStringLiteral("data"));
    const QString file = QDir(dir).filePath(QStringLiteral("yey.db"));
    makePrivateFolder(dir);
    // An empty file holds no data: what a first start killed before it wrote
    // anything left. It is made anew like a missing one.
    const QFileInfo info(file);
    if (info.exists() && info.isFile() && info.size() == 0) {
        QFile::remove(file);
        QFile::remove(file + QStringLiteral("-journal"));
    }
    if (!QFileInfo::exists(file)) makeInitialDatabaseFile(file, key);
    db.open(file, key, false);
    // A file that opens but holds none of our base tables is not ours.
    if (!db.hasTable(QStringLiteral("yeda")) || !db.hasTable(QStringLiteral("jfjl"))) {
        db.close();
        throw DbError(QStringLiteral("不是本软件的数据库（缺少数据表 yeda 或 jfjl）"));
    }
    migrate(db);
}

}  // namespace xm
