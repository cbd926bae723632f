// Files that must survive a full disk, a busy or foreign database file and an
// interrupted start: settings, backups, restore, compaction, the first start,
// and the data management logic (clearing, removable drives, the command line).
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/statvfs.h>
#include <thread>

#include "services/session.h"
#include "common/clock.h"
#include "common/config.h"
#include "services/backup.h"
#include "services/head.h"
#include "common/inifile.h"
#include "common/messages.h"
#include "common/safefile.h"
#include "services/settings.h"
#include "services/startup.h"
#include "kit/frm_preview.h"
#include "db/dbfile.h"
#include "deposits/yjreceipt.h"
#include "db/schema.h"
#include "management/dbgl.h"
#include "management/xtgl.h"
#include "report/report.h"
#include "support/pgtest.h"
#include "support/testsupport.h"
#include "support/printing.h"

using namespace xm;

namespace {

QByteArray digest(const QString& file) { return QCryptographicHash::hash(test::readAll(file), QCryptographicHash::Sha256); }

// Files in folder other than the ones named.
// The files of folder, but the program folder's lock (data/.lock), which
// stays there for good.
QStringList filesIn(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    names.removeAll(QStringLiteral(".lock"));
    return names;
}

// A small disk: a tmpfs of the given size mounted over a temporary folder.
class SmallDisk {
public:
    explicit SmallDisk(qint64 size) {
        const QByteArray where = QFile::encodeName(dir_.path());
        const QByteArray opts = "size=" + QByteArray::number(size);
        if (::mount("tmpfs", where.constData(), "tmpfs", 0, opts.constData()) == 0)
            mounted_ = true;
        else
            error_ = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    std::string skipReason() const { return ("cannot mount a small tmpfs: " + error_).toStdString(); }
    QString path() const { return dir_.path(); }
    QString file(const QString& rel) const { return QDir(dir_.path()).filePath(rel); }
    qint64 freeBytes() const {
        struct statvfs st {};
        ::statvfs(QFile::encodeName(dir_.path()).constData(), &st);
        return qint64(st.f_bavail) * qint64(st.f_frsize);
    }
    // Fills the disk until only about `bytes` are free.
    void leaveFree(qint64 bytes) {
        QFile f(file(QStringLiteral("filler")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (freeBytes() > bytes + 4096)
            if (f.write(block) != block.size()) break;
        if (bytes == 0)  // full to the last byte
            while (f.write(block.left(256)) == 256) {
            }
    }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString error_;
};

#define REQUIRE_SMALL_DISK(disk) \
    if (!(disk).mounted()) GTEST_SKIP() << (disk).skipReason()

// Puts some hundred kilobytes of children into the open database.
void addChildren(Database& db, int n, const QString& prefix = QStringLiteral("幼儿")) {
    Transaction tx(db);
    for (int i = 0; i < n; ++i)
        db.exec(QStringLiteral("insert into yeda(xh,xm,jtdz,isly) values(?,?,?,0)"),
                {QStringLiteral("2024%1").arg(i, 4, 10, QLatin1Char('0')), prefix + QString::number(i),
                 QString(200, QChar(0x4E00 + i % 500))});
    tx.commit();
}

int count(Database& db, const QString& table, const QString& where = {}) {
    return db.scalar(QStringLiteral("select count(*) from %1%2").arg(table, where.isEmpty() ? QString() : QStringLiteral(" where ") + where)).toInt();
}

// Opens the file as ours and counts the children (-1 when it does not open).
int childrenIn(const QString& file, const QString& key = QStringLiteral("wqte")) {
    try {
        Database db;
        db.openReadOnly(file, key);
        return count(db, QStringLiteral("yeda"));
    } catch (const DbError&) {
        return -1;
    }
}

// A program folder made from scratch in folder (which may be a small disk).
void openProgramIn(const QString& folder) {
    QDir().mkpath(QDir(folder).filePath(QStringLiteral("config")));
    openProgram(app(), folder);
}

}  // namespace

// ---------------------------------------------------------------- short writes

TEST(SafeWrite, AnInjectedShortWriteLeavesTheOldFileAndNoLeftovers) {
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("source.bin")), dest = dir.filePath(QStringLiteral("dest.bin"));
    QByteArray big;
    for (int i = 0; i < 200000; ++i) big += char('a' + i % 26);
    test::writeAll(src, big);
    test::writeAll(dest, "the old content");

    struct Case { const char* what; qint64 after; };
    for (const Case c : {Case{"nothing written", 0}, Case{"first bytes", 10}, Case{"most of it", 199999}}) {
        SCOPED_TRACE(c.what);
        setWriteFaultAfter(c.after);
        EXPECT_FALSE(FileCopy(src, dest));
        setWriteFaultAfter(c.after);
        EXPECT_THROW(writeFileSafely(dest, big), FileError);
        setWriteFaultAfter(-1);
        EXPECT_EQ(test::readAll(dest), QByteArray("the old content"));
        EXPECT_EQ(filesIn(dir.path()), (QStringList{QStringLiteral("dest.bin"), QStringLiteral("source.bin")}));
    }
    EXPECT_TRUE(FileCopy(src, dest));
    EXPECT_EQ(test::readAll(dest), big);
}

TEST(SafeWrite, SettingsFileKeepsItsContentWhenAWriteComesUpShort) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Config.ini"));
    test::writeAll(file, "[Registration]\r\nBindDomain=欣苗幼儿园\r\n");
    IniFile ini(file);
    setWriteFaultAfter(5);
    try {
        ini.writeString(QStringLiteral("user"), QStringLiteral("username"), QStringLiteral("admin"));
        ADD_FAILURE() << "a short write was taken for a success";
    } catch (const FileError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("磁盘空间不足"))) << e.message().toStdString();
    }
    setWriteFaultAfter(-1);
    EXPECT_EQ(IniFile(file).readString(QStringLiteral("Registration"), QStringLiteral("BindDomain")), QStringLiteral("欣苗幼儿园"));
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("Config.ini")});
}

