#pragma once

#include "HVCollectionValues.h"
#include "HVKeyHashing.h"
#include "HVRange.h"
#include "HVSparseArray.h"
#include "IndexPath+HVKitAdditions.h"

#include "HVDebug.h"

#include "TBDispatchMainQueue.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Object.h"

#include <QList>
#include <QStringList>
#include <QVariant>

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

// A sparse two-dimensional store of objects addressed by an unsigned row and column, bound to
// one dispatch queue: every read and change of cells is expected on that queue (other callers
// are reported). Each cell is empty or holds one object; an empty cell reads as nil (a
// default-constructed T).
//
// While an enumeration or disableMutability() runs the matrix is immutable: changes are
// reported ("self.isMutable") and still carried out, and the running walk goes on safely from
// the cell after the one it visited last.
//
// Rows are kept in a sparse array of rows, each a sparse array from column to object, both made
// on the matrix's queue; every walk goes through their ordered walks, so it visits rows
// ascending and, within a row, columns ascending. The row and column ranges and the set of all objects are computed on
// first use and kept until the next change (the set is kept current instead).
template<typename T = QVariant>
class HVMatrix : public platform::Object
{
public:
    using EnumerationBlock = std::function<void(const T &object, std::size_t row, std::size_t column, bool *stop)>;
    using IndexRangesBlock = std::function<void(std::size_t row, std::size_t column, bool *stop)>;
    // The fourth argument, the stop flag, is always null.
    using MapBlock = std::function<T(const T &object, std::size_t row, std::size_t column, bool *stop)>;

    // A matrix without a queue: every access is reported, as none can be on its queue.
    HVMatrix() = default;
    explicit HVMatrix(TBDispatchQueuePtr dispatchQueue)
        : _dispatchQueue(std::move(dispatchQueue))
    {
    }

    // A new matrix on the main-queue wrapper.
    static std::shared_ptr<HVMatrix> matrix() { return std::make_shared<HVMatrix>(TBDispatchQueue::mainQueue()); }
    static std::shared_ptr<HVMatrix> initOnDispatchQueue(TBDispatchQueuePtr dispatchQueue)
    {
        return std::make_shared<HVMatrix>(std::move(dispatchQueue));
    }

    const TBDispatchQueuePtr &dispatchQueue() const { return _dispatchQueue; }

    // ---- Cells ----

    // Stores the object in the cell, replacing what it held.
    virtual void setObject(const T &object, std::size_t row, std::size_t column)
    {
        ensureOnQueue();
        ensureMutable();
        if (!hvdebug::checkNil(object, false, "object", "", HV_CHECK_SITE(false)))
            return;
        if (!_rows)
            _rows = std::make_shared<Rows>(_dispatchQueue);
        RowPtr cells = _rows->objectAtIndex(row);
        if (!cells) {
            cells = std::make_shared<Row>(_dispatchQueue);
            _rows->setObject(cells, row);
        }
        const T replaced = cells->objectAtIndex(column);
        if (!hvdebug::isNil(replaced)) {
            if (_allObjectsLazy)
                _allObjectsLazy->erase(replaced);
        } else {
            ++_count;
        }
        cells->setObject(object, column);
        if (_allObjectsLazy)
            _allObjectsLazy->insert(object);
        flushCaches();
    }

    T objectAtRow(std::size_t row, std::size_t column) const
    {
        ensureOnQueue();
        return cellObject(row, column);
    }

    // Clears the cell (an empty cell stays as it is) and drops the row when it is left empty.
    virtual void removeObjectAtRow(std::size_t row, std::size_t column)
    {
        ensureOnQueue();
        ensureMutable();
        const RowPtr cells = _rows ? _rows->objectAtIndex(row) : nullptr;
        if (!cells)
            return;
        const T found = cells->objectAtIndex(column);
        if (hvdebug::isNil(found))
            return;
        if (_allObjectsLazy)
            _allObjectsLazy->erase(found);
        cells->removeObjectAtIndex(column);
        if (cells->count() == 0)
            _rows->removeObjectAtIndex(row);
        --_count;
        flushCaches();
    }

    virtual void removeAllObjects()
    {
        ensureOnQueue();
        ensureMutable();
        if (_rows) {
            _rows->enumerateAllObjectsUsingBlock([](const RowPtr &cells) { cells->removeAllObjects(); });
            _rows->removeAllObjects();
            _rows.reset();
        }
        _count = 0;
        if (_allObjectsLazy)
            _allObjectsLazy->clear();
        flushCaches();
    }

