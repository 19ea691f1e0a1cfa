#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <QVariant>

#include <functional>
#include <optional>

class QIODevice;
struct yaml_emitter_s;

// Writes a property-list value as one YAML document through libyaml's emitter: lists as
// sequences, dictionaries (QVariantMap, QVariantHash, platform::OrderedDictionary) as mappings,
// strings, numbers, booleans, dates (platform::Date, QDateTime), bytes (tagged
// "tag:yaml.org,2002:binary", Base64 in a literal block) and the null object.
//
// What is written reads back as the same value, here and in other YAML readers: a string that
// a reader would take for another type ("123", "true", "null", "~", "1.5", "2026-01-01", the
// empty string) is quoted; the null object is written as "null"; doubles are written in their
// shortest form that reads back equal, always with a "." or an exponent; dates carry their
// zone offset.
class TBYAMLWriter
{
public:
    using WriteHandler = std::function<bool(const char *bytes, qsizetype length)>;

    TBYAMLWriter() = default;

    unsigned options() const { return _options; }
    void setOptions(unsigned options) { _options = options; }
    // The time zone of written dates (platform::Date values, and QDateTime ones in local
    // time); the system's when none is set. A QDateTime with a zone or offset of its own keeps it.
    std::optional<QTimeZone> calendar() const { return _calendar; }
    void setCalendar(const std::optional<QTimeZone> &calendar) { _calendar = calendar; }

    // The YAML text as UTF-8, or nothing when a value cannot be written (the error says which).
    std::optional<QByteArray> dataWithPropertyList(const QVariant &propertyList, platform::Error *error = nullptr);
    // The number of bytes the device took, or -1 when the writing failed; the device's error
    // goes into `error` when a write to it failed.
    qint64 writePropertyList(const QVariant &propertyList, QIODevice *stream, platform::Error *error = nullptr);
    // Emits the document and hands every chunk of output to the handler; false when a value
    // cannot be written or the handler answers false.
    bool writePropertyList(const QVariant &propertyList, platform::Error *error, const WriteHandler &handler);

    // "2026-01-01T10:00:00.25+01:00": to the microsecond, in the writer's time zone.
    QString stringFromDate(platform::Date date) const;
    QString stringFromDate(const QDateTime &date) const;

    // Emits the value's events; false when it cannot be written.
    bool writeWithYAMLWriter(const QVariant &value, yaml_emitter_s *emitter, platform::Error *error);

    // The text of a double that reads back as the same double (".inf", "-.inf", ".nan" for
    // the special values), in the C locale.
    static QString textForDouble(double value);
    // Whether a plain scalar of the text would read as something other than that text.
    static bool needsQuotes(const QString &text);

private:
    bool emitScalar(yaml_emitter_s *emitter, const QByteArray &text, bool quoted, platform::Error *error);

    unsigned _options = 0;
    std::optional<QTimeZone> _calendar;
};
