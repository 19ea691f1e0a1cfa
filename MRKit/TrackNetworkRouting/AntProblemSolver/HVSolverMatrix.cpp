/*
 * Keeps plain doubles in the variant cells of the base matrix. Writes box the number and reads
 * unbox it, so a cell that was never given a value stays distinct from one that holds 0.
 */
#include "HVSolverMatrix.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace HVSolverMatrixFile {

const auto registration = platform::ClassRegistration<HVSolverMatrix, HVMatrix<QVariant>>(QStringLiteral("HVSolverMatrix"));

} // namespace HVSolverMatrixFile

HVSolverMatrix::HVSolverMatrix(TBDispatchQueuePtr dispatchQueue)
    : HVMatrix<QVariant>(std::move(dispatchQueue))
{
}

std::shared_ptr<HVSolverMatrix> HVSolverMatrix::initOnDispatchQueue(TBDispatchQueuePtr dispatchQueue)
{
    return std::make_shared<HVSolverMatrix>(std::move(dispatchQueue));
}

void HVSolverMatrix::setDouble(double value, std::size_t row, std::size_t column)
{
    setObject(QVariant(value), row, column);
}

double HVSolverMatrix::doubleAtRow(std::size_t row, std::size_t column) const
{
    const QVariant value = objectAtRow(row, column);
    return value.isValid() ? value.toDouble() : 0.0;
}

// Tells an empty cell from a stored 0.0, which doubleAtRow answers alike.
bool HVSolverMatrix::hasValueAtRow(std::size_t row, std::size_t column) const
{
    return objectAtRow(row, column).isValid();
}

// Builds the new matrix as this class, so what is returned as the base type still has the double
// accessors.
std::shared_ptr<HVMatrix<QVariant>> HVSolverMatrix::newMatrixOnDispatchQueue(const TBDispatchQueuePtr &dispatchQueue) const
{
    return std::make_shared<HVSolverMatrix>(dispatchQueue);
}
