#pragma once
// The clerk's manual (用户手册) inside the program, offline: the Markdown
// pages of the manual folder (index.md and one page per subject or screen,
// pictures in images/) shown by a help viewer that follows the links between
// pages. F1 opens the page of what is in front (the main window says which);
// 帮助 → 用户手册 opens the table of contents.
#include <QDialog>
#include <QString>
#include <QUrl>
#include <functional>

class QTextBrowser;
class QLabel;

namespace xm {

class Messenger;

// The first page of the manual, its table of contents.
inline const QString kManualIndex = QStringLiteral("index.md");

// The folder holding the manual's pages (with a trailing '/'), or empty when
// no manual is found there: manual/ of the program's own files (the resource
// folder: share/xinmiao/ of an installation, the program's folder otherwise).
QString manualFolder();
// Where manualFolder() would look first (named in the message of a missing manual).
QString expectedManualFolder();
// Names the manual's folder instead (tests; an empty text looks again).
void setManualFolder(const QString& folder);

// The window of the manual: the page shown, its pictures, a row of buttons
// (目录, 后退, 前进) and links between pages.
class HelpViewer : public QDialog {
    Q_OBJECT
public:
    HelpViewer(const QString& folder, QWidget* parent = nullptr);

    // Shows page (a file name of the manual folder, with or without an
    // anchor: "fee-screen.md#补收欠费"); the contents page when empty or
    // not a page of the manual.
    void showPage(const QString& page);
    // The file name of the page shown ("fee-screen.md") and its title (the
    // page's first heading).
    QString page() const;
    QString pageTitle() const;
    QUrl source() const;
    QTextBrowser* browser() const { return browser_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void follow(const QUrl& link);
    void pageShown();
    void fitPictures();

    QString folder_;
    QTextBrowser* browser_;
    int fittedWidth_ = -1;
};

// Opens the manual at page (the contents page when empty): the one viewer is
// shown and brought to the front, or made. While a modal dialog is open the
// viewer is made over it, so that it can be used meanwhile. Without a
// manual: a message through messenger and nullptr.
HelpViewer* openManual(Messenger& messenger, const QString& page = kManualIndex, QWidget* parent = nullptr);
// The viewer openManual last showed (nullptr when none is open).
HelpViewer* openHelpViewer();

// F1 in any window of the program while owner lives: onF1 runs (the main
// window opens the page of what is in front). F1 inside the viewer itself
// does nothing.
void installHelpKey(QObject* owner, std::function<void()> onF1);

}  // namespace xm
