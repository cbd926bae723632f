#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/wiring.h"
#include "services/session.h"
#include "services/startup.h"
#include "db/schema.h"
#include "db/sqlhelpers.h"
#include "support/printing.h"

using namespace xm;

namespace {

// The base tables as an older version delivered them: none of the columns
// that the start-up migration adds.
void createOldBaseTables(Database& db, bool withSfxm = true) {
    QString months, feeMonths;
    for (int i = 1; i <= 12; ++i) months += QStringLiteral(",a%1 INTEGER").arg(i);
    for (int i = 1; i <= 12; ++i) feeMonths += QStringLiteral(",a%1 TEXT").arg(i);
    db.exec(QStringLiteral("create table yeda (id INTEGER primary key,xh TEXT,xm TEXT,xb TEXT,csny TEXT,nj TEXT,bj TEXT,mq TEXT,"
                           "sj TEXT,jtdz TEXT,email TEXT,bydh TEXT,rysj TEXT,bm TEXT,sfgl TEXT,zp BLOB") + months + ")");
    db.exec(QStringLiteral("create table jfjl (xh TEXT,jfy TEXT,jfm TEXT,lsh TEXT,jfje INTEGER,ssje INTEGER,jmje INTEGER,"
                           "jfsj TEXT,jffs TEXT,jsf TEXT,jssj TEXT)"));
    db.exec(QStringLiteral("create table jflsb (lsh TEXT,jfxm TEXT,jfje INTEGER)"));
    if (withSfxm)
        db.exec(QStringLiteral("create table sfxm (sfbm TEXT,sfxm TEXT,sflx TEXT,sfje INTEGER,bz TEXT") + feeMonths + ",yybj TEXT)");
    db.exec(QStringLiteral("create table sflx (sflx TEXT,bz TEXT)"));
    db.exec(QStringLiteral("create table nj (njmc TEXT,bz TEXT)"));
    db.exec(QStringLiteral("create table bj (bjmc TEXT,njmc TEXT,bz TEXT)"));
    db.exec(QStringLiteral("create table yfb (yfm TEXT,yfmm TEXT,yfjs TEXT,yflb TEXT,yfzt TEXT,yfcjsj TEXT,sfgl INTEGER,"
                           "yegl INTEGER,zhtj INTEGER,jczl INTEGER,yfgl INTEGER,csh INTEGER,sjgl INTEGER,cwgl INTEGER)"));
    // Rows already there when the columns are added.
    db.exec(QStringLiteral("insert into yeda(xh,xm) values('20150001','张三')"));
    db.exec(QStringLiteral("insert into jflsb(lsh,jfxm,jfje) values('20150300001','保育费',3000000)"));
    db.exec(QStringLiteral("insert into yfb(yfm,yflb) values('admin','超级管理员')"));
    if (withSfxm) db.exec(QStringLiteral("insert into sfxm(sfbm,sfxm) values('01','伙食费')"));
}

const QStringList kCreatedTables = {"tempkq", "addwplog", "tempkqtotal", "sftemp", "templqwpxd", "printxp", "kcb", "wplbb",
                                    "wplqlsb", "clxx", "jyjl", "lssjb", "yjgl", "mzb", "zfjl", "dzjl", "dzgs", "backconfig", "yeytp", "bhb"};

struct TempDb {
    QTemporaryDir dir;
    Database db;
    TempDb() { db.open(dir.filePath(QStringLiteral("yey.db")), QStringLiteral("wqte")); }
};

}  // namespace

