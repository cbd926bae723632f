#include "kit/helpviewer.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QVBoxLayout>
#include <QWindow>

#include "common/folders.h"
#include "common/messages.h"

namespace xm {

namespace {

QString g_manualFolder;          // set by setManualFolder; empty: look for it
QPointer<HelpViewer> g_viewer;   // the viewer openManual last showed

QString withSlash(const QString& folder) {
    QString f = QDir::cleanPath(QDir(folder).absolutePath());
    if (!f.endsWith(QLatin1Char('/'))) f += QLatin1Char('/');
    return f;
}

// Where the manual is: manual/ of the program's own files (common/folders.h:
// share/xinmiao/ of an installation, the program's folder otherwise).
QString manualOfTheProgram() { return withSlash(resourceFolder() + QStringLiteral("manual")); }

bool holdsManual(const QString& folder) { return QFileInfo(folder + kManualIndex).isFile(); }

// Whether w is owner or one of its windows (its parent chain reaches owner).
bool ownedBy(const QWidget* w, const QWidget* owner) {
    for (; w; w = w->parentWidget())
        if (w == owner) return true;
    return false;
}

// The page part of a link or a page name ("fee-screen.md#补收欠费" → "fee-screen.md").
QString pageFile(const QString& page) {
    const int hash = page.indexOf(QLatin1Char('#'));
    return hash < 0 ? page : page.left(hash);
}

}  // namespace

QString manualFolder() {
    const QString folder = expectedManualFolder();
    return holdsManual(folder) ? folder : QString();
}

QString expectedManualFolder() { return g_manualFolder.isEmpty() ? manualOfTheProgram() : g_manualFolder; }

void setManualFolder(const QString& folder) { g_manualFolder = folder.isEmpty() ? QString() : withSlash(folder); }

// ---------------------------------------------------------------- viewer

HelpViewer::HelpViewer(const QString& folder, QWidget* parent) : QDialog(parent), folder_(withSlash(folder)) {
    setObjectName(QStringLiteral("helpViewer"));
    setWindowTitle(QStringLiteral("用户手册"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setModal(false);
    resize(980, 720);

    auto* buttons = new QHBoxLayout;
    auto* btnIndex = new QPushButton(QStringLiteral("目录"), this);
    auto* btnBack = new QPushButton(QStringLiteral("后退"), this);
    auto* btnForward = new QPushButton(QStringLiteral("前进"), this);
    auto* btnClose = new QPushButton(QStringLiteral("关闭"), this);
    for (QPushButton* b : {btnIndex, btnBack, btnForward, btnClose}) b->setAutoDefault(false);
    buttons->addWidget(btnIndex);
    buttons->addWidget(btnBack);
    buttons->addWidget(btnForward);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("helpBrowser"));
    browser_->setOpenExternalLinks(false);
    browser_->setSearchPaths({folder_});
    // The pages read a little larger than the screens' lists.
    QFont f = browser_->font();
    f.setPointSizeF(f.pointSizeF() * 1.15);
    browser_->setFont(f);
    browser_->document()->setDefaultStyleSheet(QStringLiteral("table { border-collapse: collapse; }"));

    auto* root = new QVBoxLayout(this);
    root->addLayout(buttons);
    root->addWidget(browser_, 1);

    btnBack->setEnabled(false);
    btnForward->setEnabled(false);
    connect(browser_, &QTextBrowser::backwardAvailable, btnBack, &QPushButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, btnForward, &QPushButton::setEnabled);
    connect(btnBack, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(btnForward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(btnIndex, &QPushButton::clicked, this, [this] { showPage(kManualIndex); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] { pageShown(); });
    browser_->setOpenLinks(false);
    connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { follow(url); });
}

// Only links to pages of the manual are followed: the manual works without a
// network, and a page never opens another program or a file elsewhere.
void HelpViewer::follow(const QUrl& link) {
    if (!link.scheme().isEmpty() && !link.isLocalFile()) return;
    const QUrl target = browser_->source().resolved(link);
    if (!target.isLocalFile()) return;
    const QFileInfo file(target.toLocalFile());
    if (!file.isFile() || withSlash(file.absolutePath()) != folder_ || file.suffix() != QLatin1String("md")) return;
    browser_->setSource(target, QTextDocument::MarkdownResource);
}

void HelpViewer::showPage(const QString& page) {
    QString wanted = page.trimmed();
    if (wanted.isEmpty() || wanted.contains(QLatin1Char('/')) || wanted.contains(QLatin1Char('\\')) ||
        !QFileInfo(folder_ + pageFile(wanted)).isFile())
        wanted = kManualIndex;
    QUrl url = QUrl::fromLocalFile(folder_ + pageFile(wanted));
    const int hash = wanted.indexOf(QLatin1Char('#'));
    if (hash >= 0) url.setFragment(wanted.mid(hash + 1));
    browser_->setSource(url, QTextDocument::MarkdownResource);
}

QString HelpViewer::page() const { return browser_->source().fileName(); }

QString HelpViewer::pageTitle() const {
    const QTextBlock first = browser_->document()->firstBlock();
    return first.isValid() ? first.text().trimmed() : QString();
}

QUrl HelpViewer::source() const { return browser_->source(); }

void HelpViewer::pageShown() {
    const QString title = pageTitle();
    setWindowTitle(title.isEmpty() ? QStringLiteral("用户手册") : QStringLiteral("用户手册 - ") + title);
    fittedWidth_ = -1;
    fitPictures();
}

void HelpViewer::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    fitPictures();
}

// A picture wider than the page is shown narrower, keeping its proportions;
// the others at their own size.
void HelpViewer::fitPictures() {
    const int room = browser_->viewport()->width() - 2 * int(browser_->document()->documentMargin()) - 8;
    if (room <= 0 || room == fittedWidth_) return;
    fittedWidth_ = room;
    QTextDocument* doc = browser_->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            QTextImageFormat img = frag.charFormat().toImageFormat();
            if (!img.isValid()) continue;
            const QVariant res = doc->resource(QTextDocument::ImageResource, QUrl(img.name()));
            QSize natural;
            if (res.canConvert<QImage>()) natural = res.value<QImage>().size();
            if (natural.isEmpty() && res.canConvert<QPixmap>()) natural = res.value<QPixmap>().size();
            if (natural.isEmpty()) continue;
            const int width = qMin(natural.width(), room);
            if (qFuzzyCompare(img.width(), qreal(width))) continue;
            img.setWidth(width);
            img.setHeight(qreal(natural.height()) * width / natural.width());
            QTextCursor c(doc);
            c.setPosition(frag.position());
            c.setPosition(frag.position() + frag.length(), QTextCursor::KeepAnchor);
            c.setCharFormat(img);
        }
    }
}

