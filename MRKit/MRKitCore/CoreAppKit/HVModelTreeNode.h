#pragma once

#include "HVCollectionValues.h"
#include "HVValueController.h"

#include <QList>
#include <QVariant>

#include <memory>
#include <optional>

// A node of the framework's model trees: it represents one model object (its represented
// object) and holds its children in order, with a weak link to its parent and index paths from
// the root. Place-search results, display items and importable track files are such nodes.
class HVModelTreeNode : public HVValueController
{
public:
    using Ptr = std::shared_ptr<HVModelTreeNode>;

    template<typename T = HVModelTreeNode>
    static std::shared_ptr<T> treeNodeWithRepresentedObject(const QVariant &object)
    {
        auto node = std::make_shared<T>();
        node->setRepresentedObject(object);
        return node;
    }

    HVModelTreeNode();
    ~HVModelTreeNode() override;

    // Appends the node and makes the receiver its parent; misuse is reported and the node is
    // appended all the same. Subclasses check their own items first.
    virtual void addChildNode(const Ptr &node);
    // Elements that are no tree nodes are reported and skipped.
    void addChildNodes(const QList<std::shared_ptr<platform::Object>> &nodes);
    // Disposes the whole subtree below the receiver, deepest first.
    void removeAllChildren();
    // The node at the child positions below the receiver; an empty path is the receiver. An
    // index beyond the children is reported and answers nothing.
    Ptr childAtIndexPath(const HVIndexPath &indexPath);
    // The positions from the root down to the receiver; nothing for a root.
    std::optional<HVIndexPath> indexPath() const;
    bool isLeaf() const { return _childNodes.isEmpty(); }

    const QList<Ptr> &childNodes() const { return _childNodes; }
    Ptr parentNode() const { return _parentNode.lock(); }
    void setParentNode(const Ptr &parent) { _parentNode = parent; }

    void dispose() override;

private:
    QList<Ptr> _childNodes;
    std::weak_ptr<HVModelTreeNode> _parentNode;
};