    // The same through an index path of at least two indexes (column at 0, row at 1).
    void setObject(const T &object, const HVIndexPath &indexPath)
    {
        if (ensureIndexPath(indexPath))
            setObject(object, HVKitAdditions::row(indexPath), HVKitAdditions::column(indexPath));
    }
    T objectAtIndexPath(const HVIndexPath &indexPath) const
    {
        if (!ensureIndexPath(indexPath))
            return T{};
        return objectAtRow(HVKitAdditions::row(indexPath), HVKitAdditions::column(indexPath));
    }
    void removeObjectAtIndexPath(const HVIndexPath &indexPath)
    {
        if (ensureIndexPath(indexPath))
            removeObjectAtRow(HVKitAdditions::row(indexPath), HVKitAdditions::column(indexPath));
    }

    // The objects of the given cells in the paths' order; empty cells are skipped.
    QList<T> objectsAtIndexPaths(const QList<HVIndexPath> &indexPaths) const
    {
        ensureOnQueue();
        QList<T> objects;
        for (const HVIndexPath &indexPath : indexPaths) {
            if (!ensureIndexPath(indexPath))
                continue;
            const T object = cellObject(HVKitAdditions::row(indexPath), HVKitAdditions::column(indexPath));
            if (!hvdebug::isNil(object))
                objects.append(object);
        }
        return objects;
    }

    // A path for every occupied cell, in enumeration order.
    QList<HVIndexPath> indexPaths() const
    {
        QList<HVIndexPath> paths;
        paths.reserve(qsizetype(_count));
        enumerateObjectsUsingBlock([&](const T &, std::size_t row, std::size_t column, bool *) {
            paths.append(HVKitAdditions::indexPathForRow(row, column));
        });
        return paths;
    }

    // ---- Walks ----

    // Calls the block for every occupied cell, rows ascending and within a row columns
    // ascending, while the matrix is immutable. One stop flag serves every call.
    void enumerateObjectsUsingBlock(const EnumerationBlock &block) const
    {
        if (!hvdebug::checkNil(block, false, "block", "", HV_CHECK_SITE(false)))
            return;
        disableMutability([&] {
            bool stop = false;
            // The sparse arrays walk copies of their index lists, so cells changed by the block
            // (which is reported, but carried out) never leave the walk on a dropped row or
            // cell: the walk keeps to the rows and columns occupied when it reached them, skips
            // a cell cleared meanwhile and walks a row made anew under a row index still ahead.
            // The rows are held here, as the block may drop them.
            const std::shared_ptr<Rows> rows = _rows;
            if (!rows)
                return;
            rows->enumerateObjectsUsingBlock([&](const RowPtr &cells, std::size_t row, bool *stopRows) {
                if (cells)
                    cells->enumerateObjectsUsingBlock([&](const T &object, std::size_t column, bool *stopCells) {
                        if (hvdebug::isNil(object))
                            return;
                        block(object, row, column, &stop);
                        *stopCells = stop;
                    });
                *stopRows = stop;
            });
        });
    }

    // Calls the block for every cell of the row range × the column range, occupied or not,
    // rows outer.
    void enumerateIndexRangesUsingBlock(const IndexRangesBlock &block) const
    {
        if (!hvdebug::checkNil(block, false, "block", "", HV_CHECK_SITE(false)))
            return;
        const NSRange rows = rowIndexRange();
        const NSRange columns = columnIndexRange();
        if (rows.length == 0 || columns.length == 0)
            return;
        bool stop = false;
        for (std::size_t row = rows.location; row < NSMaxRange(rows); ++row) {
            for (std::size_t column = columns.location; column < NSMaxRange(columns); ++column) {
                block(row, column, &stop);
                if (stop)
                    return;
            }
        }
    }

    // The objects of one row in column order; a row beyond the last occupied one is reported
    // and answers an empty list.
    QList<T> objectsAtRow(std::size_t rowIndex) const
    {
        ensureOnQueue();
        QList<T> objects;
        if (!hvdebug::compareIntegers(rowIndex, NSMaxRange(rowIndexRange()), std::less<long long>(), "rowIndex", "<",
                                      "NSMaxRange(self.rowIndexRange)", HV_CHECK_SITE(false)))
            return objects;
        if (const RowPtr cells = _rows ? _rows->objectAtIndex(rowIndex) : nullptr)
            objects = cells->allValues();
        return objects;
    }