TEST(FullDisk, SettingsFileIsNeverEmptiedOnAFullDisk) {
    SmallDisk disk(256 * 1024);
    REQUIRE_SMALL_DISK(disk);
    const QString file = disk.file(QStringLiteral("config/Config.ini"));
    QByteArray content = "[Registration]\r\nBindDomain=欣苗幼儿园\r\n[grid_showye]\r\n";
    for (int i = 0; i < 2000; ++i) content += QByteArray::number(i) + "=" + QByteArray::number(i * 7) + "\r\n";
    test::writeAll(file, content);
    disk.leaveFree(0);
    IniFile ini(file);
    for (int attempt = 0; attempt < 10; ++attempt) {
        EXPECT_THROW(ini.writeString(QStringLiteral("user"), QStringLiteral("username"), QStringLiteral("admin")), FileError);
        ASSERT_EQ(test::readAll(file), content) << "attempt " << attempt;
    }
    EXPECT_EQ(filesIn(disk.file(QStringLiteral("config"))), QStringList{QStringLiteral("Config.ini")});
}

TEST(FullDisk, StartUpNeverEmptiesTheSettingsFileWithTheDatabaseCopy) {
    SmallDisk disk(4 * 1024 * 1024);
    REQUIRE_SMALL_DISK(disk);
    openProgramIn(disk.path());
    const QString file = disk.file(QStringLiteral("config/Config.ini"));
    cfg::setDwmc(app().settings(), QStringLiteral("欣苗幼儿园"));  // kept in the database
    // Unchanged: the start writes nothing, so a full disk does not matter.
    disk.leaveFree(0);
    EXPECT_NO_THROW(readconfig(app().database(), app().path));
    // A shared setting written into the file since (say, by hand): the file
    // without it cannot be written.
    QFile::remove(disk.file(QStringLiteral("filler")));
    QByteArray edited = test::readAll(file) + "[user]\r\nusername=张老师\r\n[Registration]\r\nBindDomain=欣苗幼儿园（分园）\r\n";
    for (int i = 0; i < 3000; ++i) edited += "; note " + QByteArray::number(i) + "\r\n";
    test::writeAll(file, edited);
    disk.leaveFree(0);
    EXPECT_THROW(readconfig(app().database(), app().path), FileError);
    EXPECT_EQ(test::readAll(file), edited);
    closeProgram(app());
}

