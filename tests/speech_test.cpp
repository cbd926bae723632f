// Spoken amounts: the clip sequences of amounts and announcements, the voices,
// the recorded clips, the speak command, and the background speaking thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <condition_variable>
#include <mutex>

#include "services/session.h"
#include "fees/speech.h"
#include "support/testsupport.h"

using namespace xm;

namespace {

Money yuan(const char* text) { return *Money::parse(QString::fromLatin1(text)); }

struct AmountCase {
    const char* amount;
    const char* clips;
};
void PrintTo(const AmountCase& c, std::ostream* os) { *os << c.amount; }

class AmountClips : public ::testing::TestWithParam<AmountCase> {};

TEST_P(AmountClips, WalksTheDigits) {
    const AmountCase& c = GetParam();
    EXPECT_EQ(TYyBJ::amountClips(2, yuan(c.amount)).join(QLatin1Char(' ')), QString::fromLatin1(c.clips))
        << c.amount;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, AmountClips,
    ::testing::Values(
        AmountCase{"350", "three bai five shi yuan zhen"},
        AmountCase{"1205", "one qian two bai ling five yuan zhen"},
        AmountCase{"15", "one shi five yuan zhen"},
        AmountCase{"12.5", "one shi two yuan five jiao"},
        AmountCase{"0.5", "yuan five jiao"},
        AmountCase{"0", "yuan zhen"},
        AmountCase{"-45", "fu four shi five yuan zhen"},
        AmountCase{"12.05", "one shi two yuan ling jiao five fen"},
        AmountCase{"100000", "one shi wan yuan zhen"},
        AmountCase{"12.34", "one shi two yuan three jiao four fen"},
        AmountCase{"0.05", "yuan ling jiao five fen"},
        AmountCase{"10.5", "one shi yuan five jiao"},
        AmountCase{"1000.5", "one qian yuan five jiao"},
        AmountCase{"10050", "one wan ling five shi yuan zhen"},
        AmountCase{"150000", "one shi five wan yuan zhen"},
        AmountCase{"1000000", "one bai wan yuan zhen"},
        AmountCase{"1005000", "one bai wan ling five qian yuan zhen"},
        AmountCase{"1500000", "one bai five shi wan yuan zhen"},
        AmountCase{"-0.5", "fu yuan five jiao"},
        // Ten million and more: the leading digits get no place word.
        AmountCase{"10000000", "one yuan zhen"},
        AmountCase{"12345678", "one two bai three shi four wan five qian six bai seven shi eight yuan zhen"},
        // More decimals than spoken: rounded half up to two first.
        AmountCase{"12.345", "one shi two yuan three jiao five fen"},
        AmountCase{"12.3449", "one shi two yuan three jiao four fen"},
        AmountCase{"9.995", "one shi yuan zhen"},
        AmountCase{"0.004", "yuan zhen"}));

TEST(Speech, RoundValueRoundsHalfUpToTheShortestText) {
    struct Case { int decimals; const char* amount; const char* text; };
    const Case cases[] = {
        {2, "12.345", "12.35"}, {2, "12.344", "12.34"}, {2, "12.5", "12.5"}, {2, "12.005", "12.01"},
        {2, "350", "350"},      {1, "0.25", "0.3"},     {0, "2.5", "3"},      {2, "-1.005", "-1.01"},
        {2, "1.999", "2"},      {4, "0.0001", "0.0001"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TYyBJ::RoundValue(c.decimals, yuan(c.amount)), QString::fromLatin1(c.text)) << c.amount;
}

TEST(Speech, AnnouncementSpeaksDueReceivedAndTheChangeOrTheClosingPhrase) {
    struct Case { const char* due; const char* received; const char* clips; };
    const Case cases[] = {
        {"350", "350", "qfk three bai five shi yuan zhen sn three bai five shi yuan zhen xx"},
        {"350", "400", "qfk three bai five shi yuan zhen sn four bai yuan zhen zn five shi yuan zhen zl"},
        {"12.5", "20", "qfk one shi two yuan five jiao sn two shi yuan zhen zn seven yuan five jiao zl"},
        {"350", "300", "qfk three bai five shi yuan zhen sn three bai yuan zhen xx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TYyBJ::announcementClips(yuan(c.due), yuan(c.received)).join(QLatin1Char(' ')),
                  QString::fromLatin1(c.clips))
            << c.due << " / " << c.received;
}

TEST(Speech, TheMaleVoicePlaysEveryClipWithTheMPrefix) {
    QStringList played;
    TYyBJ speaker([&](const QString& clip) { played << clip; });

    speaker.ReadHz(2, QStringLiteral("女"), yuan("1205"));
    EXPECT_EQ(played.join(QLatin1Char(' ')), QStringLiteral("one qian two bai ling five yuan zhen"));

    played.clear();
    speaker.ReadHz(2, QStringLiteral("男"), yuan("-12.05"));
    EXPECT_EQ(played.join(QLatin1Char(' ')), QStringLiteral("mfu mone mshi mtwo myuan mling mjiao mfive mfen"));

    played.clear();
    speaker.announce(yuan("15"), yuan("15"), QStringLiteral("男"));
    EXPECT_EQ(played.join(QLatin1Char(' ')),
              QStringLiteral("mqfk mone mshi mfive myuan mzhen msn mone mshi mfive myuan mzhen mxx"));

    played.clear();
    speaker.ReadString(QStringLiteral("yuan"), QString());  // any voice but "女" is the male one
    EXPECT_EQ(played, QStringList{QStringLiteral("myuan")});
}

// Every clip exists in both voices as a small 22 050 Hz mono 16-bit WAV file.
TEST(Speech, EveryClipIsRecordedInBothVoices) {
    const QDir bin(test::binDir());
    for (const QString& voice : {QStringLiteral("female"), QStringLiteral("male")}) {
        for (const QString& name : TYyBJ::clipNames()) {
            QFile f(bin.filePath(QStringLiteral("sounds/%1/%2.wav").arg(voice, name)));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
            const QByteArray h = f.read(44);
            ASSERT_EQ(h.size(), 44);
            EXPECT_EQ(h.left(4), QByteArray("RIFF"));
            EXPECT_EQ(h.mid(8, 4), QByteArray("WAVE"));
            auto u16 = [&](int at) { return uchar(h[at]) | (uchar(h[at + 1]) << 8); };
            auto u32 = [&](int at) { return quint32(u16(at)) | (quint32(u16(at + 2)) << 16); };
            EXPECT_EQ(u16(20), 1);       // PCM
            EXPECT_EQ(u16(22), 1);       // mono
            EXPECT_EQ(u32(24), 22050u);  // sample rate
            EXPECT_EQ(u16(34), 16);      // bits per sample
            EXPECT_GT(f.size(), 1000);
            EXPECT_LT(f.size(), 120000);
        }
    }
    EXPECT_EQ(TYyBJ::clipNames().size(), 24);
}

TEST(Speech, ClipFilesAreFoundInTheProgramFolderForBothVoices) {
    test::TempProgram program;
    EXPECT_EQ(clipFile(program.path(), QStringLiteral("yuan")), program.file(QStringLiteral("sounds/female/yuan.wav")));
    EXPECT_EQ(clipFile(program.path(), QStringLiteral("myuan")), program.file(QStringLiteral("sounds/male/yuan.wav")));
    EXPECT_EQ(clipFile(program.path(), QStringLiteral("nosuchclip")), QString());
}

TEST(Speech, SpeakCommandPrintsTheClips) {
    struct Case { QStringList args; const char* out; };
    const Case cases[] = {
        {{QStringLiteral("speak"), QStringLiteral("350")}, "three bai five shi yuan zhen"},
        {{QStringLiteral("speak"), QStringLiteral("12.05")}, "one shi two yuan ling jiao five fen"},
        {{QStringLiteral("speak"), QStringLiteral("-45")}, "fu four shi five yuan zhen"},
        {{QStringLiteral("speak"), QStringLiteral("350"), QStringLiteral("--voice"), QStringLiteral("男")},
         "mthree mbai mfive mshi myuan mzhen"},
    };
    for (const Case& c : cases) {
        QString out, err;
        EXPECT_EQ(test::runCli(c.args, &out, &err), 0) << err.toStdString();
        EXPECT_EQ(out, QString::fromLatin1(c.out) + QLatin1Char('\n'));
    }
    QString err;
    EXPECT_EQ(test::runCli({QStringLiteral("speak"), QStringLiteral("abc")}, nullptr, &err), 1);
    EXPECT_EQ(test::runCli({QStringLiteral("speak")}, nullptr, &err), 2);
}

// ---------------------------------------------------------------------------
// The background speaking thread.

// Collects the clips the speaking thread reports; can hold the thread on its
// first clip until released.
struct Recorder {
    std::mutex m;
    std::condition_variable cv;
    QStringList clips;
    QList<bool> played;
    bool hold = false;

    ~Recorder() {  // the speaking thread must not call into a recorder that is gone
        release();
        stopAnnouncements();
    }
    void onClip(const QString& clip, bool ok) {
        std::unique_lock<std::mutex> lock(m);
        clips << clip;
        played << ok;
        cv.notify_all();
        cv.wait(lock, [&] { return !hold; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(m);
        hold = false;
        cv.notify_all();
    }
    bool waitForClips(int n) {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::seconds(60), [&] { return clips.size() >= n; });
    }
    QStringList taken() {
        std::lock_guard<std::mutex> lock(m);
        return clips;
    }
};

class SpeakingThread : public ::testing::Test {
protected:
    void SetUp() override { test::ensureApp(); }
    void TearDown() override {
        stopAnnouncements();
    }
    test::TempProgram program;
};

TEST_F(SpeakingThread, AnnouncePaymentReturnsWhileTheClipsStillPlayAndTheyFollowInOrder) {
    Recorder rec;
    rec.hold = true;  // the thread stops on its first clip until released
    const ClipObserver observer = [&](const QString& clip, bool ok) { rec.onClip(clip, ok); };

    announcePayment(program.path(), yuan("5"), yuan("7"), QStringLiteral("女"), observer);
    ASSERT_TRUE(rec.waitForClips(1));
    // The caller is free while the thread speaks: a second announcement is
    // queued and the event loop of the screen keeps running.
    announcePayment(program.path(), yuan("1"), yuan("1"), QStringLiteral("男"), observer);
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(timerRan);
    EXPECT_EQ(rec.taken(), QStringList{QStringLiteral("qfk")});

    rec.release();
    ASSERT_TRUE(waitForAnnouncements(120000));
    EXPECT_EQ(rec.taken().join(QLatin1Char(' ')),
              QStringLiteral("qfk five yuan zhen sn seven yuan zhen zn two yuan zhen zl "
                             "mqfk mone myuan mzhen msn mone myuan mzhen mxx"));
}

TEST_F(SpeakingThread, StoppingWhileSpeakingNeitherHangsNorCrashes) {
    Recorder rec;
    rec.hold = true;
    const ClipObserver observer = [&](const QString& clip, bool ok) { rec.onClip(clip, ok); };
    announcePayment(program.path(), yuan("12345.67"), yuan("20000"), QStringLiteral("女"), observer);
    ASSERT_TRUE(rec.waitForClips(1));
    rec.release();
    stopAnnouncements();
    EXPECT_LE(rec.taken().size(), TYyBJ::announcementClips(yuan("12345.67"), yuan("20000")).size());
    // A new announcement after the stop is spoken by the same thread and player.
    announcePayment(program.path(), yuan("1"), yuan("1"), QStringLiteral("女"), observer);
    EXPECT_TRUE(waitForAnnouncements(120000));
}

// Announcements stopped one after the other and then a new one: the new one is
// spoken whole, every time (one player and sound connection serve them all).
TEST_F(SpeakingThread, AnnouncementsAfterRepeatedStopsAreSpokenWhole) {
    const QStringList expected{QStringLiteral("qfk"), QStringLiteral("one"), QStringLiteral("yuan"),
                               QStringLiteral("zhen"), QStringLiteral("sn"), QStringLiteral("one"),
                               QStringLiteral("yuan"), QStringLiteral("zhen"), QStringLiteral("xx")};
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        {
            Recorder stopped;
            const ClipObserver observer = [&](const QString& clip, bool ok) { stopped.onClip(clip, ok); };
            announcePayment(program.path(), yuan("350"), yuan("400"), QStringLiteral("女"), observer);
            ASSERT_TRUE(stopped.waitForClips(1));
            stopAnnouncements();
        }
        Recorder rec;
        const ClipObserver observer = [&](const QString& clip, bool ok) { rec.onClip(clip, ok); };
        announcePayment(program.path(), yuan("1"), yuan("1"), QStringLiteral("女"), observer);
        ASSERT_TRUE(waitForAnnouncements(60000));
        EXPECT_EQ(rec.taken(), expected);
    }
}

TEST_F(SpeakingThread, MissingClipsAreSkippedSilently) {
    QDir(program.file(QStringLiteral("sounds"))).removeRecursively();
    Recorder rec;
    const ClipObserver observer = [&](const QString& clip, bool ok) { rec.onClip(clip, ok); };
    announcePayment(program.path(), yuan("5"), yuan("5"), QStringLiteral("女"), observer);
    ASSERT_TRUE(waitForAnnouncements(120000));
    EXPECT_EQ(rec.taken().join(QLatin1Char(' ')), QStringLiteral("qfk five yuan zhen sn five yuan zhen xx"));
    std::lock_guard<std::mutex> lock(rec.m);
    EXPECT_FALSE(rec.played.contains(true));
}

TEST_F(SpeakingThread, TheFeeScreenHookSpeaksInTheVoiceOfTheSettings) {
    // Set when the program starts.
    ASSERT_TRUE(bool(app().announcer));
    Recorder rec;
    app().announcementListener = test::announcementListener([&](const QString& clip, bool ok) { rec.onClip(clip, ok); });
    app().yylb = QStringLiteral("男");
    app().announcer->announce(yuan("0.5"), yuan("0.5"));
    app().yylb = QStringLiteral("女");  // the voice is taken when the payment is announced
    ASSERT_TRUE(waitForAnnouncements(120000));
    EXPECT_EQ(rec.taken().join(QLatin1Char(' ')), QStringLiteral("mqfk myuan mfive mjiao msn myuan mfive mjiao mxx"));
}

}  // namespace

namespace {

// The program may end in the middle of an announcement: the speaking thread is
// stopped on the way out, without a crash or a hang.
TEST(SpeakingThreadDeathTest, TheProgramEndsCleanlyWhileSpeaking) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            test::ensureApp();
            app().path = test::binDir() + QLatin1Char('/');
            Recorder rec;
            rec.hold = true;
            const ClipObserver observer = [&](const QString& clip, bool ok) { rec.onClip(clip, ok); };
            announcePayment(app().path, yuan("350"), yuan("400"), QStringLiteral("女"), observer);
            if (!rec.waitForClips(1)) std::exit(3);
            rec.release();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // The same when the application object goes first, as when the main window closes.
    EXPECT_EXIT(
        {
            test::ensureApp();
            app().path = test::binDir() + QLatin1Char('/');
            Recorder rec;
            rec.hold = true;
            const ClipObserver observer = [&](const QString& clip, bool ok) { rec.onClip(clip, ok); };
            announcePayment(app().path, yuan("350"), yuan("400"), QStringLiteral("女"), observer);
            if (!rec.waitForClips(1)) std::exit(3);
            rec.release();
            delete QCoreApplication::instance();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
