// Attendance-machine punches: reading the file, staging tempkq/tempkqtotal,
// matching the chosen month to the children's cards and writing the counts.
#include <gtest/gtest.h>

#include <QStringEncoder>

#include "attendance/attendance.h"
#include "attendance/punchimport.h"
#include "common/textfile.h"
#include "support/testsupport.h"

using namespace xm;
using namespace xm::attendance;

namespace {

class PunchImport : public ::testing::Test {
protected:
    void SetUp() override {
        add("20150001", "张三", "小一班", "12345678", 0);
        add("20150002", "李四", "小一班", "00001111", 0);
        add("20150003", "王五", "小二班", "22223333", 0);  // no punches in the file
        add("20150004", "赵六", "小二班", "", 0);          // no card
        add("20150005", "孙七", "大一班", "44445555", 1);  // has left
        prog.db().exec("update yeda set a3=9, a4=4");
    }
    void add(const char* xh, const char* xm, const char* bj, const char* card, int isly) {
        prog.db().exec("insert into yeda(xh,xm,bj,kqcode,isly) values(?,?,?,?,?)",
                       {QString::fromUtf8(xh), QString::fromUtf8(xm), QString::fromUtf8(bj), QString::fromUtf8(card), isly});
    }
    int column(const char* xh, int month) { return *count(prog.db(), QString::fromUtf8(xh), month); }
    test::TempProgram prog;
};

// A month of punches as a machine writes them (CRLF lines).
QByteArray sampleFile() {
    return "2015-03-02 07:58:01 001 12345678\r\n"
           "2015-03-02 12:01:10 001 12345678\r\n"
           "2015-03-02 17:30:45 002 12345678\r\n"
           "2015-03-03 08:02:00 001 12345678\r\n"
           "2015-03-02 08:10:00 001 1111\r\n"       // too short for a card after the date
           "\r\n"
           "2015-03-02 08:11:00 001 00001111\r\n"
           "2015-03-05 08:11:00 001 00001111\r\n"
           "2015-03-06 08:11:00 001 00001111\r\n"
           "2015-03-04 08:00:00 001 99990000\r\n"   // a card without a child
           "2015-04-01 08:00:00 001 12345678\r\n"   // another month
           "2015-03-04 08:00:00 001 44445555\r\n"   // the child who left
           "######## garbled ########\r\n"
           "2015-02-30 08:00:00 001 12345678\r\n";  // no such day
}

TEST_F(PunchImport, RepeatedPunchesCountOncePerDay) {
    const PunchFile f = stagePunches(prog.db(), sampleFile());
    EXPECT_EQ(f.lines, 14);
    EXPECT_EQ(f.punchLines, 10);
    const QVector<QPair<QString, int>> totals = stagedTotals(prog.db());
    const QVector<QPair<QString, int>> expected = {
        {"00001111", 3}, {"12345678", 3}, {"44445555", 1}, {"99990000", 1}};  // 12345678: 3-2, 3-3, 4-1
    EXPECT_EQ(totals, expected);
    EXPECT_EQ(prog.db().scalar("select count(*) from tempkq where kqid='12345678' and kqsj='2015-03-02'").toInt(), 1);
    // Garbled lines listed with their numbers; the blank line silently skipped.
    ASSERT_EQ(f.garbled.size(), 3);
    EXPECT_EQ(f.garbled[0].line, 5);
    EXPECT_EQ(f.garbled[1].line, 13);
    EXPECT_EQ(f.garbled[1].text, "######## garbled ########");
    EXPECT_EQ(f.garbled[2].line, 14);
    // Staging again gives the same counts (the tables are emptied first).
    stagePunches(prog.db(), sampleFile());
    EXPECT_EQ(stagedTotals(prog.db()), expected);
}

TEST_F(PunchImport, MatchesTheChosenMonthAndWritesOnlyWhenAsked) {
    stagePunches(prog.db(), sampleFile());
    const MatchResult m = matchStaged(prog.db(), 3, AttendanceMode{});
    ASSERT_EQ(m.matched.size(), 2);
    EXPECT_EQ(m.matched[0].xh, "20150001");
    EXPECT_EQ(m.matched[0].days, 2);  // March only: 3-2 and 3-3
    EXPECT_EQ(m.matched[0].value, 2);
    EXPECT_EQ(m.matched[1].xh, "20150002");
    EXPECT_EQ(m.matched[1].days, 3);
    ASSERT_EQ(m.unknownCards.size(), 2);  // the unknown card and the card of the child who left
    EXPECT_EQ(m.unknownCards[0].card, "44445555");
    EXPECT_EQ(m.unknownCards[1].card, "99990000");
    EXPECT_EQ(m.unknownCards[1].days, 1);
    ASSERT_EQ(m.unpunched.size(), 1);
    EXPECT_EQ(m.unpunched[0].xh, "20150003");
    EXPECT_EQ(m.otherMonthPunches, 1);
    // Matching reads only.
    EXPECT_EQ(column("20150001", 3), 9);
    EXPECT_EQ(writeMatched(prog.db(), m), 2);
    EXPECT_EQ(column("20150001", 3), 2);
    EXPECT_EQ(column("20150002", 3), 3);
    EXPECT_EQ(column("20150003", 3), 9);  // no punches: untouched
    EXPECT_EQ(column("20150005", 3), 9);  // has left: untouched
    EXPECT_EQ(column("20150001", 4), 4);  // other months untouched
}

TEST_F(PunchImport, AbsenceModeWritesTheDaysMissed) {
    stagePunches(prog.db(), sampleFile());
    const MatchResult m = matchStaged(prog.db(), 3, AttendanceMode{false, 21});
    ASSERT_EQ(m.matched.size(), 2);
    EXPECT_EQ(m.matched[0].value, 19);
    EXPECT_EQ(m.matched[1].value, 18);
    const MatchResult few = matchStaged(prog.db(), 3, AttendanceMode{false, 1});
    EXPECT_EQ(few.matched[1].value, 0);  // never below 0
}

TEST_F(PunchImport, AFailedWriteChangesNobody) {
    stagePunches(prog.db(), sampleFile());
    const MatchResult m = matchStaged(prog.db(), 3, AttendanceMode{});
    test::refuseWrites(prog.db(), "refuse", "yeda", "new.xh='20150002'", "no", "a3");
    EXPECT_THROW(writeMatched(prog.db(), m), DbError);
    EXPECT_EQ(column("20150001", 3), 9);
}

TEST(PunchLines, DatesAndCards) {
    struct Case {
        const char* line;
        const char* date;  // nullptr: garbled
        const char* card;
    };
    const Case cases[] = {
        {"2015-03-02 07:58:01 12345678", "2015-03-02", "12345678"},
        {"2015/03/02,07:58,1,12345678", "2015-03-02", "12345678"},
        {"2015/3/2 7:58 12345678", "2015-03-02", "12345678"},
        {"  2015-03-02 07:58:01 12345678  ", "2015-03-02", "12345678"},
        {"2015-03-0212345678", "2015-03-02", "12345678"},
        {"2015-03-02 0A1B2C3D", "2015-03-02", "0A1B2C3D"},
        {"2015-03-02", nullptr, nullptr},
        {"2015-03-02 1234567", nullptr, nullptr},
        {"2015-03-02 1234 567", nullptr, nullptr},
        {"2015-13-02 12345678", nullptr, nullptr},
        {"日期 时间 卡号", nullptr, nullptr},
        {"12345678 2015-03-02", nullptr, nullptr},
        {"2015-03-02 卡号一二三四五六七八", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        Punch p;
        const bool ok = parsePunchLine(QString::fromUtf8(c.line), &p);
        EXPECT_EQ(ok, c.date != nullptr) << c.line;
        if (ok && c.date) {
            EXPECT_EQ(p.date, c.date) << c.line;
            EXPECT_EQ(p.card, c.card) << c.line;
        }
    }
}

TEST(PunchText, EncodingsAndLineEnds) {
    const QString text = QStringLiteral("日期 卡号\n2015-03-02 08:00 12345678\n2015-03-03 08:00 12345678");
    QStringEncoder gb("GB18030");
    QStringEncoder u16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    QStringEncoder u8bom(QStringConverter::Utf8, QStringConverter::Flag::WriteBom);
    const QByteArray files[] = {text.toUtf8(), QByteArray(gb.encode(text)), QByteArray(u16.encode(text)),
                                QByteArray(u8bom.encode(text)), text.toUtf8().replace("\n", "\r\n") + "\r\n"};
    for (const QByteArray& bytes : files) {
        EXPECT_EQ(decodeTextFile(bytes).remove('\r').trimmed(), text);
        const PunchFile f = parsePunches(bytes);
        EXPECT_EQ(f.lines, 3);
        EXPECT_EQ(f.punches.size(), 2);
        ASSERT_EQ(f.garbled.size(), 1);
        EXPECT_EQ(f.garbled[0].text, "日期 卡号");
    }
}

TEST(PunchCards, KeysIgnoreLeadingZerosAndBlanks) {
    EXPECT_EQ(cardKey("00001111"), cardKey("1111"));
    EXPECT_EQ(cardKey(" 12345678 "), cardKey("12345678"));
    EXPECT_EQ(cardKey("0012345678"), cardKey("12345678"));  // the machine writes the last 8
    EXPECT_EQ(cardKey("00000000"), "0");
    EXPECT_EQ(cardKey("0a1b2c3d"), cardKey("0A1B2C3D"));
    EXPECT_NE(cardKey("12345678"), cardKey("12345679"));
}

}  // namespace