TEST(FullDisk, BackupOnAFullDiskFailsAndSaysSo) {
    SmallDisk disk(1024 * 1024);
    REQUIRE_SMALL_DISK(disk);
    test::TempProgram prog;
    ScriptedMessenger msg{prog.session()};
    addChildren(prog.db(), 1500);
    const QString folder = disk.file(QStringLiteral("backups"));
    QDir().mkpath(folder);
    cfg::setBakpath(app().settings(), folder);
    const qint64 dbSize = QFileInfo(prog.db().fileName()).size();
    disk.leaveFree(dbSize / 2);
    ASSERT_LT(disk.freeBytes(), dbSize);

    prog.session().clock.fix(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    QString why;
    EXPECT_EQ(Fileback(app(), &why), QString());
    EXPECT_FALSE(msg.contains(QStringLiteral("数据库备份成功")));
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_TRUE(msg.lastText().startsWith(QStringLiteral("数据库备份失败！"))) << msg.lastText().toStdString();
    EXPECT_TRUE(why.contains(QStringLiteral("磁盘空间不足"))) << why.toStdString();
    EXPECT_TRUE(filesIn(folder).isEmpty()) << filesIn(folder).join(',').toStdString();
    // The connection is back.
    EXPECT_EQ(count(prog.db(), QStringLiteral("yeda")), 1500);
}

TEST(FullDisk, RestoreOnAFullDiskLeavesTheLiveDatabase) {
    SmallDisk disk(1024 * 1024);
    REQUIRE_SMALL_DISK(disk);
    QTemporaryDir elsewhere;
    // A big backup made on a normal disk.
    QString bak;
    {
        test::TempProgram big;
        addChildren(big.db(), 1500);
        big.close();
        bak = elsewhere.filePath(QStringLiteral("big.bak"));
        copyDatabaseFile(big.file(QStringLiteral("data/yey.db")), QStringLiteral("wqte"), bak, false);
    }
    openProgramIn(disk.path());
    addChildren(app().database(), 3, QStringLiteral("现在的"));
    cfg::setBakpath(app().settings(), elsewhere.filePath(QStringLiteral("kept")));
    const QString live = app().db->fileName();
    app().db->close();
    const QByteArray before = digest(live);
    disk.leaveFree(QFileInfo(bak).size() / 2);

    QString why;
    EXPECT_FALSE(filehy(app(), bak, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("磁盘空间不足"))) << why.toStdString();
    EXPECT_EQ(digest(live), before);
    EXPECT_EQ(childrenIn(live), 3);
    EXPECT_EQ(filesIn(disk.file(QStringLiteral("data"))), QStringList{QStringLiteral("yey.db")});
    closeProgram(app());
}

TEST(FullDisk, CompactionOnAFullDiskLeavesTheDatabase) {
    SmallDisk disk(6 * 1024 * 1024);
    REQUIRE_SMALL_DISK(disk);
    openProgramIn(disk.path());
    Database& db = app().database();
    addChildren(db, 1500);
    db.exec(QStringLiteral("delete from yeda where id % 3 <> 0"));
    const QString file = db.fileName();
    closeProgram(app());
    const QByteArray before = digest(file);
    disk.leaveFree(16 * 1024);

    EXPECT_FALSE(CompactDatabase(app(), file, QStringLiteral("wqte")));
    EXPECT_EQ(digest(file), before);
    EXPECT_EQ(childrenIn(file), 500);
    EXPECT_EQ(filesIn(disk.file(QStringLiteral("data"))), QStringList{QStringLiteral("yey.db")});

    // With room again the compaction goes through, beside the file.
    QFile::remove(disk.file(QStringLiteral("filler")));
    const qint64 size = QFileInfo(file).size();
    EXPECT_TRUE(CompactDatabase(app(), file, QStringLiteral("wqte")));
    EXPECT_LT(QFileInfo(file).size(), size);
    EXPECT_EQ(childrenIn(file), 500);
    EXPECT_EQ(filesIn(disk.file(QStringLiteral("data"))), QStringList{QStringLiteral("yey.db")});
}

// PDFs on a full disk: the receipts of the command line, a receipt saved as
// PDF and a list printed into a file each fail with the reason and leave no
// short file behind; a file of that name from before stays as it was.
TEST(FullDisk, PdfsAreWrittenWholeOrNotAtAll) {
    SmallDisk disk(1024 * 1024);
    REQUIRE_SMALL_DISK(disk);
    test::ensureApp();
    test::TempProgram prog;
    Database& db = prog.db();
    db.exec(QStringLiteral("insert into yeda(xh,xm,bj,nj,a2) values('20240001','张小明','大一班','大班',20)"));
    test::addFeeItem(db, QStringLiteral("01"), QStringLiteral("保育费"), Money::fromYuan(600));
    db.exec(QStringLiteral("insert into jfjl(xh,jfy,jfm,lsh,jfje,ssje,jfsj,jffs,jsf,djlb) "
                           "values('20240001','2025','3','20250300001',6000000,6000000,'2025-03-02','现金','否','1')"));
    db.exec(QStringLiteral("insert into jflsb(lsh,jfxm,jfje,sfbm,xh,jfy,jfm) "
                           "values('20250300001','保育费',6000000,'01','20240001','2025','3')"));
    db.exec(QStringLiteral("insert into yjgl(xh,lsh,xm,bj,yjsj,yjlb,je,yjyy,bz) "
                           "values('20240001','20250007','张小明','大一班','2025-03-01','入园押金',5000000,'入园押金','')"));
    const QString folder = disk.file(QStringLiteral("pdf"));
    QDir().mkpath(folder);
    const QString receipt = QDir(folder).filePath(QStringLiteral("receipt.pdf"));
    const QString deposit = QDir(folder).filePath(QStringLiteral("deposit.pdf"));
    const QString grid = QDir(folder).filePath(QStringLiteral("list.pdf"));
    const QVector<QStringList> commands = {
        {QStringLiteral("receipt"), QStringLiteral("20250300001"), QStringLiteral("--pdf")},
        {QStringLiteral("yjreceipt"), QStringLiteral("20250007"), QStringLiteral("--pdf")},
    };
    auto printList = [](const QString& file, QString* error) {
        GridSnapshot g;
        g.headers = {QStringLiteral("学号"), QStringLiteral("姓名")};
        for (int i = 0; i < 200; ++i)
            g.rows.push_back({GridSnapshot::Cell{QString::number(20240000 + i), 0},
                              GridSnapshot::Cell{QStringLiteral("幼儿%1").arg(i), 0}});
        GridPrintOptions o;
        o.title = QStringLiteral("幼儿名单");
        return report::writePdfWith(
            file, [&](QPdfWriter& w, QString*) { return paintGridPages(&w, g, o) > 0; }, error, o.title);
    };

    // With room: whole files.
    QString err;
    for (int i = 0; i < commands.size(); ++i)
        ASSERT_EQ(test::runCli(QStringList{QStringLiteral("--home"), prog.path()} + commands[i] + QStringList{i == 0 ? receipt : deposit},
                               nullptr, &err),
                  0)
            << err.toStdString();
    ASSERT_TRUE(printList(grid, &err)) << err.toStdString();
    QMap<QString, QByteArray> before;
    for (const QString& f : {receipt, deposit, grid}) {
        before[f] = test::readAll(f);
        EXPECT_TRUE(before[f].startsWith("%PDF-") && before[f].trimmed().endsWith("%%EOF")) << f.toStdString();
    }

    disk.leaveFree(2048);
    for (const QString& name : {QStringLiteral("old"), QStringLiteral("new")}) {
        SCOPED_TRACE(name.toStdString());
        const bool replace = name == QLatin1String("old");
        for (int i = 0; i < commands.size(); ++i) {
            const QString target = replace ? (i == 0 ? receipt : deposit) : QDir(folder).filePath(QStringLiteral("new%1.pdf").arg(i));
            EXPECT_EQ(test::runCli(QStringList{QStringLiteral("--home"), prog.path()} + commands[i] + QStringList{target},
                                   nullptr, &err),
                      1)
                << commands[i].first().toStdString();
            EXPECT_TRUE(err.contains(QStringLiteral("磁盘空间不足"))) << err.toStdString();
        }
        const QString target = replace ? grid : QDir(folder).filePath(QStringLiteral("newlist.pdf"));
        EXPECT_FALSE(printList(target, &err));
        EXPECT_TRUE(err.contains(QStringLiteral("磁盘空间不足"))) << err.toStdString();
        // A receipt saved as PDF goes the same way.
        report::Report r;
        ASSERT_TRUE(r.loadFromData(deposits::builtInReceiptLayout(), &err));
        EXPECT_FALSE(report::writePdf(r, QDir(folder).filePath(QStringLiteral("saved.pdf")), &err));
        EXPECT_TRUE(err.contains(QStringLiteral("磁盘空间不足"))) << err.toStdString();
        for (const QString& f : {receipt, deposit, grid}) EXPECT_EQ(test::readAll(f), before[f]) << f.toStdString();
        EXPECT_EQ(filesIn(folder), (QStringList{QStringLiteral("deposit.pdf"), QStringLiteral("list.pdf"),
                                                 QStringLiteral("receipt.pdf")}));
    }
}

TEST(Compaction, LeftoversOfAnInterruptedCompactionGoAtTheNextStart) {
    test::TempProgram prog;
    const QString data = prog.file(QStringLiteral("data"));
    prog.close();
    // What a compaction killed half-way leaves beside the database.
    test::writeAll(data + QStringLiteral("/yey.db.~xm-Ab12Cd"), QByteArray(50000, 'z'));
    test::writeAll(data + QStringLiteral("/yey.db.~xm-Ab12Cd-journal"), QByteArray(512, 'j'));
    test::writeAll(data + QStringLiteral("/keep.txt"), "not ours to remove");
    prog.open();
    EXPECT_EQ(filesIn(data), (QStringList{QStringLiteral("keep.txt"), QStringLiteral("yey.db")}));
}

// ---------------------------------------------------------------- busy file, first start

TEST(StartUp, WaitsForAnotherProgramWritingTheFile) {
    test::TempProgram prog;
    const QString file = prog.db().fileName();
    prog.close();
    Database writer;
    writer.open(file, QStringLiteral("wqte"), false);
    writer.execScript(QStringLiteral("begin exclusive"));
    writer.exec(QStringLiteral("insert into nj(njmc) values('写入中')"));
    std::thread release([&writer] {
        QThread::msleep(1500);
        writer.execScript(QStringLiteral("commit"));
    });
    QString out, err;
    const int rc = test::runCli({QStringLiteral("--home"), prog.path(), QStringLiteral("next"), QStringLiteral("lsh")}, &out, &err);
    release.join();
    EXPECT_EQ(rc, 0) << err.toStdString();
    EXPECT_EQ(out.trimmed().size(), 11) << out.toStdString();

    // In the process itself as well.
    writer.execScript(QStringLiteral("begin exclusive"));
    std::thread release2([&writer] {
        QThread::msleep(800);
        writer.execScript(QStringLiteral("commit"));
    });
    Database reader;
    EXPECT_NO_THROW(reader.open(file, QStringLiteral("wqte"), false));
    release2.join();
}

TEST(StartUp, AnEmptyFileLeftByAKilledFirstStartIsMadeAnew) {
    test::TempProgram prog(false);
    test::writeAll(prog.file(QStringLiteral("data/yey.db")), QByteArray());
    test::writeAll(prog.file(QStringLiteral("data/yey.db-journal")), QByteArray());
    ASSERT_NO_THROW(prog.open());
    EXPECT_EQ(count(prog.db(), QStringLiteral("yfb"), QStringLiteral("yfm='admin'")), 1);
    EXPECT_EQ(count(prog.db(), QStringLiteral("mzb")), 56);
}

TEST(StartUp, AFirstStartKilledAtAnyMomentDoesNotBlockTheNextStart) {
    // The command-line init makes the initial database like the program's
    // first start; it is killed after various delays, then started again.
    for (int delay : {0, 10, 30, 60, 90, 130, 180, 250}) {
        SCOPED_TRACE(delay);
        QTemporaryDir home;
        QProcess p;
        p.start(QDir(test::binDir()).filePath(QStringLiteral("xinmiao-cli")),
                {QStringLiteral("--home"), home.path(), QStringLiteral("init")});
        ASSERT_TRUE(p.waitForStarted());
        QThread::msleep(delay);
        p.kill();
        p.waitForFinished();
        QString err;
        ASSERT_EQ(test::runCli({QStringLiteral("--home"), home.path(), QStringLiteral("init")}, nullptr, &err), 0)
            << err.toStdString();
        EXPECT_EQ(filesIn(home.filePath(QStringLiteral("data"))), QStringList{QStringLiteral("yey.db")});
        Database db;
        db.open(home.filePath(QStringLiteral("data/yey.db")), QStringLiteral("wqte"), false);
        EXPECT_EQ(count(db, QStringLiteral("yfb"), QStringLiteral("yfm='admin'")), 1);
    }
}

// ---------------------------------------------------------------- settings, old files

TEST(StartUp, SettingsKeysAndValuesAreTrimmed) {
    QTemporaryDir home;
    test::writeAll(home.filePath(QStringLiteral("config/Config.ini")), "[db]\r\n  password =  wqte  \r\n[user]\r\nusername = 张老师\r\n");
    EXPECT_EQ(databaseKey(IniFile(home.filePath(QStringLiteral("config/Config.ini")))), QStringLiteral("wqte"));
    EXPECT_EQ(IniFile(home.filePath(QStringLiteral("config/Config.ini"))).readString(QStringLiteral("user"), QStringLiteral("username")),
              QStringLiteral("张老师"));
    openProgram(app(), home.path());
    closeProgram(app());
    Database db;
    EXPECT_NO_THROW(db.open(home.filePath(QStringLiteral("data/yey.db")), QStringLiteral("wqte"), false));
}

TEST(StartUp, AnOldGoodsTableWithoutItsCodeColumnGetsNoIndexOnIt) {
    QTemporaryDir dir;
    Database db;
    db.open(dir.filePath(QStringLiteral("yey.db")), QStringLiteral("wqte"));
    createInitialDatabase(db);
    db.exec(QStringLiteral("create table kcb (ID INTEGER primary key,hwmc varchar(50))"));
    ASSERT_NO_THROW(migrate(db));
    EXPECT_FALSE(db.exists(QStringLiteral("select 1 from sqlite_master where name='idx_kcb_hwbm'")));
    EXPECT_TRUE(db.exists(QStringLiteral("select 1 from sqlite_master where name='idx_jfjl_lsh'")));
}

// ---------------------------------------------------------------- restore

namespace {

struct Foreign {
    const char* what;
    std::function<void(const QString& file, const QString& goodBackup)> make;
};

const Foreign kForeign[] = {
    {"random bytes", [](const QString& f, const QString&) {
         QByteArray b;
         for (int i = 0; i < 100000; ++i) b += char((i * 7919 + 13) % 251);
         test::writeAll(f, b);
     }},
    {"empty file", [](const QString& f, const QString&) { test::writeAll(f, QByteArray()); }},
    {"truncated backup", [](const QString& f, const QString& good) {
         const QByteArray b = test::readAll(good);
         test::writeAll(f, b.left(b.size() / 2));
     }},
    {"plain SQLite with our tables", [](const QString& f, const QString& good) {
         // The engine's own export into an unencrypted file.
         Database db;
         db.open(good, QStringLiteral("wqte"), true);  // the attached file is made with these flags
         db.exec(QStringLiteral("attach database ? as plaintext key ''"), {f});
         db.scalar(QStringLiteral("select sqlcipher_export('plaintext')"));
         db.exec(QStringLiteral("detach database plaintext"));
         db.close();
         ASSERT_TRUE(test::readAll(f).startsWith("SQLite format 3"));
     }},
    {"our database with another key", [](const QString& f, const QString&) {
         Database db;
         db.open(f, QStringLiteral("another key"));
         createInitialDatabase(db);
     }},
    {"our key but not our tables", [](const QString& f, const QString&) {
         Database db;
         db.open(f, QStringLiteral("wqte"));
         db.exec(QStringLiteral("create table t (x)"));
     }},
};

}  // namespace

TEST(Restore, RefusesEveryFileThatIsNotADatabaseOfOurs) {
    test::TempProgram prog;
    addChildren(prog.db(), 40);
    QTemporaryDir dir;
    cfg::setBakpath(app().settings(), dir.filePath(QStringLiteral("kept")));
    const QString good = dir.filePath(QStringLiteral("good.bak"));
    const QString live = prog.db().fileName();
    prog.db().close();
    copyDatabaseFile(live, QStringLiteral("wqte"), good, false);
    const QByteArray before = digest(live);

    for (const Foreign& f : kForeign) {
        SCOPED_TRACE(f.what);
        const QString file = dir.filePath(QString::fromUtf8(f.what) + QStringLiteral(".bak"));
        f.make(file, good);
        QString why;
        EXPECT_FALSE(filehy(app(), file, &why));
        EXPECT_FALSE(why.isEmpty());
        EXPECT_EQ(digest(live), before);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("kept"))));  // nothing done at all

        QString err;
        EXPECT_EQ(test::runCli({QStringLiteral("--home"), prog.path(), QStringLiteral("restore"), file}, nullptr, &err), 1);
        EXPECT_TRUE(err.startsWith(QStringLiteral("数据恢复失败！"))) << err.toStdString();
        EXPECT_EQ(err.trimmed().count(QLatin1Char('\n')), 0) << err.toStdString();
        EXPECT_EQ(digest(live), before);
    }
    EXPECT_EQ(childrenIn(live), 40);
    QString why;
    EXPECT_FALSE(filehy(app(), live, &why));  // the live file itself
    EXPECT_FALSE(filehy(app(), dir.filePath(QStringLiteral("missing.bak")), &why));
    EXPECT_EQ(digest(live), before);
}

