#pragma once
// The main window: banner with the command buttons, navigation bar, content
// area holding the embedded screens, status bar with the clock.
#include <QMainWindow>
#include <QTimer>
#include <QVector>

#include "kit/navigation.h"

class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace xm {

class Session;

class VersionCheck;

class Tfrm_main : public QMainWindow, public ScreenHost {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    explicit Tfrm_main(Session& session, QWidget* parent = nullptr);
    ~Tfrm_main() override;

    // ScreenHost: places a screen into the content area, borderless, filling it.
    void embed(QWidget* screen) override;
    // ScreenHost: marks the (visible) navigation item of screen key.
    void markNavigation(const QString& key) override;
    // Enables the navigation items and buttons whose screen or dialog is wired, disables the others.
    void refreshAvailability();

    // Navigation items (0 .. 8) and their active mark.
    static constexpr int kItemCount = 9;
    QToolButton* navItem(int index) const { return nav_[index]; }
    void setan(int index);
    int activeItem() const { return active_; }
    // A click on navigation item index: permission, mark, screen (nothing when disabled).
    void clickItem(int index);

    // Top buttons by caption ("锁定系统" ...), and the 系统管理 panel buttons.
    QToolButton* topButton(const QString& caption) const;
    QPushButton* panelButton(const QString& caption) const;

    QString panelText(int index) const;
    QStackedWidget* contentArea() const { return pright_; }
    bool navigationVisible() const;
    // The navigation bar shows its icons only (captions as tips) while the
    // window is narrower than kFoldBelow, leaving the room to the screens.
    static constexpr int kFoldBelow = 1200;
    bool navigationFolded() const { return folded_; }
    QString splitterGlyph() const { return glyph_; }  // "image/left.bmp" or "image/right.bmp"

    // Asks "确定要退出系统吗？"; on Yes runs the exit sequence and returns true.
    bool requestExit();

    // The version check started when the window is first shown.
    VersionCheck* versionCheck() const { return versionCheck_; }

    // The clerk's manual: 帮助 → 用户手册 opens its contents page; F1 the page
    // of what is in front (the innermost dialog opened by key, else the
    // screen in front; the contents page when it has none).
    QMenu* helpMenu() const { return helpMenu_; }
    QString manualPageInFront() const;

public slots:
    void tickClock();
    void toggleNavigation();
    void lockSystem();
    void changePassword();
    void userManagement();
    void dataManagement();
    void attendance();
    void about();
    void systemSettings();
    void basicData();
    void setupAssistant();  // 设置向导
    void manual();          // 帮助 → 用户手册
    void helpInFront();     // F1

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void buildTop(QWidget* parent);
    QWidget* buildNavigation(QWidget* parent);
    void buildStatusBar();
    void firstShown();
    void runExitSequence();
    void fillUserPanel();
    void foldNavigation(bool fold);
    // The navigation mark and the screen's count follow the screen in front
    // (none after the last screen was closed).
    void followContent();

    QToolButton* nav_[kItemCount] = {};
    QWidget* navBar_ = nullptr;
    QWidget* sysPanel_ = nullptr;
    QToolButton* splitter_ = nullptr;
    QString glyph_;
    QStackedWidget* pright_ = nullptr;
    QLabel* panels_[5] = {};
    QVector<QToolButton*> topButtons_;
    QVector<QPushButton*> panelButtons_;
    QTimer clock_;
    int active_ = -1;
    VersionCheck* versionCheck_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    bool upgradeOffered_ = false;  // the check opens the upgrade window once per run
    bool shownOnce_ = false;
    bool exiting_ = false;
    bool folded_ = false;
};

}  // namespace xm
