#pragma once

#include "TBDispatchQueue.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"

#include <QString>

#include <functional>

// Reads what identifies a file of a folder client and when it last changed. Two files with the
// same identifier are the same item.
class HVSyncFileClientDelegate
{
public:
    using MetadataBlock = std::function<void(const QString &fileIdentifier, platform::Date modificationDate,
                                             const platform::Error &error)>;

    virtual ~HVSyncFileClientDelegate() = default;

    // Answers once, on the callback queue: an identifier and a date, or an error.
    virtual void getMetadataForFileAtPath(const QString &path, const TBDispatchQueuePtr &callbackQueue,
                                          const MetadataBlock &block) = 0;
};
