/*
 * Hands out the shared converter and builds import-domain errors, which a failing caller can store
 * and answer with in a single return statement.
 */
#include "MRGPXExchange.h"

#include "HVDebug.h"

MRGPXExchange &MRGPXExchange::sharedInstance()
{
    // Created once, safely against concurrent first calls; kept until the process ends.
    static MRGPXExchange *const instance = new MRGPXExchange;
    return *instance;
}

platform::Error MRGPXExchange::makeErrorWithCode(qint64 code, const QString &reason, const QString &context) const
{
    QVariantMap userInfo;
    // Tests for null, not empty: an empty but non-null reason still gets its key, with an empty
    // text.
    if (!reason.isNull())
        userInfo.insert(platform::Error::LocalizedDescriptionKey, reason);
    if (!context.isNull())
        userInfo.insert(platform::Error::LocalizedFailureReasonKey, context);
    return platform::Error(MRImportErrorDomain, code, userInfo);
}

// The nullopt_t result converts to whichever std::optional the calling method returns.
std::nullopt_t MRGPXExchange::returnNilWithError(platform::Error *error, qint64 code, const QString &reason,
                                                 const QString &context) const
{
    if (HVAssertNotNil(error))
        *error = makeErrorWithCode(code, reason, context);
    return std::nullopt;
}
