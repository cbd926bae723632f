// Where the program finds its own files and where it keeps the data
// (common/folders.h): the order of the data folder, a template the office
// changed, an installed program in a read-only prefix, and the office-wide
// folder shared by two accounts.
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/folders.h"
#include "common/groupfolder.h"
#include "services/startup.h"
#include "support/testsupport.h"

using namespace xm;

namespace {

// Sets environment variables for the life of the object (a value of
// nullopt unsets one) and puts the old values back after.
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

QString slash(const QString& p) { return QDir::cleanPath(p) + QLatin1Char('/'); }

unsigned modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A program started with the environment of the test, less the variables
// that choose folders, plus env.
struct Outcome {
    int code = -1;
    QString out, err;
};
Outcome run(const QString& program, const QStringList& args, const QMap<QString, QString>& env,
        const std::function<void(QProcess&)>& prepare = {}) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"XM_HOME", "XDG_DATA_HOME", "XM_OFFICE_DIR"}) e.remove(QString::fromLatin1(v));
    e.insert("QT_QPA_PLATFORM", "offscreen");
    for (auto it = env.begin(); it != env.end(); ++it) e.insert(it.key(), it.value());
    QProcess p;
    p.setProcessEnvironment(e);
    p.setProgram(program);
    p.setArguments(args);
    if (prepare) prepare(p);
    p.start();
    p.closeWriteChannel();
    Outcome r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

QString binFile(const QString& name) { return QDir(test::binDir()).filePath(name); }

void copyTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        const QString dest = QDir(to).filePath(QDir(from).relativeFilePath(f));
        QDir().mkpath(QFileInfo(dest).absolutePath());
        ASSERT_TRUE(QFile::copy(f, dest)) << qPrintable(dest);
    }
}

// The shipped files of the build (what build/bin holds beside the programs).
void copyResources(const QString& to) {
    for (const char* sub : {"prt", "image", "sounds", "translations", "manual"})
        if (QFileInfo(binFile(sub)).isDir()) copyTree(binFile(sub), QDir(to).filePath(sub));
    QDir().mkpath(QDir(to).filePath("config"));
    ASSERT_TRUE(QFile::copy(binFile("config/hzpy.ini"), QDir(to).filePath("config/hzpy.ini")));
}

// Every file and folder below root with its size, time and mode: what must
// not change.
QStringList listing(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        struct stat st {};
        ::lstat(QFile::encodeName(f).constData(), &st);
        out << QStringLiteral("%1 %2 %3.%4 %5")
                   .arg(QDir(root).relativeFilePath(f))
                   .arg(st.st_size)
                   .arg(qint64(st.st_mtim.tv_sec))
                   .arg(qint64(st.st_mtim.tv_nsec))
                   .arg(st.st_mode, 0, 8);
    }
    out.sort();
    return out;
}

void makeReadOnly(const QString& root) {
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList all{root};
    while (it.hasNext()) all << it.next();
    for (const QString& f : all) ::chmod(QFile::encodeName(f).constData(), modeOf(f) & ~0222u);
}

void makeWritable(const QString& root) {
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList all{root};
    while (it.hasNext()) all << it.next();
    for (const QString& f : all) ::chmod(QFile::encodeName(f).constData(), modeOf(f) | 0200u);
}

// This month and the next (nothing before the month the kindergarten
// started using the program is owed).
QString thisMonth() { return QDate::currentDate().toString("yyyy-MM"); }
QString nextMonth() { return QDate::currentDate().addMonths(1).toString("yyyy-MM"); }

// A kindergarten with one child and one monthly fee item, in the data folder.
void addPayableChild(const QString& dataFolder) {
    Session s;
    openProgram(s, dataFolder);
    test::addFeeItem(s.database(), "BY", "保育费", Money::fromYuan(400), "全部年级");
    test::ChildRow c;
    c.xh = "20150001";
    c.xm = "幼儿甲";
    c.sfgl = "BY";
    for (int m = 1; m <= 12; ++m) c.days[m] = 20;  // attended every month
    test::addChild(s.database(), c);
    closeProgram(s);
}

// ---------------------------------------------------------------- the order

