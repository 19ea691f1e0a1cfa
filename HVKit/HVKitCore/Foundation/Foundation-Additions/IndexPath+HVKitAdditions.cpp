#include "IndexPath+HVKitAdditions.h"

#include "HVRange.h"

namespace HVKitAdditions {

const HVIndexPath &indexPath()
{
    static const HVIndexPath empty;
    return empty;
}

HVIndexPath indexPathByPrependingIndex(const HVIndexPath &path, std::size_t index)
{
    HVIndexPath result;
    result.reserve(path.size() + 1);
    result.append(index);
    result.append(path);
    return result;
}

HVIndexPath indexPathByRemovingFirstIndex(const HVIndexPath &path)
{
    return path.size() < 2 ? HVIndexPath() : path.mid(1);
}

HVIndexPath indexPathForRow(std::size_t row, std::size_t column)
{
    return {column, row};
}

// A position beyond the path answers NSNotFound, as the platform's index paths do.
std::size_t column(const HVIndexPath &path)
{
    return path.size() > 0 ? path.at(0) : NSNotFound;
}

std::size_t row(const HVIndexPath &path)
{
    return path.size() > 1 ? path.at(1) : NSNotFound;
}

} // namespace HVKitAdditions