TEST(Restore, RoundTripKeepsTheReplacedDatabase) {
    test::TempProgram prog;
    ScriptedMessenger msg{prog.session()};
    addChildren(prog.db(), 20);
    prog.session().clock.fix(QDateTime(QDate(2024, 3, 3), QTime(9, 5, 2)));
    const QString bak = Fileback(app());
    ASSERT_EQ(bak, prog.file(QStringLiteral("bakpath/202433090502.bak")));
    EXPECT_TRUE(isDatabaseOfOurs(bak, QStringLiteral("wqte")));

    prog.db().exec(QStringLiteral("delete from yeda where id<=5"));
    addChildren(prog.db(), 2, QStringLiteral("后来的"));
    prog.db().close();
    QString why, kept;
    ASSERT_TRUE(filehy(app(), bak, &why, &kept)) << why.toStdString();
    EXPECT_EQ(kept, prog.file(QStringLiteral("bakpath/202433090502-还原前.bak")));
    EXPECT_EQ(childrenIn(kept), 17);
    prog.close();
    prog.open();
    EXPECT_EQ(count(prog.db(), QStringLiteral("yeda")), 20);
    EXPECT_EQ(count(prog.db(), QStringLiteral("yeda"), QStringLiteral("xm like '后来的%'")), 0);
}

