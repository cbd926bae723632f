// The batch class transfer, the batch fee-item association, the child import
// dialog, the attendance-machine import dialog and the photo capture dialog,
// driven offscreen on a real database.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "attendance/attendance.h"
#include "attendance/ui/frm_kqjsjdr.h"
#include "attendance/ui/frm_yekq.h"
#include "children/ui/frm_dryexx.h"
#include "children/ui/frm_plglsfxm.h"
#include "children/ui/frm_pltb.h"
#include "children/ui/frm_showye.h"
#include "children/ui/frm_yeedit.h"
#include "children/ui/frm_zx.h"
#include "children/yeedit.h"
#include "common/clock.h"
#include "common/xls.h"
#include "support/testsupport.h"

using namespace xm;

namespace {

// Each test gets its own program and database from TempProgram, filled here with grades, classes,
// children and fee items. Message boxes go to msg, which records them and answers questions as
// told.
class ImportScreens : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApp();
        // The clock is fixed at 10:00 on 2015-03-10, so anything the screens derive from today is
        // the same on every run.
        prog.session().clock.fix(QDateTime(QDate(2015, 3, 10), QTime(10, 0)));
        Database& db = prog.db();
        // Grades and classes are emptied first, so the lists below are exactly what the tests
        // count.
        db.exec("delete from nj");
        db.exec("delete from bj");
        for (const char* g : {"小班", "中班", "大班"}) db.exec("insert into nj(njmc) values(?)", {QString::fromUtf8(g)});
        db.exec("insert into bj(bjmc,njmc) values('小一班','小班')");
        db.exec("insert into bj(bjmc,njmc) values('小二班','小班')");
        db.exec("insert into bj(bjmc,njmc) values('中一班','中班')");
        // A second 小一班 under another grade, which shows that the transfer compares class names.
        db.exec("insert into bj(bjmc,njmc) values('小一班','大班')");  // the same name in another grade
        // Five active children in 小一班, ids 20150001 to 20150005, each linked to fee items 001, 002
        // and 005.
        for (int i = 1; i <= 5; ++i)
            add(QStringLiteral("2015000%1").arg(i), QStringLiteral("小%1").arg(i), "小班", "小一班", 0, "001,002,005");
        // isly 1 marks this child as left; the screens below keep such children out of their
        // lists.
        add("20150006", "走了", "小班", "小一班", 1, "");
        add("20150007", "中中", "中班", "中一班", 0, "");
        // The item list shows sfje divided by 10000, so item 003's 1250000 shows as 125. yybj ties
        // an item to one grade or to all grades.
        db.exec("insert into sfxm(sfbm,sfxm,sflx,sfje,yybj) values('001','伙食费','月',3000000,'全部年级')");
        db.exec("insert into sfxm(sfbm,sfxm,sflx,sfje,yybj) values('002','小班保育费','月',5000000,'小班')");
        db.exec("insert into sfxm(sfbm,sfxm,sflx,sfje,yybj) values('003','书本费','学期',1250000,'全部年级')");
        db.exec("insert into sfxm(sfbm,sfxm,sflx,sfje,yybj) values('005','中班保育费','月',5000000,'中班')");
    }
    // Releases the fixed clock so later tests see the real time.
    void TearDown() override { prog.session().clock.fix(std::nullopt); }
    void add(const QString& xh, const QString& xm, const char* nj, const char* bj, int isly, const char* sfgl) {
        prog.db().exec("insert into yeda(xh,xm,nj,bj,isly,sfgl) values(?,?,?,?,?,?)",
                       {xh, xm, QString::fromUtf8(nj), QString::fromUtf8(bj), isly, QString::fromUtf8(sfgl)});
    }
    // Grade and class of a child as grade/class, or an empty string when no row has that id.
    QString placeOf(const char* xh) {
        const auto r = prog.db().queryOne("select nj,bj from yeda where xh=?", {QString::fromUtf8(xh)});
        return r ? r->text("nj") + "/" + r->text("bj") : QString();
    }
    QString sfgl(const char* xh) { return prog.db().scalar("select sfgl from yeda where xh=?", {QString::fromUtf8(xh)}).toString(); }
    // Texts of column c, one per row; the tests call it only on grids where every cell has an
    // item.
    static QStringList column(const QTableWidget* g, int c) {
        QStringList out;
        for (int r = 0; r < g->rowCount(); ++r) out << g->item(r, c)->text();
        return out;
    }

    test::TempProgram prog;
    // Declared after prog, since it is built from prog's session.
    ScriptedMessenger msg{prog.session()};
};

