#include "IndexPath+TBExtensions.h"

#include "HVRange.h"

#include "HVDebug.h"

#include <QStringList>

namespace TBExtensions {

std::optional<HVIndexPath> indexPathWithString(const QString &text)
{
    if (text.isNull())
        return std::nullopt;
    HVIndexPath path;
    for (const QString &component : text.split(u'.')) {
        // Leading digits count, as the platform's integer reading of a text does.
        qsizetype end = 0;
        const QString trimmed = component.trimmed();
        if (end < trimmed.size() && (trimmed.at(0) == u'-' || trimmed.at(0) == u'+'))
            ++end;
        while (end < trimmed.size() && trimmed.at(end).isDigit())
            ++end;
        path.append(std::size_t(trimmed.left(end).toLongLong()));
    }
    return path;
}

QString asString(const HVIndexPath &path)
{
    QStringList parts;
    for (std::size_t index : path)
        parts.append(QString::number(index));
    return parts.join(u'.');
}

std::size_t lastIndex(const HVIndexPath &path)
{
    return path.isEmpty() ? NSNotFound : path.last();
}

bool hasPrefix(const HVIndexPath &path, const HVIndexPath &prefix)
{
    if (prefix.size() > path.size())
        return false;
    return std::equal(prefix.begin(), prefix.end(), path.begin());
}

HVIndexPath indexPathWithIndex(const HVIndexPath &path, std::size_t index, std::size_t position)
{
    if (position >= std::size_t(path.size())) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("position < self.length")));
        return path;
    }
    if (path.at(qsizetype(position)) == index)
        return path;
    HVIndexPath result = path;
    result[qsizetype(position)] = index;
    return result;
}

HVIndexPath indexPathByAddingOffset(const HVIndexPath &path, long offset, std::size_t position)
{
    if (position >= std::size_t(path.size())) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("position < self.length")));
        return path;
    }
    if (offset == 0)
        return path;
    HVIndexPath result = path;
    const long long newOffset = (long long)path.at(qsizetype(position)) + offset;
    // A negative sum is reported and clamped to 0 rather than wrapped to a huge index.
    HVEnsure(!(newOffset < 0));
    result[qsizetype(position)] = newOffset < 0 ? 0 : std::size_t(newOffset);
    return result;
}

HVIndexPath indexPathByAddingToLastCompent(const HVIndexPath &path, long offset)
{
    return indexPathByAddingOffset(path, offset, path.isEmpty() ? 0 : std::size_t(path.size()) - 1);
}

} // namespace TBExtensions
