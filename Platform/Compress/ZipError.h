#pragma once

#include "Platform/Compress/Compression.h"
#include "Platform/Foundation/Error.h"

#include <QString>
#include <QVariantMap>

namespace platform {

// The error the zip reader and writer report: in the compression domain, with the path of
// the archive or entry it concerns when there is one.
inline Error zipError(int code, const QString &message, const QString &path = {})
{
    QVariantMap info{{Error::LocalizedDescriptionKey, message}};
    if (!path.isEmpty())
        info.insert(Error::FilePathKey, path);
    return Error(Compression::ErrorDomain, code, info);
}

} // namespace platform
