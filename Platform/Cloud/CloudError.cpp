/*
 * Builds errors in the cloud domain, carrying the description inside the user info.
 */
#include "Platform/Cloud/CloudError.h"

namespace platform {

Error CloudError::make(Code code, const QString &description, QVariantMap userInfo)
{
    // A given description replaces one already in userInfo; an empty one leaves it.
    if (!description.isEmpty())
        userInfo.insert(Error::LocalizedDescriptionKey, description);
    return Error(Domain, code, std::move(userInfo));
}

} // namespace platform
