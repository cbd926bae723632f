// The goods store and the vehicles driven offscreen on a real database: item
// codes, issue against stock, whole intakes and vouchers that fail halfway,
// the period of the statistics, the vehicle deletion rule and refuels.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include "common/clock.h"
#include "goods/goods.h"
#include "goods/ui/frm_wpgl.h"
#include "goods/ui/goodsdialogs.h"
#include "goods/ui/goodsqueries.h"
#include "kit/gridreport.h"
#include "support/testsupport.h"
#include "vehicles/ui/frm_clgl.h"
#include "vehicles/vehicles.h"

using namespace xm;

namespace {

// Fixture for the goods tests, and through VehicleScreens for the vehicle tests too: each test
// gets its own TempProgram with the clock frozen, three item categories and a voucher printer that
// only records each printed voucher number in vouchers.
class GoodsScreens : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApp();
        // The frozen instant keeps its milliseconds because the issue test expects the voucher
        // number 20150310100000123, which is this moment written out to the millisecond in 17
        // digits.
        prog.session().clock.fix(QDateTime(QDate(2015, 3, 10), QTime(10, 0, 0, 123)));
        app().dwmc = QStringLiteral("欣苗幼儿园");
        // yfm is the operator that issuing records: the issue test expects jsr to read admin.
        app().yfm = QStringLiteral("admin");
        Database& db = prog.db();
        // Three categories with two distinct prefixes. The statistics test counts them among its
        // six grid rows, and the category editor test expects the count to stay at 3 after each
        // refused entry.
        db.exec("insert into wplbb(bm,mc) values('0102','文具')");
        db.exec("insert into wplbb(bm,mc) values('0105','清洁用品')");
        db.exec("insert into wplbb(bm,mc) values('0003','玩具')");
        // Vouchers are captured rather than printed, so a test can check how many were issued and
        // their numbers.
        prog.session().voucherPrinter = test::voucherPrinter([this](const QString& lsh) { vouchers << lsh; });
    }
    // Unfreezes the clock so that nothing after the test reads the fixed 2015 instant.
    void TearDown() override { prog.session().clock.fix(std::nullopt); }
    // Adds an item through the item editor of the goods screen.
    QString addThroughEditor(Tfrm_wpgl& screen, const QString& categoryCode, const QString& name, const QString& price) {
        // The editor is filled inside the modal runner. Categories are matched by the start of
        // their combo text, which has the form code-name, for example 0105-清洁用品.
        prog.session().modalRunner = test::modalRunner([&](QDialog& d) {
            auto& e = dynamic_cast<Tfrm_wpedit&>(d);
            for (int i = 0; i < e.category->count(); ++i)
                if (e.category->itemText(i).startsWith(categoryCode)) e.category->setCurrentIndex(i);
            e.name->setText(name);
            e.unit->setText(QStringLiteral("支"));
            e.price->setText(price);
            e.save();
        });
        screen.newItem();
        // The new code is read back by name, so item names must be unique within a test.
        return prog.db().scalar("select hwbm from kcb where hwmc=?", {name}).toString();
    }
    qint64 stock(const QString& code) { return prog.db().scalar("select kcl from kcb where hwbm=?", {code}).toLongLong(); }
    int rows(const char* table) { return prog.db().scalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))).toInt(); }
    // Inserts an item directly, without the editor, with a purchase price of 250 cents and an
    // empty spec and description.
    void item(const QString& code, const QString& name, qint64 kcl, const QString& unit = QStringLiteral("支")) {
        prog.db().exec("insert into kcb(hwbm,hwmc,hwgg,jldw,cgj,kcl,spms) values(?,?,'',?,?,?,'')",
                       {code, name, unit, QVariant::fromValue(Money::fromCents(250)), kcl});
    }
    // Finds a code in column 1 of the list and returns -1 when it is absent. Items inserted after
    // the screen was built only appear once the list is reloaded.
    int listRow(Tfrm_wpgl& s, const QString& code) {
        for (int r = 0; r < s.list->rowCount(); ++r)
            if (s.list->item(r, 1)->text() == code) return r;
        return -1;
    }

    test::TempProgram prog;
    ScriptedMessenger msg{prog.session()};
    QStringList vouchers;
};

