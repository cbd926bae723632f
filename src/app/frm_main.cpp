#include "app/frm_main.h"

#include "kit/restart.h"
#include "common/config.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QResizeEvent>
#include <QVariant>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/frm_about.h"
#include "kit/helpviewer.h"
#include "kit/uiutil.h"
#include "services/session.h"
#include "common/clock.h"
#include "services/backup.h"
#include "services/head.h"
#include "common/messages.h"
#include "services/settings.h"
#include "upgrade/service.h"
#include "upgrade/version.h"
#include "upgrade/versioncheck.h"
#include "users/permissions.h"
#include "users/ui/frm_editmm.h"
#include "users/ui/frm_lock.h"

namespace xm {

namespace {

// A navigation item opens the screen wired under its key (see wiring.cpp,
// which also says who may open it); an item whose screen is not wired is disabled.
struct NavItem {
    const char* caption;
    const char* screen;  // empty: the 系统管理 panel
    const char* icon;
};

const NavItem kItems[Tfrm_main::kItemCount] = {
    {"收费管理", "showsf", "image/nav_sfgl.png"},
    {"幼儿管理", "showye", "image/nav_yegl.png"},
    {"生日提醒", "showsr", "image/nav_srtx.png"},
    {"固定资产", "wpgl", "image/nav_wpgl.png"},
    {"物品管理", "wpgl", "image/nav_wpgl.png"},
    {"全园信息", "qyxx", "image/nav_qyxx.png"},
    {"综合统计", "zhtj", "image/nav_zhtj.png"},
    {"车辆管理", "clgl", "image/nav_clgl.png"},
    {"系统管理", "", "image/nav_xtgl.png"},
};

// Keys of the buttons that open a wired screen or dialog.
const char* const kUserScreen = "showyfgl";
const char* const kDataDialog = "sjgl";
const char* const kAttendanceDialog = "yekq";
const char* const kSettingsDialog = "xtsz";
const char* const kBasicDataScreen = "showxtcs";
const char* const kSetupDialog = "szxd";

const char* const kLeftGlyph = "image/left.bmp";
const char* const kRightGlyph = "image/right.bmp";

// A status panel: asks for its nominal width but yields when the window is narrower.
class PanelLabel : public QLabel {
public:
    PanelLabel(int width, QWidget* parent) : QLabel(parent), width_(width) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setTextFormat(Qt::PlainText);
    }
    QSize sizeHint() const override { return {width_, QLabel::sizeHint().height()}; }
    // A narrow window squeezes a panel down to its text, never into it.
    QSize minimumSizeHint() const override {
        const int text = fontMetrics().horizontalAdvance(this->text()) + contentsMargins().left() +
                         contentsMargins().right() + 2 * margin() + 16;
        return {qMin(width_, qMax(60, text)), QLabel::minimumSizeHint().height()};
    }

private:
    int width_;
};

QString s(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

Tfrm_main::Tfrm_main(Session& session, QWidget* parent) : QMainWindow(parent), session_(session) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(session_.softtitle);
    setWindowIcon(loadIcon(session_.folders(), QStringLiteral("image/logo.jpg")));
    resize(1200, 760);
    setMinimumSize(900, 600);

    auto* central = new QWidget(this);
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    buildTop(central);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    navBar_ = buildNavigation(central);
    body->addWidget(navBar_);

    splitter_ = new QToolButton(central);
    splitter_->setObjectName(QStringLiteral("navSplitter"));
    splitter_->setToolTip(QStringLiteral("单击鼠标左键显示或隐藏左边菜单栏"));
    splitter_->setFixedWidth(12);
    splitter_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    splitter_->setAutoRaise(true);
    splitter_->setIconSize(QSize(8, 40));
    glyph_ = s(kLeftGlyph);
    splitter_->setIcon(loadIcon(session_.folders(), glyph_));
    connect(splitter_, &QToolButton::clicked, this, &Tfrm_main::toggleNavigation);
    body->addWidget(splitter_);

    pright_ = new QStackedWidget(central);
    pright_->setObjectName(QStringLiteral("pright"));
    auto* blank = new QLabel(pright_);
    blank->setAlignment(Qt::AlignCenter);
    const QPixmap logo = loadPixmap(session_.folders(), QStringLiteral("image/logo.jpg"));
    if (!logo.isNull()) blank->setPixmap(logo.scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pright_->addWidget(blank);
    body->addWidget(pright_, 1);
    root->addLayout(body, 1);
    connect(pright_, &QStackedWidget::currentChanged, this, [this] { followContent(); });
    connect(pright_, &QStackedWidget::widgetRemoved, this, [this] { followContent(); });
    setCentralWidget(central);

    buildStatusBar();

    for (QWidget* w : findChildren<QWidget*>()) w->setToolTipDuration(10000);

    setScreenHost(this);
    refreshAvailability();
    connect(&session_, &Session::statusChanged, this, [this](const QString& text, int index) {
        if (index >= 0 && index < 5 && panels_[index]) panels_[index]->setText(text);
    });

    // Start-up after login: user, title, settings, clock.
    fillUserPanel();
    session_.set_ztlxx(session_.softtitle, 0);
    if (session_.ini) loadcs(session_);
    connect(&clock_, &QTimer::timeout, this, &Tfrm_main::tickClock);
    clock_.start(1000);
    tickClock();

    // The version check: a newer version on the update service opens the
    // upgrade window (once per run).
    const QString folder = session_.path;
    versionCheck_ = new VersionCheck([folder] { return loadUpdateService(folder); }, programVersion(), this);
    connect(versionCheck_, &VersionCheck::newerVersion, this, [this] {
        if (upgradeOffered_) return;
        upgradeOffered_ = true;
        runDialog(QStringLiteral("rjsj"), this);
    });
}

Tfrm_main::~Tfrm_main() {
    // The screens go with the content area after this: nothing follows them any more.
    disconnect(pright_, nullptr, this, nullptr);
    setScreenHost(nullptr);
}

void Tfrm_main::buildTop(QWidget* parent) {
    auto* banner = new Banner(session_.folders(), parent, true);
    banner->setObjectName(QStringLiteral("banner"));
    banner->setFixedHeight(112);
    auto* lay = new QVBoxLayout(banner);
    lay->setContentsMargins(12, 0, 12, 4);
    lay->addStretch(1);
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    row->addStretch(1);
    struct Top { const char* caption; const char* icon; void (Tfrm_main::*slot)(); const char* key; };
    const Top tops[] = {
        {"锁定系统", "image/top_lock.png", &Tfrm_main::lockSystem, ""},
        {"修改密码", "image/top_key.png", &Tfrm_main::changePassword, ""},
        {"用户管理", "image/top_users.png", &Tfrm_main::userManagement, kUserScreen},
        {"数据管理", "image/top_data.png", &Tfrm_main::dataManagement, kDataDialog},
        {"幼儿考勤", "image/top_kq.png", &Tfrm_main::attendance, kAttendanceDialog},
        {"帮助", "image/top_help.png", &Tfrm_main::manual, ""},
        {"关于...", "image/top_about.png", &Tfrm_main::about, ""},
        {"退出系统", "image/top_exit.png", nullptr, ""},
    };
    for (const Top& t : tops) {
        auto* b = new QToolButton(banner);
        b->setObjectName(QStringLiteral("topButton"));
        b->setText(s(t.caption));
        b->setIcon(loadIcon(session_.folders(), s(t.icon)));
        b->setIconSize(QSize(20, 20));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        if (t.slot)
            connect(b, &QToolButton::clicked, this, t.slot);
        else
            connect(b, &QToolButton::clicked, this, [this] { requestExit(); });
        b->setProperty("wiringKey", s(t.key));
        row->addWidget(b);
        topButtons_ << b;
    }
    lay->addLayout(row);
    // 帮助 opens its menu: 用户手册 (F1 opens the page of what is in front).
    helpMenu_ = new QMenu(this);
    QAction* manualAction = helpMenu_->addAction(QStringLiteral("用户手册"), this, &Tfrm_main::manual);
    manualAction->setObjectName(QStringLiteral("manualAction"));
    manualAction->setShortcut(QKeySequence(Qt::Key_F1));
    manualAction->setShortcutContext(Qt::WidgetShortcut);  // shown in the menu; the F1 key itself is the window's
    if (QToolButton* help = topButton(QStringLiteral("帮助"))) {
        help->setMenu(helpMenu_);
        help->setPopupMode(QToolButton::InstantPopup);
    }
    installHelpKey(this, [this] { helpInFront(); });
    banner->setStyleSheet(QStringLiteral(
        "QToolButton#topButton { color: white; border: 1px solid transparent; border-radius: 4px;"
        " padding: 4px 10px; background: transparent; }"
        "QToolButton#topButton:hover { background: rgba(255,255,255,48); border-color: rgba(255,255,255,90); }"
        "QToolButton#topButton:pressed { background: rgba(0,0,0,40); }"
        "QToolButton#topButton::menu-indicator { image: none; width: 0; }"));
    parent->layout()->addWidget(banner);
}

QWidget* Tfrm_main::buildNavigation(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("navBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedWidth(176);
    auto* lay = new QVBoxLayout(bar);
    lay->setContentsMargins(0, 8, 0, 8);
    lay->setSpacing(2);
    for (int i = 0; i < kItemCount; ++i) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QStringLiteral("navItem"));
        b->setText(s(kItems[i].caption));
        b->setIcon(loadIcon(session_.folders(), s(kItems[i].icon)));
        b->setIconSize(QSize(28, 28));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setMinimumHeight(42);
        b->setCheckable(i != 8);
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        QFont f = b->font();
        f.setPointSizeF(f.pointSizeF() * 1.1);
        b->setFont(f);
        // The check mark follows setan only, not the click itself.
        connect(b, &QToolButton::clicked, this, [this, i, b] {
            if (i != 8) b->setChecked(active_ == i);
            clickItem(i);
        });
        lay->addWidget(b);
        nav_[i] = b;
    }
    nav_[3]->setVisible(false);  // 固定资产: not shown in the bar

    sysPanel_ = new QWidget(bar);
    sysPanel_->setObjectName(QStringLiteral("navPanel"));
    sysPanel_->setAttribute(Qt::WA_StyledBackground);
    auto* pl = new QVBoxLayout(sysPanel_);
    pl->setContentsMargins(10, 2, 10, 2);
    pl->setSpacing(4);
    struct Btn { const char* caption; void (Tfrm_main::*slot)(); const char* key; };
    const Btn btns[] = {{"系统设置", &Tfrm_main::systemSettings, kSettingsDialog},
                        {"用户管理", &Tfrm_main::userManagement, kUserScreen},
                        {"数据管理", &Tfrm_main::dataManagement, kDataDialog},
                        {"基础资料", &Tfrm_main::basicData, kBasicDataScreen},
                        {"设置向导", &Tfrm_main::setupAssistant, kSetupDialog}};
    for (const Btn& d : btns) {
        auto* b = new QPushButton(s(d.caption), sysPanel_);
        b->setObjectName(QStringLiteral("panelButton"));
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QPushButton::clicked, this, d.slot);
        b->setProperty("wiringKey", s(d.key));
        pl->addWidget(b);
        panelButtons_ << b;
    }
    lay->addWidget(sysPanel_);
    lay->addStretch(1);
    return bar;
}

