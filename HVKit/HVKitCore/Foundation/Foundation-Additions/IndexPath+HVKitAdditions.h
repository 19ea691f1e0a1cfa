#pragma once

#include "HVCollectionValues.h"

// A shared empty index path, prepending and removing the first index, and two-index paths for
// rows and columns (the column at position 0, the row at position 1).
namespace HVKitAdditions {

const HVIndexPath &indexPath();
HVIndexPath indexPathByPrependingIndex(const HVIndexPath &path, std::size_t index);
// Empty for a path of fewer than two indexes.
HVIndexPath indexPathByRemovingFirstIndex(const HVIndexPath &path);
HVIndexPath indexPathForRow(std::size_t row, std::size_t column);
std::size_t column(const HVIndexPath &path);
std::size_t row(const HVIndexPath &path);

} // namespace HVKitAdditions