TEST(Migration, OldBaseDatabaseGetsEveryTableAndColumnAndTheSecondRunChangesNothing) {
    TempDb t;
    createOldBaseTables(t.db);
    ASSERT_EQ(migrationSteps().size(), 61);  // yfb.yfmmcz, jfjl.sfr, jfjl.sfzd, yeda.qcqf, jfjl.xjje, dzjl, dzgs and yeytp among them
    migrate(t.db);

    for (const QString& table : kCreatedTables) EXPECT_TRUE(t.db.hasTable(table)) << qPrintable(table);
    for (const MigrationStep& s : migrationSteps()) {
        if (!s.column.isEmpty()) {
            EXPECT_TRUE(t.db.hasColumn(s.table, s.column)) << qPrintable(s.table + "." + s.column);
        }
    }
    // Columns of tables created by the migration.
    EXPECT_EQ(t.db.columnNames(QStringLiteral("lssjb")),
              QStringList({"ID", "lsh", "xm", "xb", "rq", "xslb", "bj", "sfnr", "sfje", "zkl", "ssje", "bz"}));
    EXPECT_EQ(t.db.columnNames(QStringLiteral("clxx")),
              QStringList({"cphm", "scdh", "sjxm", "sjdh", "gcsj", "bz", "zp", "cllb", "isprint", "id"}));

    // Existing rows take the defaults.
    const auto child = t.db.queryOne(QStringLiteral("select * from yeda"));
    ASSERT_TRUE(child);
    EXPECT_EQ(child->integer("isly", -1), 0);
    EXPECT_EQ(child->text("dzf"), QStringLiteral("是"));
    EXPECT_EQ(child->text("ybf"), QStringLiteral("是"));
    EXPECT_EQ(child->text("jkdaf"), QStringLiteral("是"));
    EXPECT_EQ(child->text("yjf"), QStringLiteral("否"));
    EXPECT_EQ(child->real("zkl"), 0.0);
    EXPECT_TRUE(child->isNull("mz"));
    EXPECT_EQ(t.db.scalar(QStringLiteral("select printwz from sfxm")).toString(), QStringLiteral("1"));
    EXPECT_EQ(t.db.scalar(QStringLiteral("select issf from yfb")).toInt(), 0);
    EXPECT_EQ(t.db.scalar(QStringLiteral("select yfmmcz from yfb")).toInt(), 0);
    EXPECT_EQ(t.db.scalar(QStringLiteral("select sfbm from jflsb")).toString(), QString());

    // Grade and class for new children.
    EXPECT_EQ(t.db.scalar(QStringLiteral("select count(*) from nj where njmc='新生年级'")).toInt(), 1);
    EXPECT_EQ(t.db.scalar(QStringLiteral("select njmc from bj where bjmc='新生班级'")).toString(), QStringLiteral("新生年级"));

    // A new vehicle is printed by default, a new deposit has been printed 0 times.
    t.db.exec(QStringLiteral("insert into clxx(cphm) values('京A12345')"));
    EXPECT_EQ(t.db.scalar(QStringLiteral("select isprint from clxx")).toInt(), 1);
    t.db.exec(QStringLiteral("insert into yjgl(lsh) values('20150001')"));
    EXPECT_EQ(t.db.scalar(QStringLiteral("select printcount from yjgl")).toInt(), 0);

    const int ddl = t.db.ddlCount();
    EXPECT_EQ(migrate(t.db), 0);
    EXPECT_EQ(t.db.ddlCount(), ddl);
    EXPECT_EQ(t.db.scalar(QStringLiteral("select count(*) from nj where njmc='新生年级'")).toInt(), 1);
    EXPECT_EQ(t.db.scalar(QStringLiteral("select count(*) from bj where bjmc='新生班级'")).toInt(), 1);
}

// The photo of an older children's table is stored before the attendance
// columns and the columns added later: the table is rebuilt once with the
// photo last, keeping every value, row id, index and trigger.
TEST(Migration, ThePhotoOfAnOlderChildrenTableMovesToTheEndOfTheRow) {
    TempDb t;
    createOldBaseTables(t.db);
    QByteArray photo(20000, '\0');
    for (int i = 0; i < photo.size(); ++i) photo[i] = char(i * 31 % 256);
    t.db.exec(QStringLiteral("update yeda set zp=?, a5=7 where xh='20150001'"), {photo});
    t.db.exec(QStringLiteral("insert into yeda(id,xh,xm,a1) values(40,'20150002','李四',3)"));
    t.db.exec(QStringLiteral("create index idx_old_xm on yeda(xm)"));
    t.db.exec(QStringLiteral("create trigger yeda_initials after insert on yeda begin "
                             "update yeda set bm='x' where id=new.id and bm is null; end"));
    const QVector<Row> before = t.db.query(QStringLiteral("select * from yeda order by id"));
    ASSERT_NE(t.db.columnNames(QStringLiteral("yeda")).last(), QStringLiteral("zp"));

    migrate(t.db);
    const QStringList columns = t.db.columnNames(QStringLiteral("yeda"));
    EXPECT_EQ(columns.last(), QStringLiteral("zp"));
    EXPECT_TRUE(columns.contains(QStringLiteral("isly")));
    const QVector<Row> after = t.db.query(QStringLiteral("select * from yeda order by id"));
    ASSERT_EQ(after.size(), before.size());
    for (int r = 0; r < before.size(); ++r)
        for (const QString& c : before[r].columns())
            EXPECT_EQ(after[r].value(c), before[r].value(c)) << qPrintable(c);
    EXPECT_EQ(after[0].blob(QStringLiteral("zp")), photo);
    EXPECT_EQ(after[1].integer(QStringLiteral("id")), 40);
    EXPECT_TRUE(t.db.exists(QStringLiteral("select 1 from sqlite_master where type='index' and name='idx_old_xm'")));
    EXPECT_TRUE(t.db.exists(QStringLiteral("select 1 from sqlite_master where type='index' and name='idx_yeda_xh'")));
    t.db.exec(QStringLiteral("insert into yeda(xh,xm) values('20150003','王五')"));
    EXPECT_EQ(t.db.scalar(QStringLiteral("select bm from yeda where xh='20150003'")).toString(), QStringLiteral("x"));
    EXPECT_EQ(t.db.scalar(QStringLiteral("select count(*) from sqlite_master where name='xm_yeda_new'")).toInt(), 0);

    const int ddl = t.db.ddlCount();
    EXPECT_EQ(migrate(t.db), 0);
    EXPECT_EQ(t.db.ddlCount(), ddl);

    // A database made by this version has the photo last from the start.
    TempDb fresh;
    createInitialDatabase(fresh.db);
    EXPECT_EQ(fresh.db.columnNames(QStringLiteral("yeda")).last(), QStringLiteral("zp"));
}