// ---------------------------------------------------------------- command line

TEST(CliBackupRestore, RoundTripAndRefusals) {
    test::TempProgram prog;
    addChildren(prog.db(), 12);
    prog.close();
    QTemporaryDir dir;
    const QString bak = dir.filePath(QStringLiteral("nightly.bak"));
    QString err;
    ASSERT_EQ(test::runCli({QStringLiteral("--home"), prog.path(), QStringLiteral("backup"), bak}, nullptr, &err), 0) << err.toStdString();
    EXPECT_EQ(childrenIn(bak), 12);
    // A second backup to the same name replaces it with a complete copy.
    prog.open();
    addChildren(prog.db(), 1, QStringLiteral("新来的"));
    prog.close();
    ASSERT_EQ(test::runCli({QStringLiteral("--home"), prog.path(), QStringLiteral("backup"), bak}), 0);
    EXPECT_EQ(childrenIn(bak), 13);
    EXPECT_EQ(test::runCli({QStringLiteral("--home"), prog.path(), QStringLiteral("backup"), dir.filePath(QStringLiteral("no/such/x.bak"))},
                           nullptr, &err), 1);
    EXPECT_FALSE(err.trimmed().isEmpty());
    EXPECT_EQ(test::runCli({QStringLiteral("--home"), prog.path(), QStringLiteral("backup")}), 2);
    EXPECT_EQ(test::runCli({QStringLiteral("--home"), prog.path(), QStringLiteral("restore")}), 2);

    prog.open();
    prog.db().exec(QStringLiteral("delete from yeda"));
    prog.close();
    // The children the program folder's database holds: the file's, or the
    // server's when the settings choose one.
    auto childrenNow = [&prog] {
        if (!test::serverBackendChosen()) return childrenIn(prog.file(QStringLiteral("data/yey.db")));
        prog.open();
        const int n = count(prog.db(), QStringLiteral("yeda"));
        prog.close();
        return n;
    };
    ASSERT_EQ(test::runCli({QStringLiteral("--home"), prog.path(), QStringLiteral("restore"), bak}, nullptr, &err), 0) << err.toStdString();
    EXPECT_EQ(childrenNow(), 13);
    // A damaged database in place does not stop a restore.
    test::writeAll(prog.file(QStringLiteral("data/yey.db")), QByteArray(4096, '\x5a'));
    ASSERT_EQ(test::runCli({QStringLiteral("--home"), prog.path(), QStringLiteral("restore"), bak}, nullptr, &err), 0) << err.toStdString();
    EXPECT_EQ(childrenNow(), 13);
}

