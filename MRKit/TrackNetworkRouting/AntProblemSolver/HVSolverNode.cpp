/*
 * Carries an index, a type and a context through the search, with equality and hash resting on the
 * index alone. Two nodes with index 3 are therefore equal even when their types or contexts
 * differ.
 */
#include "HVSolverNode.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace HVSolverNodeFile {

const auto registration = platform::ClassRegistration<HVSolverNode, platform::Object>(QStringLiteral("HVSolverNode"));

} // namespace HVSolverNodeFile

HVSolverNode::HVSolverNode(std::size_t index)
    : _index(index)
{
}

std::shared_ptr<HVSolverNode> HVSolverNode::solverNode()
{
    return std::make_shared<HVSolverNode>(0);
}

// The context is shared with the copy, not cloned: a change inside it shows through both nodes.
std::shared_ptr<HVSolverNode> HVSolverNode::copy() const
{
    auto node = std::make_shared<HVSolverNode>(_index);
    node->_type = _type;
    node->_context = _context;
    return node;
}

bool HVSolverNode::isEqual(const platform::Object *other) const
{
    if (other == this)
        return true;
    if (!other || !other->isKindOfClass(objectClass()))
        return false;
    const auto *node = dynamic_cast<const HVSolverNode *>(other);
    return node && node->_index == _index;
}

// Must use the same field as isEqual; a node's index must not change while a hashed container
// holds it.
size_t HVSolverNode::hash() const
{
    return std::hash<std::size_t>()(_index);
}

QString HVSolverNode::description() const
{
    return QStringLiteral("%1 index:%2 context:%3")
        .arg(platform::Object::description())
        .arg(_index)
        .arg(_context ? _context->description() : QStringLiteral("(null)"));
}
