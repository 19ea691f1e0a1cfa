/*
 * Looks a path's attributes up on every call and picks one date out of them, with no caching
 * between calls; attributes that cannot be read become nullopt rather than a default date.
 */
#include "String+HVDispatchFileManagerPathExtensions.h"

#include "Platform/Foundation/FileManager.h"

namespace HVDispatchFileManagerPathExtensions {

std::optional<platform::Date> fileModificationDate(const QString &path)
{
    const auto attributes = platform::FileManager().attributesOfItemAtPath(path);
    return attributes ? std::optional(attributes->modificationDate) : std::nullopt;
}

std::optional<platform::Date> fileCreationDate(const QString &path)
{
    const auto attributes = platform::FileManager().attributesOfItemAtPath(path);
    return attributes ? std::optional(attributes->creationDate) : std::nullopt;
}

} // namespace HVDispatchFileManagerPathExtensions