// ---------------------------------------------------------------- clearing

namespace {

void fillEverything(Database& db) {
    db.exec(QStringLiteral("insert into yeda(xh,xm,isly,a1,a5,a12) values('20240001','在园',0,20,18,3)"));
    db.exec(QStringLiteral("insert into yeda(xh,xm,isly,a1) values('20240002','离园',1,7)"));
    db.exec(QStringLiteral("insert into jfjl(xh,lsh,jfy,jfm) values('20240002','20240100001','2024','1')"));
    db.exec(QStringLiteral("insert into jflsb(lsh,jfxm,sfbm,xh,jfy,jfm) values('20240100001','保育费','01','20240002','2024','1')"));
    db.exec(QStringLiteral("insert into lssjb(lsh,xm) values('20240100002','临时')"));
    db.exec(QStringLiteral("insert into sflx(sflx) values('月费')"));
    db.exec(QStringLiteral("insert into sfxm(sfbm,sfxm) values('01','保育费')"));
    db.exec(QStringLiteral("insert into nj(njmc) values('大班')"));
    db.exec(QStringLiteral("insert into bj(bjmc,njmc) values('大一班','大班')"));
    db.exec(QStringLiteral("insert into wplqlsb(bm,mc) values('00010001','笔')"));
    db.exec(QStringLiteral("insert into templqwpxd(lqr) values('王')"));
    db.exec(QStringLiteral("insert into addwplog(wpdm) values('00010001')"));
    db.exec(QStringLiteral("insert into kcb(hwbm,hwmc) values('00010001','笔')"));
    db.exec(QStringLiteral("insert into yjgl(lsh,xm) values('20240001','在园')"));
    db.exec(QStringLiteral("insert into clxx(cphm) values('京A12345')"));
    db.exec(QStringLiteral("insert into jyjl(cphm) values('京A12345')"));
}

const QStringList kTables = {"yeda", "jfjl", "jflsb", "lssjb", "sflx", "sfxm", "nj", "bj", "wplqlsb",
                             "templqwpxd", "addwplog", "kcb", "yjgl", "clxx", "jyjl"};

}  // namespace

