#pragma once

#include <QMetaType>
#include <QtGlobal>

#include <memory>

namespace platform {

class Error;

// The object that can set right what an error reports, in one of the ways the error offers as
// its recovery options (Error::localizedRecoveryOptions). An error carries it under
// Error::RecoveryAttempterKey; presenting the error shows one button per option and hands the
// chosen one to the attempter. Main thread only.
class ErrorRecoveryAttempter
{
public:
    virtual ~ErrorRecoveryAttempter() = default;

    // The user chose the option (its index in the error's recovery options); answers whether
    // the recovery succeeded.
    virtual bool attemptRecoveryFromError(const Error &error, qsizetype optionIndex) = 0;
};

using ErrorRecoveryAttempterPtr = std::shared_ptr<ErrorRecoveryAttempter>;

} // namespace platform

Q_DECLARE_METATYPE(platform::ErrorRecoveryAttempterPtr)
