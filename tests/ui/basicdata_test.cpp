// The basic data screen and its logic on a real encrypted database, offscreen.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include "kit/looks.h"
#include "kit/navigation.h"
#include "services/session.h"
#include "common/messages.h"
#include "management/basicdata.h"
#include "management/ui/frm_showxtcs.h"
#include "support/testsupport.h"

using namespace xm;
namespace bd = xm::basicdata;

namespace {

// Runs sql and flattens each result row into one string of its cells joined by '|', so that a
// whole table compares as one QStringList. For example, the row ('托班','两岁') becomes "托班|两岁", and a
// grade with an empty bz becomes "小班|".
QStringList column(Database& db, const QString& sql) {
    QStringList r;
    for (const Row& row : db.query(sql)) {
        QStringList cells;
        for (int i = 0; i < row.size(); ++i) cells << row.value(i).toString();
        r << cells.join(QLatin1Char('|'));
    }
    return r;
}

// Each test gets a fresh temporary program and database in prog, plus a scripted messenger bound
// to its session. Messages the screen shows are therefore recorded instead of blocking, and its
// questions are answered as the test scripts them.
class BasicData : public ::testing::Test {
protected:
    // Grants the permissions the close and save paths check through yfqx. It then replaces grades
    // and classes with a known set: three grades, with classes only under 小班 and 大班 and none under
    // 中班. It also adds two fee periods and three fee items. Tests pick rows by index, so they rely
    // on this order: grades 小班, 中班, 大班 and fee codes 01, 10, 5.
    void SetUp() override {
        test::ensureApp();
        app().yfqx = QStringList{QStringLiteral("收费管理"), QStringLiteral("基础资料")};
        Database& d = db();
        d.exec(QStringLiteral("delete from nj"));
        d.exec(QStringLiteral("delete from bj"));
        // Grades are inserted in this order, and the grade page lists them the same way, so its
        // first row is 小班.
        for (const char* g : {"小班", "中班", "大班"}) d.exec(QStringLiteral("insert into nj(njmc,bz) values(?,'')"), {QString::fromUtf8(g)});
        for (const auto& [g, c] : {std::pair{"小班", "小一班"}, std::pair{"大班", "大一班"}, std::pair{"大班", "大二班"}})
            d.exec(QStringLiteral("insert into bj(njmc,bjmc,bz) values(?,?,'')"), {QString::fromUtf8(g), QString::fromUtf8(c)});
        // The '月' period carries the note '每月' and '学期' has an empty note. The Periods page and
        // the period drop-down on the fee page both read these rows in this order.
        d.exec(QStringLiteral("insert into sflx(sflx,bz) values('月','每月'),('学期','')"));
        // Amounts are raw stored values. The grid shows 3500000 as "350", 80000 as "8" and 0 as
        // "0", so raw = yuan × 10000.
        addFee(QStringLiteral("01"), QStringLiteral("保育费"), 3500000, QStringLiteral("全部年级"));
        addFee(QStringLiteral("10"), QStringLiteral("伙食费"), 80000, QStringLiteral("大班"));
        // Code "5" is scoped to 小班. FeeItemInUseCannotBeDeletedOrRecoded gives it only to a child
        // who has left.
        addFee(QStringLiteral("5"), QStringLiteral("校车费"), 0, QStringLiteral("小班"));
    }
    Database& db() { return prog.db(); }
    // Inserts one fee item with period 月, note 按缺勤退费, all twelve month flags 是, the given grade
    // scope and print group "1". The values list must hold exactly 19 entries in column order to
    // match the placeholders.
    void addFee(const QString& code, const QString& name, qint64 raw, const QString& grade) {
        QVariantList v{code, name, raw, QStringLiteral("月"), QStringLiteral("按缺勤退费")};
        for (int i = 0; i < 12; ++i) v << QStringLiteral("是");
        v << grade << QStringLiteral("1");
        db().exec(QStringLiteral("insert into sfxm(sfbm,sfxm,sfje,sflx,bz,a1,a2,a3,a4,a5,a6,a7,a8,a9,a10,a11,a12,yybj,printwz) "
                                 "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                  v);
    }
    // Names the child 幼儿 followed by xh. sfgl is the comma-separated list of fee codes the child
    // carries. left sets isly, which marks a child who has left; the delete checks below ignore
    // such children.
    void addChild(const QString& xh, const QString& nj, const QString& bj, const QString& sfgl, bool left = false) {
        db().exec(QStringLiteral("insert into yeda(xh,xm,nj,bj,sfgl,isly) values(?,?,?,?,?,?)"),
                  {xh, QStringLiteral("幼儿") + xh, nj, bj, sfgl, left});
    }
    // The screen on a page, with the grid's row `row` current.
    static void setRows(Tfrm_showxtcs& w, const bd::GridRows& rows) {
        // Replaces the grid contents directly and writes nothing to the database. Short rows are
        // padded with empty cells so that every column has an item; save() then reads these cells
        // back.
        QTableWidget* g = w.grid();
        g->setRowCount(int(rows.size()));
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < g->columnCount(); ++c)
                g->setItem(r, c, new QTableWidgetItem(c < rows[r].size() ? rows[r][c] : QString()));
    }
    // Makes column 0 of the given row current; deleteRow acts on the current row.
    static void pick(Tfrm_showxtcs& w, int row) { w.grid()->setCurrentCell(row, 0); }
    // Builds a full 19-cell grid row: code, name, amount, period 月, refund rule 不退费, twelve 否
    // flags, grade scope and print group "2". These values differ from the setup rows, so a saved
    // row can be told apart from an old one.
    static QStringList feeRow(const QString& code, const QString& name, const QString& amount, const QString& grade) {
        QStringList r{code, name, amount, QStringLiteral("月"), QStringLiteral("不退费")};
        for (int i = 0; i < 12; ++i) r << QStringLiteral("否");
        r << grade << QStringLiteral("2");
        return r;
    }

    // prog is declared first, so it is constructed before msgs, which binds to prog.session() in
    // its initializer.
    test::TempProgram prog;
    ScriptedMessenger msgs{prog.session()};
};

}  // namespace

TEST_F(BasicData, ScreenLayoutAndPages) {
    Tfrm_showxtcs w(prog.session());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("基础将资料维护"));
    ASSERT_EQ(w.pageList()->count(), 4);
    EXPECT_EQ(w.pageList()->item(0)->text(), QStringLiteral("年级设置"));
    EXPECT_EQ(w.pageList()->item(3)->text(), QStringLiteral("收费项目"));
    EXPECT_EQ(w.button(QStringLiteral("关闭"))->toolTip(), QStringLiteral("返回到主界面"));
    EXPECT_EQ(w.button(QStringLiteral("删除"))->toolTip(), QStringLiteral("删除一条记录"));
    EXPECT_EQ(w.button(QStringLiteral("增加"))->toolTip(), QStringLiteral("增加一条记录"));
    ASSERT_NE(w.button(QStringLiteral("保存")), nullptr);

