// The kindergarten's shared settings live in the database: two seats on one
// database (two program folders, each with its own config/Config.ini) whose
// files said different things compute the same fees, print the same name on
// receipts, the seat whose file differed is told once, and a change saved on
// one seat reaches the other.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "common/config.h"
#include "common/inifile.h"
#include "fees/receipt.h"
#include "management/xtgl.h"
#include "services/seatnews.h"
#include "services/session.h"
#include "services/settings.h"
#include "services/startup.h"
#include "support/kindergarten.h"
#include "support/pgtest.h"
#include "support/scriptedmessenger.h"
#include "support/testsupport.h"

using namespace xm;

namespace {

// Each seat's fee rules, attendance counting, charging mode and name, as
// each PC's file held them before they moved into the database.
const QByteArray kFirstSeat =
    "[Registration]\r\nBindDomain=阳光幼儿园\r\naddress=幸福路1号\r\n"
    "[byf]\r\ntype=2\r\nvalues2=10\r\nbyfbl=50\r\n[qqts]\r\nkqfs=0\r\n3=20\r\n4=21\r\n[sfms]\r\nvalues=1\r\n";
const QByteArray kSecondSeat =
    "[byf]\r\ntype=4\r\nvalues1=3\r\nvalues2=15\r\nbyfbl=80\r\n[qqts]\r\nkqfs=1\r\n3=22\r\n4=23\r\n[sfms]\r\nvalues=0\r\n"
    "[print]\r\nprint_xp=前台小票机\r\n";

// The second seat: a program folder of its own, its settings file holding
// the first seat's connection and key beside its own settings, its data those
// of the first seat (one database, on the file as on the server).
class SecondSeat {
public:
    SecondSeat(test::TempProgram& first, const QByteArray& ownSettings) {
        const QString config = dir_.filePath(QStringLiteral("config"));
        QDir().mkpath(config);
        test::writeAll(config + QStringLiteral("/Config.ini"), test::readAll(first.file(QStringLiteral("config/Config.ini"))) + ownSettings);
        QFile::link(first.file(QStringLiteral("data")), dir_.filePath(QStringLiteral("data")));
        setResourceFolder(session_, first.path());
    }
    ~SecondSeat() { closeProgram(session_); }
    void open() {
        openProgram(session_, dir_.path());
        loadcs(session_);
    }
    void close() { closeProgram(session_); }
    Session& session() { return session_; }
    QString file(const QString& rel) const { return dir_.filePath(rel); }

private:
    QTemporaryDir dir_;
    Session session_;
};

QString receiptText(Session& s, const QString& lsh, const QString& pdf) {
    QString error;
    EXPECT_TRUE(renderReceiptsPdf(s, lsh, pdf, &error)) << qPrintable(error);
    return test::pdfText(pdf);
}

TEST(SharedSettings, TwoSeatsWhoseFilesDifferedComputeAndPrintTheSame) {
    test::ensureApp();  // the receipts are laid out with the system's fonts
    test::TempProgram first(false);
    test::writeAll(first.file(QStringLiteral("config/Config.ini")),
                   test::readAll(first.file(QStringLiteral("config/Config.ini"))) + kFirstSeat);
    const IniFile firstFile(first.file(QStringLiteral("config/Config.ini")));
    first.open();
    test::fillKindergarten(first.db(), 50);
    loadcs(first.session());

    SecondSeat second(first, kSecondSeat);
    const IniFile secondFile(second.file(QStringLiteral("config/Config.ini")));
    ScriptedMessenger told{second.session()};
    second.open();

    // What the two files alone gave: not the same fees.
    const QList<QDate> months{QDate(2025, 3, 15), QDate(2025, 4, 15)};
    QStringList byFirstFile, bySecondFile, byFirst, bySecond;
    for (const QDate& m : months) {
        byFirstFile += test::feeResults(first.db(), firstFile, m);
        bySecondFile += test::feeResults(first.db(), secondFile, m);
        byFirst += test::feeResults(first.db(), first.session().settings(), m);
        bySecond += test::feeResults(second.session().database(), second.session().settings(), m);
    }
    ASSERT_EQ(byFirst.size(), 100);
    EXPECT_NE(byFirstFile, bySecondFile);
    // Now both seats use the first seat's rules, to the fen.
    EXPECT_EQ(byFirst, byFirstFile);
    EXPECT_EQ(bySecond, byFirst);

    // The second seat was told what the office uses now, in Chinese.
    ASSERT_EQ(told.shown().size(), 1);
    const QString text = told.lastText();
    for (const QString& line : {QStringLiteral("保育费计算规则：本机原为“4”，现为“2”"), QStringLiteral("考勤方式：本机原为“1”，现为“0”"),
                                QStringLiteral("3月全勤天数：本机原为“22”，现为“20”"), QStringLiteral("收费模式：本机原为“0”，现为“1”")})
        EXPECT_TRUE(text.contains(line)) << qPrintable(text);
    // The file of each seat keeps only what belongs to its PC.
    for (const QString& f : {first.file(QStringLiteral("config/Config.ini")), second.file(QStringLiteral("config/Config.ini"))}) {
        const IniFile now(f);
        for (const QString& s : now.sections())
            for (const QString& k : now.keys(s)) EXPECT_FALSE(isSharedSetting(s, k)) << qPrintable(f) << " " << qPrintable(s) << "/" << qPrintable(k);
    }
    EXPECT_EQ(cfg::printXp(second.session().settings()), QStringLiteral("前台小票机"));
    EXPECT_EQ(cfg::printXp(first.session().settings()), QString());

    // A receipt printed on either seat carries the kindergarten's name.
    const QString lsh = first.db().scalar(QStringLiteral("select lsh from jfjl order by lsh")).toString();
    ASSERT_FALSE(lsh.isEmpty());
    QTemporaryDir out;
    const QString onFirst = receiptText(first.session(), lsh, out.filePath(QStringLiteral("first.pdf")));
    const QString onSecond = receiptText(second.session(), lsh, out.filePath(QStringLiteral("second.pdf")));
    EXPECT_TRUE(test::pdfHas(onFirst, QStringLiteral("阳光幼儿园"))) << qPrintable(onFirst);
    EXPECT_TRUE(test::pdfHas(onSecond, QStringLiteral("阳光幼儿园"))) << qPrintable(onSecond);

    // Told once: the next start says nothing.
    second.close();
    told.clear();
    second.open();
    EXPECT_TRUE(told.shown().isEmpty()) << qPrintable(told.lastText());
    EXPECT_EQ(test::feeResults(second.session().database(), second.session().settings(), months[0]), byFirst.mid(0, 50));
}

TEST(SharedSettings, TheSettingsScreensSaveReachesTheOtherSeat) {
    test::ensureApp();
    test::TempProgram first;
    SecondSeat second(first, QByteArray());
    ScriptedMessenger told{second.session()};
    second.open();
    const bool server = first.db().isServer();
    if (server) {
        shareChangesWithOtherSeats(first.session());
        shareChangesWithOtherSeats(second.session());
    }

    // What 系统设置 saves, as its 保存 does.
    XtglValues v = loadXtgl(first.session().settings(), first.path());
    v.dwmc = QStringLiteral("新名字幼儿园");
    v.rule1 = v.rule2 = false;
    v.rule3 = true;  // rule 3 alone
    v.printXp = QStringLiteral("一号机的小票机");  // the PC's own
    saveXtgl(first.session(), v);
    emit first.session().settingsChanged();
    EXPECT_EQ(cfg::dwmc(first.session().settings()), QStringLiteral("新名字幼儿园"));
    EXPECT_FALSE(test::readAll(first.file(QStringLiteral("config/Config.ini"))).contains("BindDomain"));

    if (server) {
        // Another seat hears of it at once.
        for (int i = 0; i < 50 && cfg::dwmc(second.session().settings()) != QStringLiteral("新名字幼儿园"); ++i) {
            QThread::msleep(100);
            takeOtherSeatsNews(second.session());
        }
    } else {
        // At the latest at the next start.
        second.close();
        second.open();
    }
    EXPECT_EQ(cfg::dwmc(second.session().settings()), QStringLiteral("新名字幼儿园"));
    EXPECT_EQ(cfg::byfType(second.session().settings()), 3);
    EXPECT_EQ(cfg::printXp(second.session().settings()), QString());
    EXPECT_EQ(cfg::printXp(first.session().settings()), QStringLiteral("一号机的小票机"));
    EXPECT_TRUE(told.shown().isEmpty()) << qPrintable(told.lastText());
}

}  // namespace
