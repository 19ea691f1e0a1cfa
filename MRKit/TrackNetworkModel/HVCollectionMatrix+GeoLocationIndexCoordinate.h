#pragma once

#include "GeoLocationIndexCoordinate.h"
#include "HVCollectionMatrix.h"

#include "Platform/Store/ManagedObject.h"

#include <memory>

class TNPath;

// Paths kept by the grid key of a point: the row is the key's x, the column its y (z is not
// used). Keys may be negative (western longitudes, southern latitudes); the cells move up by 2^31
// so that every key has one.
using HVPathCollectionMatrix = HVCollectionMatrix<platform::ManagedObjectPtr>;

std::size_t HVCollectionMatrixRowForIndexCoordinate(const GeoLocationIndexCoordinate &indexCoordinate);
std::size_t HVCollectionMatrixColumnForIndexCoordinate(const GeoLocationIndexCoordinate &indexCoordinate);

void insertPath(HVPathCollectionMatrix &matrix, const std::shared_ptr<TNPath> &path,
                const GeoLocationIndexCoordinate &indexCoordinate);
void removePath(HVPathCollectionMatrix &matrix, const std::shared_ptr<TNPath> &path,
                const GeoLocationIndexCoordinate &indexCoordinate);
// The paths at the key, or nil for an empty cell.
HVPathCollectionMatrix::SetPtr pathsAtIndexCoordinate(const HVPathCollectionMatrix &matrix,
                                                      const GeoLocationIndexCoordinate &indexCoordinate);
