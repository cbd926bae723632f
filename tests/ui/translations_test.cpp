// Qt's own dialogs (save as, print, printer setup) and standard buttons speak
// Chinese once the program has loaded Qt's Chinese translations.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPushButton>
#include <gtest/gtest.h>

#include "app/appstart.h"
#include "support/testsupport.h"

using namespace xm;

TEST(QtTranslations, StandardDialogsAndButtonsAreInChinese) {
    test::ensureApp();
    const QString qm = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm");
    if (!QFileInfo::exists(qm) && !QFileInfo::exists(QStringLiteral("/usr/share/qt6/translations/qtbase_zh_CN.qm")))
        GTEST_SKIP() << "Qt's Chinese translations are not installed (Debian qt6-translations-l10n)";

    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Save As"), QStringLiteral("Save As"));  // not yet
    ASSERT_TRUE(installQtTranslations());
    EXPECT_TRUE(installQtTranslations());  // once is enough
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Save As"), QStringLiteral("另存为"));
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')).left(2), QStringLiteral("取消"));
}