TEST_F(ImportScreens, BatchTransferMovesOnlyTheTickedChildren) {
    Tfrm_pltb d(app());
    EXPECT_EQ(d.windowTitle(), "批量调班");
    EXPECT_EQ(d.fromGrade->count(), 3);
    EXPECT_EQ(d.fromGrade->currentIndex(), -1);

    // The checks, in their order.
    d.transfer();
    // Each transfer attempt stops at the first missing choice, in this order: source grade, source
    // class, target grade, target class.
    EXPECT_EQ(msg.lastText(), "请选择准备调到的年级。");
    EXPECT_EQ(msg.shown().back().caption, "操作提示");
    d.fromGrade->setCurrentText("小班");
    d.transfer();
    EXPECT_EQ(msg.lastText(), "请选择准备调到的班级。");
    d.fromClass->setCurrentText("小一班");
    d.transfer();
    EXPECT_EQ(msg.lastText(), "请选择准备接收的年级。");
    d.toGrade->setCurrentText("大班");
    d.transfer();
    EXPECT_EQ(msg.lastText(), "请选择准备接收的班级。");
    d.toClass->setCurrentText("小一班");  // same name under another grade
    d.transfer();
    // Two classes with the same name count as the same class even under different grades, so the
    // transfer is refused.
    EXPECT_EQ(msg.lastText(), "调动前后班级相同。");

    // Five active children listed (the one who left is not), boxes cleared.
    ASSERT_EQ(d.list->rowCount(), 5);
    // Choosing the source class filled the list with its five active children, without the child
    // who left and with nothing ticked.
    QStringList headers;
    for (int c = 0; c < d.list->columnCount(); ++c) headers << d.list->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, QStringList({"序号", "班级", "学号", "姓名", "选项"}));
    EXPECT_EQ(column(d.list, 1), QStringList(5, "小一班"));  // the second column shows the class
    EXPECT_EQ(d.list->columnWidth(0), 50);
    EXPECT_EQ(d.list->columnWidth(Tfrm_pltb::kTickColumn), 40);
    for (int r = 0; r < 5; ++r) EXPECT_FALSE(d.ticked(r));

    // 全选 and back.
    d.toggleAll();
    // toggleAll switches between ticking every row and clearing every row, and the button caption
    // switches with it.
    EXPECT_EQ(d.btnAll->text(), "取消全选择");
    for (int r = 0; r < 5; ++r) EXPECT_TRUE(d.ticked(r));
    d.toggleAll();
    EXPECT_EQ(d.btnAll->text(), "全选");
    for (int r = 0; r < 5; ++r) EXPECT_FALSE(d.ticked(r));

    d.toGrade->setCurrentText("中班");
    // Changing the target grade refills the target classes with that grade's only class.
    EXPECT_EQ(d.toClass->count(), 1);
    d.toClass->setCurrentText("中一班");
    // Rows 1 and 3 hold 20150002 and 20150004, the two children that move below.
    d.setTicked(1, true);
    d.setTicked(3, true);
    // No: nothing changes.
    msg.answer(false);
    d.transfer();
    EXPECT_EQ(msg.shown().back().text, "确认要把【小班】下已选定的幼儿调换到【中班】吗?");
    EXPECT_EQ(msg.shown().back().caption, "操作提示！");
    EXPECT_TRUE(msg.shown().back().question);
    // Answered No, so the ticked child is still in its old class.
    EXPECT_EQ(placeOf("20150002"), "小班/小一班");
    // Yes: the two ticked children move, in one go.
    msg.answer(true);
    d.transfer();
    EXPECT_EQ(msg.lastText(), "批量调班完成.");
    EXPECT_EQ(msg.shown().back().caption, "信息提示");
    // Unticked children stay where they were; the ticked ones move to the new grade and class.
    EXPECT_EQ(placeOf("20150001"), "小班/小一班");
    EXPECT_EQ(placeOf("20150002"), "中班/中一班");
    EXPECT_EQ(placeOf("20150003"), "小班/小一班");
    EXPECT_EQ(placeOf("20150004"), "中班/中一班");
    EXPECT_EQ(placeOf("20150005"), "小班/小一班");
    EXPECT_EQ(d.list->rowCount(), 5);  // not reloaded
}

