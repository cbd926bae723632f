// The pictures of the clerk's manual (docs/manual/images/) are made here: a
// small kindergarten is built through the program's own logic (its set-up
// pages, payments at the fee desk, deposits, temporary receipts, a settled
// day), then every screen and dialog the manual shows is opened offscreen and
// its picture saved under the name the manual's pages use. The test then
// checks that every picture a page shows was made, and is committed beside
// the pages.
//
// The pictures go to the folder XM_MANUAL_PICTURES names, or to a scratch
// folder (the test always runs). scripts/manual-pictures.sh makes them into
// docs/manual/images/.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QSpinBox>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "app/frm_main.h"
#include "attendance/ui/frm_yekq.h"
#include "children/ui/frm_showye.h"
#include "children/ui/frm_yeedit.h"
#include "common/clock.h"
#include "common/config.h"
#include "db/database.h"
#include "deposits/deposits.h"
#include "deposits/ui/frm_yjedit.h"
#include "deposits/ui/frm_yjgl.h"
#include "fees/feedesk.h"
#include "fees/payments.h"
#include "fees/ui/frm_showsf.h"
#include "kit/childtree.h"
#include "kit/helpviewer.h"
#include "kit/looks.h"
#include "kit/navigation.h"
#include "management/firststart.h"
#include "management/ui/frm_dbgl.h"
#include "management/ui/frm_szxd.h"
#include "management/ui/frm_xtgl.h"
#include "notices/ui/frm_jftzd.h"
#include "reports/settlement.h"
#include "reports/ui/frm_qfcx.h"
#include "reports/ui/frm_showtj.h"
#include "reports/ui/frm_sftj.h"
#include "reconcile/ui/frm_skdz.h"
#include "fees/paymentcode.h"
#include "support/statements.h"
#include "services/session.h"
#include "services/settings.h"
#include "support/testsupport.h"
#include "tempreceipts/tempreceipts.h"
#include "tempreceipts/ui/frm_lssj.h"
#include "tempreceipts/ui/frm_lssjedit.h"
#include "users/ui/frm_log.h"
#include "users/ui/frm_newmm.h"
#include "users/users.h"

using namespace xm;

namespace {

const QDate kPictureDay(2025, 3, 12);

void settleScreens() {
    for (int i = 0; i < 8; ++i) QApplication::processEvents();
}

QString manualPagesFolder() { return QDir(test::sourceDir()).filePath(QStringLiteral("docs/manual")); }

// The pictures the pages of the manual show: "images/<name>.png" of every
// Markdown picture.
QStringList picturesOfTheManual() {
    QStringList out;
    static const QRegularExpression picture(QStringLiteral("!\\[[^\\]]*\\]\\(images/([^)\\s]+)\\)"));
    const QDir dir(manualPagesFolder());
    for (const QString& page : dir.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(page));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(f.readAll());
        for (auto it = picture.globalMatch(text); it.hasNext();) {
            const QString name = it.next().captured(1);
            if (!out.contains(name)) out << name;
        }
    }
    return out;
}

// Where the pictures go, and which were made.
class ManualCamera {
public:
    ManualCamera() {
        const QString chosen = qEnvironmentVariable("XM_MANUAL_PICTURES");
        dir_ = chosen.isEmpty() ? scratch_.path() : chosen;
        QDir().mkpath(dir_);
    }
    QString folder() const { return dir_; }
    const QStringList& made() const { return made_; }
    // The picture of w as it shows (opaque, PNG).
    void shoot(QWidget& w, const QString& name) {
        settleScreens();
        const QImage img = w.grab().toImage().convertToFormat(QImage::Format_RGB888);
        ASSERT_FALSE(img.isNull()) << qPrintable(name);
        ASSERT_TRUE(img.save(QDir(dir_).filePath(name), "PNG")) << qPrintable(name);
        made_ << name;
    }

private:
    QTemporaryDir scratch_;
    QString dir_;
    QStringList made_;
};

// What follows a payment at the desk while the pictures are made: nothing
// printed, spoken or mailed.
struct QuietDesk : fees::PaymentFollowUp {
    void announce(Money, Money) override {}
    bool printReceipt(const QString&) override { return true; }
    bool mailReceipt(const QString&, const QString&) override { return true; }
};