// Each case lays out folders in a scratch folder and says where the data and
// the program's files are found. Paths in the table are relative to it.
struct OrderCase {
    const char* name;
    const char* exe;        // the folder of the executable
    QStringList make;       // files made before (a trailing '/' makes a folder)
    const char* given;      // --home
    const char* xmHome;     // XM_HOME
    const char* xdg;        // XDG_DATA_HOME (nullptr: unset)
    bool officeWritable;    // the office-wide folder "office" is made, 2770
    const char* data;       // expected data folder
    const char* resources;  // expected resource folder
    ProgramFolders::Kind kind;
};

class FolderOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(FolderOrder, DataAndProgramFilesAreFoundInOrder) {
    const OrderCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + '/';
    for (const QString& f : c.make) {
        if (f.endsWith('/')) QDir().mkpath(root + f);
        else test::writeAll(root + f, "x");
    }
    if (c.officeWritable) {
        QDir().mkpath(root + "office");
        ::chmod(QFile::encodeName(root + "office").constData(), 02770);
    }
    Environment env{{"HOME", root + "home"},
                    {"XDG_DATA_HOME", c.xdg ? std::optional<QString>(root + c.xdg) : std::nullopt},
                    {"XM_HOME", c.xmHome ? std::optional<QString>(root + c.xmHome) : std::nullopt},
                    {"XM_OFFICE_DIR", root + "office"}};
    const ProgramFolders f = findProgramFolders(root + c.exe, c.given ? root + c.given : QString());
    EXPECT_EQ(f.data, slash(root + c.data)) << c.name;
    EXPECT_EQ(f.resources, slash(root + c.resources)) << c.name;
    EXPECT_EQ(int(f.kind), int(c.kind)) << c.name;
}

using K = ProgramFolders::Kind;
INSTANTIATE_TEST_SUITE_P(
    Folders, FolderOrder,
    ::testing::Values(
        // A program folder that holds its data beside the programs stays as it was.
        OrderCase{"legacy", "prog", {"prog/prt/", "prog/data/yey.db"}, nullptr, nullptr, nullptr, true, "prog", "prog", K::ProgramFolder},
        OrderCase{"legacy settings only", "prog", {"prog/prt/", "prog/config/Config.ini"}, nullptr, nullptr, nullptr, true, "prog", "prog", K::ProgramFolder},
        // --home before XM_HOME before everything else.
        OrderCase{"home", "prog", {"prog/prt/", "prog/data/yey.db"}, "elsewhere", "env", nullptr, true, "elsewhere", "prog", K::Given},
        OrderCase{"XM_HOME", "prog", {"prog/prt/", "prog/data/yey.db"}, nullptr, "env", nullptr, true, "env", "prog", K::Given},
        // The build tree's layout without data: the user's folder.
        OrderCase{"fresh program folder", "prog", {"prog/prt/"}, nullptr, nullptr, nullptr, false, "home/.local/share/xinmiao", "prog", K::User},
        // An installed program: its files in share/xinmiao, its helper in lib/xinmiao.
        OrderCase{"installed", "usr/bin", {"usr/share/xinmiao/prt/"}, nullptr, nullptr, nullptr, false, "home/.local/share/xinmiao", "usr/share/xinmiao", K::User},
        OrderCase{"installed helper", "usr/lib/xinmiao", {"usr/share/xinmiao/prt/"}, nullptr, nullptr, nullptr, false, "home/.local/share/xinmiao", "usr/share/xinmiao", K::User},
        OrderCase{"installed XDG", "usr/bin", {"usr/share/xinmiao/prt/"}, nullptr, nullptr, "xdg", false, "xdg/xinmiao", "usr/share/xinmiao", K::User},
        // Data left in the shared files' folder of an installation do not count: only a program folder's.
        OrderCase{"installed with data beside", "usr/bin", {"usr/share/xinmiao/prt/", "usr/bin/data/yey.db"}, nullptr, nullptr, nullptr, false, "home/.local/share/xinmiao", "usr/share/xinmiao", K::User},
        // The office-wide folder once chosen; before the choice, the user's own.
        OrderCase{"office chosen", "usr/bin", {"usr/share/xinmiao/prt/", "office/xinmiao.office"}, nullptr, nullptr, "xdg", true, "office", "usr/share/xinmiao", K::Office},
        OrderCase{"office not chosen", "usr/bin", {"usr/share/xinmiao/prt/"}, nullptr, nullptr, "xdg", true, "xdg/xinmiao", "usr/share/xinmiao", K::User},
        OrderCase{"office chosen, program folder first", "prog", {"prog/prt/", "prog/data/yey.db", "office/xinmiao.office"}, nullptr, nullptr, nullptr, true, "prog", "prog", K::ProgramFolder},
        OrderCase{"office chosen, home first", "usr/bin", {"usr/share/xinmiao/prt/", "office/xinmiao.office"}, "mine", nullptr, nullptr, true, "mine", "usr/share/xinmiao", K::Given}),
    [](const ::testing::TestParamInfo<OrderCase>& i) {
        QString n = QString::fromUtf8(i.param.name);
        n.replace(QRegularExpression("[^A-Za-z0-9]"), "_");
        return n.toStdString();
    });

