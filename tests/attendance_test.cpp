// Monthly attendance counts: the lists, the typed-count rule and storing.
#include <gtest/gtest.h>

#include <stdexcept>

#include "attendance/attendance.h"
#include "support/testsupport.h"

using namespace xm;
using namespace xm::attendance;

namespace {

// Four children, one of them left (isly 1), so every list can show that departed children are left
// out.
class AttendanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Inserted out of number order, so the grade case below proves the list is sorted by
        // class, then by number.
        add("20150003", "李四", "ls", "小班", "小二班", 0);
        add("20150001", "张三", "zs", "小班", "小一班", 0);
        // 赵四 shares the initials "zs" with 张三, so the search for "zs" must return both rows.
        add("20150002", "赵四", "zs", "小班", "小一班", 0);
        add("20150004", "王五", "ww", "大班", "大一班", 1);  // has left
        // 20150001 gets a March count of 7 and a NULL December. StoresIntoTheMonthColumn later
        // checks that this 7 survives writes to another child.
        prog.db().exec("update yeda set a3=7, a12=null where xh='20150001'");
    }
    void add(const char* xh, const char* xm, const char* bm, const char* nj, const char* bj, int isly) {
        prog.db().exec("insert into yeda(xh,xm,bm,nj,bj,isly) values(?,?,?,?,?,?)",
                       {QString::fromUtf8(xh), QString::fromUtf8(xm), QString::fromUtf8(bm), QString::fromUtf8(nj),
                        QString::fromUtf8(bj), isly});
    }
    // Keeps the result order, so each comparison checks the order as well as which children are
    // listed.
    QStringList numbers(const QVector<Row>& rows) {
        QStringList out;
        for (const Row& r : rows) out << r.text("学号");
        return out;
    }
    test::TempProgram prog;
};

TEST_F(AttendanceTest, ListsByNodeAndInitials) {
    Database& db = prog.db();
    using K = ListSource::Kind;
    struct Case {
        ListSource s;
        QStringList expected;
    };
    // Search matches the initials column only: "张" finds nothing, though it starts a name.
    const Case cases[] = {
        {{K::Grade, "小班"}, {"20150001", "20150002", "20150003"}},  // by class, then number
        {{K::Class, "小一班"}, {"20150001", "20150002"}},
        {{K::Child, "李四"}, {"20150003"}},
        {{K::Search, "zs"}, {"20150001", "20150002"}},
        {{K::Search, "张"}, {}},  // initials only
        {{K::Search, "xyz"}, {}},
        {{K::Grade, "大班"}, {}},  // the child who left
        {{K::Search, "ww"}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(numbers(listAttendance(db, c.s)), c.expected) << c.s.value.toStdString();
    const QVector<Row> rows = listAttendance(db, {K::Class, "小一班"});
    QStringList cols{"学号", "姓名", "班级"};
    cols << monthHeaders();
    EXPECT_EQ(rows[0].columns(), cols);
    // The month columns follow 学号, 姓名 and 班级; 三月份 reads column a3, which SetUp set to 7.
    EXPECT_EQ(rows[0].integer("三月份"), 7);
}

TEST_F(AttendanceTest, TypedCountRule) {
    struct Case {
        const char* text;
        std::optional<int> expected;
    };
    // Surrounding blanks and a leading plus are accepted and empty reads as 0; "31" passes and
    // "32" fails, and full-width digits are refused.
    const Case cases[] = {{"18", 18}, {" 18 ", 18}, {"", 0}, {"0", 0}, {"+5", 5}, {"31", 31}, {"032", std::nullopt},
                          {"32", std::nullopt}, {"-1", std::nullopt}, {"1.5", std::nullopt}, {"abc", std::nullopt},
                          {"1e2", std::nullopt}, {"+", std::nullopt}, {"１８", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(parseCount(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST_F(AttendanceTest, StoresIntoTheMonthColumn) {
    Database& db = prog.db();
    // The return value is the number of rows changed: 1 here and 0 for an unknown number below.
    EXPECT_EQ(setCount(db, "20150002", 3, 18), 1);
    EXPECT_EQ(db.scalar("select a3 from yeda where xh='20150002'").toInt(), 18);
    EXPECT_EQ(count(db, "20150002", 3), 18);
    EXPECT_EQ(count(db, "20150002", 4), 0);  // NULL reads as 0
    EXPECT_EQ(setCount(db, "20150002", 12, 0), 1);
    EXPECT_EQ(db.scalar("select a12 from yeda where xh='20150002'").toInt(), 0);
    EXPECT_EQ(db.scalar("select a3 from yeda where xh='20150001'").toInt(), 7);  // others untouched
    EXPECT_EQ(setCount(db, "nobody", 3, 1), 0);
    // A NULL month reads as 0, but a missing child gives nullopt.
    EXPECT_EQ(count(db, "nobody", 3), std::nullopt);
    // Month 13 and count 40 throw instead of writing.
    EXPECT_THROW(setCount(db, "20150002", 13, 1), std::invalid_argument);
    EXPECT_THROW(setCount(db, "20150002", 3, 40), std::invalid_argument);
}

}  // namespace