void Tfrm_main::buildStatusBar() {
    static const int widths[5] = {280, 450, 250, 250, 150};
    static const char* const initial[5] = {"幼儿园收费管理系统 V2.4", "", "现在时间：", "", "就绪"};
    QStatusBar* sb = statusBar();
    sb->setSizeGripEnabled(false);
    for (int i = 0; i < 5; ++i) {
        panels_[i] = new PanelLabel(widths[i], sb);
        QFont f = panels_[i]->font();
        f.setPointSizeF(9);
        panels_[i]->setFont(f);
        const QString kept = session_.statusText[i];
        panels_[i]->setText(kept.isEmpty() ? s(initial[i]) : kept);
        sb->addWidget(panels_[i], i == 4 ? 1 : 0);
    }
    panels_[4]->setText(s(initial[4]));
}

void Tfrm_main::fillUserPanel() {
    const Session& a = session_;
    session_.set_ztlxx(QStringLiteral("用户名【") + a.yfm + QStringLiteral("】用户类别【") + a.yflb +
                        QStringLiteral("】用户角色【") + a.yfjs + QStringLiteral("】"),
                    1);
}

QString Tfrm_main::panelText(int index) const {
    return index >= 0 && index < 5 ? panels_[index]->text() : QString();
}

void Tfrm_main::tickClock() {
    session_.set_ztlxx(session_.now().toString(QStringLiteral("yyyy年MM月dd日 hh时mm分ss秒")), 2);
}

