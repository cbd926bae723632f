#pragma once
// The program's looks: a Qt style with a palette and a little style sheet,
// chosen by name (setting skin/name). The settings dialog offers the names.
#include <QString>
#include <QStringList>

namespace xm {

// The default look.
inline const QString kDefaultLook = QStringLiteral("AlterMetro (internal)");

QStringList availableLooks();
// Applies the look of that name to the whole application; an unknown name
// gives the default look. Also sets a font that shows Chinese.
void applyLook(const QString& name);
// The look last applied.
QString currentLook();
// The font family used for Chinese text.
QString uiFontFamily();

}  // namespace xm