    // The objects of one column in row order; reported like objectsAtRow().
    QList<T> objectsAtColumn(std::size_t columnIndex) const
    {
        ensureOnQueue();
        QList<T> objects;
        if (!hvdebug::compareIntegers(columnIndex, NSMaxRange(columnIndexRange()), std::less<long long>(),
                                      "columnIndex", "<", "NSMaxRange(self.columnIndexRange)", HV_CHECK_SITE(false)))
            return objects;
        if (_rows)
            _rows->enumerateObjectsUsingBlock([&](const RowPtr &cells, std::size_t, bool *) {
                const T object = cells ? cells->objectAtIndex(columnIndex) : T{};
                if (!hvdebug::isNil(object))
                    objects.append(object);
            });
        return objects;
    }

    // Every stored object once (an object in several cells is listed once; clearing any one of
    // its cells drops it from the set).
    QList<T> allObjects() const
    {
        const auto &set = allObjectsSet();
        return QList<T>(set.begin(), set.end());
    }
    bool containsObject(const T &object) const { return allObjectsSet().count(object) != 0; }

    // ---- Counts and ranges ----

    // The number of occupied cells.
    virtual std::size_t count() const { return _count; }
    std::size_t rowsCount() const { return rowIndexRange().length; }
    std::size_t columnsCount() const { return columnIndexRange().length; }

    // From the smallest to the largest occupied row (column); (NSNotFound, 0) when empty.
    NSRange rowIndexRange() const
    {
        if (!_rowIndexRangeValue)
            computeIndexRanges();
        return *_rowIndexRangeValue;
    }
    NSRange columnIndexRange() const
    {
        if (!_columnIndexRangeValue)
            computeIndexRanges();
        return *_columnIndexRangeValue;
    }

    void flushCaches() const
    {
        _rowIndexRangeValue.reset();
        _columnIndexRangeValue.reset();
    }

    // ---- Mutability ----

    // Asked on the matrix's queue (at once when that is the caller's queue).
    bool isMutable() const
    {
        if (!_dispatchQueue)
            return _isImmutableStack == 0;
        bool answer = false;
        _dispatchQueue->synchronouslyDispatchBlock([&] { answer = _isImmutableStack == 0; });
        return answer;
    }

    // Runs the block with the matrix immutable.
    void disableMutability(const std::function<void()> &block) const
    {
        ensureOnQueue();
        if (!hvdebug::checkNil(block, false, "block", "", HV_CHECK_SITE(false)))
            return;
        struct Depth
        {
            std::size_t &depth;
            explicit Depth(std::size_t &d) : depth(d) { ++depth; }
            ~Depth() { --depth; }
        } depth(_isImmutableStack);
        block();
    }

    // ---- New matrices ----

    // A matrix of the same class on the same queue with the block's object at each occupied cell.
    std::shared_ptr<HVMatrix> map(const MapBlock &block) const
    {
        auto result = newMatrixOnDispatchQueue(_dispatchQueue);
        if (!hvdebug::checkNil(block, false, "block", "", HV_CHECK_SITE(false)))
            return result;
        enumerateObjectsUsingBlock([&](const T &object, std::size_t row, std::size_t column, bool *) {
            result->setObject(block(object, row, column, nullptr), row, column);
        });
        return result;
    }

    // A matrix of the same class on the same queue with the same objects in the same cells.
    std::shared_ptr<HVMatrix> copyWithZone() const
    {
        auto result = newMatrixOnDispatchQueue(_dispatchQueue);
        enumerateObjectsUsingBlock([&](const T &object, std::size_t row, std::size_t column, bool *) {
            result->setObject(object, row, column);
        });
        return result;
    }

    // ---- Moves ----

    // Moves the smallest occupied row and column to 0.
    void normalize()
    {
        const NSRange rows = rowIndexRange();
        const NSRange columns = columnIndexRange();
        shiftRowOffset(-static_cast<long long>(rows.location), -static_cast<long long>(columns.location));
    }

    // Every object moves to row max(0, r + rowOffset) and column max(0, c + colOffset);
    // objects that land on one cell leave only the last of them (reported).
    void shiftRowOffset(long long rowOffset, long long colOffset)
    {
        rebuild(nullptr, [&](std::size_t row, std::size_t column) {
            return Cell{shifted(row, rowOffset), shifted(column, colOffset)};
        });
    }

    // In the row, every object at a column ≥ index moves by the offset.
    void shiftRow(std::size_t row, std::size_t index, long long offset)
    {
        rebuild("[self objectAtRow:iter_rowIndex column:newColIndex]", [&](std::size_t r, std::size_t c) {
            return r == row && c >= index ? Cell{r, shifted(c, offset)} : Cell{r, c};
        });
    }