    // Each case switches page through the page list, then checks the headers, status slot 3, the
    // row count and the first row loaded from the tables filled in SetUp.
    struct Case { int page; QStringList headers; QString status; QStringList firstRow; int rows; };
    const Case cases[] = {
        {0, {QStringLiteral("年    级"), QStringLiteral("备    注")}, QStringLiteral("当前操作：年级设置"),
         {QStringLiteral("小班"), QString()}, 3},
        {1, {QStringLiteral("年    级"), QStringLiteral("班    级"), QStringLiteral("备    注")},
         QStringLiteral("当前操作：班设置"), {QStringLiteral("小班"), QStringLiteral("小一班"), QString()}, 3},
        {2, {QStringLiteral("收费周期"), QStringLiteral("备    注")}, QStringLiteral("当前操作：收费类型设置"),
         {QStringLiteral("月"), QStringLiteral("每月")}, 2},
    };
    for (const Case& c : cases) {
        // Changing the page list's current row is enough to switch pages; page() follows it.
        w.pageList()->setCurrentRow(c.page);
        EXPECT_EQ(w.page(), c.page);
        QStringList headers;
        for (int i = 0; i < w.grid()->columnCount(); ++i) headers << w.grid()->horizontalHeaderItem(i)->text();
        EXPECT_EQ(headers, c.headers);
        EXPECT_EQ(app().statusText[3], c.status);
        EXPECT_EQ(w.grid()->rowCount(), c.rows);
        EXPECT_EQ(w.gridRows().first(), c.firstRow);
    }

