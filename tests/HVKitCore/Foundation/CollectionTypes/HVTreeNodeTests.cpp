/*
 * Checks a tree of nodes that each carry a QVariant: positions, cached child lists, searching,
 * walking, sorting, text listings and misuse reports. Each test builds its own copy of the same
 * six-node tree, so changes made by one test do not reach another. Walk order is observed through
 * visited, which flattens a subtree into the texts of its objects. Index paths are computed from a
 * node's current place among its siblings, so sorting changes them.
 */
#include "HVTreeNode.h"
#include "HVRange.h"

#include "OutputCapture.h"

#include <gtest/gtest.h>

namespace {

using outputcapture::reportsOf;

// root("r") → a(1) → {x, y, z}; b(2).
struct Tree
{
    // The members keep direct handles to all six nodes, so tests can compare results by identity
    // and still reach nodes after they leave a child list.
    HVTreeNode::Ptr root = HVTreeNode::treeNodeWithRepresentedObject(QStringLiteral("r"));
    HVTreeNode::Ptr a = HVTreeNode::treeNodeWithRepresentedObject(1);
    HVTreeNode::Ptr b = HVTreeNode::treeNodeWithRepresentedObject(2);
    HVTreeNode::Ptr x = HVTreeNode::treeNodeWithRepresentedObject(QStringLiteral("x"));
    HVTreeNode::Ptr y = HVTreeNode::treeNodeWithRepresentedObject(QStringLiteral("y"));
    HVTreeNode::Ptr z = HVTreeNode::treeNodeWithRepresentedObject(QStringLiteral("z"));

    Tree()
    {
        // The order of these calls sets the index paths: a is {0}, b is {1}, and z, added third
        // below a, is {0, 2}.
        root->addChildNode(a);
        root->addChildNode(b);
        a->addChildNode(x);
        a->addChildNode(y);
        a->addChildNode(z);
    }
};

// A node's text is recorded before the stop flag is set, so the node that matches stopAt is itself
// in the result. The default stopAt is an invalid QVariant, which matches none of the objects in
// Tree.
QStringList visited(HVTreeNode &start, const QVariant &stopAt = {})
{
    QStringList names;
    start.enumerateUsingBlock([&](HVTreeNode &node, bool *stop) {
        names << node.representedObject().toString();
        if (node.representedObject() == stopAt)
            *stop = true;
    });
    return names;
}

TEST(HVTreeNode, IndexPathsAndDescendants)
{
    Tree tree;
    EXPECT_TRUE(tree.root->indexPath().isEmpty());
    EXPECT_EQ(tree.z->indexPath(), (HVIndexPath{0, 2}));
    EXPECT_EQ(tree.b->indexPath(), (HVIndexPath{1}));
    EXPECT_EQ(tree.z->parentNode(), tree.a);
    EXPECT_FALSE(tree.root->parentNode());
    EXPECT_TRUE(tree.z->isLeaf());
    EXPECT_FALSE(tree.a->isLeaf());

    // An empty path leads to the starting node. A step past the last child, as in {0, 3}, or below
    // a leaf, as in {1, 0}, gives null.
    EXPECT_EQ(tree.root->descendantNodeAtIndexPath({}), tree.root);
    EXPECT_EQ(tree.root->descendantNodeAtIndexPath({0, 1}), tree.y);
    EXPECT_FALSE(tree.root->descendantNodeAtIndexPath({0, 3}));
    EXPECT_FALSE(tree.root->descendantNodeAtIndexPath({1, 0}));
}

TEST(HVTreeNode, ChildNodesCacheIsDroppedOnChange)
{
    Tree tree;
    // This copy keeps the first list's storage alive. Its address therefore cannot be reused by
    // the rebuilt list, which makes the pointer comparisons below meaningful.
    const QList<HVTreeNode::Ptr> first = tree.a->childNodes();
    EXPECT_EQ(first.size(), 3);
    // Equal data pointers show that the second call shares the cached list instead of building
    // another.
    EXPECT_EQ(tree.a->childNodes().constData(), first.constData());
    tree.a->addChildNode(HVTreeNode::treeNode());
    EXPECT_NE(tree.a->childNodes().constData(), first.constData());
    EXPECT_EQ(tree.a->childNodes().size(), 4);

    // Emptied children keep their parent reference.
    tree.a->removeAllObjects();
    EXPECT_TRUE(tree.a->isLeaf());
    EXPECT_EQ(tree.x->parentNode(), tree.a);
}

TEST(HVTreeNode, Search)
{
    Tree tree;
    EXPECT_EQ(tree.root->childNodeWithRepresentedObject(QStringLiteral("y"), true), tree.y);
    EXPECT_FALSE(tree.root->childNodeWithRepresentedObject(QStringLiteral("y"), false));
    EXPECT_EQ(tree.root->childNodeWithRepresentedObject(2, false), tree.b);
    // The search covers the nodes below the start and not the start itself, so the root does not
    // find its own "r".
    EXPECT_FALSE(tree.root->childNodeWithRepresentedObject(QStringLiteral("r"), true));
    // Depth first: a match inside the first child's subtree wins over a later sibling.
    const auto deep = HVTreeNode::treeNodeWithRepresentedObject(2);
    tree.x->addChildNode(deep);
    EXPECT_EQ(tree.root->childNodeWithRepresentedObject(2, true), deep);
    EXPECT_EQ(tree.root->childNodeWithRepresentedObject(2, false), tree.b);
    EXPECT_EQ(tree.a->childNodeWithRepresentedObject(2, true), deep);

    // An existing "y" is returned as it is. For the unknown "w", false gives null, and true
    // appends a new child behind x, y and z, at {0, 3}.
    EXPECT_EQ(tree.a->childNodeWithRepresentedObjectCreateIfNone(QStringLiteral("y"), true), tree.y);
    EXPECT_FALSE(tree.a->childNodeWithRepresentedObjectCreateIfNone(QStringLiteral("w"), false));
    const auto created = tree.a->childNodeWithRepresentedObjectCreateIfNone(QStringLiteral("w"), true);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->indexPath(), (HVIndexPath{0, 3}));
}

