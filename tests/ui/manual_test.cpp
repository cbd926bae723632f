// The clerk's manual in the program: 帮助 → 用户手册 opens its contents, F1
// the page of the screen or dialog in front, the viewer follows the links
// between pages and shows their pictures, a missing manual is said in
// Chinese; and the pages themselves: every link leads to a page, every page
// is reached from the contents, every screen's page exists.
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

#include "app/frm_main.h"
#include "attendance/ui/frm_yekq.h"
#include "fees/ui/frm_showsf.h"
#include "kit/helpviewer.h"
#include "kit/navigation.h"
#include "services/session.h"
#include "common/clock.h"
#include "support/testsupport.h"
#include "users/users.h"

using namespace xm;

namespace {

void settleViewer() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

QString manualSourceFolder() { return QDir(test::sourceDir()).filePath(QStringLiteral("docs/manual")) + QLatin1Char('/'); }

QString manualText(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

// The targets of the Markdown links of a page (not the pictures), without anchors.
QStringList pageLinks(const QString& text) {
    QStringList out;
    static const QRegularExpression link(QStringLiteral("(?<!!)\\[[^\\]]*\\]\\(([^)\\s]+)\\)"));
    for (auto it = link.globalMatch(text); it.hasNext();) {
        QString target = it.next().captured(1);
        const int hash = target.indexOf(QLatin1Char('#'));
        if (hash >= 0) target = target.left(hash);
        if (!target.isEmpty()) out << target;
    }
    return out;
}

// The pictures shown in the document, and how many of them the viewer could load.
std::pair<int, int> picturesLoaded(QTextDocument* doc) {
    int shown = 0, loaded = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextImageFormat img = it.fragment().charFormat().toImageFormat();
            if (!img.isValid()) continue;
            ++shown;
            const QVariant res = doc->resource(QTextDocument::ImageResource, QUrl(img.name()));
            if (res.isValid() && (!res.value<QImage>().isNull() || !res.value<QPixmap>().isNull())) ++loaded;
        }
    return {shown, loaded};
}

// Runs use on the modal dialog of type D once it shows (the caller then execs it).
template <class D>
void onModal(std::function<void(D&)> use) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, use] {
        auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!d && ++*tries < 300) return;
        timer->stop();
        timer->deleteLater();
        if (d) use(*d);
        else ADD_FAILURE() << "the dialog did not open";
    });
    timer->start(10);
}

class Manual : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApp();
        prog.session().clock.fix(QDateTime(QDate(2025, 3, 12), QTime(10, 0)));
        // The manual as the build lays it out beside the program.
        setManualFolder(QDir(test::binDir()).filePath(QStringLiteral("manual")));
        ASSERT_FALSE(manualFolder().isEmpty()) << "no manual in " << qPrintable(test::binDir());
        ASSERT_EQ(login(app(), "admin", "qorvk", QDate(2025, 3, 12)), LoginResult::Ok);
    }
    void TearDown() override {
        if (HelpViewer* v = openHelpViewer()) v->close();
        settleViewer();
        setManualFolder({});
    }
    test::TempProgram prog;
    ScriptedMessenger msg{prog.session()};
};

}  // namespace

TEST_F(Manual, F1OnTheFeeScreenOpensTheFeeScreensPage) {
    Tfrm_main w(prog.session());
    w.show();
    settleViewer();
    auto* fees = qobject_cast<Tfrm_showsf*>(w.contentArea()->currentWidget());
    ASSERT_NE(fees, nullptr) << "the fee screen is the first in front";
    EXPECT_EQ(w.manualPageInFront(), "fee-screen.md");
    QTest::keyClick(fees->search, Qt::Key_F1);
    settleViewer();
    HelpViewer* v = openHelpViewer();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->page(), "fee-screen.md");
    EXPECT_TRUE(v->source().isLocalFile());
    EXPECT_TRUE(v->pageTitle().contains(QStringLiteral("收费管理"))) << qPrintable(v->pageTitle());
    EXPECT_EQ(v->windowTitle(), QStringLiteral("用户手册 - ") + v->pageTitle());
    // Its picture is there, not a broken frame.
    const auto [shown, loaded] = picturesLoaded(v->browser()->document());
    EXPECT_GE(shown, 1);
    EXPECT_EQ(loaded, shown);
    EXPECT_TRUE(msg.shown().isEmpty()) << qPrintable(msg.lastText());

    // Another screen in front: F1 follows it, in the same viewer.
    ASSERT_TRUE(navigate(QStringLiteral("sftj"), &w));
    settleViewer();
    QTest::keyClick(w.contentArea()->currentWidget(), Qt::Key_F1);
    settleViewer();
    EXPECT_EQ(openHelpViewer(), v);
    EXPECT_EQ(v->page(), "settlement-screen.md");
}

