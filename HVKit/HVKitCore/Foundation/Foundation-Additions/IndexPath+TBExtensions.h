#pragma once

#include "HVCollectionValues.h"

#include <QString>

#include <optional>

// A dotted text form of index paths, a prefix test and edits of one position.
namespace TBExtensions {

// The path of the "."-separated components, each read as an integer (a component that is no
// number gives 0, so the empty text gives the path 0); nothing for a null text.
std::optional<HVIndexPath> indexPathWithString(const QString &text);
// The indexes in decimal joined by "."; the empty string for the empty path.
QString asString(const HVIndexPath &path);
// The index at the last position; NSNotFound for the empty path.
std::size_t lastIndex(const HVIndexPath &path);
// Whether every index of the prefix equals the path's index at the same position.
bool hasPrefix(const HVIndexPath &path, const HVIndexPath &prefix);
// The path with the index at the position replaced.
HVIndexPath indexPathWithIndex(const HVIndexPath &path, std::size_t index, std::size_t position);
// The path with a signed offset added to the index at the position.
HVIndexPath indexPathByAddingOffset(const HVIndexPath &path, long offset, std::size_t position);
HVIndexPath indexPathByAddingToLastCompent(const HVIndexPath &path, long offset);

} // namespace TBExtensions
