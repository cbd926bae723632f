// A seat that cannot use its server says why in Chinese (unreachable, the
// password refused, the database missing, the certificate authority file
// missing or not the server's), on the command line in one line; a seat
// logging in as a user with only the right to read and write the tables
// starts, pays and backs up once the owner has brought the schema up to date.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include "common/inifile.h"
#include "common/money.h"
#include "db/database.h"
#include "db/pgconnect.h"
#include "db/serversettings.h"
#include "services/session.h"
#include "support/builders.h"
#include "support/pgtest.h"
#include "support/testsupport.h"

using namespace xm;

namespace {

// The message of a connection with settings s; empty when it worked.
QString connectionMessage(const ServerSettings& s) {
    try {
        Database db;
        db.openServer(s);
        return {};
    } catch (const DbError& e) {
        EXPECT_TRUE(e.code() & DbError::kNoServer) << e.message().toStdString();
        return e.message();
    }
}

// A role of the test cluster, dropped again after the test.
struct TestRole {
    explicit TestRole(const QString& prefix) {
        name = QStringLiteral("%1_%2").arg(prefix).arg(QCoreApplication::applicationPid());
        try {
            Database admin;
            admin.openServer(*test::testServer());
            admin.execScript(QStringLiteral("drop role if exists %1").arg(name));
        } catch (const DbError&) {
        }
    }
    ~TestRole() {
        try {
            Database admin;
            admin.openServer(*test::testServer());
            admin.execScript(QStringLiteral("drop role if exists %1").arg(name));
        } catch (const DbError&) {
        }
    }
    QString name;
};

bool passwordGroupPresent() {
    Database admin;
    admin.openServer(*test::testServer());
    return admin.exists(QStringLiteral("select 1 from pg_roles where rolname='xm_password_users'"));
}

}  // namespace

