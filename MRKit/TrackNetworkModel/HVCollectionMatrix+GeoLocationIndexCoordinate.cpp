/*
 * Turns a point's grid key into a row and a column of the path matrix and forwards adding,
 * removing and looking up paths to that matrix. The three path functions go through the same two
 * conversions, so a path is found or removed only under a key with the same x and y as the one it
 * was inserted with.
 */
#include "HVCollectionMatrix+GeoLocationIndexCoordinate.h"

#include "TNPath.h"

// Keys move up by 2^31 so that negative ones have a cell.
static std::size_t matrixCellForIndex(std::int64_t index)
{
    // The sum is made in 64 bits before the cast: -1 gives 2147483647 and 0 gives 2147483648. An
    // index below -2^31 would still be negative here and wrap in the unsigned cast.
    return std::size_t(index + (std::int64_t(1) << 31));
}

std::size_t HVCollectionMatrixRowForIndexCoordinate(const GeoLocationIndexCoordinate &indexCoordinate)
{
    return matrixCellForIndex(indexCoordinate.x);
}

std::size_t HVCollectionMatrixColumnForIndexCoordinate(const GeoLocationIndexCoordinate &indexCoordinate)
{
    return matrixCellForIndex(indexCoordinate.y);
}

void insertPath(HVPathCollectionMatrix &matrix, const std::shared_ptr<TNPath> &path, const GeoLocationIndexCoordinate &indexCoordinate)
{
    matrix.addObject(path, HVCollectionMatrixRowForIndexCoordinate(indexCoordinate),
                     HVCollectionMatrixColumnForIndexCoordinate(indexCoordinate));
}

void removePath(HVPathCollectionMatrix &matrix, const std::shared_ptr<TNPath> &path, const GeoLocationIndexCoordinate &indexCoordinate)
{
    matrix.removeObject(path, HVCollectionMatrixRowForIndexCoordinate(indexCoordinate),
                        HVCollectionMatrixColumnForIndexCoordinate(indexCoordinate));
}

HVPathCollectionMatrix::SetPtr pathsAtIndexCoordinate(const HVPathCollectionMatrix &matrix,
                                                      const GeoLocationIndexCoordinate &indexCoordinate)
{
    return matrix.objectsAtRow(HVCollectionMatrixRowForIndexCoordinate(indexCoordinate),
                               HVCollectionMatrixColumnForIndexCoordinate(indexCoordinate));
}
