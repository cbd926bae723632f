#include "kit/childtree.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>
#include <QTreeWidgetItem>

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

// A node of the tree: its text is stored as usual, its kind and icon are
// answered from the node itself rather than stored as item data, which would
// cost two more values for each of hundreds of classes.
class NodeItem : public QTreeWidgetItem {
public:
    NodeItem(const QString& text, int kind, const QIcon& icon)
        : QTreeWidgetItem(QStringList{text}, QTreeWidgetItem::UserType), kind_(kind), icon_(&icon) {}

    QVariant data(int column, int role) const override {
        if (column == 0 && role == Qt::UserRole) return kind_;
        if (column == 0 && role == Qt::DecorationRole) return *icon_;
        return QTreeWidgetItem::data(column, role);
    }

    bool childrenMade = false;  // a class: fillClassNode has given it its children

private:
    int kind_;
    const QIcon* icon_;  // one of nodeIcon's, which live as long as the program
};

}  // namespace

void fillChildTree(QTreeWidget* tree, Database& db) {
    NoRepaint guard(tree);
    tree->clear();
    const QVector<children::TreeNode> grades = children::buildTree(db);
    // Items are made apart from the tree and handed over a grade at a time.
    // A class gets its children when it is first opened (fillClassNode): the
    // tree shows its classes collapsed, and a kindergarten of thousands of
    // children need not make an item for each of them to show it.
    const QIcon& gradeIcon = nodeIcon(GradeNode, false);
    const QIcon& classIcon = nodeIcon(ClassNode, false);
    QList<QTreeWidgetItem*> top;
    top.reserve(grades.size());
    for (const children::TreeNode& g : grades) {
        auto* gi = new NodeItem(g.text, GradeNode, gradeIcon);
        QList<QTreeWidgetItem*> classes;
        classes.reserve(g.children.size());
        for (const children::TreeNode& c : g.children) {
            auto* ci = new NodeItem(c.text, ClassNode, classIcon);
            ci->setChildIndicatorPolicy(c.hasChildren ? QTreeWidgetItem::ShowIndicator
                                                      : QTreeWidgetItem::DontShowIndicator);
            classes << ci;
        }
        gi->addChildren(classes);
        top << gi;
    }
    tree->addTopLevelItems(top);
    for (QTreeWidgetItem* gi : top) gi->setExpanded(true);
}

void fillClassNode(QTreeWidgetItem* item, Database& db) {
    auto* cls = dynamic_cast<NodeItem*>(item);
    if (!cls || cls->data(0, Qt::UserRole).toInt() != ClassNode || cls->childrenMade) return;
    const QVector<children::TreeNode> kids = children::classChildren(db, cls->text(0));
    QList<QTreeWidgetItem*> items;
    items.reserve(kids.size());
    for (const children::TreeNode& k : kids) items << new NodeItem(k.text, ChildNode, nodeIcon(ChildNode, k.male));
    cls->childrenMade = true;
    cls->addChildren(items);
    // The children may have left since the tree was filled.
    cls->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

}  // namespace xm
