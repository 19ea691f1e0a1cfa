/*
 * Keeps an ordered tree in which parents hold their children strongly and children point back
 * weakly. Index paths are found by climbing from a node to its root, while searching, sorting and
 * enumerating walk downwards with explicit stacks instead of recursion. The methods that change a
 * child list also drop the cached copy that childNodes() hands out. The text form combines both
 * directions: it enumerates a subtree and asks each node for its index path.
 */
#include "HVTreeNode.h"

#include "HVDebug.h"
#include "HVRange.h"
#include "IndexPath+TBExtensions.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/PropertyListValue.h"
#include "Platform/Store/ValueComparison.h"

#include <QVariantMap>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

const auto hvTreeNodeRegistration =
    platform::ClassRegistration<HVTreeNode, platform::Object>(QStringLiteral("HVTreeNode"))
        .property(QStringLiteral("representedObject"), &HVTreeNode::representedObject)
        .property(QStringLiteral("isLeaf"), &HVTreeNode::isLeaf);

// The property-list style text of a dictionary: "{\n    key = value;\n}".
QString describeDictionary(const QVariantMap &map)
{
    QString text = QStringLiteral("{\n");
    // QVariantMap iterates in ascending key order, so equal dictionaries give equal text. Both
    // placeholders are filled in one pass, so a "%2" inside a key stays as it is.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        text += QStringLiteral("    %1 = %2;\n").arg(it.key(), hvdebug::describeValue(it.value()));
    return text + QLatin1Char('}');
}

// The parts describing a represented object; none for nil.
QStringList describeRepresentedObject(const QVariant &object)
{
    if (!object.isValid())
        return {};
    // Must come before the general object test, which would also match a node and give just its
    // class name. A nested node contributes the lines of its whole subtree.
    if (const auto node = platform::objectFromVariant<HVTreeNode>(object))
        return node->describeContents();
    if (const auto other = platform::objectFromVariant(object))
        return {other->className()};
    // Handled ahead of the toString() branches because QVariant's own text for a bool is "true" or
    // "false".
    if (object.typeId() == QMetaType::Bool)
        return {object.toBool() ? QStringLiteral("1") : QStringLiteral("0")};
    if (platform::PropertyListValue::isNumber(object))
        return {object.toString()};
    switch (object.typeId()) {
    case QMetaType::QString:
        return {object.toString()};
    case QMetaType::QVariantMap:
        return {describeDictionary(object.toMap())};
    default:
        return {QString::fromLatin1(object.typeName())};
    }
}

} // namespace

HVTreeNode::HVTreeNode(QVariant representedObject)
    : _representedObject(std::move(representedObject))
{
}

HVTreeNode::Ptr HVTreeNode::treeNode()
{
    return std::make_shared<HVTreeNode>();
}

HVTreeNode::Ptr HVTreeNode::treeNodeWithRepresentedObject(const QVariant &representedObject)
{
    return std::make_shared<HVTreeNode>(representedObject);
}

void HVTreeNode::addChildNode(const Ptr &anNode)
{
    if (!HVEnsureNotNil(anNode))
        return;
    if (anNode->parentNode())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for anNode.parentNode == nil");
    _mutableChildNodes.append(anNode);
    dropChildNodesCache();
    // The receiver must be owned by a shared_ptr. Otherwise lock() gives null, and the child is
    // listed here but has no parent, so its index path comes out empty.
    anNode->_parentNode = std::static_pointer_cast<HVTreeNode>(weak_from_this().lock());
}

void HVTreeNode::removeAllObjects()
{
    _mutableChildNodes.clear();
    dropChildNodesCache();
}

QList<HVTreeNode::Ptr> HVTreeNode::childNodes() const
{
    // Filled on the first request after a change. A list handed out earlier is a copy and does not
    // follow later changes to the children.
    if (!_childNodes)
        _childNodes = _mutableChildNodes;
    return *_childNodes;
}

HVIndexPath HVTreeNode::indexPath() const
{
    // The parent is held weakly, so a node whose parent has been destroyed answers the empty path
    // just as a root does.
    const Ptr parent = parentNode();
    if (!parent)
        return {};
    return parent->indexPathWithChildINode(this, {});
}

HVIndexPath HVTreeNode::indexPathWithChildINode(const HVTreeNode *childNode, const HVIndexPath &treeIndexPath) const
{
    HVIndexPath path = treeIndexPath;
    const HVTreeNode *node = this;
    const HVTreeNode *child = childNode;
    // Keeps the current ancestor alive while the raw node pointer is in use, since parentNode()
    // returns a temporary owner. The child pointer needs no owner because it is only compared,
    // never dereferenced.
    Ptr holder;
    while (node) {
        const auto &children = node->_mutableChildNodes;
        const auto found = std::find_if(children.cbegin(), children.cend(),
                                        [&](const Ptr &candidate) { return candidate.get() == child; });
        std::size_t index = NSNotFound;
        if (found == children.cend())
            hvdebug::fail(HV_CHECK_SITE(false), "index != NSNotFound (-1 != -1)");
        else
            index = std::size_t(found - children.cbegin());
        // Positions are found from the bottom up, hence the prepending. For the first child of the
        // root's second child, 0 goes in first and then 1, giving 1, 0. A position that was not
        // found is recorded too, and the climb goes on.
        path.prepend(index);
        child = node;
        holder = node->parentNode();
        node = holder.get();
    }
    return path;
}