// ---------------------------------------------------------------- opening

HelpViewer* openManual(Messenger& messenger, const QString& page, QWidget* parent) {
    const QString folder = manualFolder();
    if (folder.isEmpty()) {
        showMessage(messenger,
                    QStringLiteral("找不到用户手册。\n手册应在：%1\n请重新安装本软件，或把软件附带的 manual 文件夹复制到这里。")
                        .arg(QDir::toNativeSeparators(expectedManualFolder())),
                    QStringLiteral("操作提示"), MsgIcon::Warning);
        return nullptr;
    }
    // Over an open modal dialog the viewer must be that dialog's own window,
    // else the dialog would keep it from being used.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && qobject_cast<HelpViewer*>(modal)) modal = nullptr;
    HelpViewer* v = g_viewer.data();
    const bool usable = v && v->isVisible() && (!modal || ownedBy(v, modal));
    if (!usable) {
        QWidget* owner = modal ? modal : parent;
        v = new HelpViewer(folder, owner);
        v->setWindowFlag(Qt::Window, true);
        v->setAttribute(Qt::WA_DeleteOnClose);
        g_viewer = v;
    }
    v->showPage(page);
    v->show();
    v->raise();
    v->activateWindow();
    return v;
}

HelpViewer* openHelpViewer() { return g_viewer && g_viewer->isVisible() ? g_viewer.data() : nullptr; }

// ---------------------------------------------------------------- F1

namespace {

class HelpKeyFilter : public QObject {
public:
    HelpKeyFilter(std::function<void()> onF1, QObject* owner) : QObject(owner), onF1_(std::move(onF1)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        const auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() != Qt::Key_F1 || k->modifiers() != Qt::NoModifier) return false;
        QWidget* target = qobject_cast<QWidget*>(watched);
        if (!target) target = QApplication::focusWidget();
        if (!target) target = QApplication::activeWindow();
        // Inside the manual F1 has nothing more to open.
        if (target && qobject_cast<HelpViewer*>(target->window())) return false;
        if (k->isAutoRepeat()) return true;
        onF1_();
        return true;
    }

private:
    std::function<void()> onF1_;
};

}  // namespace

void installHelpKey(QObject* owner, std::function<void()> onF1) { new HelpKeyFilter(std::move(onF1), owner); }

}  // namespace xm