TEST_F(Manual, HelpMenuOpensTheContents) {
    Tfrm_main w(prog.session());
    w.show();
    settleViewer();
    QToolButton* help = w.topButton(QStringLiteral("帮助"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->menu(), w.helpMenu());
    ASSERT_EQ(w.helpMenu()->actions().size(), 1);
    QAction* manual = w.helpMenu()->actions().first();
    EXPECT_EQ(manual->text(), QStringLiteral("用户手册"));
    EXPECT_EQ(manual->shortcut(), QKeySequence(Qt::Key_F1));
    manual->trigger();
    settleViewer();
    HelpViewer* v = openHelpViewer();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->page(), kManualIndex);
    const QString heading = manualText(manualSourceFolder() + kManualIndex).section(QLatin1Char('\n'), 0, 0).mid(2).trimmed();
    EXPECT_EQ(v->pageTitle(), heading);
    // 目录 from another page comes back to it.
    v->showPage(QStringLiteral("backup.md"));
    EXPECT_EQ(v->page(), "backup.md");
    v->showPage(QStringLiteral("../../etc/passwd"));
    EXPECT_EQ(v->page(), kManualIndex);
}

TEST_F(Manual, F1InADialogOpensTheDialogsPageOverIt) {
    Tfrm_main w(prog.session());
    w.show();
    settleViewer();
    QString page;
    bool overTheDialog = false;
    onModal<Tfrm_yekq>([&](Tfrm_yekq& d) {
        EXPECT_EQ(w.manualPageInFront(), "attendance-screen.md");
        QTest::keyClick(d.search, Qt::Key_F1);
        settleViewer();
        if (HelpViewer* v = openHelpViewer()) {
            page = v->page();
            // Made over the dialog, so the modal dialog does not block it.
            overTheDialog = v->parentWidget() == &d;
            v->close();
        }
        d.reject();
    });
    runDialog(QStringLiteral("yekq"), &w);
    EXPECT_EQ(page, "attendance-screen.md");
    EXPECT_TRUE(overTheDialog);
    // Back on the screen: its page again.
    EXPECT_TRUE(runningDialogs().isEmpty());
    EXPECT_EQ(w.manualPageInFront(), "fee-screen.md");
}

TEST_F(Manual, ViewerFollowsLinksToPagesOfTheManualOnly) {
    HelpViewer* v = openManual(prog.session().messenger());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->page(), kManualIndex);
    emit v->browser()->anchorClicked(QUrl(QStringLiteral("counter.md")));
    EXPECT_EQ(v->page(), "counter.md");
    EXPECT_FALSE(v->pageTitle().isEmpty());
    for (const char* outside : {"https://example.com/manual.md", "file:///etc/hostname", "../CMakeLists.txt"}) {
        emit v->browser()->anchorClicked(QUrl(QString::fromUtf8(outside)));
        EXPECT_EQ(v->page(), "counter.md") << outside;
    }
    v->browser()->backward();
    EXPECT_EQ(v->page(), kManualIndex);
}

TEST_F(Manual, AMissingManualIsSaidInChinese) {
    QTemporaryDir empty;
    setManualFolder(empty.path());
    EXPECT_TRUE(manualFolder().isEmpty());
    Tfrm_main w(prog.session());
    w.show();
    settleViewer();
    msg.clear();
    w.manual();
    EXPECT_EQ(openHelpViewer(), nullptr);
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_TRUE(msg.lastText().startsWith(QStringLiteral("找不到用户手册。"))) << qPrintable(msg.lastText());
    EXPECT_TRUE(msg.lastText().contains(QDir::toNativeSeparators(QDir(empty.path()).absolutePath())));
    QTest::keyClick(w.contentArea()->currentWidget(), Qt::Key_F1);
    EXPECT_EQ(msg.shown().size(), 2);
}

// Every page of the manual is reached from the contents, every link between
// pages leads to one, and every screen and dialog given a page has it.
TEST_F(Manual, EveryPageIsReachedAndEveryLinkAndScreenPageExists) {
    const QDir dir(manualSourceFolder());
    const QStringList pages = dir.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
    ASSERT_TRUE(pages.contains(kManualIndex));
    QSet<QString> reached{kManualIndex};
    QStringList todo{kManualIndex};
    while (!todo.isEmpty()) {
        const QString page = todo.takeFirst();
        for (const QString& target : pageLinks(manualText(dir.filePath(page)))) {
            EXPECT_TRUE(pages.contains(target)) << qPrintable(page) << " links to a missing page " << qPrintable(target);
            if (pages.contains(target) && !reached.contains(target)) {
                reached.insert(target);
                todo << target;
            }
        }
    }
    for (const QString& page : pages) EXPECT_TRUE(reached.contains(page)) << qPrintable(page) << " is not reached from the contents";
    int withPage = 0;
    for (const QString& key : wiredScreens() + wiredDialogs()) {
        const QString page = manualPageOf(key);
        if (page.isEmpty()) continue;
        ++withPage;
        EXPECT_TRUE(pages.contains(page)) << qPrintable(key) << " names a missing page " << qPrintable(page);
    }
    EXPECT_GE(withPage, 12);
    // The build's copy is the one the program shows.
    for (const QString& page : pages)
        EXPECT_EQ(manualText(manualFolder() + page), manualText(dir.filePath(page))) << qPrintable(page) << " differs in the build";
}