struct PictureChild {
    const char* xh;
    const char* xm;
    const char* bm;
    const char* nj;
    const char* bj;
    const char* parent;
    const char* phone;
    int januaryDays, februaryDays;
    bool bus;
    bool boy;
};

const PictureChild kPictureChildren[] = {
    {"20240001", "王小明", "wxm", "小班", "小一班", "王建国", "13905710001", 20, 17, false, true},
    {"20240002", "李思琪", "lsq", "小班", "小一班", "李红", "13905710002", 21, 18, false, false},
    {"20240003", "张子涵", "zzh", "小班", "小一班", "张伟", "13905710003", 19, 15, false, false},
    {"20240004", "刘一诺", "lyn", "小班", "小二班", "刘芳", "13905710004", 21, 18, false, false},
    {"20240005", "陈浩宇", "chy", "小班", "小二班", "陈静", "13905710005", 18, 12, false, true},
    {"20240006", "杨欣怡", "yxy", "中班", "中一班", "杨磊", "13905710006", 21, 18, true, false},
    {"20240007", "赵梓萱", "zzx", "中班", "中一班", "赵敏", "13905710007", 20, 16, false, false},
    {"20240008", "黄俊杰", "hjj", "中班", "中一班", "黄强", "13905710008", 21, 18, true, true},
    {"20240009", "周雨桐", "zyt", "大班", "大一班", "周洁", "13905710009", 17, 14, true, false},
    {"20240010", "吴嘉怡", "wjy", "大班", "大一班", "吴军", "13905710010", 21, 18, false, false},
    {"20240011", "徐子墨", "xzm", "大班", "大一班", "徐丽", "13905710011", 21, 17, true, true},
    {"20240012", "孙可馨", "skx", "大班", "大一班", "孙勇", "13905710012", 20, 18, false, false},
};

// The children of the kindergarten: who paid which month, on which day and how.
struct PicturePayment {
    const char* xh;
    int month;
    QDate on;
    const char* way;
};

QString feeCodeOf(Database& db, const char* item) {
    return db.scalar(QStringLiteral("select sfbm from sfxm where sfxm=?"), {QString::fromUtf8(item)}).toString();
}

