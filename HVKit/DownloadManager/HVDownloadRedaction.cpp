#include "HVDownloadRedaction.h"

#include <QRegularExpression>

namespace HVDownloadRedaction {

QString redactedText(const QString &text)
{
    // A parameter starts the text or follows "?", "&" or ";"; its value runs to the next
    // separator. The name is matched whole: "monkey=" is no key.
    static const QRegularExpression parameter(
        QStringLiteral("(^|[?&;])(key|apikey|licensekey|username|password|token)=[^&;#\\s]*"),
        QRegularExpression::CaseInsensitiveOption);
    // "scheme://user:password@host" and "scheme://user@host": the account is as private as its
    // password, so both parts go.
    static const QRegularExpression userAndPassword(QStringLiteral("://[^/?#@:\\s]*:[^/?#@\\s]*@"));
    static const QRegularExpression userAlone(QStringLiteral("://[^/?#@:\\s]+@"));
    QString result = text;
    result.replace(parameter, QStringLiteral("\\1\\2=REDACTED"));
    result.replace(userAndPassword, QStringLiteral("://REDACTED:REDACTED@"));
    result.replace(userAlone, QStringLiteral("://REDACTED@"));
    return result;
}

} // namespace HVDownloadRedaction