TEST_F(ImportScreens, BatchAssociationReplacesTheListOfTheTickedChildren) {
    Tfrm_plglsfxm d(app());
    EXPECT_EQ(d.windowTitle(), "批量关联收费项目");
    EXPECT_EQ(d.itemGrade->currentText(), "全部");
    EXPECT_EQ(d.childGrade->currentText(), "全部");
    // Both lists stay empty until a grade change loads them.
    EXPECT_EQ(d.items->rowCount(), 0);
    EXPECT_EQ(d.kids->rowCount(), 0);

    d.itemGradeChanged();
    // With 全部 every fee item is listed, ordered by code.
    EXPECT_EQ(column(d.items, 1), QStringList({"001", "002", "003", "005"}));
    EXPECT_EQ(d.items->item(2, 3)->text(), "125");
    d.itemGrade->setCurrentText("小班");
    d.itemGradeChanged();
    // A grade shows the items for all grades plus its own, so 005, the 中班 item, drops out.
    EXPECT_EQ(column(d.items, 1), QStringList({"001", "002", "003"}));

    // Children who have left are not listed.
    d.childGradeChanged();
    // All six active children across the grades are listed; 20150006 has left.
    EXPECT_EQ(column(d.kids, 1), QStringList({"20150001", "20150002", "20150003", "20150004", "20150005", "20150007"}));
    d.childGrade->setCurrentText("小班");
    d.childGradeChanged();
    EXPECT_EQ(d.kids->rowCount(), 5);
    EXPECT_EQ(d.childClass->itemText(1), "小一班");

    // No fee item ticked.
    Tfrm_plglsfxm::setTicked(d.kids, 0, true);
    // A child is ticked but no fee item is, so the association is refused with a warning and the
    // child's list is unchanged.
    d.associate();
    EXPECT_EQ(msg.lastText(), "没有选定任何收费项！");
    EXPECT_EQ(msg.shown().back().caption, "警告");
    EXPECT_EQ(sfgl("20150001"), "001,002,005");

    // Items 001 and 003 for two children: exactly that list.
    Tfrm_plglsfxm::setTicked(d.items, 0, true);
    // Item rows 0 and 2 are 001 and 003; child rows 0 and 2 are 20150001 and 20150003.
    Tfrm_plglsfxm::setTicked(d.items, 2, true);
    Tfrm_plglsfxm::setTicked(d.kids, 2, true);
    d.associate();
    EXPECT_EQ(msg.lastText(), "批量关联收费项目成功！");
    EXPECT_EQ(msg.shown().back().caption, "信息提示");
    // The ticked items replace the child's list instead of being added to it: 001,002,005 becomes
    // 001,003.
    EXPECT_EQ(sfgl("20150001"), "001,003");
    EXPECT_EQ(sfgl("20150003"), "001,003");
    // An unticked child keeps its old list.
    EXPECT_EQ(sfgl("20150002"), "001,002,005");

    // 全部选定 and back.
    d.selectAll->setChecked(true);
    // The select-all box ticks or clears every child row, and its caption changes with its state.
    EXPECT_EQ(d.selectAll->text(), "全部取消");
    for (int r = 0; r < d.kids->rowCount(); ++r) EXPECT_TRUE(Tfrm_plglsfxm::ticked(d.kids, r));
    d.selectAll->setChecked(false);
    EXPECT_EQ(d.selectAll->text(), "全部选定");
    for (int r = 0; r < d.kids->rowCount(); ++r) EXPECT_FALSE(Tfrm_plglsfxm::ticked(d.kids, r));

    // Items ticked but no child: the success message, nothing changed.
    msg.clear();
    // No child is ticked now, yet the success note still shows. The messages were cleared first,
    // so lastText comes from this call.
    d.associate();
    EXPECT_EQ(msg.lastText(), "批量关联收费项目成功！");
    EXPECT_EQ(sfgl("20150002"), "001,002,005");

    // One class.
    d.childClass->setCurrentText("小二班");
    // 小二班 has no children, so the child list empties.
    d.classChanged();
    EXPECT_EQ(d.kids->rowCount(), 0);
}

