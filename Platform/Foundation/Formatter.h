#pragma once

#include <QString>
#include <QVariant>

namespace platform {

// Turns values into text and text back into values, for display and editing. A formatter may
// change its own state while it works, so one formatter serves one thread at a time.
class Formatter
{
public:
    virtual ~Formatter() = default;

    // The text of a value; the empty string for a value the formatter cannot show.
    virtual QString stringForObjectValue(const QVariant &value) = 0;
    // Parses the text into *value; on failure answers false and, when asked, a description of
    // what is wrong.
    virtual bool getObjectValue(QVariant *value, const QString &string, QString *errorDescription) = 0;

    // Formatters that show a value relative to another (a time since a start) take it here;
    // the others ignore it.
    virtual void setReferenceObjectValue(const QVariant &) {}
};

} // namespace platform
