/*
 * Makes default settings, copies them and derives what the platform session is given, folding the
 * cookie policy into the single cookie switch.
 */
#include "HVPlatformURLSessionConfiguration.h"

std::shared_ptr<HVPlatformURLSessionConfiguration> HVPlatformURLSessionConfiguration::defaultSessionConfiguration()
{
    return std::make_shared<HVPlatformURLSessionConfiguration>();
}

NSURLSessionConfiguration_envPtr HVPlatformURLSessionConfiguration::copy() const
{
    return std::make_shared<HVPlatformURLSessionConfiguration>(*this);
}

platform::URLSessionConfiguration HVPlatformURLSessionConfiguration::effectivePlatformConfiguration() const
{
    constexpr quint64 HTTPCookieAcceptPolicyNever = 1;
    // Only this copy is altered, so HTTPShouldSetCookies() still reads back what was set; with
    // cookies on, policies 0 and 2 both leave them on.
    platform::URLSessionConfiguration configuration = _platform;
    configuration.HTTPShouldSetCookies = _platform.HTTPShouldSetCookies
                                         && _HTTPCookieAcceptPolicy != HTTPCookieAcceptPolicyNever;
    return configuration;
}
