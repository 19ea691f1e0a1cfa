#pragma once

#include "HVMatrix.h"

#include <cstddef>
#include <memory>

// The colony's pheromone store: a sparse matrix of doubles (boxed as numbers) by row and column,
// bound to the queue it was made on, where alone it may be read and changed. A cell without a
// value reads as 0.
class HVSolverMatrix : public HVMatrix<QVariant>
{
public:
    explicit HVSolverMatrix(TBDispatchQueuePtr dispatchQueue);

    static std::shared_ptr<HVSolverMatrix> initOnDispatchQueue(TBDispatchQueuePtr dispatchQueue);

    void setDouble(double value, std::size_t row, std::size_t column);
    double doubleAtRow(std::size_t row, std::size_t column) const;
    bool hasValueAtRow(std::size_t row, std::size_t column) const;

protected:
    std::shared_ptr<HVMatrix<QVariant>> newMatrixOnDispatchQueue(const TBDispatchQueuePtr &dispatchQueue) const override;
};
