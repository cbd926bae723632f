// Everything the program is made of, in one list. To add a screen: include its
// header and add one line under "Screens" with its key, the permission that
// opens it (empty: everybody) and how it is made. The main window's navigation
// items and the screens' buttons open screens and dialogs by key; a key with
// no line here leaves its item or button disabled.
#include "app/wiring.h"

#include <QPointer>
#include <QTimer>
#include <memory>
#include <type_traits>

#include "kit/navigation.h"
#include "attendance/ui/frm_kqjsjdr.h"
#include "attendance/ui/frm_yekq.h"
#include "children/ui/frm_dryexx.h"
#include "children/ui/frm_plbsf.h"
#include "children/ui/frm_plglsfxm.h"
#include "children/ui/frm_pltb.h"
#include "children/ui/frm_showsr.h"
#include "children/ui/frm_showye.h"
#include "children/ui/frm_zx.h"
#include "children/yeedit.h"
#include "services/session.h"
#include "common/messages.h"
#include "deposits/ui/frm_yjgl.h"
#include "fees/receiptmail.h"
#include "fees/speech.h"
#include "fees/ui/frm_showsf.h"
#include "fees/ui/printxb.h"
#include "goods/ui/frm_wpgl.h"
#include "management/ui/frm_dbgl.h"
#include "management/ui/frm_showxtcs.h"
#include "management/ui/frm_szxd.h"
#include "management/ui/frm_xtgl.h"
#include "notices/ui/frm_jftzd.h"
#include "reconcile/ui/frm_skdz.h"
#include "tempreceipts/ui/frm_lssjedit.h"
#include "upgrade/ui/frm_upgrade.h"
#include "report/report.h"
#include "kit/gridtools.h"
#include "kit/reportprint.h"
#include "reports/ui/frm_qfcx.h"
#include "reports/ui/frm_qyxx.h"
#include "reports/ui/frm_sftj.h"
#include "reports/ui/frm_showtj.h"
#include "tempreceipts/ui/frm_lssj.h"
#include "users/ui/frm_sfyz.h"
#include "users/ui/frm_showyfgl.h"
#include "vehicles/ui/frm_clgl.h"

