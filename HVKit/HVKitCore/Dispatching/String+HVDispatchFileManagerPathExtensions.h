#pragma once

#include "Platform/Foundation/Date.h"

#include <QString>

#include <optional>

// File dates of a path, read on the caller's thread outside every file manager's queue.
namespace HVDispatchFileManagerPathExtensions {

// The item's modification date, or nothing when its attributes cannot be read.
std::optional<platform::Date> fileModificationDate(const QString &path);
// The item's creation date (its birth time where the file system records one, else its
// modification date), or nothing when its attributes cannot be read.
std::optional<platform::Date> fileCreationDate(const QString &path);

} // namespace HVDispatchFileManagerPathExtensions
