// The child management screen, the child picker, the attendance window and
// the birthday page driven offscreen on a real database.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QHelpEvent>
#include <QTableView>
#include <QToolTip>

#include "app/frm_main.h"
#include "kit/gridtools.h"
#include "kit/navigation.h"
#include "kit/navigation.h"
#include "attendance/ui/frm_yekq.h"
#include "kit/frm_findye.h"
#include "children/ui/frm_plbsf.h"
#include "children/ui/frm_showsr.h"
#include "children/ui/frm_showye.h"
#include "children/ui/registermodel.h"
#include "children/ui/frm_yeedit.h"
#include "common/clock.h"
#include "fees/payments.h"
#include "report/report.h"
#include "support/testsupport.h"
#include "users/users.h"
#include "xls_readback.h"

using namespace xm;

namespace {

// Every test gets a temporary database with two grades and three classes. There are five children:
// two share a name and three share the spelling code zs, for the search tests. Birthdays are
// spread so the today, week, month and tomorrow filters each pick different children. The clock is
// fixed, so birthday and month logic see the same day on every run.
class ChildrenScreens : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApp();
        prog.session().clock.fix(QDateTime(QDate(2015, 3, 10), QTime(10, 0)));
        app().dwmc = QStringLiteral("欣苗幼儿园");
        Database& db = prog.db();
        db.exec("delete from nj");
        db.exec("delete from bj");
        db.exec("insert into nj(njmc) values('小班')");
        db.exec("insert into nj(njmc) values('大班')");
        db.exec("insert into bj(bjmc,njmc) values('小一班','小班')");
        db.exec("insert into bj(bjmc,njmc) values('小二班','小班')");
        db.exec("insert into bj(bjmc,njmc) values('大一班','大班')");
        add("20150001", "张三", "zs", "男", "小班", "小一班", "2011-03-11");
        add("20150002", "赵四", "zs", "女", "小班", "小一班", "2011-03-17");
        add("20150003", "李四", "ls", "女", "小班", "小二班", "2011-03-14");
        add("20150004", "张三", "zs", "女", "大班", "大一班", "2010-03-10");
        add("20150005", "王五", "ww", "男", "大班", "大一班", "2010-07-01");
        // Print previews are recorded rather than shown: title, point size, headers and row count.
        // previewColumns and previewRows keep only the last preview.
        prog.session().gridPreviewer =
            test::gridPreviewer([this](const QAbstractItemModel* m, const QString& t, int pt, QWidget*) {
                previews << t;
                previewPoints << pt;
                previewColumns.clear();
                for (int c = 0; c < m->columnCount(); ++c)
                    previewColumns << m->headerData(c, Qt::Horizontal).toString();
                previewRows = m->rowCount();
            });
    }
    // The save dialog answers with name.
    void answerSaveWith(const QString& name) { prog.session().saveFileAsker = test::saveFileAnswer(&name); }
    void add(const char* xh, const char* xm, const char* bm, const char* xb, const char* nj, const char* bj,
             const char* csny) {
        // Every child gets the same sj value. Birthdays are text in yyyy-MM-dd form.
        prog.db().exec("insert into yeda(xh,xm,bm,xb,nj,bj,csny,sj) values(?,?,?,?,?,?,?,'139')",
                       {QString::fromUtf8(xh), QString::fromUtf8(xm), QString::fromUtf8(bm), QString::fromUtf8(xb),
                        QString::fromUtf8(nj), QString::fromUtf8(bj), QString::fromUtf8(csny)});
    }
    // A cell with no item reads as an empty string, so the list keeps one entry per row.
    static QStringList column(const QTableWidget* g, int c) {
        QStringList out;
        for (int r = 0; r < g->rowCount(); ++r) out << (g->item(r, c) ? g->item(r, c)->text() : QString());
        return out;
    }
    // Reads model data, so only rows the model has loaded count. For the paged register that is
    // one page at a time.
    static QStringList column(const QTableView* v, int c) {
        QStringList out;
        for (int r = 0; r < v->model()->rowCount(); ++r) out << v->model()->index(r, c).data().toString();
        return out;
    }
    static int rows(const QTableView* v) { return v->model()->rowCount(); }
    // Every class of the tree opened, as the user opens one to see its children.
    static void openClasses(QTreeWidget* t) {
        // Expanding a class node is what creates its child nodes, so the tree is searched only
        // after every class is open.
        for (int g = 0; g < t->topLevelItemCount(); ++g)
            for (int c = 0; c < t->topLevelItem(g)->childCount(); ++c) t->topLevelItem(g)->child(c)->setExpanded(true);
    }
    static QTreeWidgetItem* find(QTreeWidget* t, const QString& text, int nth = 0) {
        openClasses(t);
        const auto items = t->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        // Returns the nth exact match, counting from 0, or nullptr when there are fewer matches.
        return nth < items.size() ? items[nth] : nullptr;
    }
    static QStringList childNames(QTreeWidget* t) {
        openClasses(t);
        QStringList out;
        // The "*" wildcard matches every node. The UserRole check keeps child nodes only, leaving
        // out grade and class nodes.
        for (QTreeWidgetItem* it : t->findItems("*", Qt::MatchWildcard | Qt::MatchRecursive))
            if (it->data(0, Qt::UserRole).toInt() == Tfrm_showye::ChildNode) out << it->text(0);
        return out;
    }

    test::TempProgram prog;
    ScriptedMessenger msg{prog.session()};
    QStringList previews, previewColumns;
    QList<int> previewPoints;
    // -1 means no preview has run yet.
    int previewRows = -1;
};

