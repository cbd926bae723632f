#pragma once
// Small pieces shared by the main window and the dialogs: the banner band and
// pictures from the program's image/ folder.
#include <QEventLoop>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <memory>
#include <thread>
#include <type_traits>

#include "common/folders.h"

class QDialog;
class QHBoxLayout;
class QPushButton;

namespace xm {

class Session;

// A button of a screen's tool row, added to lay. It never becomes the default
// button, so Enter in a field of the screen does not press it.
QPushButton* toolButton(const QString& caption, QWidget* parent, QHBoxLayout* lay);

// Runs dialog modally through the session's modal runner (QDialog::exec when
// it has none); the dialog's result.
int runModal(Session& session, QDialog& dialog);

// A window made with the session when it takes one (Window(Session&,
// QWidget* parent)), else with its parent only.
template <class Window>
std::unique_ptr<Window> makeWindow(Session& session, QWidget* parent) {
    if constexpr (std::is_constructible_v<Window, Session&, QWidget*>)
        return std::make_unique<Window>(session, parent);
    else
        return std::make_unique<Window>(parent);
}

// A screen's count for the status bar ("12条物品信息。"): shown now, and
// shown again by the main window whenever the screen comes back to the
// front (a screen without a count puts "就绪" in place of another screen's).
// The session announces it (statusChanged, panel 4).
void setScreenStatus(Session& session, QWidget* screen, const QString& text);
QString screenStatus(const QWidget* screen);
// Whether text is the count a screen showed last.
bool isScreenStatus(const QString& text);

// Suspends repainting of a widget for the lifetime of the object.
class NoRepaint {
public:
    explicit NoRepaint(QWidget* w) : w_(w) { w_->setUpdatesEnabled(false); }
    ~NoRepaint() { w_->setUpdatesEnabled(true); }

private:
    QWidget* w_;
};

// A picture of the program's files (rel, e.g. "image/logo.jpg": the data
// folder's when the office put its own there, see common/folders.h); empty
// when the file is missing.
QPixmap loadPixmap(const ProgramFolders& folders, const QString& rel);
QIcon loadIcon(const ProgramFolders& folders, const QString& rel);

// The banner band: image/top.jpg stretched over the widget, with the program's
// name written over its upper left part when title is set.
class Banner : public QWidget {
    Q_OBJECT
public:
    // folders: the program's (its image/ pictures).
    explicit Banner(const ProgramFolders& folders, QWidget* parent = nullptr, bool title = true);
    bool hasPicture() const { return !picture_.isNull(); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QPixmap picture_;
    QPixmap logo_;
    bool title_;
};

// A banner of fixed height.
QWidget* makeBanner(const ProgramFolders& folders, QWidget* parent, int height, bool title = true);

// Runs blocking work (a mail server, a printer on the network) on a worker
// thread while the windows keep painting; user input waits. The work must end
// by its own timeout. Returns what the work returned.
template <class F>
auto awayFromTheWindow(F work) -> decltype(work()) {
    decltype(work()) result{};
    QEventLoop loop;
    std::thread worker([&] {
        result = work();
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    return result;
}

}  // namespace xm
