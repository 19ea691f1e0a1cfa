/*
 * Reads the fallback setting anew at each call and inverts it.
 */
#include "NSURLSession_env.h"

#include "Platform/Foundation/UserDefaults.h"

bool NSURLSession_env::platformSessionAvailable()
{
    return !platform::UserDefaults::standard().boolForKey(UseFallbackDefaultsKey);
}
