#pragma once

#include <QString>

// Credentials travel in the query strings and form bodies of some web services (API keys, user
// names, tokens). Every log line and every file the download manager writes passes its URLs and
// bodies through here first, so that those values never reach the disk in the clear.
namespace HVDownloadRedaction {

// The text with the values of the parameters key, apikey, licensekey, username, password and
// token (any case) replaced by "REDACTED", and the user name and password of the URL's user
// information as well.
QString redactedText(const QString &text);

} // namespace HVDownloadRedaction