void Tfrm_main::embed(QWidget* screen) {
    if (pright_->indexOf(screen) < 0) {
        screen->setParent(pright_, Qt::Widget);  // borderless, inside the content area
        pright_->addWidget(screen);
    }
    pright_->setCurrentWidget(screen);
    screen->show();
    screen->raise();
}

void Tfrm_main::markNavigation(const QString& key) {
    int index = -1;
    for (int i = 0; i < kItemCount && index < 0; ++i)
        if (key == s(kItems[i].screen) && !nav_[i]->isHidden()) index = i;
    if (index >= 0) setan(index);
}

void Tfrm_main::followContent() {
    QWidget* front = pright_->currentWidget();
    const QString key = keyOfScreen(front);
    if (key.isEmpty()) {
        setan(-1);
    } else if (active_ < 0 || s(kItems[active_].screen) != key) {
        setan(-1);
        markNavigation(key);
    }
    // The count of the screen in front; none of another screen.
    const QString status = screenStatus(front);
    if (!panels_[4]) return;
    if (!status.isEmpty())
        session_.set_ztlxx(status, 4);
    else if (isScreenStatus(panels_[4]->text()))
        session_.set_ztlxx(QStringLiteral("就绪"), 4);
}

void Tfrm_main::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    foldNavigation(width() < kFoldBelow);
}

