#pragma once

#include "Platform/Foundation/Error.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

namespace platform {

// Whole-file reads with the platform's errors.
namespace FileData {

// The file's contents, or a null QByteArray with the error set (Cocoa error 260 when the file
// does not exist, 256 when it cannot be read), naming the path.
QByteArray read(const QString &path, Error *error = nullptr);

// The file open for reading, or nullptr with the same error as read.
std::unique_ptr<QFile> open(const QString &path, Error *error = nullptr);

// Writes the data to a temporary file beside the path and moves it into place, so the path holds
// either its old contents or all of the new; false with the error set (Cocoa error 4 when the
// folder does not exist, 512 when the file cannot be written), naming the path.
bool writeAtomically(const QByteArray &data, const QString &path, Error *error = nullptr);

} // namespace FileData

} // namespace platform