// Answers the import preview once it shows: what it lists goes to *seen,
// then 导入 or 取消 is clicked.
struct PreviewSeen {
    // Set when the callback found the preview; it stays false when no preview was shown.
    bool shown = false;
    QStringList rows, places, duplicates, faults;
    // Whether the import button was enabled when the preview showed.
    bool importable = false;
};
void answerPreview(bool import, PreviewSeen* seen) {
    // Runs on the next event-loop turn, which falls inside the preview's modal loop once
    // importFile opens it; if another dialog or none is active, it does nothing.
    QTimer::singleShot(0, [import, seen] {
        auto* p = qobject_cast<Tfrm_importpreview*>(QApplication::activeModalWidget());
        if (!p) return;
        seen->shown = true;
        auto items = [](QListWidget* l) {
            QStringList out;
            for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
            return out;
        };
        seen->rows = items(p->rows);
        seen->places = items(p->places);
        seen->duplicates = items(p->duplicates);
        seen->faults = items(p->faults);
        // After recording, the callback clicks 导入 only when asked to and when it is enabled,
        // otherwise 取消, so a preview that refuses to import still closes.
        seen->importable = p->btnImport->isEnabled();
        (import && p->btnImport->isEnabled() ? p->btnImport : p->btnCancel)->click();
    });
}