// The counters of the running numbers start, at the start that makes them,
// from the highest numbers in use anywhere, deleted payments included; after
// that no deletion lowers them.
TEST(Migration, RunningNumberCountersStartFromEveryNumberInUse) {
    TempDb t;
    createOldBaseTables(t.db);
    migrate(t.db);
    t.db.exec(QStringLiteral("drop table bhb"));  // as a database of the version before them
    const char* rows[] = {
        "insert into jfjl(xh,lsh) values('20240008','20240300007')",
        "insert into jfjl(xh,lsh) values('20240002','20240200011')",
        "insert into zfjl(xh,lsh) values('20240002','20240300009')",
        "insert into lssjb(lsh) values('20240300008')",
        "insert into yjgl(xh,lsh) values('20240003','20240005')",
        "insert into yeda(xh,xm) values('20240003','a')",
        "insert into kcb(hwbm) values('00010004')",
        "insert into wplqlsb(bm,lsh) values('00020009','20240315100000000')",
    };
    for (const char* sql : rows) t.db.exec(QString::fromLatin1(sql));
    EXPECT_GE(migrate(t.db), 1);
    ASSERT_TRUE(t.db.hasTable(QStringLiteral("bhb")));
    for (const char* table : {"jfjl", "zfjl", "lssjb", "yjgl", "yeda", "kcb", "wplqlsb"})
        t.db.exec(QStringLiteral("delete from ") + QLatin1String(table));
    const struct { const char* lb; const char* qz; const char* zdh; } expected[] = {
        {"lsh", "202403", "20240300009"}, {"lsh", "202402", "20240200011"}, {"yjlsh", "2024", "20240005"},
        {"xh", "2024", "20240008"},       {"spid", "0001", "00010004"},     {"spid", "0002", "00020009"},
        {"lqd", "", "20240315100000000"},
        {"xh", "2015", "20150001"},  // the child of the older base tables
    };
    for (const auto& e : expected)
        EXPECT_EQ(t.db.scalar(QStringLiteral("select zdh from bhb where lb=? and qz=?"),
                              {QString::fromLatin1(e.lb), QString::fromLatin1(e.qz)})
                      .toString(),
                  QString::fromLatin1(e.zdh))
            << e.lb << " " << e.qz;
    // Filled once: the next start leaves them as they are.
    EXPECT_EQ(migrate(t.db), 0);
    EXPECT_EQ(t.db.scalar(QStringLiteral("select count(*) from bhb")).toInt(), int(std::size(expected)));
}

TEST(Migration, OnlyMissingColumnsAreAdded) {
    TempDb t;
    createInitialDatabase(t.db);
    migrate(t.db);
    // yeda of an older version: isly already there, zkl missing.
    t.db.exec(QStringLiteral("drop table yeda"));
    t.db.exec(QStringLiteral("create table yeda (id INTEGER primary key,xh TEXT,xm TEXT,xb TEXT,csny TEXT,nj TEXT,bj TEXT,"
                             "mq TEXT,sj TEXT,jtdz TEXT,email TEXT,bydh TEXT,bydh1 varchar(50),rysj TEXT,bm TEXT,sfgl TEXT,"
                             "kqcode varchar(50),yesfzh varchar(18),jzsfzh varchar(18),jzgzdw varchar(50),mz varchar(20),"
                             "jg varchar(20),dzf varchar(2),ybf varchar(2),jkdaf varchar(2),yjf varchar(2),"
                             "isly INTEGER default 0 not null,zp BLOB)"));
    for (const QString& index :
         {QStringLiteral("idx_yeda_xh on yeda(xh)"), QStringLiteral("idx_yeda_bj on yeda(bj,isly)"),
          QStringLiteral("idx_yeda_nj on yeda(nj,isly)"), QStringLiteral("idx_yeda_find on yeda(isly,bm,xm,kqcode)"),
          QStringLiteral("idx_yeda_tree on yeda(isly,bj,xm,xb)"),
          QStringLiteral("idx_yeda_birthmonth on yeda(isly,%1,xh,id,csny,xm,xb,bj,sj)")
              .arg(t.db.dialect().monthKeyOf(QStringLiteral("csny")))})
        t.db.exec(QStringLiteral("create index ") + index);
    QStringList before = t.db.columnNames(QStringLiteral("yeda"));
    before.removeAll(QStringLiteral("zp"));
    // zkl and qcqf are added; the photo then moves behind them.
    EXPECT_EQ(migrate(t.db), 3);
    before << QStringLiteral("zkl") << QStringLiteral("qcqf") << QStringLiteral("zp");
    EXPECT_EQ(t.db.columnNames(QStringLiteral("yeda")), before);
    const int ddl = t.db.ddlCount();
    EXPECT_EQ(migrate(t.db), 0);
    EXPECT_EQ(t.db.ddlCount(), ddl);
}