    // selectPage switches pages without going through the page list.
    w.selectPage(bd::FeeItems);
    EXPECT_EQ(app().statusText[3], QStringLiteral("当前操作：收费项目设置"));
    // The fee page has 19 columns: code, name, amount, period and note (0–4), the twelve month
    // flags (5–16), grade scope (17) and print group (18).
    ASSERT_EQ(w.grid()->columnCount(), 19);
    EXPECT_EQ(w.grid()->horizontalHeaderItem(4)->text(), QStringLiteral("备     注"));
    EXPECT_EQ(w.grid()->horizontalHeaderItem(5)->text(), QStringLiteral("一月"));
    EXPECT_EQ(w.grid()->horizontalHeaderItem(16)->text(), QStringLiteral("十二月"));
    EXPECT_EQ(w.grid()->horizontalHeaderItem(18)->text(), QStringLiteral("打印组别"));
    EXPECT_EQ(w.grid()->columnWidth(5), 50);
    const QStringList first = w.gridRows().first();
    EXPECT_EQ(first.mid(0, 5), (QStringList{QStringLiteral("01"), QStringLiteral("保育费"), QStringLiteral("350"),
                                            QStringLiteral("月"), QStringLiteral("按缺勤退费")}));
    EXPECT_EQ(first[17], QStringLiteral("全部年级"));
    // 80000 raw shows as "8". A zero amount shows as "0", not as blank.
    EXPECT_EQ(w.gridRows()[1][2], QStringLiteral("8"));
    EXPECT_EQ(w.gridRows()[2][2], QStringLiteral("0"));
    EXPECT_EQ(w.grid()->item(0, 0)->textAlignment(), int(Qt::AlignCenter));

    // Drop-down editors.
    EXPECT_EQ(w.choicesFor(3), (QStringList{QStringLiteral("月"), QStringLiteral("学期")}));
    // choicesFor(column) yields the drop-down items for that column. Periods come from sflx in
    // table order, the refund rule is one of two fixed values, and each month flag is 是 or 否.
    // Grade scope is 全部年级 followed by the grades, and print group runs "1" to "10". Free-text
    // columns such as the name return an empty list.
    EXPECT_EQ(w.choicesFor(4), (QStringList{QStringLiteral("不退费"), QStringLiteral("按缺勤退费")}));
    EXPECT_EQ(w.choicesFor(9), (QStringList{QStringLiteral("是"), QStringLiteral("否")}));
    EXPECT_EQ(w.choicesFor(17), (QStringList{QStringLiteral("全部年级"), QStringLiteral("小班"), QStringLiteral("中班"),
                                             QStringLiteral("大班")}));
    EXPECT_EQ(w.choicesFor(18).size(), 10);
    EXPECT_EQ(w.choicesFor(18).last(), QStringLiteral("10"));
    EXPECT_TRUE(w.choicesFor(1).isEmpty());
    // On the class page, the grade column offers the grades, and the class name is typed freely.
    w.selectPage(bd::Classes);
    EXPECT_EQ(w.choicesFor(0), (QStringList{QStringLiteral("小班"), QStringLiteral("中班"), QStringLiteral("大班")}));
    EXPECT_TRUE(w.choicesFor(1).isEmpty());

    // "增加" appends an empty row.
    w.button(QStringLiteral("增加"))->click();
    // 增加 only adds a grid row; it neither saves nor shows a message.
    EXPECT_EQ(w.grid()->rowCount(), 4);
    EXPECT_EQ(w.gridRows().last(), (QStringList{QString(), QString(), QString()}));
    EXPECT_TRUE(msgs.shown().isEmpty());
}

// Starts on the grade page. Rows whose key cell is only blanks, such as three spaces, are dropped.
// The other rows replace the whole table in grid order, so 中班 and 大班 disappear from nj.
TEST_F(BasicData, SaveRewritesThePageTable) {
    Tfrm_showxtcs w(prog.session());
    setRows(w, {{QStringLiteral("托班"), QStringLiteral("两岁")}, {QStringLiteral("   "), QStringLiteral("丢弃")},
                {QStringLiteral("小班"), QString()}});
    w.button(QStringLiteral("保存"))->click();
    ASSERT_EQ(msgs.shown().size(), 1);
    EXPECT_EQ(msgs.shown()[0].text, QStringLiteral("保存成功！"));
    EXPECT_EQ(msgs.shown()[0].caption, QStringLiteral("信息提示"));
    EXPECT_TRUE(w.grid()->isEnabled());
    EXPECT_EQ(column(db(), QStringLiteral("select njmc,bz from nj")),
              (QStringList{QStringLiteral("托班|两岁"), QStringLiteral("小班|")}));

    // An empty period page deletes every period.
    msgs.clear();
    // A period page holding one blank row saves as an empty table: every period row is deleted.
    w.selectPage(bd::Periods);
    setRows(w, {{QString(), QString()}});
    w.save();
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("保存成功！")});
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from sflx")).toInt(), 0);
}