// An office-wide folder the user may not write (not of its group) is passed
// over: the data go to the user's own folder. Run as the superuser, the user
// is nobody.
TEST(Folders, AnOfficeFolderTheUserMayNotWriteIsNotTaken) {
    const bool asNobody = ::geteuid() == 0;
    if (asNobody && !QFileInfo::exists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv to run as another user";
    QTemporaryDir dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const QString office = dir.filePath("office"), home = dir.filePath("home");
    QDir().mkpath(office);
    QDir().mkpath(home);
    test::writeAll(office + "/xinmiao.office", "xinmiao\n");
    ::chmod(QFile::encodeName(office).constData(), 0555);
    if (asNobody) ASSERT_EQ(::chown(QFile::encodeName(home).constData(), 65534, 65534), 0);
    const Outcome r = run(binFile("xinmiao-cli"), {"init"}, {{"HOME", home}, {"XM_OFFICE_DIR", office}}, [&](QProcess& p) {
        if (!asNobody) return;
        p.setArguments(QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--", p.program()} + p.arguments());
        p.setProgram("/usr/bin/setpriv");
    });
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_TRUE(QFileInfo(home + "/.local/share/xinmiao/data/yey.db").isFile());
    EXPECT_FALSE(QFileInfo::exists(office + "/data"));
    ::chmod(QFile::encodeName(office).constData(), 0755);
}

TEST(Folders, AChangedFileOfTheDataFolderComesBeforeTheShippedOne) {
    QTemporaryDir dir;
    const QString data = dir.filePath("data"), shipped = dir.filePath("shipped");
    test::writeAll(shipped + "/prt/xp58.fr3", "shipped");
    test::writeAll(shipped + "/image/logo.jpg", "shipped");
    test::writeAll(data + "/PRT/XP58.fr3", "changed");
    const ProgramFolders f(data, shipped);
    EXPECT_EQ(test::readAll(f.resourceFile("prt/xp58.fr3")), "changed");  // letter case not minded
    EXPECT_EQ(test::readAll(f.resourceFile("image/logo.jpg")), "shipped");
    EXPECT_EQ(f.resourceFile("prt/none.fr3"), slash(shipped) + "prt/none.fr3");
    // One folder holding both, as a program folder or a test's.
    EXPECT_EQ(ProgramFolders(shipped).resourceFile("image/logo.jpg"), slash(shipped) + "image/logo.jpg");
}

TEST(Folders, AFolderSharedByItsGroupMakesWhatIsMadeInItTheGroupsToo) {
    QTemporaryDir dir;
    const QString shared = dir.filePath("shared"), mine = dir.filePath("mine");
    QDir().mkpath(shared);
    QDir().mkpath(mine);
    ::chmod(QFile::encodeName(shared).constData(), 02770);
    ASSERT_TRUE(groupSharedFolder(shared));
    EXPECT_FALSE(groupSharedFolder(mine));

    makeDataFolder(shared);
    EXPECT_EQ(modeOf(shared + "/data"), 02770u);
    makeDataFolder(mine);
    EXPECT_EQ(modeOf(mine + "/data"), 0700u);

    ASSERT_TRUE(makeFolders(shared + "/a/b"));
    EXPECT_EQ(modeOf(shared + "/a"), 02770u);
    EXPECT_EQ(modeOf(shared + "/a/b"), 02770u);
    writeFileSafely(shared + "/a/b/file", "x");
    EXPECT_EQ(modeOf(shared + "/a/b/file"), 0660u);
    // A file replaced keeps its mode.
    ::chmod(QFile::encodeName(shared + "/a/b/file").constData(), 0640);
    writeFileSafely(shared + "/a/b/file", "y");
    EXPECT_EQ(modeOf(shared + "/a/b/file"), 0640u);
}

// ---------------------------------------------------------------- the command line

// A program folder of the old layout (its data beside the programs) is used
// without --home, as it always was; the user's folder stays untouched.
TEST(DataFolder, AProgramFolderHoldingDataIsUsedAsItAlwaysWas) {
    QTemporaryDir dir;
    const QString prog = dir.filePath("prog"), home = dir.filePath("home");
    copyResources(prog);
    ASSERT_TRUE(QFile::copy(binFile("xinmiao-cli"), prog + "/xinmiao-cli"));
    ASSERT_TRUE(QFile::copy(binFile("xinmiao-cli-full"), prog + "/xinmiao-cli-full"));
    QDir().mkpath(home);
    const QMap<QString, QString> env{{"HOME", home}};
    ASSERT_EQ(run(prog + "/xinmiao-cli", {"--home", prog, "init"}, env).code, 0);
    ASSERT_TRUE(QFileInfo(prog + "/data/yey.db").isFile());

    const Outcome r = run(prog + "/xinmiao-cli", {"next", "lsh"}, env);
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_FALSE(QFileInfo::exists(home + "/.local/share/xinmiao"));
}

// Without --home, XM_HOME names the data folder, then $XDG_DATA_HOME/xinmiao,
// then ~/.local/share/xinmiao; each is made at the first start with its
// data/ for the user alone.
TEST(DataFolder, TheCommandLineTakesXmHomeThenTheUsersFolder) {
    QTemporaryDir dir;
    const QString prog = dir.filePath("prog"), home = dir.filePath("home");
    copyResources(prog);
    ASSERT_TRUE(QFile::copy(binFile("xinmiao-cli"), prog + "/xinmiao-cli"));
    QDir().mkpath(home);

    const struct {
        QMap<QString, QString> env;
        QString data;
    } cases[] = {
        {{{"HOME", home}, {"XM_HOME", dir.filePath("env")}}, dir.filePath("env")},
        {{{"HOME", home}, {"XDG_DATA_HOME", dir.filePath("xdg")}}, dir.filePath("xdg/xinmiao")},
        {{{"HOME", home}}, home + "/.local/share/xinmiao"},
    };
    for (const auto& c : cases) {
        const Outcome r = run(prog + "/xinmiao-cli", {"init"}, c.env);
        EXPECT_EQ(r.code, 0) << qPrintable(c.data) << qPrintable(r.err);
        EXPECT_TRUE(QFileInfo(c.data + "/data/yey.db").isFile()) << qPrintable(c.data);
        EXPECT_EQ(modeOf(c.data + "/data"), 0700u) << qPrintable(c.data);
    }
    EXPECT_FALSE(QFileInfo::exists(prog + "/data"));
    EXPECT_FALSE(QFileInfo::exists(prog + "/config/Config.ini"));
    // XM_HOME naming a folder without data is refused like --home, but for init.
    const Outcome r = run(prog + "/xinmiao-cli", {"next", "lsh"}, {{"HOME", home}, {"XM_HOME", dir.filePath("typo")}});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("没有本软件的数据库"))) << qPrintable(r.err);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("typo")));
}