TEST_F(ImportScreens, ImportDialogLogsAndRefusesBrokenFiles) {
    Tfrm_dryexx d(app());
    EXPECT_EQ(d.windowTitle(), "幼儿信息导入");
    // A fixture sheet whose importable rows are rows 2, 4 and 5, as the preview lists them below.
    const QString file = test::sourceDir() + "/tests/fixtures/children_lo.xls";
    // The preview first: 取消 stores nothing.
    PreviewSeen seen;
    answerPreview(false, &seen);
    // 取消 in the preview: importFile returns false, the log says nothing was saved, and the seven
    // children from SetUp remain.
    EXPECT_FALSE(d.importFile(file));
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.rows, QStringList({"第2行：张小明，大班 大一班，学号20150008", "第4行：李小红，大班 大一班，学号20150009",
                                      "第5行：王小刚，小班 小一班，学号20150010"}));
    // Rows naming a class that does not exist yet are announced as a new class under its grade.
    EXPECT_EQ(seen.places, QStringList({"新建班级：大一班（大班）"}));
    EXPECT_TRUE(seen.duplicates.isEmpty());
    EXPECT_TRUE(d.logText().endsWith("已取消导入，没有保存任何数据。"));
    EXPECT_EQ(prog.db().scalar("select count(*) from yeda").toInt(), 7);
    EXPECT_TRUE(d.btnFile->isEnabled());

    seen = {};
    answerPreview(true, &seen);
    // 导入 this time: three rows are stored, making 7 + 3 = 10 children, with the progress bar full
    // and no message box.
    ASSERT_TRUE(d.importFile(file));
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(d.fileBox->text(), file);
    EXPECT_TRUE(d.logText().startsWith("正在导入，请稍后...\n"));
    EXPECT_TRUE(d.logText().endsWith("导入完毕，共计成功导入3个幼儿信息，为了保证能正常收费，请对已导入的幼儿进行收费关联操作。"));
    EXPECT_EQ(d.progress->value(), d.progress->maximum());
    EXPECT_TRUE(d.touched());
    EXPECT_EQ(prog.db().scalar("select count(*) from yeda").toInt(), 10);
    EXPECT_TRUE(msg.shown().isEmpty());

    // The same file again: all three are on file, listed, and 导入 cannot be clicked.
    seen = {};
    // All three rows match stored records by ID number, so nothing is importable and the helper
    // clicks 取消.
    answerPreview(true, &seen);
    EXPECT_FALSE(d.importFile(file));
    EXPECT_TRUE(seen.rows.isEmpty());
    ASSERT_EQ(seen.duplicates.size(), 3);
    EXPECT_EQ(seen.duplicates[0], "第2行（张小明）已有档案（身份证号相同）：学号20150008 张小明 大一班，本行不导入。");
    EXPECT_FALSE(seen.importable);
    // The duplicate lines are written to the log as well as listed.
    EXPECT_TRUE(d.logText().contains(seen.duplicates[2]));
    EXPECT_EQ(prog.db().scalar("select count(*) from yeda").toInt(), 10);

    QTemporaryDir dir;
    const QString broken = dir.filePath("broken.xls");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Eight fixed header bytes followed by 600 filler bytes, a file the import cannot read as a
    // sheet.
    f.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, '\x01'));
    f.close();
    // A sheet with a faulty cell: the preview lists it by row and cannot import.
    XlsWriter w;
    // Row 0 is the header; row 1 holds a name and, at column index 2, a date that does not exist.
    w.setCell(0, 0, "姓名");
    w.setCell(1, 0, "新来的");
    w.setCell(1, 2, "2011-02-30");
    const QString faulty = dir.filePath("faulty.xls");
    ASSERT_TRUE(w.save(faulty));
    seen = {};
    msg.clear();
    answerPreview(true, &seen);
    EXPECT_FALSE(d.importFile(faulty));
    EXPECT_TRUE(seen.shown);
    // Cell (1, 2) is reported as row 2, column C: rows count from 1 and columns are named by
    // letter.
    EXPECT_EQ(seen.faults, QStringList({"第2行C列（出生日期）“2011-02-30”不是日期。"}));
    EXPECT_FALSE(seen.importable);
    EXPECT_TRUE(msg.shown().isEmpty());  // said in the preview, not once more
    EXPECT_EQ(prog.db().scalar("select count(*) from yeda").toInt(), 10);

    seen = {};
    answerPreview(true, &seen);
    EXPECT_FALSE(d.importFile(broken));
    EXPECT_FALSE(seen.shown);  // nothing to preview in a file that cannot be read
    // The error names the file and also ends the log; the file button stays usable for another
    // try.
    EXPECT_TRUE(msg.lastText().contains("broken.xls")) << msg.lastText().toStdString();
    EXPECT_EQ(msg.shown().back().caption, "错误提示");
    EXPECT_TRUE(d.logText().endsWith(msg.lastText()));
    EXPECT_EQ(prog.db().scalar("select count(*) from yeda").toInt(), 10);
    EXPECT_TRUE(d.btnFile->isEnabled());
}

