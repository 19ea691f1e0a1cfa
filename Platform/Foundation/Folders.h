#pragma once

#include "Platform/Foundation/Error.h"

#include <QString>

namespace platform {

// The user's standard folders, from the XDG base directories (so tests, which point
// XDG_DATA_HOME and the others at a temporary folder, never touch a user's files). None of
// them is created here; the callers that store files create their own sub-folders.
namespace Folders {

// $XDG_DATA_HOME (~/.local/share): where applications keep their support files, each in a
// folder named by its bundle identifier.
QString userApplicationSupport();
// $XDG_CACHE_HOME (~/.cache).
QString userCaches();
// $XDG_CONFIG_HOME (~/.config): the user defaults live here.
QString userConfig();
// The user's documents and desktop folders (XDG user dirs, falling back to ~/Documents, ~/Desktop).
QString userDocuments();
QString userDesktop();

// A private folder of this process for temporary files: made on first use under the system's
// temporary folder with mode 0700 and a unique name, so other users can neither read it nor
// plant links in it. Empty when it cannot be made.
QString temporary();

// A new, empty folder with mode 0700 and a unique name inside temporary(); empty on failure.
QString makeUniqueTemporaryFolder(const QString &prefix, Error *error = nullptr);

// A path in temporary() that names nothing yet, for a file to be created with O_EXCL.
QString uniqueTemporaryPath(const QString &prefix, const QString &extension = {});

} // namespace Folders

} // namespace platform