// The birthday index of an earlier version gives way to the one by month.
TEST(Migration, AReplacedIndexIsDropped) {
    TempDb t;
    createInitialDatabase(t.db);
    migrate(t.db);
    t.db.exec(QStringLiteral("create index idx_yeda_birth on yeda(isly,csny,xh,xm,xb,bj,sj)"));
    EXPECT_EQ(migrate(t.db), 1);
    EXPECT_FALSE(t.db.dialect().indexExists(QStringLiteral("idx_yeda_birth")));
    EXPECT_TRUE(t.db.dialect().indexExists(QStringLiteral("idx_yeda_birthmonth")));
    EXPECT_EQ(migrate(t.db), 0);
}

TEST(Migration, NamesAreMatchedIgnoringLetterCase) {
    TempDb t;
    createOldBaseTables(t.db);
    // An older goods table in upper case with fewer columns, and a column in another case.
    t.db.exec(QStringLiteral("create table KCB (ID INTEGER primary key,HWBM varchar(8))"));
    t.db.exec(QStringLiteral("alter table yeda add column ISLY INTEGER default 0 not null"));
    t.db.exec(QStringLiteral("alter table YFB add column Qyxx INTEGER default 0"));
    EXPECT_NO_THROW(migrate(t.db));
    EXPECT_EQ(t.db.tableNames().filter(QStringLiteral("kcb"), Qt::CaseInsensitive), QStringList{"KCB"});
    // Not repaired: only the listed columns are ever added.
    EXPECT_EQ(t.db.columnNames(QStringLiteral("kcb")), QStringList({"ID", "HWBM"}));
    EXPECT_EQ(t.db.columnNames(QStringLiteral("yeda")).filter(QStringLiteral("isly"), Qt::CaseInsensitive), QStringList{"ISLY"});
    EXPECT_EQ(t.db.columnNames(QStringLiteral("yfb")).filter(QStringLiteral("qyxx"), Qt::CaseInsensitive), QStringList{"Qyxx"});
    EXPECT_TRUE(addtable(t.db, QStringLiteral("create table x (a)"), QStringLiteral("X")));
    EXPECT_FALSE(addtable(t.db, QStringLiteral("create table x (a)"), QStringLiteral("x")));
    EXPECT_FALSE(updatetable(t.db, QStringLiteral("alter table x add column a"), QStringLiteral("X"), QStringLiteral("A")));
}

TEST(Migration, AFailingStepStopsStartUp) {
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("data"));
    {
        Database db;
        db.open(home.filePath(QStringLiteral("data/yey.db")), QStringLiteral("wqte"));
        createOldBaseTables(db, false);  // no fee item table: the step that probes it fails
    }
    {
        Database db;
        db.open(home.filePath(QStringLiteral("data/yey.db")), QStringLiteral("wqte"));
        EXPECT_THROW(migrate(db), DbError);
    }
    EXPECT_THROW(openProgram(app(), home.path()), DbError);
    closeProgram(app());
}

TEST(Migration, StartUpUsesTheKeyOfTheSettingsFile) {
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("config"));
    {
        QFile f(home.filePath(QStringLiteral("config/Config.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[DB]\r\nPassword=another key\r\n");
    }
    openProgram(app(), home.path());
    EXPECT_TRUE(app().db->hasTable(QStringLiteral("backconfig")));
    closeProgram(app());
    Database db;
    EXPECT_THROW(db.open(home.filePath(QStringLiteral("data/yey.db")), QStringLiteral("wqte"), false), DbError);
    db.open(home.filePath(QStringLiteral("data/yey.db")), QStringLiteral("another key"), false);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from mzb")).toInt(), 56);
}