    // In the column, every object at a row ≥ index moves by the offset.
    void shiftColumn(std::size_t column, std::size_t index, long long offset)
    {
        rebuild("[self objectAtRow:newRowIndex column:iter_columnIndex]", [&](std::size_t r, std::size_t c) {
            return c == column && r >= index ? Cell{shifted(r, offset), c} : Cell{r, c};
        });
    }

    // Every object at a row ≥ index moves count rows down.
    void insertRowsAtIndex(std::size_t index, std::size_t count)
    {
        ensureInsertCount(count);
        rebuild("[self objectAtRow:newRowIndex column:iter_columnIndex]", [&](std::size_t r, std::size_t c) {
            return r >= index ? Cell{r + count, c} : Cell{r, c};
        });
    }

    // Every object at a column ≥ index moves count columns right.
    void insertColumnsAtIndex(std::size_t index, std::size_t count)
    {
        ensureInsertCount(count);
        rebuild("[self objectAtRow:iter_rowIndex column:newColumnIndex]", [&](std::size_t r, std::size_t c) {
            return c >= index ? Cell{r, c + count} : Cell{r, c};
        });
    }

    // Packs the row's objects into columns 0, 1, 2 … in their column order.
    void renumberObjectsInRow(std::size_t row)
    {
        renumber([&](std::size_t r, std::size_t) { return r == row; },
                 [&](std::size_t position) { return Cell{row, position}; });
    }

    // Packs the column's objects into rows 0, 1, 2 … in their row order.
    void renumberObjectsInColumn(std::size_t column)
    {
        renumber([&](std::size_t, std::size_t c) { return c == column; },
                 [&](std::size_t position) { return Cell{position, column}; });
    }

    // ---- Life cycle and description ----

    virtual void dispose()
    {
        removeAllObjects();
        _isDisposed = true;
    }
    bool isDisposed() const { return _isDisposed; }

    // "<Class 0x…> count: n \n" and a line "column,row: object\n" per object, or
    // "<Class 0x…> disposed \n".
    QString description() const override
    {
        const QString head = QStringLiteral("<%1 0x%2>").arg(className()).arg(reinterpret_cast<quintptr>(this), 0, 16);
        if (_isDisposed)
            return head + QStringLiteral(" disposed \n");
        QString text = head + QStringLiteral(" count: %1 \n").arg(count());
        if (_rows)
            _rows->enumerateObjectsUsingBlock([&](const RowPtr &cells, std::size_t row, bool *) {
                if (cells)
                    cells->enumerateObjectsUsingBlock([&](const T &object, std::size_t column, bool *) {
                        text += QStringLiteral("%1,%2: %3\n")
                                    .arg(QString::number(column), QString::number(row), describeCell(object));
                    });
            });
        return text;
    }
    QVariantList describeContents() const { return {}; }

protected:
    struct Cell
    {
        std::size_t row;
        std::size_t column;
    };

    // A new, empty matrix of the receiver's class on the queue; subclasses answer their own.
    virtual std::shared_ptr<HVMatrix> newMatrixOnDispatchQueue(const TBDispatchQueuePtr &dispatchQueue) const
    {
        return std::make_shared<HVMatrix>(dispatchQueue);
    }

    bool ensureOnQueue() const
    {
        if (_dispatchQueue && _dispatchQueue->isCurrentDispatchQueue())
            return true;
        return hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for _dispatchQueue.isCurrentDispatchQueue");
    }

    bool ensureMutable() const
    {
        if (isMutable())
            return true;
        return hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for self.isMutable");
    }

private:
    using Row = HVSparseArray<T>;
    using RowPtr = std::shared_ptr<Row>;
    using Rows = HVSparseArray<RowPtr>;

    // The object of the cell; nil for an empty cell.
    T cellObject(std::size_t row, std::size_t column) const
    {
        const RowPtr cells = _rows ? _rows->objectAtIndex(row) : nullptr;
        return cells ? cells->objectAtIndex(column) : T{};
    }

    static std::size_t shifted(std::size_t index, long long offset)
    {
        if (offset >= 0)
            return index + static_cast<std::size_t>(offset);
        const std::size_t back = static_cast<std::size_t>(-(offset + 1)) + 1;
        return index >= back ? index - back : 0;
    }

    static QString describeCell(const T &object)
    {
        // Cells of sets list their elements.
        if constexpr (requires { object->begin(); object->end(); } && !hvdebug::ObjectPointer<T>) {
            QStringList elements;
            for (const auto &element : *object)
                elements.append(hvdebug::describe(element));
            return QStringLiteral("{(%1)}").arg(elements.join(QStringLiteral(", ")));
        } else {
            return hvdebug::describe(object);
        }
    }

