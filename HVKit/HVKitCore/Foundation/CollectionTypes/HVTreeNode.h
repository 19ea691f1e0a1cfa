#pragma once

#include "HVCollectionValues.h"

#include "Platform/Foundation/Object.h"
#include "Platform/Store/SortDescriptor.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

// A node of an ordered tree carrying one represented object. A parent holds its children; a
// child refers back weakly, so a subtree lives as long as its root is held.
class HVTreeNode : public platform::Object
{
public:
    using Ptr = std::shared_ptr<HVTreeNode>;
    // Called for a node and a stop flag; setting the flag skips that node's descendants only.
    using EnumerationBlock = std::function<void(HVTreeNode &node, bool *stop)>;

    HVTreeNode() = default;
    explicit HVTreeNode(QVariant representedObject);

    static Ptr treeNode();
    static Ptr treeNodeWithRepresentedObject(const QVariant &representedObject);

    const QVariant &representedObject() const { return _representedObject; }
    Ptr parentNode() const { return _parentNode.lock(); }

    // Appends the node and makes the receiver its parent. A node that has a parent already is
    // reported and then listed by both parents, its parent reference naming the new one.
    void addChildNode(const Ptr &anNode);
    // Empties the children; the former children keep their parent reference.
    void removeAllObjects();

    // The children in order; the same list until the children change.
    QList<Ptr> childNodes() const;
    bool isLeaf() const { return _mutableChildNodes.isEmpty(); }

    // Child positions from the root; empty for a root.
    HVIndexPath indexPath() const;
    // Prepends the child's position among the receiver's children to the path and goes on with
    // the receiver's own ancestors up to the root. A child the receiver does not hold is
    // reported and counts as NSNotFound.
    HVIndexPath indexPathWithChildINode(const HVTreeNode *childNode, const HVIndexPath &treeIndexPath) const;
    // The receiver for the empty path; otherwise the child at the first index asked for the
    // rest; nil where an index is beyond a node's children.
    Ptr descendantNodeAtIndexPath(const HVIndexPath &indexPath) const;

    // The first node below the receiver, depth first with children in order, whose represented
    // object is equal to the object; only the direct children unless recursively. Nil if none.
    Ptr childNodeWithRepresentedObject(const QVariant &object, bool recursively) const;
    // The direct child with that represented object; when there is none and createIfNone is
    // set, a new HVTreeNode with the object appended as the last child, otherwise nil.
    Ptr childNodeWithRepresentedObjectCreateIfNone(const QVariant &object, bool createIfNone);

    // Sorts the children by the descriptors (key paths of the nodes, e.g. "representedObject");
    // recursively sorts every descendant's children the same way.
    void sortWithSortDescriptors(const QList<platform::SortDescriptor> &sortDescriptors, bool recursively);

    // Calls the block for the receiver, then for each child's subtree in order, unless the block
    // stopped at a node.
    void enumerateUsingBlock(const EnumerationBlock &block);

    // The represented objects' order: −1, 0 or 1 (0 for objects without an order).
    int compare(const HVTreeNode &other) const;

    // One line per node of the subtree: "<index path>: <parts>".
    QStringList describeContents() const;
    QString description() const override;

private:
    void dropChildNodesCache() { _childNodes.reset(); }

    QList<Ptr> _mutableChildNodes;
    mutable std::optional<QList<Ptr>> _childNodes;
    QVariant _representedObject;
    std::weak_ptr<HVTreeNode> _parentNode;
};