TEST_F(ImportScreens, MachineImportWritesTheChosenMonthOnlyAfterConfirmation) {
    Database& db = prog.db();
    // a3=9 is what attendance::count reports for month 3 before the import, so the checks below
    // can tell written months from untouched ones.
    db.exec("update yeda set kqcode='12345678', a3=9 where xh='20150001'");
    db.exec("update yeda set kqcode='87654321', a3=9 where xh='20150002'");
    QTemporaryDir dir;
    const QString file = dir.filePath("kq.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Three punches by one code over two days, one punch by an unknown code, and a fifth line that
    // is not a punch.
    f.write("2015-03-02 07:58 12345678\n2015-03-02 17:30 12345678\n2015-03-03 08:00 12345678\n"
            "2015-03-03 08:00 55555555\nnot a punch\n");
    f.close();

    Tfrm_kqjsjdr d(prog.session());
    EXPECT_EQ(d.windowTitle(), "考勤机数据导入");
    // The month starts at 1, and 开始 stays disabled until a file is staged.
    EXPECT_EQ(d.month(), 1);
    EXPECT_FALSE(d.btnStart->isEnabled());
    ASSERT_TRUE(d.stageFile(file));
    EXPECT_TRUE(d.btnStart->isEnabled());
    // The unreadable line is listed with its line number 5 and its text.
    ASSERT_EQ(d.garbledList->rowCount(), 1);
    EXPECT_EQ(d.garbledList->item(0, 0)->text(), "5");
    EXPECT_EQ(d.garbledList->item(0, 1)->text(), "not a punch");
    // Two punches on 03-02 count as one day, plus 03-03, giving 2 days.
    EXPECT_EQ(db.scalar("select kqts from tempkqtotal where kqid='12345678'").toInt(), 2);

    d.setMonth(3);
    // Answered No: the lists are filled and the question names month 3, but nothing is written.
    msg.answer(false);
    EXPECT_FALSE(d.startImport());
    EXPECT_TRUE(msg.shown().back().question);
    EXPECT_TRUE(msg.shown().back().text.contains("写入3月份")) << msg.shown().back().text.toStdString();
    ASSERT_EQ(d.matchedList->rowCount(), 1);
    EXPECT_EQ(d.matchedList->item(0, 0)->text(), "20150001");
    // Column 4 holds the day count, 2.
    EXPECT_EQ(d.matchedList->item(0, 4)->text(), "2");
    ASSERT_EQ(d.unknownList->rowCount(), 1);
    EXPECT_EQ(d.unknownList->item(0, 0)->text(), "55555555");
    ASSERT_EQ(d.unpunchedList->rowCount(), 1);
    // A child with a code but no punch in the file.
    EXPECT_EQ(d.unpunchedList->item(0, 0)->text(), "20150002");
    EXPECT_EQ(*attendance::count(db, "20150001", 3), 9);  // not written: answered No

    msg.answer(true);
    // Answered Yes: only the matched child's month 3 is written.
    EXPECT_TRUE(d.startImport());
    EXPECT_EQ(msg.lastText(), "考勤数据导入完成，已写入1名幼儿3月份的考勤。");
    EXPECT_EQ(*attendance::count(db, "20150001", 3), 2);
    // The unpunched child keeps 9; the import writes only the children it matched.
    EXPECT_EQ(*attendance::count(db, "20150002", 3), 9);
    // The punches are not counted under month 2.
    EXPECT_EQ(*attendance::count(db, "20150001", 2), 0);

    // The wrong month: nothing matched, nothing asked or written.
    msg.clear();
    // April has no punches in the file, so an information note appears instead of a question and
    // nothing is written.
    d.setMonth(4);
    EXPECT_FALSE(d.startImport());
    EXPECT_FALSE(msg.shown().back().question);
    EXPECT_TRUE(msg.lastText().contains("其他月份")) << msg.lastText().toStdString();
    EXPECT_EQ(*attendance::count(db, "20150001", 4), 0);
}

// Sends a synchronous mouse event to w at pos in widget coordinates. Moves carry no changed
// button, presses and releases carry the left one, and buttons is what is held after the event.
void mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST_F(ImportScreens, PhotoCaptureFromAPictureFileIntoTheChildRecord) {
    QTemporaryDir dir;
    QImage picture(800, 600, QImage::Format_RGB32);
    // A gradient, so that different crops give different images.
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) picture.setPixel(x, y, qRgb(x * 255 / 800, y * 255 / 600, 80));
    const QString file = dir.filePath("kid.png");
    ASSERT_TRUE(picture.save(file));

    Tfrm_zx d(prog.session());
    EXPECT_EQ(d.windowTitle(), "照相");
    // Sizes are read height first: 300*225 gives a picture 225 wide and 300 high, and 160*120
    // gives 120 by 160.
    EXPECT_EQ(d.sizeList->currentText(), "300*225");
    // Without a camera, opening the device says so and points to choosing a picture.
    if (!Tfrm_zx::hasCamera()) {
        d.openDevice();
        EXPECT_TRUE(msg.lastText().contains("没有找到摄像头")) << msg.lastText().toStdString();
        EXPECT_TRUE(msg.lastText().contains("选择图片"));
    }
    EXPECT_TRUE(d.selected().isNull());
    ASSERT_TRUE(d.loadPicture(file));
    EXPECT_EQ(d.selected().size(), QSize(225, 300));
    d.sizeList->setCurrentText("160*120");
    EXPECT_EQ(d.selected().size(), QSize(120, 160));
    // After the size change, the 120-wide frame is centred at (199, 170).
    EXPECT_EQ(d.view->frame.centre(), QPoint(199, 170));

    // Dragging to the far right stops at the edge; pressing outside does not drag.
    mouse(d.view, QEvent::MouseButtonPress, {199, 170}, Qt::LeftButton);
    // Pressing at the frame's centre and moving to x 600 drags the frame right until its right
    // edge stops at 398. That leaves the centre at 398 - 60 = 338, half the frame width inside the
    // edge.
    mouse(d.view, QEvent::MouseMove, {600, 170}, Qt::LeftButton);
    mouse(d.view, QEvent::MouseButtonRelease, {600, 170}, Qt::NoButton);
    EXPECT_EQ(d.view->frame.centre(), QPoint(398 - 60, 170));
    // A press at (5, 5) lies outside the frame, so the move that follows leaves the frame where it
    // was.
    mouse(d.view, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
    mouse(d.view, QEvent::MouseMove, {100, 100}, Qt::LeftButton);
    EXPECT_EQ(d.view->frame.centre(), QPoint(398 - 60, 170));
    mouse(d.view, QEvent::MouseButtonRelease, {100, 100}, Qt::NoButton);
    // The selection is the part of the view's image under the frame.
    const QImage expected = d.view->frame.selectedPart(d.view->image);
    EXPECT_EQ(d.selected(), expected);

    // finish accepts the dialog and hands over the selected picture at the chosen size.
    d.finish();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.photo().size(), QSize(120, 160));

    // Cancelling hands nothing over; 完成 without a snapshot neither.
    Tfrm_zx empty(prog.session());
    // A dialog with no picture loaded: finish rejects it and hands over a null image.
    empty.finish();
    EXPECT_EQ(empty.result(), QDialog::Rejected);
    EXPECT_TRUE(empty.photo().isNull());
}

