#pragma once

#include <exception>

// What the application object offers to show an exception to the user as an alert whose message
// is the exception's description. The kit's controllers find it as the application instance.
class HVExceptionAlertPresenter
{
public:
    virtual ~HVExceptionAlertPresenter() = default;

    virtual void showAlertWithException(std::exception_ptr exception) = 0;
};