// The trigger aborts the insert of 坏班 after the delete and the insert of 中一班 have run. Since the
// table keeps its three classes and the transaction depth returns to 0, the save runs as one
// transaction and rolls back. No message is shown, and the grid is left enabled.
TEST_F(BasicData, FailedSaveRollsBackSilently) {
    // A statement that fails halfway: the delete and the first insert are undone.
    db().exec(QStringLiteral("create trigger refuse before insert on bj when new.bjmc='坏班' "
                             "begin select raise(abort, 'refused'); end"));
    Tfrm_showxtcs w(prog.session());
    w.selectPage(bd::Classes);
    const QStringList before = column(db(), QStringLiteral("select njmc,bjmc,bz from bj"));
    setRows(w, {{QStringLiteral("中班"), QStringLiteral("中一班"), QString()},
                {QStringLiteral("中班"), QStringLiteral("坏班"), QString()}});
    w.save();
    EXPECT_TRUE(msgs.shown().isEmpty());
    EXPECT_TRUE(w.grid()->isEnabled());
    EXPECT_EQ(column(db(), QStringLiteral("select njmc,bjmc,bz from bj")), before);
    EXPECT_EQ(before.size(), 3);
    EXPECT_EQ(db().transactionDepth(), 0);
}

// Each bad case puts a valid row first and the bad row second, so the message names row 2,
// counting from 1. The table must stay unchanged.
TEST_F(BasicData, FeeItemsSaveAmountsAndRefuseBadInput) {
    Tfrm_showxtcs w(prog.session());
    w.selectPage(bd::FeeItems);
    const QStringList beforeRows = column(db(), QStringLiteral("select sfbm,sfje from sfxm"));

    struct Bad { QStringList row; QString message; };
    // The code limit is 10 characters: 11 characters are refused here, and the 10-character code
    // "0123456789" is accepted below.
    const Bad bad[] = {
        {feeRow(QStringLiteral("12345678901"), QStringLiteral("兴趣班"), QStringLiteral("100"), QStringLiteral("大班")),
         QStringLiteral("第2行的收费编码“12345678901”超过10个字符，请改短后再保存。")},
        {feeRow(QStringLiteral("07"), QStringLiteral("兴趣班"), QStringLiteral("一百"), QStringLiteral("大班")),
         QStringLiteral("第2行的收费金额“一百”不是有效的金额，请修改后再保存。")},
    };
    for (const Bad& b : bad) {
        msgs.clear();
        setRows(w, {feeRow(QStringLiteral("01"), QStringLiteral("保育费"), QStringLiteral("300"), QStringLiteral("全部年级")),
                    b.row});
        w.save();
        ASSERT_EQ(msgs.shown().size(), 1);
        EXPECT_EQ(msgs.shown()[0].text, b.message);
        EXPECT_EQ(msgs.shown()[0].caption, QStringLiteral("操作提示"));
        EXPECT_EQ(column(db(), QStringLiteral("select sfbm,sfje from sfxm")), beforeRows);
    }

    msgs.clear();
    // Traced: "350.5" is stored as 3505000 (350.5 × 10000), and an empty amount is stored empty.
    // The row with no code is dropped without a message.
    setRows(w, {feeRow(QStringLiteral("01"), QStringLiteral("保育费"), QStringLiteral("350.5"), QStringLiteral("全部年级")),
                feeRow(QStringLiteral("0123456789"), QStringLiteral("杂费"), QString(), QStringLiteral("中班")),
                feeRow(QString(), QStringLiteral("无编码"), QStringLiteral("1"), QStringLiteral("中班"))});
    w.save();
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("保存成功！")});
    EXPECT_EQ(column(db(), QStringLiteral("select sfbm,sfxm,sfje,sflx,bz,a1,a12,yybj,printwz from sfxm")),
              (QStringList{QStringLiteral("01|保育费|3505000|月|不退费|否|否|全部年级|2"),
                           QStringLiteral("0123456789|杂费||月|不退费|否|否|中班|2")}));
    // Reloading the page turns 3505000 back into "350.5" and shows the empty amount as empty.
    w.selectPage(bd::FeeItems);
    EXPECT_EQ(w.gridRows()[0][2], QStringLiteral("350.5"));
    EXPECT_EQ(w.gridRows()[1][2], QString());
}

