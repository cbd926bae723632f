#pragma once
// The tree of grades, classes and children that the child screens show.
class QTreeWidget;
class QTreeWidgetItem;

namespace xm { class Database; }

namespace xm {

// Node kinds kept in the tree items (Qt::UserRole).
enum ChildTreeNode { GradeNode = 1, ClassNode = 2, ChildNode = 3 };

// Fills a tree with the grades (expanded) and their classes (collapsed), each
// kind with its own icon; the node kind goes into Qt::UserRole
// (ChildTreeNode). A class with active children shows that it can be opened;
// its children are made by fillClassNode, which the screen calls when the
// class is opened (QTreeWidget::itemExpanded).
// Repainting is suspended while it fills.
void fillChildTree(QTreeWidget* tree, Database& db);

// Gives a class item of the tree its active children (once; boy or girl icon
// for each). Any other item is left as it is.
void fillClassNode(QTreeWidgetItem* item, Database& db);

}  // namespace xm
