#pragma once

#include "Platform/Foundation/Object.h"

#include <cstddef>
#include <memory>

// A node of the abstract graph the ant colony searches. Its index is its identity and its row
// and column in the pheromone matrix; its type and context belong to the problem (the delegate
// says what they mean).
//
// Used on the queue of the solve that made it; copies carry it elsewhere.
class HVSolverNode : public platform::Object
{
public:
    HVSolverNode() = default;
    // initWithIndex:
    explicit HVSolverNode(std::size_t index);

    // A node with index 0.
    static std::shared_ptr<HVSolverNode> solverNode();

    std::size_t index() const { return _index; }
    void setIndex(std::size_t index) { _index = index; }
    qint64 type() const { return _type; }
    void setType(qint64 type) { _type = type; }
    const platform::ObjectPtr &context() const { return _context; }
    void setContext(platform::ObjectPtr context) { _context = std::move(context); }

    // A node with the same index, type and context (copyWithZone:).
    std::shared_ptr<HVSolverNode> copy() const;

    // The same object, or a node of this class (or a subclass of it) with the same index.
    bool isEqual(const platform::Object *other) const override;
    size_t hash() const override;
    // "<HVSolverNode: 0x…> index:3 context:…".
    QString description() const override;

private:
    std::size_t _index = 0;
    qint64 _type = 0;
    platform::ObjectPtr _context;
};

using HVSolverNodePtr = std::shared_ptr<HVSolverNode>;
