/*
 * Builds small HVModelTreeNode trees and checks index paths, parent links, tolerance of misuse and
 * disposal. Adding a node sets its parent, and index paths are read from those links. Reports are
 * read from standard error through an OutputCapture, which has to exist before the call that
 * reports.
 */
#include "HVModelTreeNode.h"

#include "OutputCapture.h"

namespace {

using Node = HVModelTreeNode;

TEST(HVModelTreeNode, IndexPathsFromTheRoot)
{
    auto root = Node::treeNodeWithRepresentedObject(QStringLiteral("root"));
    EXPECT_TRUE(root->isLeaf());
    EXPECT_EQ(root->representedObject(), QVariant(QStringLiteral("root")));
    QList<Node::Ptr> children;
    for (int i = 0; i < 3; ++i) {
        children.append(Node::treeNodeWithRepresentedObject(i));
        root->addChildNode(children.last());
    }
    QList<Node::Ptr> grandchildren;
    for (int i = 0; i < 3; ++i) {
        grandchildren.append(Node::treeNodeWithRepresentedObject(10 + i));
        children[1]->addChildNode(grandchildren.last());
    }
    // A path holds the position at each level from the root down: children[1], then
    // grandchildren[2], gives {1, 2}. The empty path leads back to the node asked, while the root
    // itself has no path.
    EXPECT_EQ(grandchildren[2]->indexPath(), (HVIndexPath{1, 2}));
    EXPECT_EQ(root->childAtIndexPath({1, 2}), grandchildren[2]);
    EXPECT_EQ(root->childAtIndexPath({}), root);
    EXPECT_FALSE(root->indexPath().has_value());
    EXPECT_EQ(grandchildren[2]->parentNode(), children[1]);
    EXPECT_FALSE(root->isLeaf());

    OutputCapture capture;
    EXPECT_EQ(root->childAtIndexPath({5}), nullptr) << "beyond the children: reported, nothing answered";
    EXPECT_TRUE(capture.standardError().contains("index < iteratorNode.childNodes.count"));
}

TEST(HVModelTreeNode, AddingReportsMisuseButAppends)
{
    auto first = Node::treeNodeWithRepresentedObject(1);
    auto second = Node::treeNodeWithRepresentedObject(2);
    auto child = Node::treeNodeWithRepresentedObject(3);
    first->addChildNode(child);
    OutputCapture capture;
    // The child still has a parent here, which is reported; the link then points to the new
    // parent.
    second->addChildNode(child);
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for item.parentNode == nil"));
    EXPECT_EQ(child->parentNode(), second);
    EXPECT_EQ(second->childNodes().size(), 1);

    auto collector = Node::treeNodeWithRepresentedObject(4);
    collector->addChildNodes({Node::treeNodeWithRepresentedObject(5), std::make_shared<platform::Object>()});
    EXPECT_EQ(collector->childNodes().size(), 1) << "an element that is no node is skipped";
}

TEST(HVModelTreeNode, RemovingChildrenDisposesTheSubtreeDeepestFirst)
{
    auto root = Node::treeNodeWithRepresentedObject(0);
    auto child = Node::treeNodeWithRepresentedObject(1);
    auto grandchild = Node::treeNodeWithRepresentedObject(2);
    root->addChildNode(child);
    child->addChildNode(grandchild);
    // The local pointers keep the removed nodes alive, so their state can still be asked. The root
    // is only emptied, not disposed.
    root->removeAllChildren();
    EXPECT_TRUE(child->isDisposed());
    EXPECT_TRUE(grandchild->isDisposed());
    EXPECT_TRUE(root->isLeaf());
    EXPECT_FALSE(root->isDisposed());

    auto other = Node::treeNodeWithRepresentedObject(0);
    auto leaf = Node::treeNodeWithRepresentedObject(1);
    other->addChildNode(leaf);
    // Disposing a child clears its own link to the parent; disposing the parent afterwards must
    // cope with such a child.
    leaf->dispose();
    EXPECT_EQ(leaf->parentNode(), nullptr);
    other->dispose();
    EXPECT_TRUE(other->childNodes().isEmpty());
    EXPECT_FALSE(other->representedObject().isValid());
}

} // namespace
