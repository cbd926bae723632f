// The program folder's lock (data/.lock) and the single window per folder.
// Another program is played by a lock of its own on the same file: flock
// locks belong to the open file, so two locks of one process conflict as two
// programs do (the command-line tests run real processes).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "common/inifile.h"
#include "db/database.h"
#include "db/dbfile.h"
#include "db/dbkey.h"
#include "db/folderlock.h"
#include "db/schema.h"
#include "kit/singleinstance.h"
#include "management/dbgl.h"
#include "management/firststart.h"
#include "services/backup.h"
#include "services/session.h"
#include "services/startup.h"
#include "support/testsupport.h"

using namespace xm;

namespace {

const QString kBusy = QStringLiteral("程序正在使用这份数据");

int children(Database& db) { return db.scalar(QStringLiteral("select count(*) from yeda")).toInt(); }

}  // namespace

TEST(FolderLock, SharedHoldersKeepTheExclusiveOutAndAFailedUpgradeKeepsItsShare) {
    QTemporaryDir dir;
    FolderLock a(dir.path()), b(dir.path()), c(dir.path());
    a.holdShared();
    b.holdShared();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("data/.lock"))));
    EXPECT_FALSE(c.tryExclusive());
    // An upgrade refused while another holds the folder: the shared lock is
    // held again (the system gives it up for the attempt).
    EXPECT_FALSE(a.tryExclusive());
    EXPECT_EQ(a.mode(), FolderLock::Mode::Shared);
    b.release();
    EXPECT_FALSE(c.tryExclusive());  // a still holds it
    {
        ExclusiveUse use(a);  // alone now: upgraded
        EXPECT_EQ(a.mode(), FolderLock::Mode::Exclusive);
        EXPECT_THROW(b.holdShared(50), FolderBusy);
        try {
            ExclusiveUse second(c);
            ADD_FAILURE() << "a second exclusive use";
        } catch (const FolderBusy& e) {
            EXPECT_TRUE(e.message().startsWith(kBusy)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(QDir(dir.path()).absolutePath())));
        }
    }
    EXPECT_EQ(a.mode(), FolderLock::Mode::Shared);  // back to what it was
    b.holdShared(50);
    a.release();
    b.release();
    EXPECT_TRUE(c.tryExclusive());
}

// While another program has the folder's data open, restore, a new key,
// clearing and compaction are refused at once and change nothing; once it
// has gone they work.
TEST(FolderLock, WholeDataWorkIsRefusedWhileAnotherProgramHoldsTheFolder) {
    test::TempProgram prog;
    Session& s = prog.session();
    const bool onFile = !prog.db().isServer();
    test::addChild(prog.db(), {.xh = QStringLiteral("20240001"), .xm = QStringLiteral("王小明")});
    QString why;
    const QString bak = Fileback(s, &why);
    ASSERT_FALSE(bak.isEmpty()) << why.toStdString();
    test::addChild(prog.db(), {.xh = QStringLiteral("20240002"), .xm = QStringLiteral("李小红")});
    const QString keyBefore = currentDatabaseKey(s);

    struct Work {
        const char* name;
        std::function<QString()> run;  // the refusal's message, empty when it worked
        bool fileOnly = false;
    };
    const Work works[] = {
        {"restore",
         [&] {
             prog.db().close();
             QString error;
             const bool ok = filehy(s, bak, &error);
             prog.close();
             prog.open();
             return ok ? QString() : error;
         }},
        {"clearing",
         [&] {
             try {
                 clearData(folderLockOf(s), prog.db(), {0}, QStringLiteral("admin"));
                 return QString();
             } catch (const FileError& e) {
                 return e.message();
             }
         }},
        {"compaction",
         [&] {
             const QString file = prog.file(QStringLiteral("data/yey.db")), key = currentDatabaseKey(s);
             prog.db().close();
             const bool ok = CompactDatabase(s, file, key);
             prog.close();
             prog.open();
             return ok ? QString() : kBusy;
         }},
        {"new key",
         [&] {
             try {
                 firststart::giveOwnKey(prog.db(), s.settings(), s.path, folderLockOf(s));
                 return QString();
             } catch (const FileError& e) {
                 return e.message();
             }
         },
         true},
    };
    {
        FolderLock other(prog.path());
        other.holdShared();
        for (const Work& w : works) {
            SCOPED_TRACE(w.name);
            if (w.fileOnly && !onFile) continue;
            const QString message = w.run();
            EXPECT_TRUE(message.contains(kBusy)) << message.toStdString();
            EXPECT_EQ(children(prog.db()), 2);
            EXPECT_EQ(currentDatabaseKey(s), keyBefore);
            EXPECT_EQ(folderLockOf(s).mode(), FolderLock::Mode::Shared);
        }
    }
    // The other program has gone.
    for (const Work& w : works) {
        SCOPED_TRACE(w.name);
        if (w.fileOnly && !onFile) continue;
        EXPECT_EQ(w.run(), QString());
        EXPECT_EQ(folderLockOf(s).mode(), FolderLock::Mode::Shared);
    }
    EXPECT_EQ(children(prog.db()), 0);  // restored to one child, then cleared
    if (onFile) EXPECT_NE(currentDatabaseKey(s), keyBefore);
}

// A start waits for a program that holds the folder exclusively (a restore or
// a new key in progress) and reads the settings only after it.
TEST(FolderLock, AStartWaitsForWorkHoldingTheFolderAndClearsLeftoversOnlyAlone) {
    test::TempProgram prog;
    const QString data = prog.file(QStringLiteral("data"));
    prog.close();
    // Another program's copy being written (marked), and one left by a killed writer.
    TempBeside written(data + QStringLiteral("/yey.db"));
    test::writeAll(data + QStringLiteral("/yey.db.~xm-Ab12Cd"), QByteArray(1000, 'z'));
    {
        FolderLock other(prog.path());
        other.holdShared();
        prog.open();  // not alone: nothing is cleared
        EXPECT_TRUE(QFile::exists(data + QStringLiteral("/yey.db.~xm-Ab12Cd")));
        prog.close();
    }
    prog.open();  // alone: the killed writer's copy goes, the marked one stays
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("/yey.db.~xm-Ab12Cd")));
    EXPECT_TRUE(QFile::exists(written.name()));
    prog.close();

    FolderLock work(prog.path());
    ASSERT_TRUE(work.tryExclusive());
    Session late;
    EXPECT_THROW(
        {
            setProgramFolder(late, prog.path());
            folderLockOf(late).holdShared(100);
        },
        FolderBusy);
    work.release();
    ASSERT_NO_THROW(prog.open());
}

TEST(SingleInstance, OneWindowPerProgramFolder) {
    QTemporaryDir one, two;
    const QString name = QStringLiteral("xm-folderlock-test");
    SingleInstance first(name, one.path()), second(name, two.path());
    EXPECT_TRUE(first.acquire());
    EXPECT_TRUE(second.acquire());  // another kindergarten's folder beside it
    EXPECT_NE(first.lockFileName(), second.lockFileName());
    SingleInstance again(name, one.path() + QStringLiteral("/."));  // the same folder, written otherwise
    EXPECT_FALSE(again.acquire());
    first.release();
    EXPECT_TRUE(again.acquire());
}