// A template the office changed in its data folder prints instead of the
// shipped one; without it the shipped one prints.
TEST(DataFolder, AChangedTemplateInTheDataFolderIsPrinted) {
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    ASSERT_EQ(run(binFile("xinmiao-cli"), {"--home", data, "init"}, {{"HOME", dir.path()}}).code, 0);
    addPayableChild(data);
    const Outcome paid = run(binFile("xinmiao-cli"), {"--home", data, "pay", "20150001", thisMonth()},
                         {{"HOME", dir.path()}});
    ASSERT_EQ(paid.code, 0) << qPrintable(paid.err);
    const QString lsh = QJsonDocument::fromJson(paid.out.toUtf8()).object().value("lsh").toString();
    ASSERT_FALSE(lsh.isEmpty()) << qPrintable(paid.out);

    // The data folder holds no templates: the shipped ones of the build print.
    EXPECT_FALSE(QFileInfo::exists(data + "/prt"));
    const QString shippedPdf = dir.filePath("shipped.pdf");
    Outcome r = run(binFile("xinmiao-cli"), {"--home", data, "receipt", lsh, "--pdf", shippedPdf}, {{"HOME", dir.path()}});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_TRUE(test::pdfHas(test::pdfText(shippedPdf), QStringLiteral("收费月份")));

    QByteArray changed = test::readAll(binFile("prt/xp58.fr3"));
    ASSERT_TRUE(changed.contains(QStringLiteral(">收费月份：<").toUtf8()));
    changed.replace(QStringLiteral(">收费月份：<").toUtf8(), QStringLiteral(">本园月份：<").toUtf8());
    test::writeAll(data + "/prt/xp58.fr3", changed);
    const QString changedPdf = dir.filePath("changed.pdf");
    r = run(binFile("xinmiao-cli"), {"--home", data, "receipt", lsh, "--pdf", changedPdf}, {{"HOME", dir.path()}});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    const QString text = test::pdfText(changedPdf);
    EXPECT_TRUE(test::pdfHas(text, QStringLiteral("本园月份"))) << qPrintable(text);
    EXPECT_FALSE(test::pdfHas(text, QStringLiteral("收费月份"))) << qPrintable(text);
}