// A kindergarten started in February 2025: four classes, four fee items,
// twelve children with their attendance, February paid by all but two,
// March by half of them, February's days settled, deposits and two
// temporary receipts.
void buildKindergarten(test::TempProgram& prog) {
    Session& s = prog.session();
    Database& db = prog.db();
    firststart::saveUnit(db, s.settings(), s.path,
                         {QStringLiteral("欣苗幼儿园"), QStringLiteral("花园路18号"), QStringLiteral("0571-88886666"),
                          QDate(2025, 2, 1)});
    ASSERT_TRUE(firststart::saveGradesAndClasses(
                    db, firststart::classLines({{QStringLiteral("小班"), 2}, {QStringLiteral("中班"), 1}, {QStringLiteral("大班"), 1}}))
                    .ok);
    QVector<firststart::FeeLine> items = firststart::usualFeeItems();
    for (firststart::FeeLine& l : items) l.take = l.name != QStringLiteral("伙食退费");
    ASSERT_TRUE(firststart::saveFeeItems(db, items).ok);
    std::array<int, 12> days{};
    for (int m = 1; m <= 12; ++m) days[m - 1] = firststart::workingDays(2025, m);
    firststart::saveFullDays(db, s.settings(), s.path, days);
    loadcs(s);

    const QString common = QStringList{feeCodeOf(db, "伙食费"), feeCodeOf(db, "保育费"), feeCodeOf(db, "书本费")}.join(QLatin1Char(','));
    const QString bus = feeCodeOf(db, "校车费");
    for (const PictureChild& c : kPictureChildren) {
        test::ChildRow r;
        r.xh = QString::fromUtf8(c.xh);
        r.xm = QString::fromUtf8(c.xm);
        r.bm = QString::fromUtf8(c.bm);
        r.nj = QString::fromUtf8(c.nj);
        r.bj = QString::fromUtf8(c.bj);
        r.mq = QString::fromUtf8(c.parent);
        r.sj = QString::fromUtf8(c.phone);
        r.sfgl = c.bus ? common + QLatin1Char(',') + bus : common;
        r.rysj = QDate(2024, 9, 1);
        r.days = {{1, c.januaryDays}, {2, c.februaryDays}};
        test::addChild(db, r);
        // Boys and girls born in the years of their grade.
        const int born = r.nj == QStringLiteral("小班") ? 2021 : r.nj == QStringLiteral("中班") ? 2020 : 2019;
        const int n = r.xh.right(2).toInt();
        db.exec(QStringLiteral("update yeda set xb=?,csny=?,mz=?,jg=? where xh=?"),
                {QString::fromUtf8(c.boy ? "男" : "女"), QDate(born, 1 + n % 12, 3 + n), QStringLiteral("汉族"),
                 QStringLiteral("浙江杭州"), r.xh});
    }

    const PicturePayment paid[] = {
        {"20240001", 2, {2025, 2, 5}, "现金"},   {"20240002", 2, {2025, 2, 5}, "微信"},
        {"20240003", 2, {2025, 2, 5}, "现金"},   {"20240004", 2, {2025, 2, 6}, "刷卡"},
        {"20240006", 2, {2025, 2, 6}, "现金"},   {"20240007", 2, {2025, 2, 6}, "支付宝"},
        {"20240008", 2, {2025, 2, 7}, "现金"},   {"20240010", 2, {2025, 2, 7}, "微信"},
        {"20240011", 2, {2025, 2, 7}, "现金"},   {"20240012", 2, {2025, 2, 7}, "现金"},
        {"20240001", 3, {2025, 3, 10}, "现金"},  {"20240002", 3, {2025, 3, 10}, "微信"},
        {"20240004", 3, {2025, 3, 10}, "现金"},  {"20240006", 3, {2025, 3, 11}, "刷卡"},
        {"20240010", 3, {2025, 3, 11}, "现金"},  {"20240012", 3, {2025, 3, 12}, "微信"},
    };
    QuietDesk after;
    for (const PicturePayment& p : paid) {
        fees::FeeDesk desk(s);
        desk.setPaymentDate(p.on);
        desk.setWay(QString::fromUtf8(p.way));
        desk.setAnnounce(false);
        ASSERT_TRUE(desk.load(QString::fromUtf8(p.xh), QDate(2025, p.month, 1))) << p.xh;
        ASSERT_FALSE(desk.payAndPrint(after).isEmpty()) << p.xh << " " << p.month;
    }
    // February's days and the first day of March are settled.
    int settled = 0;
    for (const reports::DayRow& d : reports::dayList(db)) {
        if (!d.jfsj.startsWith(QStringLiteral("2025-02")) && d.jfsj != QStringLiteral("2025-03-10")) continue;
        const QDate day = QDate::fromString(d.jfsj, Qt::ISODate);
        reports::settleDay(db, d, QDateTime(day, QTime(17, 30)));
        ++settled;
    }
    EXPECT_EQ(settled, 4);

    // Deposits taken when the children came.
    for (const PictureChild& c : kPictureChildren) {
        if (QString::fromUtf8(c.xh) > QStringLiteral("20240008")) continue;
        deposits::take(db, QString::fromUtf8(c.xh), QString::fromUtf8(c.xm), QString::fromUtf8(c.bj), QDate(2024, 9, 1),
                       Money::fromYuan(1000), {});
    }

    // A new pupil's registration and a returning pupil's interest class.
    lssj::Receipt fresh;
    fresh.xm = QStringLiteral("林小雨");
    fresh.xb = QStringLiteral("女");
    fresh.rq = QDate(2025, 3, 11);
    fresh.xslb = lssj::kNew;
    fresh.bj = QStringLiteral("新生班级");
    fresh.csny = QDate(2021, 6, 18);
    fresh.sj = QStringLiteral("13905710013");
    fresh.lines = {{QStringLiteral("报名费"), QStringLiteral("200")}, {QStringLiteral("体检费"), QStringLiteral("80")}};
    fresh.ssje = Money::fromYuan(280);
    lssj::save(s, fresh);
    lssj::Receipt art;
    art.xm = QStringLiteral("杨欣怡");
    art.xb = QStringLiteral("女");
    art.rq = QDate(2025, 3, 12);
    art.xslb = lssj::kOld;
    art.oldxh = QStringLiteral("20240006");
    art.bj = QStringLiteral("中一班");
    art.lines = {{QStringLiteral("美术兴趣班（春季）"), QStringLiteral("600")}};
    art.ssje = Money::fromYuan(600);
    art.way = QStringLiteral("刷卡");
    lssj::save(s, art);
}