TEST(Clearing, EachGroupRemovesItsDataAndNothingElse) {
    struct Case { int group; QStringList emptied; };
    const Case cases[] = {
        {0, {"yeda"}},
        {1, {"jfjl", "jflsb", "lssjb"}},
        {2, {"nj", "bj", "sflx", "sfxm"}},
        {3, {}},
        {4, {"wplqlsb", "templqwpxd", "addwplog"}},
        {5, {"kcb"}},
        {6, {}},
        {7, {"lssjb"}},
        {8, {"yjgl"}},
        {9, {"clxx", "jyjl"}},
    };
    ASSERT_EQ(clearGroups().size(), 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(clearGroups()[c.group].caption.toStdString());
        test::TempProgram prog;
        Database& db = prog.db();
        fillEverything(db);
        QMap<QString, int> before;
        for (const QString& t : kTables) before[t] = count(db, t);
        clearData(db, {c.group});
        for (const QString& t : kTables) {
            if (c.emptied.contains(t)) {
                EXPECT_EQ(count(db, t), 0) << t.toStdString();
            } else if (!(c.group == 6 && t == QLatin1String("yeda"))) {
                EXPECT_EQ(count(db, t), before[t]) << t.toStdString();
            }
        }
        if (c.group == 3) {  // attendance: the children stay, every month is 0
            EXPECT_EQ(count(db, QStringLiteral("yeda")), 2);
            QString months;
            for (int m = 1; m <= 12; ++m) months += QStringLiteral("+coalesce(a%1,0)").arg(m);
            EXPECT_EQ(db.scalar(QStringLiteral("select sum(0%1) from yeda").arg(months)).toInt(), 0);
        }
        if (c.group == 6) {  // only the children who left; their payments stay
            EXPECT_EQ(count(db, QStringLiteral("yeda")), 1);
            EXPECT_EQ(db.scalar(QStringLiteral("select xm from yeda")).toString(), QStringLiteral("在园"));
            EXPECT_EQ(count(db, QStringLiteral("jfjl"), QStringLiteral("xh='20240002'")), 1);
        }
    }
}

TEST(Clearing, PaymentsAndTemporaryReceiptsTogetherAndTheQuestionNamesThem) {
    test::TempProgram prog;
    fillEverything(prog.db());
    EXPECT_NO_THROW(clearData(prog.db(), {1, 7}));
    EXPECT_EQ(count(prog.db(), QStringLiteral("lssjb")), 0);
    const QString q = clearQuestion({1, 7});
    EXPECT_TRUE(q.contains(clearGroups()[1].what));
    EXPECT_TRUE(q.contains(clearGroups()[7].what));
    EXPECT_FALSE(q.contains(clearGroups()[0].what));
}

// ---------------------------------------------------------------- removable drives

TEST(RemovableDrives, FromTheRemovableFlagOfTheBlockDevice) {
    QTemporaryDir sys;
    auto device = [&](const QString& physical, const QString& disk, const char* removable, const QStringList& parts) {
        const QString d = sys.filePath(physical + QStringLiteral("/block/") + disk);
        test::writeAll(d + QStringLiteral("/removable"), removable);
        QDir().mkpath(sys.filePath(QStringLiteral("class/block")));
        QFile::link(d, sys.filePath(QStringLiteral("class/block/") + disk));
        for (const QString& p : parts) {
            test::writeAll(d + QLatin1Char('/') + p + QStringLiteral("/partition"), "1");
            QFile::link(d + QLatin1Char('/') + p, sys.filePath(QStringLiteral("class/block/") + p));
        }
    };
    device(QStringLiteral("devices/pci0000:00/ata1/host0"), QStringLiteral("sda"), "0", {QStringLiteral("sda1")});
    device(QStringLiteral("devices/pci0000:00/usb1/1-1/host6"), QStringLiteral("sdb"), "1", {QStringLiteral("sdb1")});
    device(QStringLiteral("devices/pci0000:00/usb2/2-1/host7"), QStringLiteral("sdc"), "0", {QStringLiteral("sdc1")});
    device(QStringLiteral("devices/platform/mmc0"), QStringLiteral("mmcblk0"), "1", {});

    const QVector<Volume> volumes = {
        {QStringLiteral("/"), QStringLiteral("/dev/sda1"), QString(), true, false},
        {QStringLiteral("/proc"), QStringLiteral("proc"), QString(), true, false},
        {QStringLiteral("/media/office/KINGSTON"), QStringLiteral("/dev/sdb1"), QStringLiteral("KINGSTON"), true, false},
        {QStringLiteral("/media/office/disk"), QStringLiteral("/dev/sdc1"), QString(), true, false},
        {QStringLiteral("/media/office/card"), QStringLiteral("/dev/mmcblk0"), QStringLiteral("相机"), true, true},
    };
    const QVector<RemovableDrive> drives = removableDrives(volumes, sys.path());
    ASSERT_EQ(drives.size(), 2);
    EXPECT_EQ(drives[0].root, QStringLiteral("/media/office/KINGSTON/"));
    EXPECT_EQ(drives[0].entry, QStringLiteral("/media/office/KINGSTON (KINGSTON)"));
    EXPECT_EQ(drives[1].root, QStringLiteral("/media/office/disk/"));
    EXPECT_EQ(drives[1].entry, QStringLiteral("/media/office/disk"));
    EXPECT_TRUE(isRemovableDevice(QStringLiteral("/dev/mmcblk0"), sys.path()));
    EXPECT_FALSE(isRemovableDevice(QStringLiteral("/dev/sda"), sys.path()));
    EXPECT_FALSE(isRemovableDevice(QStringLiteral("/dev/nosuch"), sys.path()));
}

// ---------------------------------------------------------------- settings dialog, backups, restore

TEST(FullDisk, TheSettingsDialogSavesAllItsKeysOrNone) {
    SmallDisk disk(256 * 1024);
    REQUIRE_SMALL_DISK(disk);
    const QString file = disk.file(QStringLiteral("config/Config.ini"));
    const QByteArray before = "[Registration]\r\nBindDomain=旧名字\r\n[db]\r\npassword=wqte\r\n";
    test::writeAll(file, before);
    disk.leaveFree(4096);
    IniFile ini(file);
    XtglValues v;
    v.dwmc = QStringLiteral("新名字");
    v.dwdz = QString(3000, QChar(u'路'));  // the file no longer fits on the disk
    EXPECT_THROW(writeXtgl(ini, disk.path(), v), FileError);
    EXPECT_EQ(test::readAll(file), before);
    EXPECT_EQ(cfg::dwmc(ini), QStringLiteral("旧名字"));  // what is held is what the disk holds
    EXPECT_EQ(filesIn(disk.file(QStringLiteral("config"))), QStringList{QStringLiteral("Config.ini")});
}