// The program unpacked into a prefix as the package installs it
// (<prefix>/bin, <prefix>/lib/xinmiao, <prefix>/share/xinmiao), read-only,
// with a home of its own: the first start, a payment and a printed receipt
// write nothing under the prefix; the data go to ~/.local/share/xinmiao.
TEST(DataFolder, AnInstalledProgramWritesNothingIntoItsPrefix) {
    QTemporaryDir dir;
    const QString usr = dir.filePath("usr"), home = dir.filePath("home");
    QDir().mkpath(usr + "/bin");
    QDir().mkpath(usr + "/lib/xinmiao");
    ASSERT_TRUE(QFile::copy(binFile("xinmiao-cli"), usr + "/bin/xinmiao-cli"));
    ASSERT_TRUE(QFile::copy(binFile("xinmiao-cli-full"), usr + "/lib/xinmiao/xinmiao-cli-full"));
    const bool window = QFileInfo(binFile("xinmiao")).isExecutable();
    if (window) ASSERT_TRUE(QFile::copy(binFile("xinmiao"), usr + "/bin/xinmiao"));
    copyResources(usr + "/share/xinmiao");
    test::writeAll(usr + "/share/xinmiao/packaged", "deb\n");
    QDir().mkpath(home);
    makeReadOnly(usr);
    const QStringList before = listing(usr);
    const QMap<QString, QString> env{{"HOME", home}};
    const QString data = home + "/.local/share/xinmiao";

    Outcome r = run(usr + "/bin/xinmiao-cli", {"init"}, env);
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_TRUE(QFileInfo(data + "/data/yey.db").isFile());
    EXPECT_EQ(modeOf(data + "/data"), 0700u);
    r = run(usr + "/bin/xinmiao-cli", {"pinyin", "张三丰"}, env);
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(r.out.trimmed(), "zsf");

    // The helper in lib/xinmiao draws the receipt from the shipped template.
    addPayableChild(data);
    const Outcome paid = run(usr + "/bin/xinmiao-cli", {"pay", "20150001", thisMonth()}, env);
    ASSERT_EQ(paid.code, 0) << qPrintable(paid.err);
    const QString lsh = QJsonDocument::fromJson(paid.out.toUtf8()).object().value("lsh").toString();
    const QString pdf = dir.filePath("receipt.pdf");
    r = run(usr + "/bin/xinmiao-cli", {"receipt", lsh, "--pdf", pdf}, env);
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_TRUE(test::pdfHas(test::pdfText(pdf), QStringLiteral("收费月份")));

    // The window program's first start, up to its login window.
    if (window) {
        r = run(usr + "/bin/xinmiao", {}, {{"HOME", home}, {"XM_EXIT_AT_LOGIN", "1"}});
        EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    }
    EXPECT_EQ(listing(usr), before);
    makeWritable(usr);
}