QTreeWidgetItem* treeItemNamed(QTreeWidget* tree, const QString& text) {
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

}  // namespace

TEST(ManualPictures, EveryPictureTheManualShowsIsMadeFromTheScreens) {
    test::ensureApp();
    applyLook(kDefaultLook);
    test::TempProgram prog;
    ScriptedMessenger msg{prog.session()};
    Session& s = prog.session();
    s.clock.fix(QDateTime(kPictureDay, QTime(10, 0)));
    ManualCamera camera;

    // ---- A new kindergarten's first start: the assistant, the login, the new password.
    {
        Tfrm_szxd d(s);
        d.show();
        d.edName->setText(QStringLiteral("欣苗幼儿园"));
        d.edAddress->setText(QStringLiteral("花园路18号"));
        d.edTel->setText(QStringLiteral("0571-88886666"));
        const std::pair<int, const char*> pages[] = {
            {Tfrm_szxd::UnitPage, "setup-unit.png"},       {Tfrm_szxd::ClassPage, "setup-classes.png"},
            {Tfrm_szxd::FeePage, "setup-fees.png"},        {Tfrm_szxd::DaysPage, "setup-days.png"},
            {Tfrm_szxd::PrinterPage, "setup-printer.png"}, {Tfrm_szxd::PasswordPage, "setup-password.png"},
            {Tfrm_szxd::KeyPage, "setup-key.png"},
        };
        for (const auto& [page, name] : pages) {
            d.goToPage(page);
            camera.shoot(d, QString::fromUtf8(name));
        }
        d.hide();
    }
    {
        Tfrm_log d(s);
        d.cbName->setEditText(QStringLiteral("admin"));
        d.show();
        camera.shoot(d, QStringLiteral("login.png"));
    }
    {
        Tfrm_newmm d(s, QStringLiteral("admin"), QStringLiteral("qorvk"));
        d.show();
        camera.shoot(d, QStringLiteral("new-password.png"));
    }

    // ---- The kindergarten at work, on 12 March 2025.
    buildKindergarten(prog);
    if (HasFatalFailure()) return;
    ASSERT_EQ(login(app(), "admin", "qorvk", kPictureDay), LoginResult::Ok);
    msg.clear();
    Tfrm_main w(s);
    w.resize(1366, 768);
    w.show();
    settleScreens();
    auto* fees = qobject_cast<Tfrm_showsf*>(w.contentArea()->currentWidget());
    ASSERT_NE(fees, nullptr);
    // 陈浩宇 owes February and March: the arrears panel shows.
    fees->search->setText(QStringLiteral("chy"));
    settleScreens();
    ASSERT_EQ(fees->currentXh(), QStringLiteral("20240005"));
    camera.shoot(w, QStringLiteral("main-window.png"));
    camera.shoot(*fees, QStringLiteral("fee-screen.png"));
    for (int r = 0; r < fees->lines().size(); ++r)
        if (fees->lines()[r].sfxm == QStringLiteral("保育费")) fees->details->selectRow(r);
    if (QDialog* why = fees->explainSelectedLine()) {
        why->show();
        camera.shoot(*why, QStringLiteral("fee-explain.png"));
        why->close();
    }
    {
        Tfrm_jftzd d(s, &w, fees->currentXh());
        d.show();
        camera.shoot(d, QStringLiteral("notices-child.png"));
    }

    // 押金管理 and 临时收据 (buttons of the fee screen).
    ASSERT_TRUE(navigate(QStringLiteral("yjgl"), &w));
    camera.shoot(*w.contentArea()->currentWidget(), QStringLiteral("deposits.png"));
    {
        Tfrm_yjedit d(s, &w);
        d.show();
        // A child of 大一班 without a deposit: a new deposit of 1000 元.
        d.ComboBox1->setCurrentIndex(qMax(0, d.ComboBox1->findText(QStringLiteral("大一班"))));
        d.listClass();
        d.DBAdvGrid1->selectRow(0);
        d.childClicked(0);
        d.sCurrencyEdit1->setValue(1000);
        camera.shoot(d, QStringLiteral("deposit-edit.png"));
    }
    ASSERT_TRUE(navigate(QStringLiteral("lssj"), &w));
    if (auto* t = qobject_cast<Tfrm_lssj*>(w.contentArea()->currentWidget())) {
        t->dateFrom->setDate(QDate(2025, 3, 1));
        t->dateTo->setDate(QDate(2025, 3, 31));
        t->refresh();
        t->showLines(0);
        camera.shoot(*t, QStringLiteral("tempreceipts.png"));
    } else {
        ADD_FAILURE() << "no temporary receipts screen";
    }
    {
        Tfrm_lssjedit d(s, &w);
        d.show();
        d.xmEdit->setText(QStringLiteral("郑小北"));
        d.sjEdit->setText(QStringLiteral("13905710014"));
        d.setLineText(0, QStringLiteral("报名费"), QStringLiteral("200"));
        d.setLineText(1, QStringLiteral("体检费"), QStringLiteral("80"));
        d.recomputeDue();
        camera.shoot(d, QStringLiteral("tempreceipt-edit.png"));
    }

    // 欠费明细 of the fee screen: 小班 this month.
    ASSERT_TRUE(navigate(QStringLiteral("qfcx"), &w));
    if (auto* q = qobject_cast<Tfrm_qfcx*>(w.contentArea()->currentWidget())) {
        settleScreens();
        q->treeClicked(treeItemNamed(q->ye_tree, QStringLiteral("小班")));
        camera.shoot(*q, QStringLiteral("arrears.png"));
    } else {
        ADD_FAILURE() << "no arrears screen";
    }

    // 幼儿管理, a child's record, and the attendance.
    ASSERT_TRUE(navigate(QStringLiteral("showye"), &w));
    if (auto* ye = qobject_cast<Tfrm_showye*>(w.contentArea()->currentWidget())) {
        settleScreens();
        ye->ye_tree->expandAll();
        ye->treeClicked(treeItemNamed(ye->ye_tree, QStringLiteral("小一班")));
        camera.shoot(*ye, QStringLiteral("children-screen.png"));
    } else {
        ADD_FAILURE() << "no child management screen";
    }
    {
        Tfrm_yeedit d(s, &w);
        d.edits = 2;
        d.xh = QStringLiteral("20240006");
        d.setWindowTitle(QStringLiteral("幼儿档案修改"));
        d.show();
        camera.shoot(d, QStringLiteral("child-editor.png"));
    }
    {
        Tfrm_yekq d(s, &w);
        d.show();
        d.months[1]->setChecked(true);  // February beside March
        d.treeClicked(treeItemNamed(d.tree, QStringLiteral("小一班")));
        camera.shoot(d, QStringLiteral("attendance.png"));
    }

    // Month end: the notices of a class, the settlement, the statistics.
    {
        Tfrm_jftzd d(s, &w);
        d.show();
        d.chkPaid->setChecked(true);  // the whole kindergarten, paid or not
        d.refresh();
        camera.shoot(d, QStringLiteral("notices.png"));
    }
    ASSERT_TRUE(navigate(QStringLiteral("sftj"), &w));
    if (auto* st = qobject_cast<Tfrm_sftj*>(w.contentArea()->currentWidget())) {
        settleScreens();
        for (int r = 0; r < st->DBAdvGrid1->rowCount(); ++r)
            if (st->DBAdvGrid1->item(r, 3) && st->DBAdvGrid1->item(r, 3)->text() == QStringLiteral("2025-03-10")) st->dayClicked(r);
        camera.shoot(*st, QStringLiteral("settlement.png"));
    } else {
        ADD_FAILURE() << "no settlement screen";
    }
    ASSERT_TRUE(navigate(QStringLiteral("zhtj"), &w));
    if (auto* tj = qobject_cast<Tfrm_showtj*>(w.contentArea()->currentWidget())) {
        tj->pages->setCurrentIndex(0);
        tj->sfm->setCurrentIndex(2);  // March
        tj->sfmChange();
        camera.shoot(*tj, QStringLiteral("statistics.png"));
    } else {
        ADD_FAILURE() << "no statistics screen";
    }
    // 收款对账: a WeChat Pay bill of March's transfers.
    {
        const auto line = [](const char* number, const QString& payer, const char* amount, const QString& remark) {
            test::BillLine l;
            l.time = QStringLiteral("2025-03-11 20:%1:06").arg(QString::fromUtf8(number).right(2));
            l.payer = payer;
            l.amount = QString::fromUtf8(amount);
            l.remark = remark;
            l.number = QStringLiteral("100003912025031100%1").arg(QString::fromUtf8(number));
            return l;
        };
        const QDate march(2025, 3, 1);
        const QString bill = prog.file(QStringLiteral("微信支付账单(20250301-20250312).csv"));
        test::writeAll(bill, test::weChatBill({
                                 line("11", QStringLiteral("张伟"), "1225.00", QStringLiteral("张子涵三月 ") + fees::paymentCode(QStringLiteral("20240003"), march)),
                                 line("12", QStringLiteral("赵敏"), "1240.00", fees::paymentCode(QStringLiteral("20240007"), march)),
                                 line("13", QStringLiteral("黄强"), "1400.00", fees::paymentCode(QStringLiteral("20240008"), march)),
                                 line("14", QStringLiteral("周洁"), "1360.00", QStringLiteral("周雨桐伙食费保育费")),
                                 line("15", QStringLiteral("李*"), "500.00", QStringLiteral("/")),
                             }));
        Tfrm_skdz d(s, &w);
        d.resize(1180, 560);
        d.show();
        if (d.openStatement(bill))
            camera.shoot(d, QStringLiteral("reconcile.png"));
        else
            ADD_FAILURE() << "the bill was not read: " << qPrintable(msg.lastText());
    }
    ASSERT_TRUE(navigate(QStringLiteral("qyxx"), &w));
    camera.shoot(*w.contentArea()->currentWidget(), QStringLiteral("overview.png"));

    // Backups, and the settings of a seat that shares a server.
    {
        Tfrm_dbgl d(s, &w);
        d.edPath->setText(QStringLiteral("/media/收费室U盘/欣苗备份/"));
        d.show();
        camera.shoot(d, QStringLiteral("backup.png"));
        d.edPath->clear();
    }
    {
        Tfrm_xtgl d(s, &w);
        d.show();
        for (int i = 0; i < d.pages()->count(); ++i)
            if (d.pages()->tabText(i) == QStringLiteral("数据库连接")) d.pages()->setCurrentIndex(i);
        d.ckServer->setChecked(true);
        d.edServerHost->setText(QStringLiteral("192.168.1.10"));
        d.edServerDb->setText(QStringLiteral("kindergarten"));
        d.edServerUser->setText(QStringLiteral("office"));
        camera.shoot(d, QStringLiteral("server-settings.png"));
    }

    // The manual itself, open at the fee screen's page (with the pictures committed beside it).
    setManualFolder(manualPagesFolder());
    if (HelpViewer* v = openManual(s.messenger(), QStringLiteral("fee-screen.md"), &w)) {
        v->resize(900, 640);
        camera.shoot(*v, QStringLiteral("help-viewer.png"));
        v->close();
    } else {
        ADD_FAILURE() << "the manual did not open";
    }
    setManualFolder({});

    // Nothing went wrong on the way.
    for (const ShownMessage& m : msg.shown())
        EXPECT_TRUE(m.icon != MsgIcon::Error && m.icon != MsgIcon::Warning) << qPrintable(m.text);

    // Every picture the manual shows is one of these, and is committed beside the pages.
    const QStringList wanted = picturesOfTheManual();
    EXPECT_FALSE(wanted.isEmpty());
    for (const QString& name : wanted) {
        EXPECT_TRUE(camera.made().contains(name)) << "the manual shows images/" << qPrintable(name)
                                                  << ", which no screen test makes";
        EXPECT_TRUE(QFile::exists(QDir(manualPagesFolder()).filePath(QStringLiteral("images/") + name)))
            << "images/" << qPrintable(name) << " is not in docs/manual";
    }
    for (const QString& name : camera.made()) {
        const QImage img(QDir(camera.folder()).filePath(name));
        EXPECT_FALSE(img.isNull()) << qPrintable(name);
        EXPECT_LE(img.width(), 1400) << qPrintable(name);
    }
}
