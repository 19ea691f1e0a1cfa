#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/FileManager.h"

#include <QString>

// File helpers over a file manager: a manager per thread, folder tests and creation, copying the
// files of one extension, and a free file name next to a taken one.
namespace HVKitAdditions {

// The shared manager on the main thread; on any other thread the thread's own one, made on first
// use there and kept until the thread calls t_disposeFileManager().
platform::FileManager &t_defaultManager();
// Forgets the calling thread's manager. Does nothing on the main thread.
void t_disposeFileManager();

// Whether a folder is at the path (an ordinary file is not).
bool isDirectoryExistingAtPath(platform::FileManager &manager, const QString &path);

// Creates each missing folder along the path, one component at a time, with the default
// permissions. The first failed creation answers false with its cause in *error; a missing error
// location is reported.
bool createDirectoryRecursiveAtPath(platform::FileManager &manager, const QString &path, platform::Error *error);

// Makes sure the folder that will hold the path exists (with intermediate folders). False when
// an error was stored; a null path is reported and creates nothing.
bool prepareIntermediateDirectoriesAtPath(platform::FileManager &manager, const QString &path,
                                          platform::Error *error = nullptr);

// From a folder (or a source that does not exist): every item below it with the extension,
// copied to the same relative path in the destination folder, whose sub-folders must exist.
// From a file with the extension: the file copied into the destination folder, replacing an item
// of the same name. A file of another extension is not copied and answers false.
bool copyItemsAtPath(platform::FileManager &manager, const QString &source, const QString &destinationFolder,
                     const QString &pathExtension, platform::Error *error);

// The path itself when nothing is there, else the first of "name-01.ext", "name-02.ext", ...
// at which nothing is.
QString uniqeFilePath(platform::FileManager &manager, const QString &path);

} // namespace HVKitAdditions
