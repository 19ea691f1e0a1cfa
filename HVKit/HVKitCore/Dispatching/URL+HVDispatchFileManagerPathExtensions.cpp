/*
 * Reduces a URL to its local path and forwards to the path overloads. A URL that is not a local
 * file gives an empty path.
 */
#include "URL+HVDispatchFileManagerPathExtensions.h"

#include "String+HVDispatchFileManagerPathExtensions.h"

namespace HVDispatchFileManagerPathExtensions {

std::optional<platform::Date> fileModificationDate(const QUrl &url)
{
    return fileModificationDate(url.toLocalFile());
}

std::optional<platform::Date> fileCreationDate(const QUrl &url)
{
    return fileCreationDate(url.toLocalFile());
}

} // namespace HVDispatchFileManagerPathExtensions