// 中班 has no rows in bj but has an active child, and deleting it is refused with the class message.
// 大班 has two classes and only a child who has left, and it is deleted. The refusal therefore
// follows the grade's active children. Grade deletes reach nj at once, without a save.
TEST_F(BasicData, DeleteGradeRules) {
    addChild(QStringLiteral("20150001"), QStringLiteral("中班"), QStringLiteral("中一班"), QString());
    addChild(QStringLiteral("20150002"), QStringLiteral("大班"), QStringLiteral("大一班"), QString(), /*left=*/true);
    Tfrm_showxtcs w(prog.session());  // grades: 小班, 中班, 大班
    pick(w, 1);
    w.button(QStringLiteral("删除"))->click();
    ASSERT_EQ(msgs.shown().size(), 1);
    EXPECT_EQ(msgs.shown()[0].text, QStringLiteral("中班下还有班级信息，不能删除该年级。"));
    EXPECT_EQ(msgs.shown()[0].caption, QStringLiteral("信息提示"));
    EXPECT_EQ(w.grid()->rowCount(), 3);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from nj")).toInt(), 3);

    // A grade with classes but only a child who has left goes at once; its classes stay.
    msgs.clear();
    pick(w, 2);
    w.deleteRow();
    EXPECT_TRUE(msgs.shown().isEmpty());
    EXPECT_EQ(w.gridRows(), (bd::GridRows{{QStringLiteral("小班"), QString()}, {QStringLiteral("中班"), QString()}}));
    EXPECT_EQ(column(db(), QStringLiteral("select njmc from nj")), (QStringList{QStringLiteral("小班"), QStringLiteral("中班")}));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from bj where njmc='大班'")).toInt(), 2);
}

// 大一班 has three active children, so deleting it is refused and the message gives the count. 大二班
// holds only a child who has left, and it leaves bj at once.
TEST_F(BasicData, DeleteClassRules) {
    for (const char* xh : {"20150001", "20150002", "20150003"})
        addChild(QString::fromUtf8(xh), QStringLiteral("大班"), QStringLiteral("大一班"), QString());
    addChild(QStringLiteral("20150004"), QStringLiteral("大班"), QStringLiteral("大二班"), QString(), /*left=*/true);
    Tfrm_showxtcs w(prog.session());
    w.selectPage(bd::Classes);  // 小一班, 大一班, 大二班
    pick(w, 1);
    w.deleteRow();
    ASSERT_EQ(msgs.shown().size(), 1);
    EXPECT_EQ(msgs.shown()[0].text, QStringLiteral("大一班下还有3名幼儿信息，不能删除该班级。"));
    EXPECT_EQ(msgs.shown()[0].caption, QStringLiteral("信息提示"));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from bj")).toInt(), 3);

    msgs.clear();
    pick(w, 2);
    w.deleteRow();
    EXPECT_TRUE(msgs.shown().isEmpty());
    EXPECT_EQ(w.grid()->rowCount(), 2);
    EXPECT_EQ(column(db(), QStringLiteral("select bjmc from bj")), (QStringList{QStringLiteral("小一班"), QStringLiteral("大一班")}));
}

// Deleting the only row leaves one empty row, so the grid is never empty. The sflx table changes
// only when the page is saved.
TEST_F(BasicData, DeletePeriodAndLastRowKeepsOneEmptyRow) {
    db().exec(QStringLiteral("delete from sflx where sflx='学期'"));
    Tfrm_showxtcs w(prog.session());
    w.selectPage(bd::Periods);
    ASSERT_EQ(w.grid()->rowCount(), 1);
    pick(w, 0);
    w.deleteRow();
    EXPECT_TRUE(msgs.shown().isEmpty());
    EXPECT_EQ(w.gridRows(), (bd::GridRows{{QString(), QString()}}));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from sflx")).toInt(), 1);  // until saved
}

