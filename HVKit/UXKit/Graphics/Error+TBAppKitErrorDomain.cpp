/*
 * Recognises errors of the user-interface kit by their domain, whatever their code.
 */
#include "Error+TBAppKitErrorDomain.h"

namespace NSError_TBAppKitErrorDomain {

bool isInTBAppKitDomain(const platform::Error &error)
{
    return error.domain() == TBAppKitErrorDomain;
}

} // namespace NSError_TBAppKitErrorDomain
