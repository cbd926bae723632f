#include "kit/looks.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace xm {

namespace {

QString g_current;

struct Look {
    QString name;
    QString style;
    QColor window, base, alternate, text, button, highlight, highlightedText;
    QString sheet;
};

// Shared look of the main window's own parts, tinted per look.
QString frameSheet(const QString& accent, const QString& navBack, const QString& navText, const QString& navHover,
                   const QString& border) {
    return QStringLiteral(
               "QToolButton#navItem { text-align: left; border: none; padding: 6px 10px; color: %3;"
               " background: transparent; }"
               "QToolButton#navItem:hover { background: %4; }"
               "QToolButton#navItem:checked { background: %1; color: white; }"
               "QWidget#navBar { background: %2; }"
               "QWidget#navPanel { background: %2; }"
               "QPushButton#panelButton { text-align: left; padding: 5px 22px; }"
               "QStatusBar QLabel { border: 1px solid %5; padding: 1px 6px; }"
               "QTableView { gridline-color: %5; selection-background-color: %1; }"
               "QHeaderView::section { padding: 3px 6px; border: none; border-right: 1px solid %5;"
               " border-bottom: 1px solid %5; }")
        .arg(accent, navBack, navText, navHover, border);
}

const QVector<Look>& looks() {
    static const QVector<Look> all = [] {
        QVector<Look> v;
        // Clean light look with a blue accent; the default.
        v.push_back({QStringLiteral("AlterMetro (internal)"), QStringLiteral("Fusion"), QColor(0xf4f6f9),
                     QColor(Qt::white), QColor(0xf2f6fb), QColor(0x1f2933), QColor(0xf7f9fc), QColor(0x2d7dd2),
                     QColor(Qt::white),
                     frameSheet(QStringLiteral("#2d7dd2"), QStringLiteral("#eaf0f7"), QStringLiteral("#1f2933"),
                                QStringLiteral("#d6e4f5"), QStringLiteral("#c9d3df")) +
                         QStringLiteral("QPushButton { padding: 4px 14px; border: 1px solid #b9c6d6;"
                                        " border-radius: 3px; background: #fbfcfe; }"
                                        "QPushButton:hover { background: #e6f0fb; border-color: #2d7dd2; }"
                                        "QPushButton:pressed { background: #d2e4f7; }"
                                        "QPushButton:disabled { color: #9aa5b1; background: #f0f2f5; }")});
        // Green light look.
        v.push_back({QStringLiteral("Spring (internal)"), QStringLiteral("Fusion"), QColor(0xf3f7f2),
                     QColor(Qt::white), QColor(0xf0f7ee), QColor(0x1e2b1c), QColor(0xf6faf5), QColor(0x3f9b4f),
                     QColor(Qt::white),
                     frameSheet(QStringLiteral("#3f9b4f"), QStringLiteral("#e7f1e4"), QStringLiteral("#1e2b1c"),
                                QStringLiteral("#d3e8ce"), QStringLiteral("#c5d6c1"))});
        // Dark look.
        v.push_back({QStringLiteral("Graphite (internal)"), QStringLiteral("Fusion"), QColor(0x2b2f36),
                     QColor(0x1f2329), QColor(0x262a31), QColor(0xe6e9ee), QColor(0x353a42), QColor(0x4c8fd6),
                     QColor(Qt::white),
                     frameSheet(QStringLiteral("#4c8fd6"), QStringLiteral("#23272d"), QStringLiteral("#e6e9ee"),
                                QStringLiteral("#3a4048"), QStringLiteral("#4a5059"))});
        // The plain platform look.
        v.push_back({QStringLiteral("Classic"), QStringLiteral("Windows"), {}, {}, {}, {}, {}, {}, {},
                     frameSheet(QStringLiteral("#000080"), QStringLiteral("#d4d0c8"), QStringLiteral("black"),
                                QStringLiteral("#e4e0d8"), QStringLiteral("#808080"))});
        return v;
    }();
    return all;
}

}  // namespace

QStringList availableLooks() {
    QStringList names;
    for (const Look& l : looks()) names << l.name;
    return names;
}

QString currentLook() { return g_current; }

QString uiFontFamily() {
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const QString& f : {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
                                 QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Serif CJK SC")})
            if (families.contains(f)) return f;
        const QStringList cjk = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
        return cjk.isEmpty() ? QString() : cjk.front();
    }();
    return family;
}

void applyLook(const QString& requested) {
    const Look* look = &looks().front();
    for (const Look& l : looks())
        if (l.name == requested) look = &l;
    g_current = look->name;

    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return;
    if (QStyle* s = QStyleFactory::create(look->style)) QApplication::setStyle(s);
    QPalette pal = QApplication::style()->standardPalette();
    if (look->window.isValid()) {
        pal.setColor(QPalette::Window, look->window);
        pal.setColor(QPalette::Base, look->base);
        pal.setColor(QPalette::AlternateBase, look->alternate);
        pal.setColor(QPalette::WindowText, look->text);
        pal.setColor(QPalette::Text, look->text);
        pal.setColor(QPalette::ButtonText, look->text);
        pal.setColor(QPalette::ToolTipText, look->text);
        pal.setColor(QPalette::ToolTipBase, look->base);
        pal.setColor(QPalette::Button, look->button);
        pal.setColor(QPalette::Highlight, look->highlight);
        pal.setColor(QPalette::HighlightedText, look->highlightedText);
        pal.setColor(QPalette::PlaceholderText, look->text.lighter(look->text.lightness() > 128 ? 70 : 250));
        const QColor dim = look->text.lightness() > 128 ? look->text.darker(170) : QColor(0x9aa5b1);
        pal.setColor(QPalette::Disabled, QPalette::WindowText, dim);
        pal.setColor(QPalette::Disabled, QPalette::Text, dim);
        pal.setColor(QPalette::Disabled, QPalette::ButtonText, dim);
    }
    QApplication::setPalette(pal);
    const QString family = uiFontFamily();
    if (!family.isEmpty()) {
        QFont f(family);
        f.setPointSize(10);
        QApplication::setFont(f);
    }
    app->setStyleSheet(look->sheet);
}

}  // namespace xm