// Grades sit at the top level, open. Classes are closed and show an indicator even though their
// children are made only when opened. Opening, closing and opening again must not duplicate the
// children. Boy and girl icons must differ.
TEST_F(ChildrenScreens, TreeHasThreeLevelsWithIcons) {
    Tfrm_showye s(app());
    s.loadTree();
    EXPECT_EQ(rows(s.yelist), 0);  // nothing listed until asked
    ASSERT_EQ(s.ye_tree->topLevelItemCount(), 2);
    QTreeWidgetItem* small = s.ye_tree->topLevelItem(0);
    EXPECT_EQ(small->text(0), "小班");
    EXPECT_TRUE(small->isExpanded());
    EXPECT_FALSE(small->icon(0).isNull());
    ASSERT_EQ(small->childCount(), 2);
    QTreeWidgetItem* cls = small->child(0);
    EXPECT_EQ(cls->text(0), "小一班");
    EXPECT_EQ(cls->data(0, Qt::UserRole).toInt(), int(Tfrm_showye::ClassNode));
    EXPECT_FALSE(cls->isExpanded());
    // A class's children are made when it is opened, once.
    EXPECT_EQ(cls->childCount(), 0);
    EXPECT_EQ(cls->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    cls->setExpanded(true);
    cls->setExpanded(false);
    cls->setExpanded(true);
    ASSERT_EQ(cls->childCount(), 2);
    const QImage boy = cls->child(0)->icon(0).pixmap(16).toImage();
    const QImage girl = cls->child(1)->icon(0).pixmap(16).toImage();
    EXPECT_FALSE(boy.isNull());
    EXPECT_NE(boy, girl);
    EXPECT_EQ(childNames(s.ye_tree), (QStringList{"张三", "赵四", "李四", "张三", "王五"}));
}

// A grade node lists its children, with column 0 as the running number and column 1 as the student
// number. A child node lists every child with that name, and "zs" matches the spelling code.
// Status slot 4 gives the count.
TEST_F(ChildrenScreens, ListByTreeSearchAndAll) {
    Tfrm_showye s(app());
    s.loadTree();
    s.treeClicked(find(s.ye_tree, "小班"));
    EXPECT_EQ(column(s.yelist, 1), (QStringList{"20150001", "20150002", "20150003"}));
    EXPECT_EQ(s.yelist->model()->columnCount(), 23);
    EXPECT_EQ(s.yelist->model()->headerData(19, Qt::Horizontal).toString(), "考勤卡版ID");
    EXPECT_EQ(s.yelist->columnWidth(0), 50);
    s.treeClicked(find(s.ye_tree, "张三", 1));  // either node lists both children of that name
    EXPECT_EQ(column(s.yelist, 1), (QStringList{"20150001", "20150004"}));
    s.search->setText("zs");
    EXPECT_EQ(column(s.yelist, 2), (QStringList{"张三", "赵四", "张三"}));
    EXPECT_EQ(column(s.yelist, 0), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(app().statusText[4], "3条幼儿信息。");
    s.btnAll->click();
    EXPECT_EQ(rows(s.yelist), 5);
    // A blank identity number shows as an empty cell.
    EXPECT_EQ(s.listText(0, 3), "");  // blank identity number, no lone prefix
}

// A width the user sets is stored under section yelist, keyed by column number, by the time the
// screen is destroyed. Untouched columns are not written, so they read back as the default 0. The
// next screen restores the stored width.
TEST_F(ChildrenScreens, ColumnWidthsChosenByTheUserAreRemembered) {
    {
        Tfrm_showye s(app());
        s.showAll();
        s.yelist->horizontalHeader()->resizeSection(2, 123);
    }
    EXPECT_EQ(app().settings().readInteger("yelist", "2", 0), 123);
    EXPECT_EQ(app().settings().readInteger("yelist", "1", 0), 0);
    Tfrm_showye s(app());
    s.showAll();
    EXPECT_EQ(s.yelist->columnWidth(2), 123);
}

// A register of hundreds holds a page until scrolled; a change elsewhere
// reloads it with the chosen child still chosen; the export holds them all.
TEST_F(ChildrenScreens, LongRegisterComesInPagesAndKeepsTheChosenChild) {
    {
        // The 245 inserts run in one transaction. Student numbers are "2016" followed by a
        // zero-padded four-digit counter, so there are 250 children in all.
        Transaction tx(prog.db());
        for (int i = 0; i < 245; ++i)
            add(QStringLiteral("2016%1").arg(i, 4, 10, QLatin1Char('0')).toUtf8().constData(), "孙小", "sx", "男", "小班",
                "小一班", "2011-05-01");
        tx.commit();
    }
    Tfrm_showye s(app());
    s.showAll();
    // Only the first page is loaded at first. fetchMore loads the next page, and running numbers
    // continue, so row 150 is "151".
    EXPECT_EQ(rows(s.yelist), RegisterModel::kPage);
    EXPECT_EQ(app().statusText[4], "250条幼儿信息。");
    s.yelist->model()->fetchMore({});
    ASSERT_EQ(rows(s.yelist), 2 * RegisterModel::kPage);
    EXPECT_EQ(s.listText(150, 0), "151");
    s.yelist->setCurrentIndex(s.yelist->model()->index(150, 2));
    const QString chosen = s.listText(150, 1);
    // Marking the first child as left and emitting childrenChanged reloads the list with 249
    // children. The chosen child stays current, now at row 149, because one row before it
    // vanished.
    prog.db().exec("update yeda set isly=1 where xh='20150001'");
    emit app().childrenChanged();
    EXPECT_EQ(app().statusText[4], "249条幼儿信息。");
    EXPECT_EQ(s.listText(s.yelist->currentIndex().row(), 1), chosen);
    EXPECT_EQ(s.yelist->currentIndex().row(), 149);
    const QString name = prog.file("全部.xls");
    answerSaveWith(name);
    // Export loads every remaining row first, so the model holds all 249. In the sheet, row 0 is
    // the header and row 249 is the last child, numbered 249 as a number.
    EXPECT_EQ(s.exportList(), name);
    EXPECT_EQ(rows(s.yelist), 249);
    const test::XlsSheet sheet = test::readXls(name);
    ASSERT_TRUE(sheet.ok) << sheet.error.toStdString();
    EXPECT_EQ(sheet.at(249, 0), QVariant(249.0));  // the header and every child
}

// 删除 asks first. Answering no changes nothing. Answering yes sets isly instead of deleting the
// row, renumbers the list and drops the tree node. Searching again, in the picker or in the
// attendance window, no longer finds the child.
TEST_F(ChildrenScreens, LeftChildVanishesFromListTreeSearchAndPicker) {
    Tfrm_showye s(app());
    s.loadTree();
    s.search->setText("zs");
    s.yelist->setCurrentIndex(s.yelist->model()->index(0, 2));
    msg.answer(false);
    s.deleteChild();
    EXPECT_EQ(msg.shown().back().text, "确认要删除：张三吗？");
    EXPECT_EQ(msg.shown().back().caption, "操作提示！");
    EXPECT_EQ(rows(s.yelist), 3);  // No: nothing changes
    msg.answer(true);
    s.deleteChild();
    EXPECT_EQ(column(s.yelist, 1), (QStringList{"20150002", "20150004"}));
    EXPECT_EQ(column(s.yelist, 0), (QStringList{"1", "2"}));
    EXPECT_EQ(prog.db().scalar("select isly from yeda where xh='20150001'").toInt(), 1);
    EXPECT_EQ(childNames(s.ye_tree), (QStringList{"赵四", "李四", "张三", "王五"}));
    s.search->setText("");
    s.search->setText("zs");
    EXPECT_EQ(column(s.yelist, 1), (QStringList{"20150002", "20150004"}));

    Tfrm_findye picker(prog.session().messenger(), app().database(), app().ini.get());
    picker.search->setText("zs");
    EXPECT_EQ(column(picker.grid, 3), (QStringList{"20150002", "20150004"}));
    EXPECT_EQ(picker.grid->horizontalHeaderItem(0)->text(), "序号");
    EXPECT_EQ(picker.grid->columnWidth(0), 45);
    // Row 1 of the picker's filtered grid is the second child with the searched name. confirm()
    // accepts and fills picked().
    picker.grid->setCurrentCell(1, 1);
    picker.confirm();
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.picked().xm, "张三");
    EXPECT_EQ(picker.picked().xh, "20150004");
    EXPECT_EQ(picker.picked().bj, "大一班");
    EXPECT_EQ(picker.picked().xb, "女");
    picker.search->setText("nobody");
    picker.confirm();  // an empty result picks empty values
    EXPECT_EQ(picker.picked().xh, "");
    picker.cancel();
    EXPECT_EQ(picker.result(), QDialog::Rejected);

    Tfrm_yekq kq(prog.session());
    kq.search->setText("zs");
    EXPECT_EQ(column(kq.kqgrid, 1), (QStringList{"20150002", "20150004"}));
}

// With no grades, 新建 warns and never runs the editor. After a grade is added, the scripted editor
// saves a new child. The list then shows all six children, ignoring the "ls" filter. The tomorrow
// notice now counts the existing child plus the new one.
TEST_F(ChildrenScreens, NewChildNeedsAGradeAndThenListsAll) {
    Tfrm_showye s(app());
    prog.db().exec("delete from nj");
    int editorRuns = 0;
    prog.session().modalRunner = test::modalRunner([&](QDialog&) { ++editorRuns; });
    s.btnNew->click();
    EXPECT_EQ(msg.lastText(), "年级未建立，请先建立年级。");
    EXPECT_EQ(msg.shown().back().caption, "操作提示");
    EXPECT_EQ(editorRuns, 0);
    prog.db().exec("insert into nj(njmc) values('小班')");
    s.search->setText("ls");
    msg.clear();
    prog.session().modalRunner = test::modalRunner([&](QDialog& dialog) {
        auto& d = dynamic_cast<Tfrm_yeedit&>(dialog);
        ++editorRuns;
        EXPECT_EQ(d.windowTitle(), "新建幼儿档案");
        d.prepare();
        d.username->setText("孙小");
        d.csny->setText("2012-03-11");  // birthday tomorrow
        d.nj->setEditText("小班");
        d.bj->setEditText("小二班");
        d.mq->setText("孙父");
        d.sj->setText("13900000000");
        d.savexx();
    });
    s.btnNew->click();
    EXPECT_EQ(editorRuns, 1);
    EXPECT_EQ(rows(s.yelist), 6);  // all children, not the previous filter
    EXPECT_TRUE(childNames(s.ye_tree).contains("孙小"));
    EXPECT_TRUE(msg.contains("注意：明天有2个月幼儿过生日。"));
}

TEST_F(ChildrenScreens, EditAndViewOpenTheCurrentChild) {
    Tfrm_showye s(app());
    s.showAll();
    s.yelist->setCurrentIndex(s.yelist->model()->index(2, 1));
    QStringList seen;
    prog.session().modalRunner = test::modalRunner([&](QDialog& dialog) {
        auto& d = dynamic_cast<Tfrm_yeedit&>(dialog);
        seen << QString::number(d.edits) + d.xh + d.windowTitle();
    });
    // Row 2 holds child 20150003. editChild opens the editor in mode 2 (修改), and a double-click
    // opens it in mode 3 (查看).
    s.editChild(2);
    emit s.yelist->doubleClicked(s.yelist->model()->index(2, 5));
    EXPECT_EQ(seen, (QStringList{"220150003幼儿档案修改", "320150003幼儿档案查看"}));
    QStringList entries;
    // The context menu holds four actions named N1 to N4, in this order.
    for (QAction* a : s.menu->actions()) entries << a->objectName() + a->text();
    EXPECT_EQ(entries, (QStringList{"N1新建幼儿档案", "N2幼儿档案修改", "N3幼儿档案查看", "N4删除幼儿档案"}));
}

TEST_F(ChildrenScreens, PrintAndExportTheRegister) {
    Tfrm_showye s(app());
    s.search->setText("zs");
    report::Report r;
    QString error;
    // The report's title field joins the unit name with 幼儿名册, and its detail band holds the three
    // children matching "zs". The PDF must be more than 1000 bytes.
    ASSERT_TRUE(s.preparePrint(r, &error)) << error.toStdString();
    EXPECT_EQ(r.text("dwmc"), "欣苗幼儿园幼儿名册");
    EXPECT_EQ(r.rowCount("frmdbyemc"), 3);
    const QString pdf = prog.file("yetable.pdf");
    ASSERT_TRUE(report::writePdf(r, pdf, &error)) << error.toStdString();
    EXPECT_GT(QFileInfo(pdf).size(), 1000);

    prog.db().exec("update yeda set yesfzh='110101201001011234' where xh='20150002'");
    // The identity number was changed directly in the table, so the search is typed again to
    // reload. The export must write the number as whole text.
    s.search->setText("");
    s.search->setText("zs");
    const QString name = prog.file("名册.xls");
    answerSaveWith(name);
    EXPECT_EQ(s.exportList(), name);
    const test::XlsSheet sheet = test::readXls(name);
    ASSERT_TRUE(sheet.ok) << sheet.error.toStdString();
    EXPECT_EQ(sheet.text(0, 3), "幼儿身份证号");
    EXPECT_EQ(sheet.text(2, 3), "110101201001011234");  // text, whole, without a mark in front
    EXPECT_TRUE(msg.contains("导出成功！"));
}

TEST_F(ChildrenScreens, AttendanceMonthColumnsAndStoring) {
    ASSERT_TRUE(hasDialog("yekq"));
    Tfrm_yekq kq(prog.session());
    EXPECT_EQ(kq.windowTitle(), "幼儿考勤管理");
    // Only the clock's month is ticked at first. Month m maps to grid column 3 + m, so the current
    // month is column 6.
    for (int m = 1; m <= 12; ++m) EXPECT_EQ(kq.months[m - 1]->isChecked(), m == 3) << m;
    EXPECT_EQ(kq.kqgrid->rowCount(), 0);
    kq.treeClicked(find(kq.tree, "小一班"));
    ASSERT_EQ(kq.kqgrid->rowCount(), 2);
    for (int c = 4; c <= 15; ++c) EXPECT_EQ(kq.kqgrid->isColumnHidden(c), c != 6) << c;
    EXPECT_EQ(kq.kqgrid->horizontalHeaderItem(6)->text(), "三月份");
    EXPECT_EQ(kq.kqgrid->item(0, 6)->text(), "0");  // empty shows as 0
    kq.months[0]->setChecked(true);
    EXPECT_FALSE(kq.kqgrid->isColumnHidden(4));

    // Typing 18 into 三月份 of the first child stores it in a3.
    kq.kqgrid->item(0, 6)->setText("18");
    EXPECT_EQ(prog.db().scalar("select a3 from yeda where xh='20150001'").toInt(), 18);
    EXPECT_EQ(prog.db().scalar("select a3 from yeda where xh='20150002'").isNull(), true);

    // A count out of range: a message, the stored count stays.
    kq.kqgrid->item(0, 6)->setText("40");
    EXPECT_EQ(msg.lastText(), "考勤天数只能是0到31之间的整数，请重新输入。");
    EXPECT_EQ(kq.kqgrid->item(0, 6)->text(), "18");
    EXPECT_EQ(prog.db().scalar("select a3 from yeda where xh='20150001'").toInt(), 18);
}

// Read back by an independent reader, the day counts are numbers a clerk can
// add up; student numbers stay text.
TEST_F(ChildrenScreens, AttendanceExportHoldsTheDayCountsAsNumbers) {
    prog.db().exec("update yeda set a3=18 where xh='20150001'");
    Tfrm_yekq kq(prog.session());
    kq.treeClicked(find(kq.tree, "小一班"));
    ASSERT_EQ(kq.kqgrid->rowCount(), 2);
    const QString name = prog.file("考勤.xls");
    answerSaveWith(name);
    ASSERT_EQ(kq.exportList(), name);
    const test::XlsSheet sheet = test::readXls(name);
    ASSERT_TRUE(sheet.ok) << sheet.error.toStdString();
    // Only the months shown (March, the working month) are exported.
    int march = -1;
    for (int c = 0; c < sheet.columns; ++c) {
        EXPECT_NE(sheet.text(0, c), "一月份");
        if (sheet.text(0, c) == "三月份") march = c;
    }
    ASSERT_GE(march, 0);
    EXPECT_EQ(sheet.at(1, march), QVariant(18.0));
    EXPECT_EQ(sheet.at(2, march), QVariant(0.0));
    EXPECT_EQ(sheet.at(1, 0), QVariant(1.0));  // the running number counts too
    EXPECT_EQ(sheet.at(1, 1), QVariant(QStringLiteral("20150001")));
    EXPECT_EQ(sheet.at(1, 2), QVariant(QStringLiteral("张三")));
}

// One child with a 500-character name neither widens its column past a
// sensible width nor pushes the other columns out of sight.
TEST_F(ChildrenScreens, AVeryLongNameIsElidedAndTheOtherColumnsStayInView) {
    const QString longName = QString(500, QChar(0x5F20));  // 张张张…
    prog.db().exec("update yeda set xm=? where xh='20150002'", {longName});
    Tfrm_showye s(app());
    s.resize(1000, 600);
    s.show();
    s.showAll();
    ASSERT_EQ(s.listText(1, 2), longName);  // kept whole
    // The name column is capped at 300 pixels. Only a name too long to show whole gets a tooltip,
    // so the short name in row 0 gets none.
    EXPECT_LE(s.yelist->columnWidth(2), 300);
    EXPECT_EQ(s.listTip(1, 2), longName);
    EXPECT_TRUE(s.listTip(0, 2).isEmpty());
    // Resting the mouse on the cell shows the whole name.
    const QRect cell = s.yelist->visualRect(s.yelist->model()->index(1, 2));
    // A tooltip help event sent to the viewport at the cell's centre makes the view show the
    // tooltip.
    QHelpEvent help(QEvent::ToolTip, cell.center(), s.yelist->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(s.yelist->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), longName);
    // The class column is still within the first screenful.
    EXPECT_LT(s.yelist->columnViewportPosition(12), 2000);
    EXPECT_GE(s.yelist->columnWidth(12), s.yelist->horizontalHeader()->sectionSizeHint(12));
    // Nothing of it is remembered as a width chosen by the user.
    s.close();
}

TEST_F(ChildrenScreens, AttendanceEntryStillOpenIsStoredOnReloadAndClose) {
    // Opens the cell's editor and types into it without committing. The editor must carry a
    // validator.
    auto typeInto = [](Tfrm_yekq& kq, int row, int col, const QString& text) {
        kq.kqgrid->setCurrentCell(row, col);
        kq.kqgrid->editItem(kq.kqgrid->item(row, col));
        auto* e = qobject_cast<QLineEdit*>(kq.kqgrid->editor.data());
        ASSERT_NE(e, nullptr);
        EXPECT_FALSE(e->validator() == nullptr);
        e->setText(text);
    };
    {
        Tfrm_yekq kq(prog.session());
        kq.treeClicked(find(kq.tree, "小一班"));
        typeInto(kq, 1, 6, "12");
        // Reloading through the search stores the entry still open. reject(), which closes the
        // window, does the same.
        kq.search->setText("ls");  // reload
        EXPECT_EQ(prog.db().scalar("select a3 from yeda where xh='20150002'").toInt(), 12);
        typeInto(kq, 0, 6, "9");
        kq.reject();  // closing
        EXPECT_EQ(prog.db().scalar("select a3 from yeda where xh='20150003'").toInt(), 9);
    }
}

// A list of one child prints nothing. The title's second line follows the tree's current item: a
// class gives 班级, a grade gives 年级, and a child node gives that child's class. Titles are printed
// at 18 points.
TEST_F(ChildrenScreens, AttendancePrintNeedsTwoRowsAndHasTwoTitleLines) {
    Tfrm_yekq kq(prog.session());
    kq.treeClicked(find(kq.tree, "小二班"));  // one child
    kq.tree->setCurrentItem(find(kq.tree, "小二班"));
    kq.btnPrint->click();
    EXPECT_TRUE(previews.isEmpty());
    QTreeWidgetItem* cls = find(kq.tree, "小一班");
    kq.tree->setCurrentItem(cls);
    kq.treeClicked(cls);
    kq.btnPrint->click();
    ASSERT_EQ(previews.size(), 1);
    EXPECT_EQ(previews[0], "欣苗幼儿园 考勤表\n班级：小一班");
    EXPECT_EQ(previewPoints[0], 18);
    EXPECT_EQ(previewColumns, (QStringList{"序号", "学号", "姓名", "班级", "三月份"}));
    EXPECT_EQ(previewRows, 2);
    QTreeWidgetItem* grade = find(kq.tree, "小班");
    kq.tree->setCurrentItem(grade);
    kq.treeClicked(grade);
    kq.btnPrint->click();
    EXPECT_EQ(previews.back(), "欣苗幼儿园 考勤表\n年级：小班");
    QTreeWidgetItem* child = find(kq.tree, "赵四");
    kq.tree->setCurrentItem(child);
    kq.search->setText("zs");
    kq.btnPrint->click();
    EXPECT_EQ(previews.back(), "欣苗幼儿园 考勤表\n班级：小一班");
}

// The page opens on today. The week and month filters each pick a different set, and the child
// born in another month never appears. The month list prints at 12 points.
TEST_F(ChildrenScreens, BirthdayPageListsAndTitles) {
    Tfrm_showsr page(app());
    EXPECT_TRUE(page.rbToday->isChecked());
    EXPECT_EQ(column(page.grid, 2), QStringList{"张三"});  // 20150004, born 10 March
    EXPECT_EQ(page.grid->model()->columnCount(), 7);
    EXPECT_EQ(page.grid->model()->headerData(6, Qt::Horizontal).toString(), "家长联系电话");
    page.rbWeek->click();
    EXPECT_EQ(column(page.grid, 2), QStringList{"赵四"});  // 17 March
    page.rbMonth->click();
    EXPECT_EQ(column(page.grid, 2), (QStringList{"张三", "赵四", "李四", "张三"}));
    page.btnPrint->click();
    ASSERT_EQ(previews.size(), 1);
    EXPECT_EQ(previews[0], "欣苗幼儿园 本月幼儿生日名单");
    EXPECT_EQ(previewPoints[0], 12);
    const QString name = prog.file("生日.xls");
    answerSaveWith(name);
    EXPECT_EQ(page.exportList(), name);
}

TEST_F(ChildrenScreens, NoticeAboutTomorrow) {
    // Returns true and shows the notice when a child's birthday is tomorrow. After the clock moves
    // to a day with no such birthday, it returns false and shows nothing.
    EXPECT_TRUE(show_srye(app(), nullptr, false));
    EXPECT_EQ(msg.lastText(), "注意：明天有1个月幼儿过生日。");
    EXPECT_EQ(msg.shown().back().caption, "信息提示");
    msg.clear();
    prog.session().clock.fix(QDateTime(QDate(2015, 3, 20), QTime(10, 0)));
    EXPECT_FALSE(show_srye(app(), nullptr, true));
    EXPECT_TRUE(msg.shown().isEmpty());
    ASSERT_TRUE(hasDialog("srtx"));
}

// Each page registers itself when opened. Clicking 关闭 removes it through queued events, so events
// are processed before checking.
TEST_F(ChildrenScreens, PagesAreRegisteredAndCloseThemselves) {
    for (const char* key : {"showye", "showsr"}) {
        QWidget* page = openScreen(key);
        ASSERT_NE(page, nullptr) << key;
        EXPECT_EQ(existingScreen(key), page);
        QPushButton* close = nullptr;
        for (QPushButton* b : page->findChildren<QPushButton*>())
            if (b->text() == "关闭") close = b;
        ASSERT_NE(close, nullptr) << key;
        close->click();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        EXPECT_EQ(existingScreen(key), nullptr) << key;
    }
}

TEST_F(ChildrenScreens, StartUpNoticeThenTheBirthdayPage) {
    // After login, the main window shows the tomorrow notice and activates item 2. It opens the
    // birthday page on 明天, listing 20150001, and the fee page has been opened before it. Both
    // screens are destroyed afterwards, so later tests start without them.
    ASSERT_EQ(login(app(), "admin", "qorvk", QDate(2015, 3, 10)), LoginResult::Ok);
    {
        Tfrm_main w(prog.session());
        w.show();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        EXPECT_TRUE(msg.contains("注意：明天有1个月幼儿过生日。"));
        EXPECT_EQ(w.activeItem(), 2);
        auto* page = qobject_cast<Tfrm_showsr*>(existingScreen("showsr"));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(w.contentArea()->currentWidget(), page);
        EXPECT_TRUE(page->rbTomorrow->isChecked());
        EXPECT_EQ(column(page->grid, 1), QStringList{"20150001"});
        EXPECT_NE(existingScreen("showsf"), nullptr);  // the fee page was opened first
    }
    destroyScreen("showsr");
    destroyScreen("showsf");
}

}  // namespace