void Tfrm_main::foldNavigation(bool fold) {
    if (fold == folded_) return;
    folded_ = fold;
    for (int i = 0; i < kItemCount; ++i) {
        nav_[i]->setToolButtonStyle(fold ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        nav_[i]->setToolTip(fold ? nav_[i]->text() : QString());
    }
    // The 系统管理 buttons need the width of their captions: folded, the item
    // opens them as a menu instead.
    if (fold) sysPanel_->hide();
    navBar_->setFixedWidth(fold ? 56 : 176);
}

void Tfrm_main::refreshAvailability() {
    for (int i = 0; i < kItemCount; ++i)
        if (*kItems[i].screen) nav_[i]->setEnabled(hasScreen(s(kItems[i].screen)));
    for (QToolButton* b : topButtons_) {
        const QString key = b->property("wiringKey").toString();
        if (!key.isEmpty()) b->setEnabled(isWired(key));
    }
    for (QPushButton* b : panelButtons_) {
        const QString key = b->property("wiringKey").toString();
        if (!key.isEmpty()) b->setEnabled(isWired(key));
    }
}

void Tfrm_main::setan(int index) {
    active_ = index;
    for (int i = 0; i < kItemCount; ++i)
        if (nav_[i]->isCheckable()) nav_[i]->setChecked(i == index);
}

void Tfrm_main::clickItem(int index) {
    if (index < 0 || index >= kItemCount) return;
    const NavItem& item = kItems[index];
    if (!*item.screen) {
        if (!folded_) {
            sysPanel_->setVisible(!sysPanel_->isVisible());
            return;
        }
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (QPushButton* b : panelButtons_) {
            QAction* a = menu->addAction(b->text(), b, &QPushButton::click);
            a->setEnabled(b->isEnabled());
        }
        menu->popup(nav_[index]->mapToGlobal(QPoint(nav_[index]->width(), 0)));
        return;
    }
    if (!nav_[index]->isEnabled()) return;
    const QString key = s(item.screen);
    if (!hasScreen(key)) return;
    if (!navigate(key, this)) return;
    setan(index);  // the item clicked, also when another item shares its screen
}

QToolButton* Tfrm_main::topButton(const QString& caption) const {
    for (QToolButton* b : topButtons_)
        if (b->text() == caption) return b;
    return nullptr;
}

QPushButton* Tfrm_main::panelButton(const QString& caption) const {
    for (QPushButton* b : panelButtons_)
        if (b->text() == caption) return b;
    return nullptr;
}

bool Tfrm_main::navigationVisible() const { return navBar_->isVisibleTo(const_cast<Tfrm_main*>(this)); }

void Tfrm_main::toggleNavigation() {
    const bool show = !navigationVisible();
    navBar_->setVisible(show);
    glyph_ = s(show ? kLeftGlyph : kRightGlyph);
    splitter_->setIcon(loadIcon(session_.folders(), glyph_));
}

void Tfrm_main::lockSystem() {
    auto* lock = new Tfrm_lock(session_, this, [this] { return requestExit(); });
    lock->show();
    hide();
}

void Tfrm_main::changePassword() {
    Tfrm_editmm d(session_, this);
    d.exec();
}

void Tfrm_main::userManagement() { navigate(s(kUserScreen), this); }

void Tfrm_main::dataManagement() { navigate(s(kDataDialog), this); }

void Tfrm_main::attendance() { navigate(s(kAttendanceDialog), this); }

void Tfrm_main::about() {
    Tfrm_about d(session_, this);
    d.exec();
}

void Tfrm_main::systemSettings() {
    if (!navigate(s(kSettingsDialog), this)) return;
    if (session_.ini) loadcs(session_);
}

void Tfrm_main::basicData() { navigate(s(kBasicDataScreen), this); }

void Tfrm_main::setupAssistant() {
    if (!navigate(s(kSetupDialog), this)) return;
    // Receipts and titles print what the assistant stored.
    if (session_.ini) loadcs(session_);
    // Open pages (basic data, fee collection) read the grades, fee items and settings afresh.
    emit session_.feeItemsChanged();
    emit session_.settingsChanged();
}

void Tfrm_main::manual() { openManual(session_.messenger(), kManualIndex, this); }

QString Tfrm_main::manualPageInFront() const {
    // A dialog opened by key is in front of every screen: its page, or the contents.
    const QStringList dialogs = runningDialogs();
    const QString key = dialogs.isEmpty() ? keyOfScreen(pright_->currentWidget()) : dialogs.last();
    const QString page = manualPageOf(key);
    return page.isEmpty() ? kManualIndex : page;
}

void Tfrm_main::helpInFront() { openManual(session_.messenger(), manualPageInFront(), this); }

void Tfrm_main::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    refreshAvailability();
    if (shownOnce_) return;
    shownOnce_ = true;
    QMetaObject::invokeMethod(this, [this] { firstShown(); }, Qt::QueuedConnection);
}