HVTreeNode::Ptr HVTreeNode::descendantNodeAtIndexPath(const HVIndexPath &indexPath) const
{
    // As in addChildNode(), the receiver has to be owned by a shared_ptr for this to answer
    // anything but null.
    if (indexPath.isEmpty())
        return std::const_pointer_cast<HVTreeNode>(std::static_pointer_cast<const HVTreeNode>(weak_from_this().lock()));
    Ptr node;
    const QList<Ptr> *children = &_mutableChildNodes;
    for (const std::size_t index : indexPath) {
        // Compared as unsigned before the cast to a signed position, so a huge index ends here
        // too. An index equal to the number of children is already out of range.
        if (index >= std::size_t(children->size()))
            return nullptr;
        node = children->at(qsizetype(index));
        children = &node->_mutableChildNodes;
    }
    return node;
}

HVTreeNode::Ptr HVTreeNode::childNodeWithRepresentedObject(const QVariant &object, bool recursively) const
{
    // Depth first over an explicit stack of (children, next position) so deep trees cannot
    // exhaust the call stack.
    std::vector<std::pair<const QList<Ptr> *, qsizetype>> stack{{&_mutableChildNodes, 0}};
    while (!stack.empty()) {
        auto &[children, position] = stack.back();
        if (position >= children->size()) {
            stack.pop_back();
            continue;
        }
        // The position advances before anything is pushed: emplace_back may reallocate the stack
        // and leave both references dangling, so they must not be used after it.
        const Ptr child = children->at(position++);
        // A node is tested before its descendants and before its later siblings. The search starts
        // with the children, so the receiver's own object is not compared.
        if (platform::isEqual(child->_representedObject, object))
            return child;
        if (recursively)
            stack.emplace_back(&child->_mutableChildNodes, 0);
    }
    return nullptr;
}

HVTreeNode::Ptr HVTreeNode::childNodeWithRepresentedObjectCreateIfNone(const QVariant &object, bool createIfNone)
{
    // Looks at direct children only, so an equal object deeper in the tree does not prevent a new
    // child.
    if (Ptr child = childNodeWithRepresentedObject(object, false))
        return child;
    if (!createIfNone)
        return nullptr;
    Ptr child = std::make_shared<HVTreeNode>(object);
    addChildNode(child);
    return child;
}

void HVTreeNode::sortWithSortDescriptors(const QList<platform::SortDescriptor> &sortDescriptors, bool recursively)
{
    std::vector<HVTreeNode *> pending{this};
    while (!pending.empty()) {
        HVTreeNode *node = pending.back();
        pending.pop_back();
        QVariantList objects;
        objects.reserve(node->_mutableChildNodes.size());
        // The variants share ownership of the children, which keeps them alive while the child
        // list is cleared and refilled below.
        for (const Ptr &child : std::as_const(node->_mutableChildNodes))
            objects.append(QVariant::fromValue(platform::ObjectPtr(child)));
        platform::SortDescriptor::sort(objects, sortDescriptors);
        node->_mutableChildNodes.clear();
        for (const QVariant &object : std::as_const(objects))
            node->_mutableChildNodes.append(platform::objectFromVariant<HVTreeNode>(object));
        node->dropChildNodesCache();
        // Queued after the refill. Each child list is sorted independently, so the order in which
        // nodes leave the queue does not affect the result.
        if (recursively)
            for (const Ptr &child : std::as_const(node->_mutableChildNodes))
                pending.push_back(child.get());
    }
}

void HVTreeNode::enumerateUsingBlock(const EnumerationBlock &block)
{
    if (!block)
        return;
    // Pre-order over an explicit stack; children are pushed in reverse to come out in order.
    // The stack holds the nodes so that a block emptying a node's children cannot free them.
    std::vector<Ptr> stack;
    bool stop = false;
    block(*this, &stop);
    if (stop)
        return;
    for (auto it = _mutableChildNodes.crbegin(); it != _mutableChildNodes.crend(); ++it)
        stack.push_back(*it);
    while (!stack.empty()) {
        const Ptr node = std::move(stack.back());
        stack.pop_back();
        // Reset for each node, so a stop skips one subtree and no more. With children A and B,
        // where A has a child A1, stopping at A gives the receiver, A, B.
        stop = false;
        block(*node, &stop);
        if (stop)
            continue;
        // Children are read after the block has run, so those it adds to this node are visited as
        // well. Siblings already on the stack are visited even if the block removes them from
        // their parent.
        for (auto it = node->_mutableChildNodes.crbegin(); it != node->_mutableChildNodes.crend(); ++it)
            stack.push_back(*it);
    }
}

int HVTreeNode::compare(const HVTreeNode &other) const
{
    const int order = platform::ValueComparison::order(_representedObject, other._representedObject).value_or(0);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

QStringList HVTreeNode::describeContents() const
{
    QStringList lines;
    // The enumeration is non-const because its block receives modifiable nodes; this block only
    // reads them, so the cast changes nothing.
    const_cast<HVTreeNode *>(this)->enumerateUsingBlock([&](HVTreeNode &node, bool *) {
        QStringList parts;
        if (!node.parentNode())
            parts << QStringLiteral("root");
        parts << describeRepresentedObject(node._representedObject);
        // The path climbs to the root of the whole tree, so describing a subtree shows full paths,
        // not paths relative to the receiver.
        lines << QStringLiteral("%1: %2").arg(TBExtensions::asString(node.indexPath()), parts.join(QLatin1Char(' ')));
    });
    return lines;
}

QString HVTreeNode::description() const
{
    return platform::Object::description() + QLatin1Char('\n') + describeContents().join(QLatin1Char('\n'));
}