// ---------------------------------------------------------------- the office-wide folder

// The office-wide folder chosen once serves every account of the computer:
// one account records a payment, another account (another home) sees it.
// What the first made there is the group's: files 0660, folders 2770. Outcome as
// the superuser, the second account is a real other user (nobody) who is only
// of the folder's group.
TEST(OfficeFolder, TwoAccountsShareOneKindergarten) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);  // the other account passes through
    const QString office = dir.filePath("office"), homeA = dir.filePath("a"), homeB = dir.filePath("b");
    QDir().mkpath(office);
    QDir().mkpath(homeA);
    QDir().mkpath(homeB);
    const bool otherUser = ::geteuid() == 0 && QFileInfo::exists("/usr/bin/setpriv") && ::getgrnam("users");
    const gid_t group = otherUser ? ::getgrnam("users")->gr_gid : ::getegid();
    ASSERT_EQ(::chown(QFile::encodeName(office).constData(), ::geteuid(), group), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(office).constData(), 02770), 0);
    if (otherUser) ASSERT_EQ(::chown(QFile::encodeName(homeB).constData(), 65534, 65534), 0);
    // The office chose the folder (the set-up assistant writes the mark).
    chooseOfficeFolder(office);
    EXPECT_FALSE(officeFolderOffered(office));

    const QMap<QString, QString> a{{"HOME", homeA}, {"XM_OFFICE_DIR", office}};
    const QMap<QString, QString> b{{"HOME", homeB}, {"XM_OFFICE_DIR", office}};
    const auto asB = [&](QProcess& p) {
        if (!otherUser) return;
        // setpriv runs the program as nobody, with the folder's group only.
        const QString program = p.program();
        p.setProgram("/usr/bin/setpriv");
        p.setArguments(QStringList{"--reuid=65534", "--regid=65534", QStringLiteral("--groups=%1").arg(group), "--", program} +
                       p.arguments());
    };
    const auto runB = [&](const QStringList& args) { return run(binFile("xinmiao-cli"), args, b, asB); };

    Outcome r = run(binFile("xinmiao-cli"), {"init"}, a);
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    ASSERT_TRUE(QFileInfo(office + "/data/yey.db").isFile());
    addPayableChild(office);
    r = run(binFile("xinmiao-cli"), {"pay", "20150001", thisMonth()}, a);
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    const QString lsh = QJsonDocument::fromJson(r.out.toUtf8()).object().value("lsh").toString();

    // The other account sees the payment and records the next month.
    r = runB({"fees", "20150001", thisMonth() + "-01"});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.out.contains("\"paid\":true")) << qPrintable(r.out);
    r = runB({"pay", "20150001", nextMonth()});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_NE(QJsonDocument::fromJson(r.out.toUtf8()).object().value("lsh").toString(), lsh);
    r = run(binFile("xinmiao-cli"), {"fees", "20150001", nextMonth() + "-01"}, a);
    EXPECT_TRUE(r.out.contains("\"paid\":true")) << qPrintable(r.out);

    // Nothing went into either home; everything in the folder is the group's.
    for (const QString& home : {homeA, homeB}) EXPECT_FALSE(QFileInfo::exists(home + "/.local/share/xinmiao")) << qPrintable(home);
    QDirIterator it(office, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext()) {
        const QString f = it.next();
        const QFileInfo info(f);
        EXPECT_EQ(modeOf(f), info.isDir() ? 02770u : 0660u) << qPrintable(f);
        EXPECT_EQ(info.groupId(), group) << qPrintable(f);
        if (info.isFile()) files << QDir(office).relativeFilePath(f);
    }
    for (const char* f : {"xinmiao.office", "data/yey.db", "data/.lock"}) EXPECT_TRUE(files.contains(f)) << f;
}

}  // namespace