TEST(ServerFailure, LibpqWordsAreSortedByStateFirst) {
    struct Case {
        const char* state;
        bool neededPassword;
        const char* text;
        ServerFailure why;
    };
    const Case cases[] = {
        {"28P01", false, "FATAL:  28P01: password authentication failed for user \"x\"", ServerFailure::Password},
        {"", true, "fe_sendauth: no password supplied", ServerFailure::Password},
        {"28000", false, "FATAL:  28000: role \"x\" does not exist", ServerFailure::UserRefused},
        {"3D000", false, "FATAL:  3D000: database \"x\" does not exist", ServerFailure::DatabaseMissing},
        // A server answering in another language: the state still tells.
        {"3D000", false, "致命错误:  3D000: 数据库 \"x\" 不存在", ServerFailure::DatabaseMissing},
        {"", false,
         "connection to server at \"db\" (10.0.0.5), port 5432 failed: root certificate file \"/home/a/.postgresql/root.crt\" "
         "does not exist\nEither provide the file, use the system's trusted roots with sslrootcert=system, or change sslmode",
         ServerFailure::CaFileMissing},
        {"", false, "connection to server at \"db\" failed: SSL error: certificate verify failed", ServerFailure::Certificate},
        {"", false, "server certificate for \"other\" does not match host name \"db\"", ServerFailure::Certificate},
        {"", false, "could not translate host name \"nosuch\" to address: Name or service not known", ServerFailure::UnknownHost},
        {"", false, "connection to server at \"10.0.0.5\", port 5432 failed: Connection refused\n\tIs the server running",
         ServerFailure::Unreachable},
        {"", false, "connection to server at \"10.0.0.5\", port 5432 failed: timeout expired", ServerFailure::Unreachable},
        {"", false, "connection to server at \"10.0.0.5\", port 5432 failed: No route to host", ServerFailure::Unreachable},
        {"", false, "something else entirely", ServerFailure::Other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classifyServerFailure(QLatin1String(c.state), c.neededPassword, QString::fromUtf8(c.text)), c.why) << c.text;

    ServerSettings s;
    s.host = QStringLiteral("db.office.lan");
    s.dbname = QStringLiteral("kindergarten");
    s.user = QStringLiteral("office");
    const QString text = serverFailureText(ServerFailure::Unreachable, s,
                                           QStringLiteral("connection to server failed: FATAL:  57P03: the database system is "
                                                          "starting up\nLOCATION:  ProcessStartupPacket, postmaster.c:2420\n"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("连不上数据库服务器 postgresql://office@db.office.lan:5432/kindergarten：服务器没有应答")))
        << text.toStdString();
    // libpq's words beneath, on the same line, without the verbose parts.
    EXPECT_TRUE(text.endsWith(QStringLiteral("（connection to server failed: FATAL: the database system is starting up）")))
        << text.toStdString();
    EXPECT_EQ(serverFailureText(ServerFailure::Certificate, s, QStringLiteral("SSL error: certificate verify failed")),
              QStringLiteral("数据库服务器 postgresql://office@db.office.lan:5432/kindergarten 的证书不可信：它不是由设置的证书颁发机构"
                             "签发的，或证书上的名称与服务器地址不同。请检查“数据库连接”中的证书颁发机构文件和服务器地址"
                             "（SSL error: certificate verify failed）"));
}

TEST(ServerFailure, EachReasonOnTheTestClusterInChinese) {
    const auto server = test::testServer();
    if (!server) GTEST_SKIP() << test::noServerMessage().toStdString();

    ServerSettings noPort = *server;
    noPort.port = 1;  // nothing listens there
    EXPECT_TRUE(connectionMessage(noPort).startsWith(QStringLiteral("连不上数据库服务器 ")));
    EXPECT_TRUE(connectionMessage(noPort).contains(QStringLiteral("服务器没有应答")));

    ServerSettings refused = *server;
    refused.host = QStringLiteral("127.0.0.1");
    refused.port = 1;
    EXPECT_TRUE(connectionMessage(refused).contains(QStringLiteral("服务器没有应答"))) << connectionMessage(refused).toStdString();

    ServerSettings noDb = *server;
    noDb.dbname = QStringLiteral("xm_no_such_database");
    EXPECT_TRUE(connectionMessage(noDb).contains(QStringLiteral("上没有名为“xm_no_such_database”的数据库")))
        << connectionMessage(noDb).toStdString();

    ServerSettings noUser = *server;
    noUser.user = QStringLiteral("xm_no_such_user");
    EXPECT_TRUE(connectionMessage(noUser).contains(QStringLiteral("不让用户“xm_no_such_user”登录")))
        << connectionMessage(noUser).toStdString();

    ServerSettings noCa = *server;
    noCa.sslmode = QStringLiteral("verify-full");
    noCa.sslrootcert = QStringLiteral("/nonexistent/office-ca.crt");
    EXPECT_EQ(connectionMessage(noCa), QStringLiteral("找不到验证数据库服务器证书用的证书颁发机构文件“/nonexistent/office-ca.crt”。"
                                                      "请在“数据库连接”中选择服务器证书的颁发机构文件"));

    // Password refused: the cluster asks members of xm_password_users for theirs.
    if (!passwordGroupPresent()) GTEST_SKIP() << "the test cluster asks no role for a password (scripts/pgcluster.sh)";
    TestRole role(QStringLiteral("xmt_pw"));
    {
        Database admin;
        admin.openServer(*server);
        admin.execScript(QStringLiteral("create role %1 login password 'right-one' in role xm_password_users").arg(role.name));
    }
    ServerSettings wrong = *server;
    wrong.user = role.name;
    wrong.password = QStringLiteral("wrong-one");
    EXPECT_TRUE(connectionMessage(wrong).contains(QStringLiteral("不接受用户“%1”的密码").arg(role.name)))
        << connectionMessage(wrong).toStdString();
    wrong.password.clear();
    EXPECT_TRUE(connectionMessage(wrong).contains(QStringLiteral("不接受用户“%1”的密码").arg(role.name)))
        << connectionMessage(wrong).toStdString();
    ServerSettings right = wrong;
    right.password = QStringLiteral("right-one");
    EXPECT_EQ(connectionMessage(right), QString());
}

TEST(ServerFailure, CommandLineSaysWhyInOneLine) {
    // A server that is not there at all: no cluster needed.
    test::TempProgram prog(false);
    ServerSettings s;
    s.enabled = true;
    s.host = QDir(prog.path()).filePath(QStringLiteral("no-server-here"));
    s.dbname = QStringLiteral("kindergarten");
    s.user = QStringLiteral("office");
    {
        IniFile ini(prog.file(QStringLiteral("config/Config.ini")));
        writeServerSettings(ini, s);
        ini.save();
    }
    QString out, err;
    EXPECT_EQ(test::runCli({QStringLiteral("--home"), prog.path(), QStringLiteral("overview"), QStringLiteral("2025-03-01")}, &out, &err), 1);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(err.startsWith(QStringLiteral("连不上数据库服务器 postgresql://office@"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("服务器没有应答"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("打开文件失败")));
    EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
    EXPECT_TRUE(err.endsWith(QLatin1Char('\n')));
}

// The owner makes the tables; a seat logging in as a role with only
// select/insert/update/delete on the tables and usage on the sequences
// starts, pays and backs up; a restore, and a schema needing an update, say
// that the owner is needed.
TEST(ServerRoles, SeatWithOnlyTheRightToReadAndWriteTheTables) {
    if (!test::testServer()) GTEST_SKIP() << test::noServerMessage().toStdString();
    test::TempProgram prog(false);
    const QString iniFile = prog.file(QStringLiteral("config/Config.ini"));
    ServerSettings owner;
    bool ownDatabase = false;
    if (test::serverBackendChosen()) {
        owner = readServerTarget(IniFile(iniFile));
    } else {
        owner = *test::createTestDatabase();
        ownDatabase = true;
        IniFile ini(iniFile);
        writeServerSettings(ini, owner);
        ini.save();
    }
    TestRole role(QStringLiteral("xmt_dml"));
    {
        // The owner's first start makes and fills the tables.
        prog.open();
        Database& db = prog.db();
        ASSERT_TRUE(db.isServer());
        db.exec("insert into yeda(xh,xm,nj,bj,sfgl,zkl) values(?,?,?,?,?,?)",
                {"20250001", "王小明", "大班", "大一班", "BY", 10});
        test::addFeeItem(db, QStringLiteral("BY"), QStringLiteral("保育费"), Money::fromYuan(400), QStringLiteral("大班"));
        IniFile& ini = prog.session().settings();
        ini.writeBool("qqts", "kqfs", false);
        ini.writeInteger("qqts", "3", 22);
        ini.writeInteger("byf", "type", 1);
        ini.writeInteger("byf", "values1", 5);
        db.execScript(QStringLiteral("create role %1 login").arg(role.name));
        db.execScript(QStringLiteral("grant select, insert, update, delete on all tables in schema public to %1").arg(role.name));
        db.execScript(QStringLiteral("grant usage on all sequences in schema public to %1").arg(role.name));
        prog.close();
    }
    ServerSettings seat = owner;
    seat.user = role.name;
    {
        IniFile ini(iniFile);
        writeServerSettings(ini, seat);
        ini.save();
    }
    auto cli = [&](const QStringList& args, QString* err) {
        QString out;
        return test::runCli(QStringList{QStringLiteral("--home"), prog.path()} + args, &out, err, 120000);
    };
    QString err;
    EXPECT_EQ(cli({QStringLiteral("pay"), QStringLiteral("20250001"), QStringLiteral("2025-03")}, &err), 0) << err.toStdString();
    const QString backup = prog.file(QStringLiteral("seat.bak"));
    EXPECT_EQ(cli({QStringLiteral("backup"), backup}, &err), 0) << err.toStdString();
    EXPECT_TRUE(QFile::exists(backup));
    // Putting the rows back renumbers the tables: the owner's to do.
    EXPECT_EQ(cli({QStringLiteral("restore"), backup}, &err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("数据库所有者"))) << err.toStdString();
    EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
    {
        // The payment is there, and the restore changed nothing.
        Database db;
        db.openServer(owner);
        EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from jfjl where xh='20250001'")).toLongLong(), 1);
        // A schema that needs an update (an index of a newer version missing,
        // and no mark of a finished migration).
        db.execScript(QStringLiteral("drop index idx_jfjl_xh"));
        db.execScript(QStringLiteral("drop table if exists xm_schemamark"));
    }
    EXPECT_EQ(cli({QStringLiteral("overview"), QStringLiteral("2025-03-01")}, &err), 1) << err.toStdString();
    EXPECT_TRUE(err.startsWith(QStringLiteral("服务器上的数据库需要更新，但这台电脑登录服务器用的用户没有更新它的权限。"
                                              "请在一台电脑上用数据库所有者的用户名启动一次本软件")))
        << err.toStdString();
    EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
    {
        // The owner's start brings it up to date; the seat works again.
        IniFile ini(iniFile);
        writeServerSettings(ini, owner);
        ini.save();
    }
    EXPECT_EQ(cli({QStringLiteral("overview"), QStringLiteral("2025-03-01")}, &err), 0) << err.toStdString();
    {
        IniFile ini(iniFile);
        writeServerSettings(ini, seat);
        ini.save();
    }
    EXPECT_EQ(cli({QStringLiteral("overview"), QStringLiteral("2025-03-01")}, &err), 0) << err.toStdString();
    {
        // The role's rights go before the role.
        Database db;
        db.openServer(owner);
        db.execScript(QStringLiteral("drop owned by %1").arg(role.name));
    }
    if (ownDatabase) test::dropTestDatabase(owner);
}

// A schema made by a newer program: said as such, in one line, not as a file
// that cannot be opened.
TEST(ServerFailure, NewerSchemaSaidInOneLine) {
    if (!test::testServer()) GTEST_SKIP() << test::noServerMessage().toStdString();
    test::TempProgram prog(false);
    const QString iniFile = prog.file(QStringLiteral("config/Config.ini"));
    std::optional<ServerSettings> own;
    if (!test::serverBackendChosen()) {
        own = *test::createTestDatabase();
        IniFile ini(iniFile);
        writeServerSettings(ini, *own);
        ini.save();
    }
    prog.open();
    prog.db().exec(QStringLiteral("insert into xm_schema(version) values(99)"));
    prog.close();
    QString out, err;
    EXPECT_EQ(test::runCli({QStringLiteral("--home"), prog.path(), QStringLiteral("overview"), QStringLiteral("2025-03-01")}, &out, &err), 1);
    EXPECT_TRUE(err.startsWith(QStringLiteral("服务器上的数据库已被更新版本的软件升级（数据库版本99"))) << err.toStdString();
    EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
    if (own) test::dropTestDatabase(*own);
}
