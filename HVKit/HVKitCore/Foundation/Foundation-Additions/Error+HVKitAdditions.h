#pragma once

#include "Platform/Foundation/Error.h"

#include <QString>

// Errors in the application's own domain, its bundle identifier.
namespace HVKitAdditions {

// errorForApplicationDomainWithCode with code 0.
platform::Error errorForApplicationDomainWithTitle(const QString &title, const QString &reason);
// An error in the application domain: the title as localized description, the reason as
// localized failure reason. A nil title or reason is reported.
platform::Error errorForApplicationDomainWithCode(qint64 code, const QString &title, const QString &reason);
// Whether the error has that domain and code.
bool isEqualToDomain(const platform::Error &error, const QString &domain, qint64 code);

} // namespace HVKitAdditions