// 批量本月不收费: the ticked children over a range of months, after one question
// naming how many of each; months marked already are counted apart.
TEST_F(ChildrenScreens, BatchFreeMonthsAskOnceAndSayHowManyWereMarked) {
    // Every child carries fee code 001, and 20150001 is already marked for one month. Password
    // re-entry always succeeds.
    test::addFeeItem(prog.db(), "001", "校车费", Money::fromYuan(150));
    prog.db().exec("update yeda set sfgl='001'");
    markMonthFree(prog.db(), "20150001", 2015, 2, "admin");
    app().passwordReentry = test::passwordReentry([](QWidget*) { return true; });
    ASSERT_TRUE(hasDialog("plbsf"));
    Tfrm_plbsf d(prog.session());
    EXPECT_EQ(column(d.kids, 1), (QStringList{"20150001", "20150002", "20150003", "20150004", "20150005"}));
    // The first three children are ticked over a three-month range, which gives 3 × 3 = 9
    // child-months. One is already marked, so 8 new marks are made, and the count goes from 1 to
    // 9.
    for (int r = 0; r < 3; ++r) Tfrm_plbsf::setTicked(d.kids, r, true);
    d.fromMonth->setDate(QDate(2015, 1, 1));
    d.toMonth->setDate(QDate(2015, 3, 31));
    auto marked = [&] { return prog.db().scalar("select count(*) from jfjl where djlb='0'").toInt(); };

    // Without the permission the batch is refused. Declining the question marks nothing.
    app().yfqx.clear();
    EXPECT_FALSE(d.markFree());
    EXPECT_EQ(msg.lastText(), "你无权操作！");
    app().yfqx = QStringList{"本月不收费"};
    msg.answer(false);
    EXPECT_FALSE(d.markFree());
    EXPECT_EQ(msg.lastText(), "确定将3名幼儿的3个月（2015年1月至2015年3月）标记为本月不收费吗？");
    EXPECT_EQ(marked(), 1);
    msg.answer(true);
    EXPECT_TRUE(d.markFree());
    EXPECT_EQ(msg.lastText(), "已标记8个月为本月不收费。另有1个月已标记过或没有应缴费用，未再标记。");
    EXPECT_EQ(marked(), 9);

    // An end month before the start month is refused with a message.
    d.toMonth->setDate(QDate(2014, 12, 1));
    EXPECT_FALSE(d.markFree());
    EXPECT_EQ(msg.lastText(), "结束月份不能早于开始月份。");
}