    bool ensureIndexPath(const HVIndexPath &indexPath) const
    {
        return hvdebug::compareIntegers(indexPath.size(), 2, std::greater_equal<long long>(), "indexPath.length", ">=",
                                        "2", HV_CHECK_SITE(false));
    }

    void ensureInsertCount(std::size_t count) const
    {
        hvdebug::compareIntegers(count, 10000, std::less<long long>(), "count", "<", "10000", HV_CHECK_SITE(false));
    }

    // Empties the matrix and stores every object of a copy again at the cell the move gives.
    // With a text, a move onto an occupied cell is reported with it; the object replaces the
    // earlier one. Objects lost that way are reported by comparing the counts.
    template<typename Move>
    void rebuild(const char *occupiedText, Move move)
    {
        ensureOnQueue();
        ensureMutable();
        const std::shared_ptr<HVMatrix> iterationMatrix = copyWithZone();
        removeAllObjects();
        iterationMatrix->enumerateObjectsUsingBlock([&](const T &object, std::size_t row, std::size_t column, bool *) {
            const Cell target = move(row, column);
            if (occupiedText)
                hvdebug::checkNil(objectAtRow(target.row, target.column), true, occupiedText, "", HV_CHECK_SITE(false));
            setObject(object, target.row, target.column);
        });
        const std::size_t ownCount = count();
        const std::size_t iterationCount = iterationMatrix->count();
        hvdebug::compareIntegers(ownCount, iterationCount, std::equal_to<long long>(), "self.count",
                                 "==", "iterationMatrix.count", HV_CHECK_SITE(false));
    }

    // Takes the objects of the line in order, rebuilds the rest at their cells, then stores the
    // taken objects at the cells the packing gives for positions 0, 1, 2 …
    template<typename InLine, typename Packed>
    void renumber(InLine inLine, Packed packed)
    {
        ensureOnQueue();
        QList<T> taken;
        enumerateObjectsUsingBlock([&](const T &object, std::size_t row, std::size_t column, bool *) {
            if (inLine(row, column))
                taken.append(object);
        });
        const std::shared_ptr<HVMatrix> iterationMatrix = copyWithZone();
        removeAllObjects();
        iterationMatrix->enumerateObjectsUsingBlock([&](const T &object, std::size_t row, std::size_t column, bool *) {
            if (!inLine(row, column))
                setObject(object, row, column);
        });
        for (qsizetype position = 0; position < taken.size(); ++position) {
            const Cell target = packed(std::size_t(position));
            setObject(taken.at(position), target.row, target.column);
        }
    }

    void computeIndexRanges() const
    {
        ensureOnQueue();
        NSRange rows = HVRangeVoid;
        NSRange columns = HVRangeVoid;
        if (_rows && _rows->count() > 0) {
            rows = _rows->indexRange();
            std::size_t firstColumn = std::numeric_limits<std::size_t>::max();
            std::size_t lastColumn = 0;
            _rows->enumerateObjectsUsingBlock([&](const RowPtr &cells, std::size_t, bool *) {
                if (!cells || cells->count() == 0)
                    return;
                const NSRange used = cells->indexRange();
                firstColumn = std::min(firstColumn, used.location);
                lastColumn = std::max(lastColumn, NSMaxRange(used) - 1);
            });
            if (firstColumn <= lastColumn)
                columns = NSMakeRange(firstColumn, lastColumn - firstColumn + 1);
        }
        _rowIndexRangeValue = rows;
        _columnIndexRangeValue = columns;
    }

    const HVSet<T> &allObjectsSet() const
    {
        if (!_allObjectsLazy) {
            HVSet<T> set;
            enumerateObjectsUsingBlock([&](const T &object, std::size_t, std::size_t, bool *) { set.insert(object); });
            _allObjectsLazy = std::move(set);
        }
        return *_allObjectsLazy;
    }

    bool _isDisposed = false;
    mutable std::size_t _isImmutableStack = 0;
    TBDispatchQueuePtr _dispatchQueue;
    // Row → (column → object); a row exists only while it holds an object. Nil until the first
    // object.
    std::shared_ptr<Rows> _rows;
    std::size_t _count = 0;
    mutable std::optional<HVSet<T>> _allObjectsLazy;
    mutable std::optional<NSRange> _rowIndexRangeValue;
    mutable std::optional<NSRange> _columnIndexRangeValue;
};
