// Birthday lists and the notice on fixed dates.
#include <gtest/gtest.h>

#include "children/birthdays.h"
#include "common/clock.h"
#include "support/testsupport.h"

using namespace xm;
using namespace xm::birthdays;

namespace {

class BirthdaysTest : public ::testing::Test {
protected:
    void SetUp() override {
        add("20150001", "一月末", "2011-01-31");
        add("20150002", "二月一", "2012-02-01");
        add("20150003", "三月十", "2010-03-10");
        add("20150004", "三月十一", "2011-03-11");
        add("20150005", "三月十二", "2012-03-12");
        add("20150006", "三月十四", "2011-03-14");
        add("20150007", "三月十七", "2010-03-17");
        add("20150008", "闰日", "2012-02-29");
        add("20150009", "离园", "2011-03-11", 1);
        add("20150010", "无生日", "");
        add("20150011", "十二月末", "2011-12-31");
        add("20150012", "一月一", "2012-01-01");
        add("20150013", "二月二十八", "2011-02-28");
    }
    void TearDown() override { prog.session().clock.fix(std::nullopt); }
    void add(const char* xh, const char* xm, const char* csny, int isly = 0) {
        prog.db().exec("insert into yeda(xh,xm,xb,bj,csny,sj,isly) values(?,?,'女','小一班',?,'139',?)",
                       {QString::fromUtf8(xh), QString::fromUtf8(xm),
                        *csny ? QVariant(QString::fromUtf8(csny)) : QVariant(), isly});
    }
    QStringList names(Which w, QDate today) {
        QStringList out;
        for (const Row& r : list(prog.db(), w, today)) out << r.text("姓名");
        return out;
    }
    test::TempProgram prog;
};

TEST_F(BirthdaysTest, ListsOnFixedDates) {
    struct Case {
        QDate today;
        Which which;
        QStringList expected;
    };
    const Case cases[] = {
        // 10 March: seven days ahead is 17 March; 14 March is only in the month.
        {{2015, 3, 10}, Which::Today, {"三月十"}},
        {{2015, 3, 10}, Which::Tomorrow, {"三月十一"}},  // not the child who left
        {{2015, 3, 10}, Which::DayAfter, {"三月十二"}},
        {{2015, 3, 10}, Which::InSevenDays, {"三月十七"}},
        {{2015, 3, 10}, Which::ThisMonth, {"三月十", "三月十一", "三月十二", "三月十四", "三月十七"}},
        // 31 January: tomorrow is 1 February.
        {{2015, 1, 31}, Which::Today, {"一月末"}},
        {{2015, 1, 31}, Which::Tomorrow, {"二月一"}},
        {{2015, 1, 31}, Which::ThisMonth, {"一月末", "一月一"}},
        // 29 February in a year without it is kept on 28 February.
        {{2015, 2, 27}, Which::Tomorrow, {"闰日", "二月二十八"}},
        {{2015, 2, 28}, Which::Today, {"闰日", "二月二十八"}},
        {{2015, 2, 28}, Which::Tomorrow, {}},
        {{2015, 2, 22}, Which::InSevenDays, {}},  // 1 March
        {{2015, 2, 21}, Which::InSevenDays, {"闰日", "二月二十八"}},
        {{2015, 2, 1}, Which::ThisMonth, {"二月一", "闰日", "二月二十八"}},
        {{2016, 2, 28}, Which::Today, {"二月二十八"}},
        {{2016, 2, 28}, Which::Tomorrow, {"闰日"}},
        // Year end.
        {{2015, 12, 31}, Which::Tomorrow, {"一月一"}},
        {{2015, 12, 30}, Which::DayAfter, {"一月一"}},
        {{2015, 12, 25}, Which::InSevenDays, {"一月一"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(c.which, c.today), c.expected) << c.today.toString(Qt::ISODate).toStdString() << " "
                                                       << int(c.which);
}

// Dates as older versions and imports stored them; texts that are no date
// (even one with a month where a date has it) are never on a list.
TEST_F(BirthdaysTest, DatesInEveryStoredForm) {
    add("20150021", "斜线", "2011/4/5");
    add("20150022", "点", " 2012.04.06 10:00");
    add("20150023", "一位月", "2011-4-07");
    add("20150024", "两位月", "2010-04-30");
    add("20150025", "字母", "abcd-04-05");
    add("20150026", "无日", "2011-04");
    add("20150027", "短年", "11-04-05");
    EXPECT_EQ(names(Which::ThisMonth, {2015, 4, 1}), QStringList({"斜线", "点", "一位月", "两位月"}));
    EXPECT_EQ(names(Which::Today, {2015, 4, 5}), QStringList({"斜线"}));
    EXPECT_EQ(names(Which::InSevenDays, {2015, 4, 23}), QStringList({"两位月"}));
}

// The month's children are read from the birthday index in the order shown,
// without a sort of the whole list.
TEST_F(BirthdaysTest, ReadFromTheIndexInOrder) {
    Database& db = prog.db();
    // The server's planner chooses by the size of the table, and this one is
    // small: it is told to leave scans of the whole table aside.
    if (db.isServer()) db.exec(QStringLiteral("set enable_seqscan to off"));
    QString text;
    for (const Row& r : db.query(QString::fromLatin1(db.isServer() ? "explain " : "explain query plan ") + QStringLiteral("select xh,xm,xb,bj,csny,sj from yeda where isly=0 and %1=? and "
                                                       "month(csny)=? order by xh,id")
                                          .arg(db.dialect().monthKeyOf(QStringLiteral("csny"))),
                                 {3, 3}))
        text += (db.isServer() ? r.value(0).toString() : r.text(QStringLiteral("detail"))) + QLatin1Char('\n');
    if (db.isServer()) {
        EXPECT_TRUE(text.contains(QStringLiteral("Index Only Scan using idx_yeda_birthmonth"))) << qPrintable(text);
        EXPECT_FALSE(text.contains(QStringLiteral("Sort"))) << qPrintable(text);
    } else {
        EXPECT_TRUE(text.contains(QStringLiteral("COVERING INDEX idx_yeda_birthmonth"))) << qPrintable(text);
        EXPECT_FALSE(text.contains(QStringLiteral("TEMP B-TREE"))) << qPrintable(text);
    }
}

TEST_F(BirthdaysTest, ListColumnsAndClock) {
    prog.session().clock.fix(QDateTime(QDate(2015, 3, 10), QTime(9, 0)));
    const QVector<Row> rows = list(prog.db(), Which::Today);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].columns(), columns());
    EXPECT_EQ(rows[0].text("学号"), "20150003");
    EXPECT_EQ(rows[0].text("出生年月"), "2010-03-10");
    EXPECT_EQ(rows[0].text("家长联系电话"), "139");
}

TEST_F(BirthdaysTest, NoticeCountsTomorrowsActiveChildren) {
    EXPECT_EQ(tomorrowNotice(prog.db(), {2015, 3, 10}), "注意：明天有1个月幼儿过生日。");
    EXPECT_EQ(tomorrowNotice(prog.db(), {2015, 2, 27}), "注意：明天有2个月幼儿过生日。");
    EXPECT_EQ(tomorrowNotice(prog.db(), {2015, 3, 12}), "");
}

TEST(BirthdayTitles, OnePerList) {
    EXPECT_EQ(printTitle(Which::Today), " 今天幼儿生日名单");
    EXPECT_EQ(printTitle(Which::Tomorrow), " 明天幼儿生日名单");
    EXPECT_EQ(printTitle(Which::DayAfter), " 后天幼儿生日名单");
    EXPECT_EQ(printTitle(Which::InSevenDays), " 本周幼儿生日名单");
    EXPECT_EQ(printTitle(Which::ThisMonth), " 本月幼儿生日名单");
}

}  // namespace