// A code is the four-digit category code followed by a four-digit running number. The first item
// of 0003 gets 0001.
TEST_F(GoodsScreens, ItemCodesFirstOfCategoryNextAfterHighestAndMovedItem) {
    Tfrm_wpgl screen(prog.session());
    EXPECT_EQ(addThroughEditor(screen, "0003", QStringLiteral("积木"), "12"), "00030001");
    EXPECT_TRUE(msg.contains(QStringLiteral("新增物品成功！")));

    item("01020007", QStringLiteral("旧铅笔"), 0);
    item("01020003", QStringLiteral("铅笔"), 4);
    // With 0007 and 0003 already in 0102, the new item gets 0008, one past the highest number and
    // not the count plus one.
    EXPECT_EQ(addThroughEditor(screen, "0102", QStringLiteral("橡皮"), "1.5"), "01020008");
    // A price of 1.5 is stored as 15000, so prices are kept to four decimal places.
    EXPECT_EQ(prog.db().scalar("select cgj from kcb where hwbm='01020008'").toLongLong(), 15000);

    // Moved to category 0105 in the editor: the running number stays.
    screen.showAll();
    screen.list->setCurrentCell(listRow(screen, "01020003"), 1);
    prog.session().modalRunner = test::modalRunner([](QDialog& d) {
        auto& e = dynamic_cast<Tfrm_wpedit&>(d);
        EXPECT_EQ(e.windowTitle(), QStringLiteral("物品属性编辑"));
        EXPECT_TRUE(e.category->currentText().startsWith("0102"));
        e.category->setCurrentIndex(e.category->findText(QStringLiteral("0105-清洁用品")));
        e.save();
    });
    screen.editItem();
    EXPECT_TRUE(msg.contains(QStringLiteral("物品信息更新成功！")));
    // The item keeps its running number 0003 under the new prefix 0105, and its stock of 4 moves
    // with it.
    EXPECT_EQ(prog.db().scalar("select hwmc from kcb where hwbm='01050003'").toString(), QStringLiteral("铅笔"));
    EXPECT_EQ(stock("01050003"), 4);
    EXPECT_FALSE(prog.db().exists("select 1 from kcb where hwbm='01020003'"));
    // The category filter finds it under its new category only.
    EXPECT_EQ(goods::listItems(prog.db(), "0105").size(), 1);
    // 0102 now holds 01020007 and 01020008.
    EXPECT_EQ(goods::listItems(prog.db(), "0102").size(), 2);
}

