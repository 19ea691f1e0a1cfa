#include "HVDownloadRedaction.h"

#include <QRegularExpression>

namespace HVDownloadRedaction {

QString redactedText(const QString &text)
{
    // A parameter starts the text or follows "?", "&" or ";"; its value runs to the next
    // separator. The name is matched whole: "monkey=" is no key.
    static const QRegularExpression parameter(
        QStringLiteral("(^|[?&;])(key|apikey|username|password|token)=[^&;#\\s]*"),
        QRegularExpression::CaseInsensitiveOption);
    // "scheme://user:password@host": the password part.
    static const QRegularExpression userInfo(QStringLiteral("(://[^/?#@:\\s]*):[^/?#@\\s]*@"));
    QString result = text;
    result.replace(parameter, QStringLiteral("\\1\\2=REDACTED"));
    result.replace(userInfo, QStringLiteral("\\1:REDACTED@"));
    return result;
}

} // namespace HVDownloadRedaction
