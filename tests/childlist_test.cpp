// The children's tree, the register list, the search, leaving and the picker
// search on a real database.
#include <gtest/gtest.h>

#include "children/childlist.h"
#include "support/testsupport.h"

using namespace xm;
using namespace xm::children;

namespace {

class ChildListTest : public ::testing::Test {
protected:
    void SetUp() override {
        Database& db = prog.db();
        db.exec("delete from nj");
        db.exec("delete from bj");
        db.exec("insert into nj(njmc) values('小班')");
        db.exec("insert into nj(njmc) values('大班')");
        db.exec("insert into bj(bjmc,njmc) values('小一班','小班')");
        db.exec("insert into bj(bjmc,njmc) values('小二班','小班')");
        db.exec("insert into bj(bjmc,njmc) values('大一班','大班')");
        add("20150001", "张三", "zs", "男", "小班", "小一班");
        add("20150002", "赵四", "zs", "女", "小班", "小一班", "110101201001011234", "110101198001011234");
        add("20150003", "李四", "ls", "女", "小班", "小二班");
        add("20150004", "张三", "zs", "女", "大班", "大一班");
        add("20150005", "王五", "ww", "男", "大班", "大一班");
        add("20150006", "百分%之", "bfzz", "男", "大班", "大一班");
    }
    void add(const char* xh, const char* xm, const char* bm, const char* xb, const char* nj, const char* bj,
             const char* yesfzh = "", const char* jzsfzh = "   ") {
        prog.db().exec("insert into yeda(xh,xm,bm,xb,nj,bj,yesfzh,jzsfzh,csny,zkl) values(?,?,?,?,?,?,?,?,?,?)",
                       {QString::fromUtf8(xh), QString::fromUtf8(xm), QString::fromUtf8(bm), QString::fromUtf8(xb),
                        QString::fromUtf8(nj), QString::fromUtf8(bj), QString::fromUtf8(yesfzh),
                        QString::fromUtf8(jzsfzh), QDate(2011, 5, 6), 0.9});
    }
    QStringList numbers(const QVector<Row>& rows, const QString& col = QStringLiteral("学号")) {
        QStringList out;
        for (const Row& r : rows) out << r.text(col);
        return out;
    }
    test::TempProgram prog;
};

TEST_F(ChildListTest, TreeHasGradesClassesAndActiveChildren) {
    markLeft(prog.db(), "20150005");
    prog.db().exec("insert into bj(bjmc,njmc) values('大二班','大班')");
    const QVector<TreeNode> tree = buildTree(prog.db());
    ASSERT_EQ(tree.size(), 2);
    EXPECT_EQ(tree[0].text, "小班");
    EXPECT_EQ(tree[0].kind, TreeNode::Kind::Grade);
    ASSERT_EQ(tree[0].children.size(), 2);
    EXPECT_EQ(tree[0].children[0].text, "小一班");
    EXPECT_EQ(tree[0].children[0].kind, TreeNode::Kind::Class);
    EXPECT_TRUE(tree[0].children[0].hasChildren);
    EXPECT_TRUE(tree[0].children[0].children.isEmpty());  // read when the class is opened
    const QVector<TreeNode> kids = classChildren(prog.db(), "小一班");
    ASSERT_EQ(kids.size(), 2);
    EXPECT_EQ(kids[0].text, "张三");
    EXPECT_EQ(kids[0].kind, TreeNode::Kind::Child);
    EXPECT_TRUE(kids[0].male);
    EXPECT_FALSE(kids[1].male);
    EXPECT_TRUE(tree[0].children[1].hasChildren);
    EXPECT_EQ(classChildren(prog.db(), tree[0].children[1].text).size(), 1);
    EXPECT_EQ(tree[1].text, "大班");
    ASSERT_EQ(tree[1].children.size(), 2);
    EXPECT_TRUE(tree[1].children[0].hasChildren);
    const QVector<TreeNode> big = classChildren(prog.db(), "大一班");
    ASSERT_EQ(big.size(), 2);
    EXPECT_EQ(big[0].text, "张三");
    EXPECT_EQ(big[1].text, "百分%之");
    EXPECT_EQ(tree[1].children[1].text, "大二班");
    EXPECT_FALSE(tree[1].children[1].hasChildren);
    EXPECT_TRUE(classChildren(prog.db(), "大二班").isEmpty());
}

TEST_F(ChildListTest, SourcesSelectTheirChildren) {
    Database& db = prog.db();
    struct Case {
        children::ListSource source;
        QStringList expected;
    };
    const Case cases[] = {
        {children::ListSource::all(), {"20150001", "20150002", "20150003", "20150004", "20150005", "20150006"}},
        {children::ListSource::grade("小班"), {"20150001", "20150002", "20150003"}},
        {children::ListSource::cls("大一班"), {"20150004", "20150005", "20150006"}},
        {children::ListSource::child("张三"), {"20150001", "20150004"}},  // two children of one name
        {children::ListSource::search("zs"), {"20150001", "20150002", "20150004"}},
        {children::ListSource::search("ZS"), {"20150001", "20150002", "20150004"}},
        {children::ListSource::search("李"), {"20150003"}},
        {children::ListSource::search(""), {"20150001", "20150002", "20150003", "20150004", "20150005", "20150006"}},
        {children::ListSource::search("%"), {"20150006"}},
        {children::ListSource::search("_"), {}},
        {children::ListSource::search("' or 1=1 --"), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(numbers(listChildren(db, c.source)), c.expected) << c.source.value.toStdString();
        // Read two at a time, the pages hold the same lines, numbered on.
        EXPECT_EQ(countChildren(db, c.source), c.expected.size()) << c.source.value.toStdString();
        QStringList paged, numbers;
        int64_t after = 0;
        for (int guard = 0; guard < 10; ++guard) {
            const ListPage page = listPage(db, c.source, after, 2, int(paged.size()) + 1);
            ASSERT_EQ(page.lines.size(), page.ids.size());
            for (const QStringList& line : page.lines) {
                numbers << line[0];
                paged << line[1];
            }
            if (!page.ids.isEmpty()) after = page.ids.last();
            if (!page.more) break;
        }
        EXPECT_EQ(paged, c.expected) << c.source.value.toStdString();
        for (int i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], QString::number(i + 1));
    }
}

TEST_F(ChildListTest, LineHasTwentyThreeCellsWithIdPrefixes) {
    const QVector<Row> rows = listChildren(prog.db(), children::ListSource::all());
    const QStringList headers = listHeaders();
    ASSERT_EQ(headers.size(), 23);
    EXPECT_EQ(headers[19], "考勤卡版ID");
    EXPECT_EQ(headers[21], "备注一");
    const QStringList blank = listLine(rows[0], 1);
    ASSERT_EQ(blank.size(), 23);
    EXPECT_EQ(blank[0], "1");
    EXPECT_EQ(blank[1], "20150001");
    EXPECT_EQ(blank[2], "张三");
    EXPECT_EQ(blank[3], "");
    EXPECT_EQ(blank[4], "2011-05-06");
    EXPECT_EQ(blank[14], "");
    EXPECT_EQ(blank[20], "0.9");
    const QStringList ids = listLine(rows[1], 2);
    EXPECT_EQ(ids[0], "2");
    EXPECT_EQ(ids[3], "110101201001011234");  // as typed, no mark in front
    EXPECT_EQ(ids[14], "110101198001011234");
}

TEST_F(ChildListTest, LeftChildVanishesEverywhere) {
    Database& db = prog.db();
    EXPECT_EQ(markLeft(db, "20150001"), 1);
    EXPECT_EQ(db.scalar("select isly from yeda where xh='20150001'").toInt(), 1);
    EXPECT_EQ(markLeft(db, "20150001"), 0);  // already gone
    EXPECT_EQ(markLeft(db, "nobody"), 0);
    EXPECT_FALSE(numbers(listChildren(db, children::ListSource::all())).contains("20150001"));
    EXPECT_EQ(numbers(listChildren(db, children::ListSource::child("张三"))), QStringList{"20150004"});
    EXPECT_EQ(numbers(listChildren(db, children::ListSource::search("zs"))), (QStringList{"20150002", "20150004"}));
    EXPECT_EQ(numbers(pickerSearch(db, "zs")), (QStringList{"20150002", "20150004"}));
    EXPECT_TRUE(buildTree(db)[0].children[0].hasChildren);
    EXPECT_EQ(classChildren(db, "小一班").size(), 1);
    EXPECT_EQ(db.scalar("select count(*) from yeda").toInt(), 6);  // nothing deleted
}

TEST_F(ChildListTest, MarkLeftTouchesNoRowWhenTheNumberIsShared) {
    Database& db = prog.db();
    add("20150003", "重号", "ch", "男", "小班", "小二班");
    EXPECT_EQ(markLeft(db, "20150003"), 2);
    EXPECT_EQ(db.scalar("select count(*) from yeda where isly=1").toInt(), 0);
}

TEST_F(ChildListTest, PickerColumnsAndSearch) {
    const QVector<Row> rows = pickerSearch(prog.db(), "张");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].columns(), (QStringList{"姓名", "性别", "学号", "年级", "班级"}));
    EXPECT_EQ(rows[1].text("年级"), "大班");
    EXPECT_EQ(rows[1].text("班级"), "大一班");
    EXPECT_EQ(pickerSearch(prog.db(), "").size(), 6);
    EXPECT_EQ(containsPattern("a%b_c\\"), "%a\\%b\\_c\\\\%");
}

}  // namespace
