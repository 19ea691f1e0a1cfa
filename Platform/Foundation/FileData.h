#pragma once

#include "Platform/Foundation/Error.h"

#include <QByteArray>
#include <QString>

namespace platform {

// Whole-file reads with the platform's errors.
namespace FileData {

// The file's contents, or a null QByteArray with the error set (Cocoa error 260 when the file
// does not exist, 256 when it cannot be read), naming the path.
QByteArray read(const QString &path, Error *error = nullptr);

} // namespace FileData

} // namespace platform