TEST(Backup, LeftoversOfAKilledBackupGoAtTheNextBackupIntoThatFolder) {
    test::TempProgram prog;
    const QString live = prog.db().fileName();
    prog.db().close();
    QTemporaryDir dir;
    const QStringList ours = {QStringLiteral("202433090502.bak.~xm-Ab3dE9"), QStringLiteral("20241.bak.~xm-zzzzzz")};
    const QStringList others = {QStringLiteral("notes.txt.~xm-Ab3dE9"), QStringLiteral("a.bak.~xm-toolong7"),
                                QStringLiteral("a.bak.~xm-short"), QStringLiteral("old.bak")};
    for (const QString& n : ours + others) test::writeAll(dir.filePath(n), test::readAll(live));
    // A backup another copy of the program is writing right now stays.
    const QString busy = dir.filePath(QStringLiteral("20240101.bak.~xm-Busy01"));
    test::writeAll(busy, "partial");
    const int fd = ::open(QFile::encodeName(busy).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    const QString made = backupDatabaseFile(live, QStringLiteral("wqte"), dir.path(), QStringLiteral("202501010800"));
    ::close(fd);
    QStringList expected = others;
    expected << QFileInfo(made).fileName() << QFileInfo(busy).fileName();
    expected.sort();
    EXPECT_EQ(filesIn(dir.path()), expected);
}

TEST(Restore, TheDatabaseFileKeepsItsMode) {
    test::TempProgram prog;
    addChildren(prog.db(), 3);
    const QString live = prog.db().fileName();
    prog.db().close();
    QTemporaryDir dir;
    const QString bak = backupDatabaseFile(live, QStringLiteral("wqte"), dir.path(), QStringLiteral("1"));
    ASSERT_EQ(::chmod(QFile::encodeName(bak).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(live).constData(), 0600), 0);
    restoreDatabaseFile(bak, live, QStringLiteral("wqte"), dir.filePath(QStringLiteral("kept")), QStringLiteral("2"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(live).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(childrenIn(live), 3);
}

TEST(Restore, MessagesNameTheActualFault) {
    test::TempProgram prog;
    addChildren(prog.db(), 300);
    const QString live = prog.db().fileName();
    prog.db().close();
    QTemporaryDir dir;
    const QString good = backupDatabaseFile(live, QStringLiteral("wqte"), dir.path(), QStringLiteral("1"));
    const QByteArray bytes = test::readAll(good);
    ASSERT_GT(bytes.size(), 64 * 1024);
    struct Case {
        const char* what;
        std::function<QString()> make;
        QString key;
        const char* says;
        const char* never;
    };
    const std::vector<Case> cases = {
        {"a folder", [&] { return dir.path(); }, QStringLiteral("wqte"), "是一个文件夹", "不存在"},
        {"cut inside a page",
         [&] {
             const QString f = dir.filePath(QStringLiteral("cut.bak"));
             test::writeAll(f, bytes.left(bytes.size() / 2 + 1000));
             return f;
         },
         QStringLiteral("wqte"), "不完整", "密码"},
        {"cut at a page boundary",
         [&] {
             const QString f = dir.filePath(QStringLiteral("cut4096.bak"));
             test::writeAll(f, bytes.left(8192));
             return f;
         },
         QStringLiteral("wqte"), "不完整", "密码"},
        {"another key", [&] { return good; }, QStringLiteral("other"), "数据库密码不同", "不完整"},
        {"an empty key", [&] { return good; }, QString(), "数据库密码是空的", "not an error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString why;
        EXPECT_FALSE(isDatabaseOfOurs(c.make(), c.key, &why));
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.says))) << why.toStdString();
        EXPECT_FALSE(why.contains(QString::fromUtf8(c.never))) << why.toStdString();
    }
}

TEST(Restore, SettingsMadeAfterTheBackupAreKept) {
    test::TempProgram prog;
    cfg::setDwmc(app().settings(), QStringLiteral("备份时的名字"));
    backconfig(prog.db(), prog.path());
    const QString live = prog.db().fileName();
    prog.db().close();
    QTemporaryDir dir;
    const QString bak = backupDatabaseFile(live, QStringLiteral("wqte"), dir.path(), QStringLiteral("1"));
    prog.db().open(live, QStringLiteral("wqte"), false);
    // Set after that backup: the backup folder (a key its copy lacks) and a new name.
    const QString folder = dir.filePath(QStringLiteral("backups/"));
    cfg::setBakpath(app().settings(), folder);
    cfg::setDwmc(app().settings(), QStringLiteral("后来的名字"));
    backconfig(prog.db(), prog.path());
    prog.db().close();

    QString why;
    ASSERT_TRUE(filehy(app(), bak, &why)) << why.toStdString();
    for (int start = 0; start < 2; ++start) {  // as restored, and at every start after
        SCOPED_TRACE(start);
        prog.close();
        prog.open();
        EXPECT_EQ(cfg::dwmc(app().settings()), QStringLiteral("备份时的名字"));
        EXPECT_EQ(cfg::bakpath(app().settings(), prog.path()), folder);
    }
}
