#pragma once

#include "Platform/Foundation/Date.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The UTC text form in which dates are stored: "2001-09-09T01:46:40Z", with the fraction of the
// second to the microsecond when there is one ("2001-09-09T01:46:40.25Z"). Reading the text back
// gives the same instant to the microsecond.
namespace ISO8601 {

QString stringForUTCWithFormatISO8601(platform::Date date);
QString asUTCString(platform::Date date);
QString asUTCString(const QDateTime &date);
// The date of an ISO 8601 text (dateWithISO8601DateString()).
std::optional<platform::Date> dateFromUTCString(const QString &text);

} // namespace ISO8601