TEST_F(GoodsScreens, IssueExactlyTheStockRefuseOneMoreTwoItemsShareOneVoucher) {
    item("01020001", QStringLiteral("铅笔"), 3);
    item("01020002", QStringLiteral("橡皮"), 5, QStringLiteral("块"));
    Tfrm_wpgl screen(prog.session());
    screen.openIssue();
    // openIssue shows the issue panel, and the form inside it collects items through addToIssue.
    ASSERT_FALSE(screen.issuePanel->isHidden());
    Tfrm_wplq& form = *screen.issueForm;
    screen.addToIssue(listRow(screen, "01020001"));
    // Adding the same row a second time is refused with a message and adds no grid row.
    screen.addToIssue(listRow(screen, "01020001"));
    EXPECT_EQ(msg.lastText(), QStringLiteral("物品已在清单中了！"));
    screen.addToIssue(listRow(screen, "01020002"));
    ASSERT_EQ(form.grid->rowCount(), 2);

    // One more than the stock is refused when typed and set back to 1.
    form.grid->item(0, 4)->setText("4");
    EXPECT_EQ(msg.lastText(), QStringLiteral("物品领取数量大于库存量了！"));
    EXPECT_EQ(form.grid->item(0, 4)->text(), "1");
    // A decimal quantity is refused as well.
    form.grid->item(1, 4)->setText("1.5");
    EXPECT_EQ(form.grid->item(1, 4)->text(), "1");

    form.grid->item(0, 4)->setText("3");
    form.grid->item(1, 4)->setText("2");
    form.recipient->setText(QStringLiteral("王老师"));
    // ok returns true on success. Both items are then written under a single voucher, and the
    // printer is called once.
    ASSERT_TRUE(form.ok());
    EXPECT_EQ(stock("01020001"), 0);
    EXPECT_EQ(stock("01020002"), 3);
    ASSERT_EQ(vouchers.size(), 1);
    const QString lsh = vouchers.first();
    EXPECT_EQ(lsh, "20150310100000123");
    EXPECT_EQ(lsh.size(), 17);
    EXPECT_EQ(prog.db().scalar("select count(*) from wplqlsb where lsh=?", {lsh}).toInt(), 2);
    // Both rows of the voucher share one issue time.
    EXPECT_EQ(prog.db().scalar("select count(distinct lqsj) from wplqlsb where lsh=?", {lsh}).toInt(), 1);
    EXPECT_EQ(prog.db().scalar("select jsr from wplqlsb where bm='01020002'").toString(), "admin");
    // The summary lists each item as name(quantity unit), each followed by a semicolon.
    EXPECT_EQ(goods::voucherSummary(prog.db(), lsh), QStringLiteral("铅笔(3支);橡皮(2块);"));

    // The list shows the new stock; with 0 left, one more is refused at
    // confirmation too, also when the shown stock is out of date.
    EXPECT_EQ(screen.list->item(listRow(screen, "01020001"), 6)->text(), "0");
    const int before = rows("wplqlsb");
    // The line passes 3 as the stock it believes and asks for 1. The database holds 0, so the
    // issue throws Refused and writes no log row.
    EXPECT_THROW(goods::issue(prog.db(), QStringLiteral("王老师"),
                              {{"01020001", QStringLiteral("铅笔"), QStringLiteral("支"), 3, 1}}, "admin", prog.session().now()),
                 goods::Refused);
    EXPECT_EQ(stock("01020001"), 0);
    EXPECT_EQ(rows("wplqlsb"), before);

    // The issue query shows the voucher once with both items.
    Tfrm_wplqcx query(prog.session());
    // The query groups issue rows by voucher, and column 4 shows the summary.
    query.rebuild();
    ASSERT_EQ(query.grid->rowCount(), 1);
    EXPECT_EQ(query.grid->item(0, 4)->text(), QStringLiteral("铅笔(3支);橡皮(2块);"));
}

