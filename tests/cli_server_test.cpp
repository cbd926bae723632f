// xinmiao-cli move-to-server: a file installation's data onto an empty server
// database, every row and money sum compared, the settings switched only
// after; refused (the settings left on the file) when anything is amiss.
#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include "common/inifile.h"
#include "db/database.h"
#include "db/dbfile.h"
#include "db/dbkey.h"
#include "db/schema.h"
#include "db/serverdata.h"
#include "db/serversettings.h"
#include "db/tablecopy.h"
#include "services/session.h"
#include "support/kindergarten.h"
#include "support/pgtest.h"
#include "support/testsupport.h"
#include "support/printing.h"

using namespace xm;

namespace {

// A file installation whose [server] section names an empty database on the
// test cluster, backend still file: what an office has before it moves.
class MoveToServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::testServer()) GTEST_SKIP() << test::noServerMessage().toStdString();
        prog = std::make_unique<test::TempProgram>(false);
        IniFile ini(prog->file(QStringLiteral("config/Config.ini")));
        if (test::serverBackendChosen()) {
            // The database the server run made for this program folder.
            target = readServerTarget(ini);
        } else {
            target = *test::createTestDatabase();
            ownDatabase = true;
        }
        target.enabled = false;
        writeServerSettings(ini, target);
        ini.save();
        prog->open();
        ASSERT_FALSE(prog->db().isServer());
    }
    void TearDown() override {
        prog.reset();
        if (ownDatabase) test::dropTestDatabase(target);
    }
    bool settingsOnServer() const {
        return readServerSettings(IniFile(prog->file(QStringLiteral("config/Config.ini")))).enabled;
    }
    int move(QString* out, QString* err) {
        return test::runCli({QStringLiteral("--home"), prog->path(), QStringLiteral("move-to-server")}, out, err, 300000);
    }
    // The target database, reached directly.
    std::unique_ptr<Database> server() {
        auto db = std::make_unique<Database>();
        ServerSettings s = target;
        s.enabled = true;
        db->openServer(s);
        return db;
    }

    std::unique_ptr<test::TempProgram> prog;
    ServerSettings target;
    bool ownDatabase = false;
};

}  // namespace

TEST_F(MoveToServer, EveryRowAndMoneySumArriveAndTheFeesStayTheSameToTheFen) {
    test::fillKindergarten(prog->db(), 300);
    const QList<QDate> months{QDate(2025, 3, 15), QDate(2025, 4, 15)};
    QStringList fees;
    for (const QDate& m : months) fees += test::feeResults(prog->db(), prog->session().settings(), m);
    ASSERT_EQ(fees.size(), 600);
    const QString dbFile = prog->db().fileName();
    prog->close();

    QString out, err;
    ASSERT_EQ(move(&out, &err), 0) << err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(out.toUtf8()).object();
    EXPECT_GT(json.value(QStringLiteral("rows")).toInteger(), 300 + 270 + 500);
    EXPECT_TRUE(settingsOnServer());

    // Every row of every table, every money sum.
    Database file;
    file.openReadOnly(dbFile, QStringLiteral("wqte"));
    auto db = server();
    const QStringList tables = copiedTables(file, *db);
    for (const char* t : {"yeda", "jfjl", "jflsb", "yjgl", "lssjb", "sfxm", "nj", "bj", "yfb", "mzb", "bhb"})
        EXPECT_TRUE(tables.contains(QString::fromUtf8(t))) << t;
    for (const QString& t : tables) EXPECT_EQ(test::rowsOf(file, t), test::rowsOf(*db, t)) << t.toStdString();
    EXPECT_EQ(test::moneySums(file), test::moneySums(*db));
    EXPECT_EQ(tableDifferences(file, *db, tables), QStringList());

    // The program folder now runs on the server, with the same fees.
    prog->open();
    ASSERT_TRUE(prog->db().isServer());
    QStringList after;
    for (const QDate& m : months) after += test::feeResults(prog->db(), prog->session().settings(), m);
    EXPECT_EQ(after, fees);
    // A second move is refused: the settings already name the server.
    prog->close();
    EXPECT_EQ(move(&out, &err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("已经使用数据库服务器"))) << err.toStdString();
}