TEST_F(ImportScreens, ThePhotoReachesTheChildRecordAsJpeg) {
    QTemporaryDir dir;
    QImage picture(400, 400, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 30));
    const QString file = dir.filePath("kid.png");
    ASSERT_TRUE(picture.save(file));
    // The session's capturer is swapped for one that loads the test picture into the photo dialog.
    // It is restored after the camera button has used it.
    auto saved = std::move(prog.session().photoCapturer);
    prog.session().photoCapturer = test::photoCapturer([&](QWidget* parent) {
        Tfrm_zx d(prog.session(), parent);
        if (!d.loadPicture(file)) return QImage();
        d.finish();
        return d.photo();
    });
    Tfrm_yeedit e(prog.session());
    // prepare loads the form with edits set to 2 and the child's id.
    e.edits = 2;
    e.xh = "20150001";
    e.prepare();
    e.btnCamera->click();
    // The default 300*225 size gives 225 by 300.
    EXPECT_EQ(e.picture().size(), QSize(225, 300));
    prog.session().photoCapturer = std::move(saved);
    // The dates and contact fields are filled before savexx stores the record.
    e.csny->setText("2011-01-02");
    e.rysj->setText("2014-09-01");
    e.mq->setText("家长");
    e.sj->setText("138");
    e.savexx();
    const QByteArray zp = prog.db().scalar("select zp from yeda where xh='20150001'").toByteArray();
    // On failure, the last message is printed with the assertion.
    ASSERT_TRUE(zp.startsWith("\xFF\xD8")) << msg.lastText().toStdString();
    const QImage stored = QImage::fromData(zp, "JPEG");
    EXPECT_EQ(stored.size(), QSize(225, 300));
    // The centre pixel keeps its red channel within 8 of 200, since JPEG compression is lossy.
    EXPECT_NEAR(qRed(stored.pixel(112, 150)), 200, 8);
}

}  // namespace

