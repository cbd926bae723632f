// The set-up assistant's choice of where a new kindergarten's data live: the
// user's own folder, or the office-wide folder for every user of the
// computer (common/folders.h).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

#include "common/folders.h"
#include "management/firststart.h"
#include "management/ui/frm_szxd.h"
#include "services/startup.h"
#include "support/testsupport.h"

using namespace xm;

namespace {

unsigned modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Sets environment variables while it lives (nullopt unsets one).
class Environment {
public:
    Environment(std::initializer_list<std::pair<const char*, std::optional<QString>>> values) {
        for (const auto& [name, value] : values) {
            old_.push_back({name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt});
            if (value) qputenv(name, value->toLocal8Bit());
            else qunsetenv(name);
        }
    }
    ~Environment() {
        for (const auto& [name, value] : old_) {
            if (value) qputenv(name, *value);
            else qunsetenv(name);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> old_;
};

// A new kindergarten's first start in the user's own folder (a home of its
// own), with an office-wide folder made by the package (2770).
class FolderChoice : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApp();
        QDir().mkpath(office());
        ::chmod(QFile::encodeName(office()).constData(), 02770);
        start();
    }
    void TearDown() override { closeProgram(session); }
    void start(const QString& folder = {}) {
        setResourceFolder(session, test::binDir());
        openProgram(session, folder.isEmpty() ? userDataFolder() : folder);
    }
    QString office() const { return dir.filePath("office"); }

    QTemporaryDir dir;
    Environment env{{"HOME", dir.filePath("home")},
                    {"XDG_DATA_HOME", std::nullopt},
                    {"XM_HOME", std::nullopt},
                    {"XM_OFFICE_DIR", dir.filePath("office")}};
    Session session;
    ScriptedMessenger msg{session};
};

TEST_F(FolderChoice, TheOfficeWideFolderTakesTheNewKindergartenForEveryUser) {
    const QString own = session.path;
    ASSERT_EQ(own, dir.filePath("home/.local/share/xinmiao/"));
    Tfrm_szxd d(session);
    ASSERT_NE(d.folderBox, nullptr);
    ASSERT_NE(qobject_cast<QGroupBox*>(d.folderBox), nullptr);
    EXPECT_EQ(qobject_cast<QGroupBox*>(d.folderBox)->title(), "数据存放位置");
    EXPECT_TRUE(d.rbOwnData->isChecked());
    EXPECT_TRUE(d.rbOfficeData->text().startsWith("本机所有用户共用一份数据")) << qPrintable(d.rbOfficeData->text());

    d.rbOfficeData->setChecked(true);
    d.edName->setText("阳光幼儿园");
    d.next();
    ASSERT_EQ(d.page(), Tfrm_szxd::ClassPage) << qPrintable(msg.texts().join('\n'));
    EXPECT_EQ(QDir(session.path), QDir(office()));
    EXPECT_TRUE(QFileInfo(office() + "/xinmiao.office").isFile());
    EXPECT_TRUE(QFileInfo(office() + "/data/yey.db").isFile());
    // What the page stored went into the office-wide data.
    EXPECT_EQ(firststart::loadUnit(session.settings()).name, "阳光幼儿园");
    // Every user of the group may read and write it.
    EXPECT_EQ(modeOf(office() + "/data"), 02770u);
    EXPECT_EQ(modeOf(office() + "/data/yey.db"), 0660u);
    EXPECT_TRUE(msg.shown().isEmpty()) << qPrintable(msg.texts().join('\n'));

    // The choice is made once.
    EXPECT_TRUE(d.folderBox->isHidden());
    d.back();
    d.next();
    EXPECT_EQ(QDir(session.path), QDir(office()));
    EXPECT_TRUE(d.summaryLines().contains("数据存放位置：本机所有用户共用（" + QDir(office()).absolutePath() + "）"))
        << qPrintable(d.summaryLines().join('\n'));
    d.reject();

    // Another user of the computer (another home) starts on the same data.
    {
        Environment other{{"HOME", dir.filePath("other")}};
        QDir().mkpath(dir.filePath("usr/share/xinmiao/prt"));
        const ProgramFolders f = findProgramFolders(dir.filePath("usr/bin"));
        EXPECT_EQ(f.kind, ProgramFolders::Kind::Office);
        EXPECT_EQ(QDir(f.data), QDir(office()));
    }
    // The assistant is not offered again there, nor the choice.
    EXPECT_FALSE(firststart::shouldOffer(session.database(), session.settings()));
    EXPECT_FALSE(firststart::officeFolderOffer(session));
}

TEST_F(FolderChoice, TheUsersOwnFolderStaysWhenChosen) {
    const QString own = session.path;
    Tfrm_szxd d(session);
    ASSERT_NE(d.folderBox, nullptr);
    d.skip();
    EXPECT_EQ(d.page(), Tfrm_szxd::ClassPage);
    EXPECT_EQ(session.path, own);
    EXPECT_FALSE(QFileInfo::exists(office() + "/xinmiao.office"));
    EXPECT_FALSE(QFileInfo::exists(office() + "/data"));
    EXPECT_EQ(modeOf(own + "data"), 0700u);
}

// Offered only to a new kindergarten in the user's own folder, while the
// office-wide folder is there for the choice.
TEST_F(FolderChoice, OfferedOnlyWhileTheFolderIsThereForTheChoice) {
    EXPECT_TRUE(firststart::officeFolderOffer(session));
    // Not there (the package was not installed, or the user is not of its group).
    ::chmod(QFile::encodeName(office()).constData(), 0700);
    QDir(office()).removeRecursively();
    EXPECT_EQ(Tfrm_szxd(session).folderBox, nullptr);
    // Another folder given (--home, XM_HOME).
    QDir().mkpath(office());
    ::chmod(QFile::encodeName(office()).constData(), 02770);
    closeProgram(session);
    start(dir.filePath("given"));
    EXPECT_FALSE(firststart::officeFolderOffer(session));
    EXPECT_EQ(Tfrm_szxd(session).folderBox, nullptr);
}

// The folder taken by another user meanwhile: nothing moves, the user is told
// and stays on the page with the own folder chosen.
TEST_F(FolderChoice, AFolderChosenMeanwhileIsNotTakenAgain) {
    Tfrm_szxd d(session);
    const QString own = session.path;
    d.rbOfficeData->setChecked(true);
    test::writeAll(office() + "/xinmiao.office", "xinmiao\n");
    d.next();
    EXPECT_EQ(d.page(), Tfrm_szxd::UnitPage);
    EXPECT_EQ(session.path, own);
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_TRUE(msg.lastText().startsWith("数据没能放到共用的文件夹")) << qPrintable(msg.lastText());
    EXPECT_TRUE(d.rbOwnData->isChecked());
    EXPECT_FALSE(QFileInfo::exists(office() + "/data"));
}

}  // namespace