namespace xm {

namespace {

Access everybody() { return Access{}; }
Access needs(const char* permission, bool passwordAgain = false) {
    return Access{QString::fromUtf8(permission), passwordAgain};
}

// A screen is made with the session when it takes one (Screen(Session&,
// QWidget* parent)), else with its parent only.
template <class Screen>
ScreenFactory make(Session& s) {
    return [&s]() -> QWidget* {
        if constexpr (std::is_constructible_v<Screen, Session&, QWidget*>)
            return new Screen(s, nullptr);
        else
            return new Screen(nullptr);
    };
}

// A dialog made the same way, for the runners that look at it afterwards.
template <class Dialog>
std::unique_ptr<Dialog> made(Session& s, QWidget* parent) {
    if constexpr (std::is_constructible_v<Dialog, Session&, QWidget*>)
        return std::make_unique<Dialog>(s, parent);
    else
        return std::make_unique<Dialog>(parent);
}

template <class Dialog>
DialogRunner modal(Session& s) {
    return [&s](QWidget* parent) {
        if constexpr (std::is_constructible_v<Dialog, Session&, QWidget*>) {
            Dialog d(s, parent);
            d.exec();
        } else {
            Dialog d(parent);
            d.exec();
        }
        return true;
    };
}

// The outside services of the running program.
struct PrintedReceipts : ReceiptPrinter {
    explicit PrintedReceipts(Session& s) : session(s) {}
    Session& session;
    bool printReceipt(const QString& lsh) override { return printxb(session, lsh); }
};
struct PrintedTempReceipts : TempReceiptPrinter {
    explicit PrintedTempReceipts(Session& s) : session(s) {}
    Session& session;
    void printTempReceipt(const QString& lsh) override { xm::printTempReceipt(session, lsh); }
};
struct PrinterDialog : ReportPrinter {
    explicit PrinterDialog(Session& s) : session(s) {}
    Session& session;
    bool printWithDialog(const report::Report& r, QWidget* parent) override {
        QString error;
        const bool ok = report::printWithDialog({&r}, parent, {}, &error);
        if (!ok && !error.isEmpty()) showMessage(session.messenger(), error, QStringLiteral("错误"), MsgIcon::Error);
        return ok;
    }
};
struct GoodsVouchers : VoucherPrinter {
    explicit GoodsVouchers(Session& s) : session(s) {}
    Session& session;
    void printVoucher(const QString& lsh) override { printGoodsVoucher(session, lsh); }
};
struct Drawer : CashDrawer {
    explicit Drawer(Session& s) : session(s) {}
    Session& session;
    void open(const QString& jffs) override { openCashDrawer(session, jffs); }
};
struct Loudspeaker : Announcer {
    explicit Loudspeaker(Session& s) : session(s) {}
    Session& session;
    void announce(Money due, Money received) override {
        ClipObserver observer;
        if (AnnouncementListener* l = session.announcementListener.get())
            observer = [l](const QString& clip, bool played) { l->clipFinished(clip, played); };
        announcePayment(session.folders(), due, received, session.yylb, std::move(observer));
    }
};
struct MailedReceipts : ReceiptMailer {
    explicit MailedReceipts(Session& s) : session(s) {}
    Session& session;
    bool mailReceipt(const QString& lsh, const QString& xh) override { return send_email(session, lsh, xh); }
};
struct Camera : PhotoCapturer {
    explicit Camera(Session& s) : session(s) {}
    Session& session;
    QImage capture(QWidget* parent) override {
        auto d = made<Tfrm_zx>(session, parent);
        return d->exec() == QDialog::Accepted ? d->photo() : QImage();
    }
};
struct PasswordDialog : PasswordReentry {
    explicit PasswordDialog(Session& s) : session(s) {}
    Session& session;
    bool askAgain(QWidget* parent) override { return askPasswordAgain(session, parent); }
};

}  // namespace

namespace {
Session* g_program = nullptr;
}

Session& app() {
    static Session state;
    return g_program ? *g_program : state;
}

void useAsProgramSession(Session* s) { g_program = s; }

void installOutsideServices(Session& s) {
    s.receiptPrinter = std::make_unique<PrintedReceipts>(s);
    s.tempReceiptPrinter = std::make_unique<PrintedTempReceipts>(s);
    s.reportPrinter = std::make_unique<PrinterDialog>(s);
    s.voucherPrinter = std::make_unique<GoodsVouchers>(s);
    s.cashDrawer = std::make_unique<Drawer>(s);
    s.announcer = std::make_unique<Loudspeaker>(s);
    s.receiptMailer = std::make_unique<MailedReceipts>(s);
    s.photoCapturer = std::make_unique<Camera>(s);
    s.passwordReentry = std::make_unique<PasswordDialog>(s);
    s.gridPreviewer = screenGridPreviewer(s);
    s.saveFileAsker = screenSaveFileAsker();
}

void wireProgram(Session& s) {
    useNavigationOf(s);

    // ---- Screens of the content area: key, how it is made, who may open it.
    //      Navigation items: 收费管理 showsf, 幼儿管理 showye, 生日提醒 showsr,
    //      物品管理 (and the hidden 固定资产) wpgl, 全园信息 qyxx, 综合统计 zhtj,
    //      车辆管理 clgl. Fee screen buttons: 欠费明细 qfcx, 收费统计 sftj,
    //      押金管理 yjgl, 临时收据 lssj. 用户管理 showyfgl, 基础资料 showxtcs.
    registerScreen("showsf", make<Tfrm_showsf>(s), needs("收费管理"));
    registerScreen("showye", make<Tfrm_showye>(s), needs("幼儿管理"));
    registerScreen("showsr", make<Tfrm_showsr>(s), everybody());
    registerScreen("showyfgl", make<Tfrm_showyfgl>(s), needs("用户管理"));
    registerScreen("showxtcs", make<Tfrm_showxtcs>(s), needs("基础资料"));
    registerScreen("wpgl", make<Tfrm_wpgl>(s), needs("物品管理"));
    registerScreen("clgl", make<Tfrm_clgl>(s), everybody());
    registerScreen("qyxx", make<Tfrm_qyxx>(s), needs("全园信息"));
    registerScreen("zhtj", make<Tfrm_showtj>(s), needs("综合统计"));
    registerScreen("qfcx", make<Tfrm_qfcx>(s), everybody());
    registerScreen("sftj", make<Tfrm_sftj>(s), everybody());
    registerScreen("yjgl", make<Tfrm_yjgl>(s), everybody());
    registerScreen("lssj", make<Tfrm_lssj>(s), everybody());

    // ---- Dialogs: key, how it runs, who may open it.
    //      Top buttons: 幼儿考勤 yekq, 数据管理 sjgl, 用户管理 showyfgl;
    //      About box: 软件升级 rjsj (also opened by the version check);
    //      系统管理 panel: 系统设置 xtsz, 数据管理 sjgl, 设置向导 szxd.
    //      Child management: 批量调班 pltb, 批量关联收费项目 plsf, 批量本月不收费 plbsf, 导入幼儿基本信息.. yedr,
    //      幼儿考勤 yekq. Attendance window: 导入考勤机数据 kqjdr.
    //      Comprehensive statistics: 缴费通知单/证明 jftzd-tj, 收款对账 skdz.
    registerDialog("yekq", modal<Tfrm_yekq>(s), needs("幼儿管理"));
    // The main window reloads the settings after this dialog, however it was closed.
    registerDialog("xtsz", modal<Tfrm_xtgl>(s), needs("系统设置"));
    // Data management: after the user's password once more.
    registerDialog("sjgl", modal<Tfrm_dbgl>(s), needs("数据管理", true));
    // The set-up assistant (系统管理 panel 设置向导; the first start runs it
    // before the login): it sets passwords and the database key, so the same
    // access as data management.
    registerDialog("szxd", modal<Tfrm_szxd>(s), needs("数据管理", true));
    // The birthday reminder when the main window is first shown: once its
    // first page (fee collection) is in place, the notice, then the birthday
    // page with tomorrow's list.
    registerDialog("srtx", [&s](QWidget* mainWindow) {
        QPointer<QWidget> main(mainWindow);
        QTimer::singleShot(0, [&s, main] {
            if (main) show_srye(s, main, true);
        });
        return true;
    }, everybody());
    // The online upgrade window 软件升级 (not modal; a new one each time): the
    // About box's button and the main window's version check.
    registerDialog("rjsj", [&s](QWidget*) {
        openUpgradeWindow(s);
        return true;
    }, everybody());
    // The child management screen reloads its tree and list after these two.
    registerDialog("pltb", modal<Tfrm_pltb>(s), needs("幼儿管理"));
    registerDialog("yedr", [&s](QWidget* parent) {
        auto d = made<Tfrm_dryexx>(s, parent);
        d->exec();
        if (!d->touched()) return false;
        // Open lists (fee collection, goods) read the children afresh.
        QPointer<Session> session(&s);
        QTimer::singleShot(0, [session] {
            if (session) emit session->childrenChanged();
        });
        return true;
    }, needs("幼儿管理"));
    registerDialog("plsf", modal<Tfrm_plglsfxm>(s), needs("幼儿管理"));
    // 批量本月不收费: many children and months at once.
    registerDialog("plbsf", modal<Tfrm_plbsf>(s), needs("本月不收费"));
    // Fee notices and payment statements: 缴费通知单 of the fee screen (the
    // child shown, given as the subject "xh") and of the comprehensive
    // statistics (a class, a grade or all), each behind its screen's permission.
    const DialogRunner papers = [&s](QWidget* parent) {
        const QVariantMap subject = navigationSubject();
        const QString xh = subject.value(QStringLiteral("xh")).toString().trimmed();
        if (subject.contains(QStringLiteral("xh")) && xh.isEmpty()) {
            showMessage(s.messenger(), QStringLiteral("请先选择幼儿。"), QStringLiteral("操作提示"));
            return false;
        }
        Tfrm_jftzd d(s, parent, xh);
        d.exec();
        return true;
    };
    registerDialog("jftzd", papers, needs("收费管理"));
    registerDialog("jftzd-tj", papers, needs("综合统计"));
    // 收款对账 (a button of the comprehensive statistics): statements of
    // transfers taken in as payments, so behind the fee collection's permission.
    registerDialog("skdz", modal<Tfrm_skdz>(s), needs("收费管理"));
    // The attendance window reloads its list when counts were written.
    registerDialog("kqjdr", [&s](QWidget* parent) {
        auto d = made<Tfrm_kqjsjdr>(s, parent);
        d->exec();
        return d->written();
    }, needs("幼儿管理"));

    // ---- The page of the clerk's manual (docs/manual/) that F1 opens over
    //      each screen and dialog; a key without one opens the contents.
    const std::pair<const char*, const char*> manualPages[] = {
        {"showsf", "fee-screen.md"},         {"showye", "children-screen.md"}, {"pltb", "children-screen.md"},
        {"plsf", "children-screen.md"},      {"plbsf", "children-screen.md"}, {"yedr", "children-screen.md"},
        {"yekq", "attendance-screen.md"},    {"kqjdr", "attendance-screen.md"}, {"jftzd", "notices-screen.md"},
        {"jftzd-tj", "notices-screen.md"},   {"sftj", "settlement-screen.md"}, {"zhtj", "statistics-screen.md"},
        {"qyxx", "statistics-screen.md"},    {"qfcx", "arrears-screen.md"},   {"yjgl", "deposits-screen.md"},
        {"lssj", "tempreceipts-screen.md"},  {"sjgl", "backup-screen.md"},    {"szxd", "first-start.md"},
        {"xtsz", "first-start.md"},          {"showxtcs", "first-start.md"},  {"skdz", "reconcile-screen.md"},
    };
    for (const auto& [key, page] : manualPages) setManualPage(QString::fromUtf8(key), QString::fromUtf8(page));
}

}  // namespace xm