TEST(HVTreeNode, EnumerationStopPrunesOnlyThatSubtree)
{
    Tree tree;
    EXPECT_EQ(visited(*tree.root), (QStringList{"r", "1", "x", "y", "z", "2"}));
    // Stopping at node 1 skips its children x, y and z, but the walk continues with its sibling 2.
    // Stopping at the root leaves nothing more to visit.
    EXPECT_EQ(visited(*tree.root, 1), (QStringList{"r", "1", "2"}));
    EXPECT_EQ(visited(*tree.root, QStringLiteral("r")), (QStringList{"r"}));
}

TEST(HVTreeNode, SortsByDescriptors)
{
    Tree tree;
    const QList<platform::SortDescriptor> descending{platform::SortDescriptor(QStringLiteral("representedObject"), false)};
    // With false only the root's direct children change places; with true the order is applied at
    // deeper levels as well.
    tree.root->sortWithSortDescriptors(descending, false);
    EXPECT_EQ(visited(*tree.root), (QStringList{"r", "2", "1", "x", "y", "z"}));
    tree.root->sortWithSortDescriptors(descending, true);
    EXPECT_EQ(visited(*tree.root), (QStringList{"r", "2", "1", "z", "y", "x"}));
    // Node a now comes second below the root and x third below a, so the path of x went from {0,
    // 0} to {1, 2}.
    EXPECT_EQ(tree.x->indexPath(), (HVIndexPath{1, 2}));

    // The comparison follows the represented objects, 1 before 2, even though b now stands ahead
    // of a in the tree.
    EXPECT_EQ(tree.a->compare(*tree.b), -1);
    EXPECT_EQ(tree.b->compare(*tree.a), 1);
    EXPECT_EQ(tree.x->compare(*tree.x), 0);
}

TEST(HVTreeNode, DescribesContents)
{
    Tree tree;
    QVariantMap map{{QStringLiteral("k"), QStringLiteral("v")}};
    tree.b->addChildNode(HVTreeNode::treeNodeWithRepresentedObject(map));
    tree.b->addChildNode(HVTreeNode::treeNodeWithRepresentedObject(1.5));
    const QStringList lines = tree.root->describeContents();
    // Each entry is the node's dotted path, a colon and its object. The root has an empty path and
    // is marked by the word "root". A map stays one entry although its text spans several lines.
    EXPECT_EQ(lines, (QStringList{": root r", "0: 1", "0.0: x", "0.1: y", "0.2: z", "1: 2", "1.0: {\n    k = v;\n}",
                                  "1.1: 1.5"}));
    EXPECT_TRUE(tree.root->description().endsWith(QStringLiteral("\n: root r\n0: 1\n0.0: x\n0.1: y\n0.2: z\n1: 2\n1.0: {\n    k = v;\n}\n1.1: 1.5")));

    // A node carrying a node lists that node's lines; a root without object says only "root".
    const auto holder = HVTreeNode::treeNode();
    // The lines of the carried node are joined with spaces into one entry. They keep their paths
    // from the tree they came from, so b still shows as "1" behind the holder's own "0: ".
    holder->addChildNode(HVTreeNode::treeNodeWithRepresentedObject(QVariant::fromValue(platform::ObjectPtr(tree.b))));
    EXPECT_EQ(holder->describeContents(), (QStringList{": root", "0: 1: 2 1.0: {\n    k = v;\n} 1.1: 1.5"}));
}

TEST(HVTreeNode, Reports)
{
    Tree tree;
    const auto other = HVTreeNode::treeNode();
    // Node x already belongs to a, which is what the report is about. The new parent is set all
    // the same, and the child list of a keeps its three entries.
    const QByteArray reports = reportsOf([&] { other->addChildNode(tree.x); });
    EXPECT_TRUE(reports.contains("#ensure failed for anNode.parentNode == nil")) << reports.constData();
    EXPECT_EQ(tree.x->parentNode(), other);
    EXPECT_EQ(tree.a->childNodes().size(), 3);

    // A child its parent does not hold counts as not found.
    HVIndexPath path;
    // The root holds a and b directly but not x. The lookup gives NSNotFound, printed as -1, and
    // that value becomes the only step of the path.
    const QByteArray missing = reportsOf([&] { path = tree.root->indexPathWithChildINode(tree.x.get(), {}); });
    EXPECT_TRUE(missing.contains("index != NSNotFound (-1 != -1)")) << missing.constData();
    EXPECT_EQ(path, (HVIndexPath{NSNotFound}));
}

} // namespace
