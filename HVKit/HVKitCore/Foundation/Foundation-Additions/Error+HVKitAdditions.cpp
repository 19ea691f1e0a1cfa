#include "Error+HVKitAdditions.h"

#include "Bundle+HVKitAdditions.h"
#include "HVDebug.h"

namespace HVKitAdditions {

platform::Error errorForApplicationDomainWithTitle(const QString &title, const QString &reason)
{
    return errorForApplicationDomainWithCode(0, title, reason);
}

platform::Error errorForApplicationDomainWithCode(qint64 code, const QString &title, const QString &reason)
{
    // Both are programming errors; the error is made all the same, with what was given.
    HVEnsureParameterNotNil(title);
    HVEnsureParameterNotNil(reason);
    QVariantMap userInfo;
    if (!title.isNull())
        userInfo.insert(platform::Error::LocalizedDescriptionKey, title);
    if (!reason.isNull())
        userInfo.insert(platform::Error::LocalizedFailureReasonKey, reason);
    // An error without a domain would read as no error at all, so a main bundle without an
    // identifier lends its name.
    QString domain = applicationBundleIdentifier();
    if (domain.isEmpty())
        domain = applicationBundleName();
    return platform::Error(domain, code, userInfo);
}

bool isEqualToDomain(const platform::Error &error, const QString &domain, qint64 code)
{
    return error.domain() == domain && error.code() == code;
}

} // namespace HVKitAdditions