TEST_F(GoodsScreens, FailureHalfwayLeavesStockAndLogsAsBefore) {
    item("01020001", QStringLiteral("铅笔"), 3);
    item("01020002", QStringLiteral("橡皮"), 5);
    // The database refuses the log row of the second item.
    prog.db().exec("create trigger fail_log before insert on addwplog when new.wpdm='01020002' "
                   "begin select raise(abort,'disk full'); end");
    prog.db().exec("create trigger fail_issue before insert on wplqlsb when new.bm='01020002' "
                   "begin select raise(abort,'disk full'); end");

    Tfrm_wpgl screen(prog.session());
    // Two rows are selected, and the intake dialog opens with one grid row for each.
    screen.list->selectRow(listRow(screen, "01020001"));
    screen.list->selectionModel()->select(screen.list->model()->index(listRow(screen, "01020002"), 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    prog.session().modalRunner = test::modalRunner([](QDialog& d) {
        auto& dj = dynamic_cast<Tfrm_wpdj&>(d);
        ASSERT_EQ(dj.grid->rowCount(), 2);
        dj.grid->item(0, 4)->setText("10");
        dj.grid->item(1, 4)->setText("2.5");
        dj.ok();  // a decimal is refused before anything is written
        dj.grid->item(1, 4)->setText("20");
        dj.ok();
    });
    screen.intake();
    // The texts are joined because other messages follow the refusal.
    EXPECT_TRUE(msg.texts().join("|").contains(QStringLiteral("必须是整数")));
    EXPECT_FALSE(msg.contains(QStringLiteral("物品入库完毕！")));
    // The second ok fails on the trigger. Neither stock changes and no log row remains, so a
    // failed intake is all or nothing.
    EXPECT_EQ(stock("01020001"), 3);
    EXPECT_EQ(stock("01020002"), 5);
    EXPECT_EQ(rows("addwplog"), 0);

    // Issuing both items fails on the wplqlsb trigger with DbError. The first item's stock and
    // issue row are rolled back as well.
    EXPECT_THROW(goods::issue(prog.db(), QStringLiteral("王老师"),
                              {{"01020001", QStringLiteral("铅笔"), QStringLiteral("支"), 3, 2},
                               {"01020002", QStringLiteral("橡皮"), QStringLiteral("块"), 5, 1}},
                              "admin", prog.session().now()),
                 DbError);
    EXPECT_EQ(stock("01020001"), 3);
    EXPECT_EQ(stock("01020002"), 5);
    EXPECT_EQ(rows("wplqlsb"), 0);

    // Without the failure the same intake goes through whole.
    prog.db().exec("drop trigger fail_log");
    // intake returns the codes it skipped, and here there are none.
    const QStringList skipped = goods::intake(prog.db(), {{"01020001", QStringLiteral("铅笔"), 10},
                                                          {"01020002", QStringLiteral("橡皮"), 20}},
                                              prog.session().now());
    EXPECT_TRUE(skipped.isEmpty());
    EXPECT_EQ(stock("01020001"), 13);
    EXPECT_EQ(stock("01020002"), 25);
    EXPECT_EQ(rows("addwplog"), 2);
}

// The period runs from midnight of the start date up to and including midnight of the end date.
// Rows later on the end date fall outside it, like the last 100s below.
TEST_F(GoodsScreens, StatisticsPeriodEndsAtTheStartOfTheEndDate) {
    item("01020001", QStringLiteral("铅笔"), 7);
    item("00030001", QStringLiteral("积木"), 0);
    Database& db = prog.db();
    struct Move { const char* table; const char* when; int qty; };
    const Move moves[] = {
        {"addwplog", "2015-03-01 10:00:00", 5},   // start date: inside
        {"addwplog", "2015-03-10 00:00:00", 1},   // end date at midnight: inside
        {"addwplog", "2015-03-10 10:00:00", 100}, // end date at 10:00: outside
        {"addwplog", "2015-02-28 23:59:59", 100}, // before: outside
        {"wplqlsb", "2015-03-05 09:00:00", 2},
        {"wplqlsb", "2015-03-10 10:00:00", 100},
    };
    for (const Move& m : moves) {
        // Intakes go to addwplog and issues to wplqlsb, each with the column names of its own
        // table.
        if (QLatin1String(m.table) == QLatin1String("addwplog"))
            db.exec("insert into addwplog(wpdm,wpmc,wpsl,addtime) values('01020001','铅笔',?,?)", {m.qty, m.when});
        else
            db.exec("insert into wplqlsb(bm,mc,sl,lqr,jsr,lqsj,lsh,jldw) values('01020001','铅笔',?,'王','admin',?,'x','支')",
                    {m.qty, m.when});
    }
    Tfrm_wpfltj tj(prog.session());
    tj.from->setDate(QDate(2015, 3, 1));
    tj.to->setDate(QDate(2015, 3, 10));
    tj.compute();
    // 所有, 文具, 铅笔, 清洁用品, 玩具, 积木
    ASSERT_EQ(tj.grid->rowCount(), 6);
    // Reads one grid row as text, using an empty string for cells that hold no item, such as the
    // spanned category rows.
    auto line = [&](int r) {
        QStringList out;
        for (int c = 0; c < 7; ++c) out << (tj.grid->item(r, c) ? tj.grid->item(r, c)->text() : QString());
        return out;
    };
    // The columns are name, intake quantity and amount, issue quantity and amount, and stock
    // quantity and amount. Intake is 5+1=6, and 6 × 2.50 = 15. Issue is 2, giving 5. Stock is 7,
    // giving 17.5. The total row writes 15 where the item rows write 15.0.
    EXPECT_EQ(line(0), (QStringList{QStringLiteral("所有"), "6", "15", "2", "5", "7", "17.5"}));
    EXPECT_EQ(line(1).first(), QStringLiteral("文具"));
    // A category row is a single cell spanning all seven columns.
    EXPECT_EQ(tj.grid->columnSpan(1, 0), 7);
    EXPECT_EQ(line(2), (QStringList{QStringLiteral("铅笔"), "6", "15.0", "2", "5.0", "7", "17.5"}));
    EXPECT_EQ(line(3).first(), QStringLiteral("清洁用品"));
    // An item with no movement and no stock still gets a row, filled with zeros.
    EXPECT_EQ(line(5), (QStringList{QStringLiteral("积木"), "0", "0.0", "0", "0.0", "0", "0.0"}));
}

TEST_F(GoodsScreens, ThreeDigitCategoryCodeAndLongNameRefused) {
    struct Case { const char* code; QString name; QString message; };
    // Each case is refused with its own message: a three-digit code, a code that already exists, a
    // name of 21 characters, and an empty code.
    const Case cases[] = {
        {"012", QStringLiteral("图书"), QStringLiteral("类别编码必须是4个数字，例如：0001。")},
        {"0102", QStringLiteral("图书"), QStringLiteral("物品类别编号已存在！")},
        {"0201", QString(21, QChar(0x4E66)), QStringLiteral("类别名称不能超过20个字符！")},
        {"", QStringLiteral("图书"), QStringLiteral("商品类别编码不能为空！")},
    };
    for (const Case& c : cases) {
        Tfrm_wplbedit e(prog.session(), 0, {}, {});
        e.code->setText(c.code);
        e.name->setText(c.name);
        e.ok();
        EXPECT_EQ(msg.lastText(), c.message) << c.code;
    }
    // None of the refused cases added a category.
    EXPECT_EQ(rows("wplbb"), 3);
    Tfrm_wplbedit e(prog.session(), 0, {}, {});
    e.code->setText("0201");
    e.name->setText(QStringLiteral("图书"));
    e.ok();
    EXPECT_EQ(msg.lastText(), QStringLiteral("物品类别新增成功！"));
    EXPECT_EQ(rows("wplbb"), 4);
}

// Shares the goods fixture and adds nothing of its own.
class VehicleScreens : public GoodsScreens {};

TEST_F(VehicleScreens, UnprintedRefuelBlocksDeletionUntilPrinted) {
    vehicles::Vehicle v;
    v.cphm = QStringLiteral("京A12345");
    v.cllb = QStringLiteral("校车");
    vehicles::add(prog.db(), v);
    Tfrm_clgl screen(prog.session());
    ASSERT_EQ(screen.list->count(), 1);
    // Each vehicle in the list carries an icon.
    EXPECT_FALSE(screen.list->item(0)->icon().isNull());

    // A refuel entered through the editor is recorded and marks the vehicle as not yet printed.
    prog.session().modalRunner = test::modalRunner([](QDialog& d) {
        auto& e = dynamic_cast<Tfrm_cledit&>(d);
        e.jyje->setText("300");
        e.refuel();
    });
    screen.editVehicle();
    EXPECT_TRUE(msg.contains(QStringLiteral("本次加油信息已成功记录。")));
    EXPECT_FALSE(vehicles::find(prog.db(), v.cphm)->isprint);

    int prints = 0;
    bool printerSays = false;
    // Replaces printing the refuel sheet. The return value stands for the result of the printer
    // dialog: false means it was cancelled.
    screen.printSheet = [&](const QString&, bool preview, QWidget*) {
        EXPECT_FALSE(preview);  // printed straight through the printer dialog
        ++prints;
        return printerSays;
    };
    // Yes to deleting, No to printing: kept, nothing printed.
    msg.answer(true);
    msg.answer(false);
    screen.deleteVehicle();
    EXPECT_EQ(prints, 0);
    EXPECT_TRUE(vehicles::find(prog.db(), v.cphm).has_value());
    // Yes, Yes, but the printer dialog is cancelled: kept.
    msg.answer(true);
    msg.answer(true);
    screen.deleteVehicle();
    EXPECT_EQ(prints, 1);
    EXPECT_TRUE(vehicles::find(prog.db(), v.cphm).has_value());
    // The last message is the question asking to print before deleting.
    EXPECT_EQ(msg.lastText(), QStringLiteral("该车还没有打印过加油记录，只有打印过加油记录后才可以删除车辆，确认打印加油记录吗？"));
    // Printed: deleted; its refuel records stay.
    printerSays = true;
    msg.answer(true);
    msg.answer(true);
    screen.deleteVehicle();
    EXPECT_EQ(prints, 2);
    EXPECT_FALSE(vehicles::find(prog.db(), v.cphm).has_value());
    EXPECT_EQ(screen.list->count(), 0);
    // Deleting the vehicle leaves its refuel record in jyjl.
    EXPECT_EQ(rows("jyjl"), 1);
}

TEST_F(VehicleScreens, RefuelOfZeroRefused) {
    vehicles::Vehicle v;
    v.cphm = QStringLiteral("京B00001");
    vehicles::add(prog.db(), v);
    Tfrm_cledit d(prog.session(), v.cphm);
    // An empty amount, 0 and 0.00 are all refused with the same message.
    for (const char* amount : {"", "0", "0.00"}) {
        d.jyje->setText(amount);
        d.refuel();
        EXPECT_EQ(msg.lastText(), QStringLiteral("加油金额不能为零")) << amount;
    }
    EXPECT_EQ(rows("jyjl"), 0);
    // A newly added vehicle counts as printed, and refused refuels do not change that.
    EXPECT_TRUE(vehicles::find(prog.db(), v.cphm)->isprint);
    d.jyje->setText("250.5");
    d.refuel();
    EXPECT_EQ(d.monthTotal->text(), QStringLiteral("本月合计：250.5元"));
    // 250.5 is stored as 2505000, four decimal places as with prices. The month total shows it as
    // entered.
    EXPECT_EQ(prog.db().scalar("select jyje from jyjl").toLongLong(), 2505000);
}

}  // namespace

namespace {

// The count in the status bar follows the list: after a deletion, and when
// the vehicles take the place of the goods.
TEST_F(GoodsScreens, StatusBarCountFollowsDeletionAndTheVehicles) {
    item("01020001", QStringLiteral("铅笔"), 0);
    item("01020002", QStringLiteral("橡皮"), 5);
    Tfrm_wpgl screen(prog.session());
    // Slot 4 of the status text shows the number of rows in the list.
    EXPECT_EQ(app().statusText[4], QStringLiteral("2条物品信息。"));
    screen.list->setCurrentCell(listRow(screen, "01020001"), 1);
    // Deletes the item at the current cell, here the one with 0 in stock.
    screen.deleteItem();
    ASSERT_EQ(screen.list->rowCount(), 1);
    EXPECT_EQ(app().statusText[4], QStringLiteral("1条物品信息。"));

    vehicles::Vehicle v;
    v.cphm = QStringLiteral("京A12345");
    vehicles::add(prog.db(), v);
    Tfrm_clgl vehiclesScreen(prog.session());
    // Showing the vehicle screen replaces the goods count in the same slot with the vehicle count.
    vehiclesScreen.show();
    EXPECT_EQ(app().statusText[4], QStringLiteral("1条车辆信息。"));
}

// A voucher whose print failed is printed again from 物品领取查询.
TEST_F(GoodsScreens, IssueQueryReprintsTheSelectedVoucher) {
    item("01020001", QStringLiteral("铅笔"), 3);
    // goods::issue returns the voucher number, and the frozen clock makes it deterministic.
    const QString lsh = goods::issue(prog.db(), QStringLiteral("王老师"),
                                     {{"01020001", QStringLiteral("铅笔"), QStringLiteral("支"), 3, 2}}, "admin",
                                     prog.session().now());
    ASSERT_FALSE(lsh.isEmpty());
    Tfrm_wplqcx query(prog.session());
    query.rebuild();
    ASSERT_EQ(query.grid->rowCount(), 1);
    EXPECT_EQ(query.btnReprint->text(), QStringLiteral("补打领取单"));

    // With no current cell, reprintVoucher returns an empty string, warns, and prints nothing.
    query.grid->setCurrentCell(-1, -1);
    EXPECT_TRUE(query.reprintVoucher().isEmpty());
    EXPECT_EQ(msg.lastText(), QStringLiteral("请先选中要补打的物品领取单。"));
    EXPECT_TRUE(vouchers.isEmpty());

    query.grid->setCurrentCell(0, 1);
    // Clicking the button reprints the voucher of the selected row through the voucher printer.
    query.btnReprint->click();
    EXPECT_EQ(vouchers, QStringList{lsh});
}

}  // namespace
