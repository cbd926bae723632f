#include "kit/childtree.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>

#include "children/childlist.h"
#include "kit/uiutil.h"
#include "db/database.h"

namespace xm {

namespace {

// A small round badge with one character: the tree's node icons.
QIcon badge(const QColor& colour, const QString& glyph) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(1, 1, 30, 30);
    QFont f = p.font();
    f.setPixelSize(18);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, glyph);
    return QIcon(pm);
}

const QIcon& nodeIcon(int kind, bool male) {
    static const QIcon grade = badge(QColor(0xE6, 0x7E, 0x22), QStringLiteral("年"));
    static const QIcon cls = badge(QColor(0x27, 0xAE, 0x60), QStringLiteral("班"));
    static const QIcon boy = badge(QColor(0x2E, 0x86, 0xDE), QStringLiteral("男"));
    static const QIcon girl = badge(QColor(0xE8, 0x4A, 0x8A), QStringLiteral("女"));
    if (kind == GradeNode) return grade;
    if (kind == ClassNode) return cls;
    return male ? boy : girl;
}


}  // namespace

void fillChildTree(QTreeWidget* tree, Database& db) {
    NoRepaint guard(tree);
    tree->clear();
    const QVector<children::TreeNode> grades = children::buildTree(db);
    // Items are made apart from the tree and handed over a grade at a time:
    // adding thousands of children one by one to a shown tree costs far more.
    const QIcon gradeIcon = nodeIcon(GradeNode, false);
    const QIcon classIcon = nodeIcon(ClassNode, false);
    const QIcon boyIcon = nodeIcon(ChildNode, true);
    const QIcon girlIcon = nodeIcon(ChildNode, false);
    QList<QTreeWidgetItem*> top;
    for (const children::TreeNode& g : grades) {
        auto* gi = new QTreeWidgetItem(QStringList{g.text});
        gi->setData(0, Qt::UserRole, int(GradeNode));
        gi->setIcon(0, gradeIcon);
        QList<QTreeWidgetItem*> classes;
        for (const children::TreeNode& c : g.children) {
            auto* ci = new QTreeWidgetItem(QStringList{c.text});
            ci->setData(0, Qt::UserRole, int(ClassNode));
            ci->setIcon(0, classIcon);
            QList<QTreeWidgetItem*> kids;
            kids.reserve(c.children.size());
            for (const children::TreeNode& k : c.children) {
                auto* ki = new QTreeWidgetItem(QStringList{k.text});
                ki->setData(0, Qt::UserRole, int(ChildNode));
                ki->setIcon(0, k.male ? boyIcon : girlIcon);
                kids << ki;
            }
            ci->addChildren(kids);
            classes << ci;
        }
        gi->addChildren(classes);
        top << gi;
    }
    tree->addTopLevelItems(top);
    for (QTreeWidgetItem* gi : top) gi->setExpanded(true);
}

}  // namespace xm