TEST_F(MoveToServer, AServerHoldingDataIsRefusedAndTheSettingsStayOnTheFile) {
    test::fillKindergarten(prog->db(), 5);
    {
        auto db = server();
        migrate(*db);
        db->exec(QStringLiteral("insert into yeda(xh,xm) values('20199999','别的幼儿园')"));
    }
    prog->close();
    QString out, err;
    EXPECT_EQ(move(&out, &err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("不是空的"))) << err.toStdString();
    EXPECT_EQ(err.trimmed().count(QLatin1Char('\n')), 0) << err.toStdString();
    EXPECT_FALSE(settingsOnServer());
    auto db = server();
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from yeda")).toLongLong(), 1);
}

TEST_F(MoveToServer, ACopyTheServerRefusesLeavesItEmptyAndTheSettingsOnTheFile) {
    test::fillKindergarten(prog->db(), 20);
    // The file took an empty text into a number column; the server will not.
    prog->db().exec(QStringLiteral("update yeda set a3='' where xh='20240017'"));
    prog->close();
    QString out, err;
    EXPECT_EQ(move(&out, &err), 1);
    EXPECT_TRUE(err.startsWith(QStringLiteral("搬迁失败，设置仍使用数据库文件"))) << err.toStdString();
    EXPECT_FALSE(settingsOnServer());
    auto db = server();
    EXPECT_FALSE(serverHoldsData(*db));
    // Mended, the move goes through.
    prog->open();
    prog->db().exec(QStringLiteral("update yeda set a3=NULL where xh='20240017'"));
    prog->close();
    ASSERT_EQ(move(&out, &err), 0) << err.toStdString();
    EXPECT_TRUE(settingsOnServer());
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from yeda")).toLongLong(), 20);
}

TEST_F(MoveToServer, WithoutAServerNamedItSaysWhatToFillIn) {
    IniFile ini(prog->file(QStringLiteral("config/Config.ini")));
    ServerSettings none;
    writeServerSettings(ini, none);
    ini.save();
    prog->close();
    QString out, err;
    EXPECT_EQ(move(&out, &err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("[server]"))) << err.toStdString();
    EXPECT_EQ(test::runCli({QStringLiteral("--home"), prog->path(), QStringLiteral("move-to-server"), QStringLiteral("x")}), 2);
}

// On a server installation the key is the key of its backups: rekey gives the
// installation a new one, and the next backup is written under it.
TEST(CliOnServer, RekeyRenewsTheKeyOfTheBackups) {
    if (!test::serverBackendChosen()) GTEST_SKIP() << "a server installation's own (the server run)";
    test::TempProgram prog;
    prog.db().exec(QStringLiteral("insert into yeda(xh,xm) values('20250001','王小明')"));
    prog.close();
    QString out, err;
    ASSERT_EQ(test::runCli({QStringLiteral("--home"), prog.path(), QStringLiteral("rekey")}, &out, &err), 0) << err.toStdString();
    const QString key = normalizeDatabaseKey(out.trimmed());
    EXPECT_TRUE(isGeneratedDatabaseKey(key)) << out.toStdString();
    EXPECT_EQ(storedDatabaseKey(IniFile(prog.file(QStringLiteral("config/Config.ini")))), key);
    QTemporaryDir dir;
    const QString bak = dir.filePath(QStringLiteral("after.bak"));
    ASSERT_EQ(test::runCli({QStringLiteral("--home"), prog.path(), QStringLiteral("backup"), bak}, nullptr, &err), 0)
        << err.toStdString();
    EXPECT_TRUE(isDatabaseOfOurs(bak, key));
    EXPECT_FALSE(isDatabaseOfOurs(bak, defaultDatabaseKey()));
}