namespace {

// Closes the modal dialog a button opened, once it is shown.
void closeModalSoon(QString* title) {
    // Must be called before the click that opens the dialog: the click blocks in the dialog's
    // modal loop, and that is where this timer fires.
    QTimer::singleShot(0, [title] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            *title = w->windowTitle();
            w->close();
        }
    });
}

TEST_F(ImportScreens, TheButtonsOpenTheirDialogs) {
    Tfrm_showye screen(app());
    // All three buttons are enabled on the child list screen.
    for (QPushButton* b : {screen.btnBatchClass, screen.btnBatchFee, screen.btnImport}) EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
    const std::pair<QPushButton*, const char*> buttons[] = {
        {screen.btnBatchClass, "批量调班"}, {screen.btnBatchFee, "批量关联收费项目"}, {screen.btnImport, "幼儿信息导入"}};
    // Each button opens a modal dialog that the timer closes; its title shows which dialog opened.
    for (const auto& [button, title] : buttons) {
        QString shown;
        closeModalSoon(&shown);
        button->click();
        EXPECT_EQ(shown, QString::fromUtf8(title));
    }
    Tfrm_yekq kq(prog.session());
    EXPECT_TRUE(kq.btnImport->isEnabled());
    QString shown;
    closeModalSoon(&shown);
    kq.btnImport->click();
    EXPECT_EQ(shown, "考勤机数据导入");
    ASSERT_TRUE(bool(prog.session().photoCapturer));
    // The default capturer opens the photo dialog, which the timer closes.
    closeModalSoon(&shown);
    EXPECT_TRUE(prog.session().photoCapturer->capture(nullptr).isNull());  // closed without a photo
    EXPECT_EQ(shown, "照相");
}

}  // namespace

namespace {

TEST_F(ImportScreens, TheAttendanceWindowShowsImportedCountsAtOnce) {
    Database& db = prog.db();
    // One child in 小一班 with a punch code and 9 days in March.
    db.exec("update yeda set kqcode='12345678', a3=9 where xh='20150001'");
    QTemporaryDir dir;
    const QString file = dir.filePath("kq.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("2015-03-02 07:58 12345678\n2015-03-03 08:00 12345678\n2015-03-04 08:00 12345678\n");
    f.close();

    Tfrm_yekq kq(prog.session());
    kq.showList({attendance::ListSource::Kind::Class, "小一班"});
    // Month columns start with January at kFirstMonthColumn, so March is two columns further.
    const int march = Tfrm_yekq::kFirstMonthColumn + 2;
    ASSERT_EQ(kq.kqgrid->item(0, 1)->text(), "20150001");
    EXPECT_EQ(kq.kqgrid->item(0, march)->text(), "9");
    // Answers Yes to the write confirmation asked inside startImport.
    msg.answer(true);
    bool ran = false;
    // Runs inside the import dialog's modal loop that the button opens: it stages the file, picks
    // March, imports and closes the dialog.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<Tfrm_kqjsjdr*>(QApplication::activeModalWidget());
        if (!d) return;
        ran = d->stageFile(file);
        d->setMonth(3);
        d->startImport();
        d->close();
    });
    kq.btnImport->click();
    EXPECT_TRUE(ran);
    // The three punch days show as soon as the dialog closes, without the test reloading the grid.
    EXPECT_EQ(kq.kqgrid->item(0, march)->text(), "3");
}

}  // namespace
