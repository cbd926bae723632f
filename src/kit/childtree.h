#pragma once
// The tree of grades, classes and children that the child screens show.
class QTreeWidget;

namespace xm { class Database; }

namespace xm {

// Node kinds kept in the tree items (Qt::UserRole).
enum ChildTreeNode { GradeNode = 1, ClassNode = 2, ChildNode = 3 };

// Fills a tree with the grades (expanded), their classes (collapsed) and the
// classes' active children, each kind with its own icon (boy or girl for a
// child); the node kind goes into Qt::UserRole (ChildTreeNode).
// Repainting is suspended while it fills.
void fillChildTree(QTreeWidget* tree, Database& db);

}  // namespace xm
