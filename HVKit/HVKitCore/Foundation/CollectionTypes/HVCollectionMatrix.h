#pragma once

#include "HVMatrix.h"

#include <unordered_map>

// A sparse row/column matrix whose cells hold immutable sets of objects, with a count of how
// many cells hold each object. A change of a cell stores a new set in it, so a set handed out by
// objectsAtRow(row, column) never changes under its holder.
//
// The counts follow every change of a cell, also those the base matrix makes when it moves,
// renumbers or copies cells, so they stay right after a shift or an insertion of rows.
// Bound to its dispatch queue like the base matrix.
template<typename T = QVariant>
class HVCollectionMatrix : public HVMatrix<std::shared_ptr<const HVSet<T>>>
{
public:
    using Set = HVSet<T>;
    using SetPtr = std::shared_ptr<const Set>;
    using Base = HVMatrix<SetPtr>;

    HVCollectionMatrix() = default;
    explicit HVCollectionMatrix(TBDispatchQueuePtr dispatchQueue)
        : Base(std::move(dispatchQueue))
    {
    }

    static std::shared_ptr<HVCollectionMatrix> matrix()
    {
        return std::make_shared<HVCollectionMatrix>(TBDispatchQueue::mainQueue());
    }
    static std::shared_ptr<HVCollectionMatrix> initOnDispatchQueue(TBDispatchQueuePtr dispatchQueue)
    {
        return std::make_shared<HVCollectionMatrix>(std::move(dispatchQueue));
    }

    // The cell's set, or nil for an empty cell.
    SetPtr objectsAtRow(std::size_t row, std::size_t column) const { return this->objectAtRow(row, column); }
    using Base::objectsAtRow;

    // Adds the object to the cell's set; an object the set already holds changes nothing.
    void addObject(const T &object, std::size_t row, std::size_t column)
    {
        if (!hvdebug::checkNil(object, false, "object", "", HV_CHECK_SITE(false)))
            return;
        const SetPtr cell = this->objectAtRow(row, column);
        if (cell && cell->count(object))
            return;
        auto next = cell ? std::make_shared<Set>(*cell) : std::make_shared<Set>();
        next->insert(object);
        setObject(SetPtr(std::move(next)), row, column);
    }

    // Takes the object out of the cell's set, clearing the cell when that leaves it empty. A
    // cell that does not hold the object is left alone.
    void removeObject(const T &object, std::size_t row, std::size_t column)
    {
        const SetPtr cell = this->objectAtRow(row, column);
        if (!cell || !cell->count(object))
            return;
        if (cell->size() == 1) {
            this->removeObjectAtRow(row, column);
            return;
        }
        auto next = std::make_shared<Set>(*cell);
        next->erase(object);
        setObject(SetPtr(std::move(next)), row, column);
    }

    // Takes the object out of every cell that holds it. The cells are collected first, as the
    // matrix may not change while it is enumerated, then changed from the last to the first.
    void removeObject(const T &object)
    {
        QList<std::pair<std::size_t, std::size_t>> positions;
        this->enumerateObjectsUsingBlock([&](const SetPtr &cell, std::size_t row, std::size_t column, bool *) {
            if (cell->count(object))
                positions.append({row, column});
        });
        for (auto it = positions.crbegin(); it != positions.crend(); ++it)
            removeObject(object, it->first, it->second);
    }

    void removeAllObjects() override
    {
        _allObjects.clear();
        _total = 0;
        Base::removeAllObjects();
    }

    // Whether any cell holds the object.
    bool containsObject(const T &object) const
    {
        if (!hvdebug::checkNil(object, false, "object", "", HV_CHECK_SITE(false)))
            return false;
        return countOfObject(object) > 0;
    }

    // The number of cells whose set holds the object.
    std::size_t countOfObject(const T &object) const
    {
        const auto found = _allObjects.find(object);
        return found == _allObjects.end() ? 0 : found->second;
    }

    // The total of the sizes of all cell sets: an object in two cells counts twice.
    std::size_t count() const override { return _total; }

    // Runs the block as an update; a nested update is reported and runs all the same. Each call
    // clears the flag when its own block returns.
    void update(const std::function<void()> &block)
    {
        if (_duringUpdate)
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(_duringUpdate)");
        _duringUpdate = true;
        struct Clear
        {
            bool &flag;
            ~Clear() { flag = false; }
        } clear{_duringUpdate};
        if (block)
            block();
    }

    // Storing or clearing a cell directly keeps the counts as well.
    using Base::setObject;
    void setObject(const SetPtr &cell, std::size_t row, std::size_t column) override
    {
        if (!cell) {
            Base::setObject(cell, row, column); // reported by the base; stores nothing
            return;
        }
        const SetPtr previous = this->objectAtRow(row, column);
        Base::setObject(cell, row, column);
        uncount(previous);
        countIn(cell);
    }

    void removeObjectAtRow(std::size_t row, std::size_t column) override
    {
        const SetPtr previous = this->objectAtRow(row, column);
        Base::removeObjectAtRow(row, column);
        uncount(previous);
    }

protected:
    std::shared_ptr<Base> newMatrixOnDispatchQueue(const TBDispatchQueuePtr &dispatchQueue) const override
    {
        return std::make_shared<HVCollectionMatrix>(dispatchQueue);
    }

private:
    void countIn(const SetPtr &cell)
    {
        for (const T &object : *cell)
            ++_allObjects[object];
        _total += cell->size();
    }

    void uncount(const SetPtr &cell)
    {
        if (!cell)
            return;
        for (const T &object : *cell) {
            const auto found = _allObjects.find(object);
            if (found != _allObjects.end() && --found->second == 0)
                _allObjects.erase(found);
        }
        _total -= cell->size();
    }

    bool _duringUpdate = false;
    // For each object, the number of cells whose set holds it.
    std::unordered_map<T, std::size_t, HVKeyHash<T>, HVKeyEqual<T>> _allObjects;
    std::size_t _total = 0;
};
