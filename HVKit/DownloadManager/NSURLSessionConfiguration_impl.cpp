/*
 * Makes the fallback's settings and copies them by value, so later changes to either leave the
 * other untouched.
 */
#include "NSURLSessionConfiguration_impl.h"

std::shared_ptr<NSURLSessionConfiguration_impl> NSURLSessionConfiguration_impl::defaultSessionConfiguration()
{
    return std::make_shared<NSURLSessionConfiguration_impl>();
}

NSURLSessionConfiguration_envPtr NSURLSessionConfiguration_impl::copy() const
{
    return std::make_shared<NSURLSessionConfiguration_impl>(*this);
}
