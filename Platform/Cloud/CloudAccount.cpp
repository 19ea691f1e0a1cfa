/*
 * Judges an account by its address alone; the login plays no part.
 */
#include "Platform/Cloud/CloudAccount.h"

#include "Platform/Net/SecureAddress.h"

namespace platform {

bool CloudAccount::isSecure() const
{
    return SecureAddress::carriesSecretsSafely(address);
}

} // namespace platform