// The association test is a substring test on the stored lists: a child
// carrying "10" makes code "1" count as used, too.
TEST_F(BasicData, FeeItemInUseCannotBeDeletedOrRecoded) {
    // With "01,10" stored, the substring test reports both "1" and "10" as used. "5" belongs only
    // to the child who has left, so it counts as unused.
    addChild(QStringLiteral("20150001"), QStringLiteral("大班"), QStringLiteral("大一班"), QStringLiteral("01,10"));
    addChild(QStringLiteral("20150002"), QStringLiteral("小班"), QStringLiteral("小一班"), QStringLiteral("5"), /*left=*/true);
    EXPECT_TRUE(bd::feeCodeInUse(db(), QStringLiteral("1")));
    EXPECT_TRUE(bd::feeCodeInUse(db(), QStringLiteral("10")));
    EXPECT_FALSE(bd::feeCodeInUse(db(), QStringLiteral("5")));  // only a child who has left

    Tfrm_showxtcs w(prog.session());
    w.selectPage(bd::FeeItems);  // 01, 10, 5
    // Row 1 holds code 10, which an active child carries, so deleting it is refused.
    pick(w, 1);
    w.deleteRow();
    ASSERT_EQ(msgs.shown().size(), 1);
    EXPECT_EQ(msgs.shown()[0].text, QStringLiteral("该收费项目上已有幼儿关联收费，不能删除。"));
    EXPECT_EQ(msgs.shown()[0].caption, QStringLiteral("操作提示"));
    EXPECT_EQ(w.grid()->rowCount(), 3);

    // Re-coding: the cell of a code in use gets no editor and the red note.
    EXPECT_FALSE(w.canEdit(0, bd::FeeCode));
    EXPECT_EQ(w.grid()->item(0, 0)->toolTip(), QStringLiteral("注意：该收费项目上已有幼儿关联，不能修改收费编码。"));
    EXPECT_TRUE(w.grid()->item(0, 0)->data(Tfrm_showxtcs::kNoteRole).toBool());
    EXPECT_TRUE(w.canEdit(0, bd::FeeName));
    EXPECT_TRUE(w.canEdit(2, bd::FeeCode));
    // The window must be shown before edit() creates editor widgets. Editors are counted as
    // QLineEdit children of the viewport.
    w.show();
    w.grid()->setCurrentCell(0, 0);
    auto editors = [&] { return w.grid()->viewport()->findChildren<QLineEdit*>().size(); };
    w.grid()->edit(w.grid()->model()->index(0, 0));
    EXPECT_EQ(editors(), 0);
    w.grid()->edit(w.grid()->model()->index(0, 1));
    EXPECT_EQ(editors(), 1);

    // A code no active child carries leaves the grid; the table changes on save.
    msgs.clear();
    // Deleting code 5 removes only the grid row. sfxm loses it on save, and the left child's sfgl
    // is not touched.
    pick(w, 2);
    w.deleteRow();
    EXPECT_TRUE(msgs.shown().isEmpty());
    EXPECT_EQ(w.grid()->rowCount(), 2);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from sfxm where sfbm='5'")).toInt(), 1);
    w.save();
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from sfxm where sfbm='5'")).toInt(), 0);
    EXPECT_EQ(db().scalar(QStringLiteral("select sfgl from yeda where xh='20150002'")).toString(), QStringLiteral("5"));
}

