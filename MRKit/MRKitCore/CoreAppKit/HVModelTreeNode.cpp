/*
 * Keeps the two directions of a model tree in step: parents own their children through shared
 * pointers, and children refer back weakly, so no ownership cycle arises. Adding a node sets both
 * links, and disposing a node clears both. Index paths are read downwards by childAtIndexPath()
 * and built upwards by indexPath(), so each undoes the other when both start from the root.
 */
#include "HVModelTreeNode.h"

#include "HVDebug.h"

#include "Platform/Foundation/ClassRegistration.h"

// A check whose report names the condition as written at the call, so that logs and tests
// recognise the failure by that text rather than by the compiled expression.
#ifndef HVEnsureText
#define HVEnsureText(cond, text) (static_cast<bool>(cond) || hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for " text))
#endif

namespace {

const auto modelTreeNodeRegistration =
    platform::ClassRegistration<HVModelTreeNode, HVValueController>(QStringLiteral("HVModelTreeNode"));

} // namespace

HVModelTreeNode::HVModelTreeNode() = default;

HVModelTreeNode::~HVModelTreeNode()
{
    // Inside a destructor the virtual call reaches this class's dispose(), not a subclass's;
    // subclass members are already gone by then.
    if (!isDisposed())
        dispose();
}

void HVModelTreeNode::addChildNode(const Ptr &item)
{
    HVEnsureText(!isDisposed(), "!([self isDisposed])");
    if (item)
        hvdebug::checkNil(item->parentNode(), true, "item.parentNode", "", HV_CHECK_SITE(false));
    if (!HVEnsureNotNil(item))
        return;
    HVEnsureText(!item->isDisposed(), "!([item isDisposed])");
    _childNodes.append(item);
    // shared_from_this() needs the receiver to be held by a shared pointer already, so children
    // cannot be added in a constructor. A node that had another parent now points to this one.
    item->setParentNode(std::static_pointer_cast<HVModelTreeNode>(shared_from_this()));
}

void HVModelTreeNode::addChildNodes(const QList<std::shared_ptr<platform::Object>> &nodes)
{
    for (const auto &element : nodes) {
        const auto item = std::dynamic_pointer_cast<HVModelTreeNode>(element);
        if (!item) {
            HVDebugBreak(QStringLiteral("%1 is not of class %2").arg(QStringLiteral("item"), QStringLiteral("[HVModelTreeNode class]")));
            continue;
        }
        // Goes through the virtual method, so a subclass's checks apply to each element.
        addChildNode(item);
    }
}

void HVModelTreeNode::removeAllChildren()
{
    for (const Ptr &child : std::as_const(_childNodes)) {
        // The child's own subtree goes first, because its dispose() would otherwise empty the list
        // and dispose from the top down.
        child->removeAllChildren();
        child->dispose();
    }
    _childNodes.clear();
}

HVModelTreeNode::Ptr HVModelTreeNode::childAtIndexPath(const HVIndexPath &indexPath)
{
    Ptr iteratorNode = std::static_pointer_cast<HVModelTreeNode>(shared_from_this());
    for (const std::size_t index : indexPath) {
        const long long childCount = iteratorNode->childNodes().size();
        if (!hvdebug::compareIntegers(qint64(index), childCount, std::less<long long>(), "index", "<",
                                      "iteratorNode.childNodes.count", HV_CHECK_SITE(false)))
            return nullptr;
        // For the path 1, 0 this steps to the receiver's second child, then to that child's first.
        iteratorNode = iteratorNode->childNodes().at(qsizetype(index));
    }
    return iteratorNode;
}

std::optional<HVIndexPath> HVModelTreeNode::indexPath() const
{
    HVIndexPath positions;
    const HVModelTreeNode *node = this;
    for (Ptr parent = node->parentNode(); parent; parent = node->parentNode()) {
        qsizetype position = -1;
        for (qsizetype index = 0; index < parent->childNodes().size(); ++index) {
            if (parent->childNodes().at(index).get() == node) {
                position = index;
                break;
            }
        }
        if (position < 0)
            break;
        // Climbing meets the deepest position first, hence the prepend: the second child of the
        // root's first child collects 1, then 0, and answers 0, 1.
        positions.prepend(std::size_t(position));
        node = parent.get();
    }
    if (positions.isEmpty())
        return std::nullopt;
    return positions;
}

void HVModelTreeNode::dispose()
{
    HVValueController::dispose();
    // Children drop their parent link in their own dispose(), so one that is still held elsewhere
    // becomes a root.
    for (const Ptr &child : std::as_const(_childNodes))
        child->dispose();
    _childNodes.clear();
    _parentNode.reset();
}