void Tfrm_main::firstShown() {
    runDialog(QStringLiteral("srtx"), this);  // the birthday reminder, when wired
    clickItem(0);
    setWindowTitle(session_.softtitle);
    versionCheck_->start();
}

bool Tfrm_main::requestExit() {
    if (!askQuestion(session_.messenger(), QStringLiteral("确定要退出系统吗？"), QStringLiteral("询问"), MsgIcon::Question)) return false;
    runExitSequence();
    return true;
}

void Tfrm_main::closeEvent(QCloseEvent* e) {
    // After a restore or clearing data a new copy has taken over: this one
    // ends without asking and without an exit backup of what it had open.
    if (exiting_ || programEnding(session_)) {
        e->accept();
        return;
    }
    e->ignore();
    requestExit();
}

void Tfrm_main::runExitSequence() {
    exiting_ = true;
    clock_.stop();
    versionCheck_->stop();
    Session& a = session_;
    // Failures while leaving are swallowed: the program ends anyway.
    try {
        const bool autbak = a.ini && cfg::autbak(a.settings());
        const QString key = a.db ? a.db->key() : QString();
        const QString file = a.file(QStringLiteral("data/yey.db"));
        if (a.db) a.db->close();
        a.yfqx.clear();
        if (autbak) {
            CompactDatabase(a, file, key);
            Fileback(a);
        }
    } catch (...) {
    }
    close();
    QCoreApplication::quit();
}

}  // namespace xm