TEST_F(BasicData, RemovingACodeFromChildrensLists) {
    addChild(QStringLiteral("1"), QStringLiteral("大班"), QStringLiteral("大一班"), QStringLiteral("01,02,03"));
    addChild(QStringLiteral("2"), QStringLiteral("大班"), QStringLiteral("大二班"), QStringLiteral("02"));
    addChild(QStringLiteral("3"), QStringLiteral("小班"), QStringLiteral("小一班"), QStringLiteral("02,020"));
    addChild(QStringLiteral("4"), QStringLiteral("大班"), QStringLiteral("大一班"), QStringLiteral("02"), /*left=*/true);
    // For children of the given grade who have not left, removes the code where it is a whole list
    // item, and returns how many children changed. For 大班, children 1 and 2 change, giving 2.
    // Child 3 is in 小班, and child 4 has left.
    EXPECT_EQ(bd::removeFeeCodeFromChildren(db(), QStringLiteral("02"), QStringLiteral("大班")), 2);
    EXPECT_EQ(column(db(), QStringLiteral("select xh,sfgl from yeda order by xh")),
              (QStringList{QStringLiteral("1|01,03"), QStringLiteral("2|"), QStringLiteral("3|02,020"), QStringLiteral("4|02")}));
    // 全部年级 covers every grade. Only child 3 changes, and "02,020" becomes "020": 020 is not
    // matched as 02. Child 2 is already empty, so it is not counted again.
    EXPECT_EQ(bd::removeFeeCodeFromChildren(db(), QStringLiteral("02"), QStringLiteral("全部年级")), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select sfgl from yeda where xh='3'")).toString(), QStringLiteral("020"));
    EXPECT_EQ(db().scalar(QStringLiteral("select sfgl from yeda where xh='4'")).toString(), QStringLiteral("02"));
}

// With no grades, building the screen shows the warning and leaves status slot 3 at the value set
// just before. The Periods page needs no grade. The fee page warns but still opens as page 3 with
// one empty 19-cell row.
TEST_F(BasicData, PagesNeedAGrade) {
    db().exec(QStringLiteral("delete from nj"));
    app().set_ztlxx(QStringLiteral("就绪"), 3);
    Tfrm_showxtcs w(prog.session());
    ASSERT_EQ(msgs.shown().size(), 1);
    EXPECT_EQ(msgs.shown()[0].text, QStringLiteral("年级未建立，请先建立年级。"));
    EXPECT_EQ(msgs.shown()[0].caption, QStringLiteral("操作提示"));
    EXPECT_EQ(app().statusText[3], QStringLiteral("就绪"));

    msgs.clear();
    w.selectPage(bd::Periods);
    EXPECT_TRUE(msgs.shown().isEmpty());
    w.selectPage(bd::FeeItems);
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("年级未建立，请先建立年级。")});
    EXPECT_EQ(w.page(), 3);
    EXPECT_EQ(w.grid()->rowCount(), 1);
    EXPECT_EQ(w.gridRows().first(), QStringList(19, QString()));
}

TEST_F(BasicData, CloseReturnsToTheFeeScreenThroughItsPermission) {
    int built = 0;
    // The factory counts builds, so the test can check that closing reuses the open fee screen
    // instead of building another.
    registerScreen(QStringLiteral("showsf"), [&built] {
        ++built;
        return new QLabel(QStringLiteral("fee screen"));
    });
    QPointer<QWidget> fee = openScreen(QStringLiteral("showsf"));
    ASSERT_TRUE(fee);
    ASSERT_EQ(built, 1);
    Tfrm_showxtcs w(prog.session());
    w.show();
    // With 收费管理 in yfqx, closing brings back the fee screen that is already open and hides this
    // one.
    w.button(QStringLiteral("关闭"))->click();
    EXPECT_FALSE(fee.isNull());  // the open one is kept: it follows the change signals
    EXPECT_EQ(built, 1);
    EXPECT_TRUE(fee->isVisible());
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(msgs.shown().isEmpty());

    // Without the fee permission, closing shows the refusal, builds nothing and still hides the
    // screen.
    app().yfqx = QStringList{QStringLiteral("基础资料")};
    w.show();
    w.closeScreen();
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("你无权操作！")});
    EXPECT_EQ(built, 1);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(BasicData, RegisteredAsShowxtcs) {
    EXPECT_TRUE(hasScreen(QStringLiteral("showxtcs")));
    QWidget* w = openScreen(QStringLiteral("showxtcs"));
    ASSERT_NE(w, nullptr);
    EXPECT_NE(qobject_cast<Tfrm_showxtcs*>(w), nullptr);
    // A second openScreen returns the same widget. destroyScreen drops it, so later tests open a
    // new one.
    EXPECT_EQ(openScreen(QStringLiteral("showxtcs")), w);  // one instance
    destroyScreen(QStringLiteral("showxtcs"));
}

// XM_SCREENSHOT_DIR=docs writes the picture of the screen used in the README.
TEST_F(BasicData, Screenshot) {
    // Skipped unless the variable is set. grab() renders the window to an image, and the test
    // fails if the file cannot be written.
    const QString dir = qEnvironmentVariable("XM_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "XM_SCREENSHOT_DIR not set";
    applyLook(kDefaultLook);
    Tfrm_showxtcs w(prog.session());
    w.selectPage(bd::FeeItems);
    w.resize(1440, 520);
    w.show();
    ASSERT_TRUE(w.grab().save(QDir(dir).filePath(QStringLiteral("basic-data.png"))));
}
