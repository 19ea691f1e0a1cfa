/*
 * Turns a property list into YAML by walking it and feeding libyaml's emitter one event after
 * another. The calls that fill a byte array or a stream both end in the writePropertyList() that
 * takes a handler; it opens the stream and document, lets writeWithYAMLWriter() recurse through
 * the value, and closes them. Scalars are written in forms that TBYAMLParser recognises, so a
 * change to one side has to be checked against the other. The first failure ends the walk, and no
 * later event is sent.
 */
#include "TBYAMLWriter.h"

#include "Data+TBExtensions.h"
#include "TBYAMLParser.h"

#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/PropertyListValue.h"

#include <QIODevice>
#include <QRegularExpression>

#include <charconv>
#include <cmath>

#include <yaml.h>

using platform::Date;
using platform::Error;
using platform::PropertyListValue;

namespace {

// Has to equal the tag that TBYAMLParser looks for, or the bytes come back as text.
const char *const binaryScalarTag = "tag:yaml.org,2002:binary";

Error writeError(const QString &description)
{
    return Error::withDescription(Error::CocoaDomain, platform::PropertyList::WriteInvalidError, description);
}

// libyaml calls this with the pointer given to yaml_emitter_set_output(). Zero makes the emitter
// fail, which is how a handler's false reaches the emit calls.
int writeToHandler(void *data, unsigned char *buffer, size_t size)
{
    const auto *handler = static_cast<const TBYAMLWriter::WriteHandler *>(data);
    return (*handler)(reinterpret_cast<const char *>(buffer), qsizetype(size)) ? 1 : 0;
}

// "Z", or the offset as "+01:00".
QString offsetText(int offsetSeconds)
{
    if (offsetSeconds == 0)
        return QStringLiteral("Z");
    // Counted in minutes: -12600 seconds gives 210, written as "-03:30".
    const int magnitude = std::abs(offsetSeconds) / 60;
    return QString::asprintf("%c%02d:%02d", offsetSeconds < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
}

// The date-time at a whole second in a fixed offset, with a fraction of up to six digits.
QString dateText(qint64 seconds, int microseconds, int offsetSeconds)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone(offsetSeconds));
    QString text = local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    if (microseconds > 0) {
        // Six digits are written first and the zeros then cut: 250000 gives ".250000" and then
        // ".25". The value is above 0 here, so a digit remains after the point.
        QString fraction = QString::asprintf(".%06d", microseconds);
        while (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
        text += fraction;
    }
    return text + offsetText(offsetSeconds);
}

} // namespace

std::optional<QByteArray> TBYAMLWriter::dataWithPropertyList(const QVariant &propertyList, Error *error)
{
    QByteArray data;
    const bool written = writePropertyList(propertyList, error, [&](const char *bytes, qsizetype length) {
        data.append(bytes, length);
        return true;
    });
    if (!written)
        return std::nullopt;
    return data;
}

// Answers the number of bytes the stream accepted, or -1 on failure. What was written before a
// failure stays in the stream.
qint64 TBYAMLWriter::writePropertyList(const QVariant &propertyList, QIODevice *stream, Error *error)
{
    qint64 count = 0;
    QString streamFailure;
    const bool written = writePropertyList(propertyList, error, [&](const char *bytes, qsizetype length) {
        const qint64 accepted = stream ? stream->write(bytes, length) : -1;
        if (accepted < 0) {
            streamFailure = stream ? stream->errorString() : QStringLiteral("No stream");
            return false;
        }
        count += accepted;
        return true;
    });
    if (!written) {
        // By now `error` holds the emitter's general message; when the stream was the cause, its
        // own message replaces it.
        if (!streamFailure.isNull())
            setError(error, Error::withDescription(Error::CocoaDomain, 512, streamFailure));
        return -1;
    }
    return count;
}

bool TBYAMLWriter::writePropertyList(const QVariant &propertyList, Error *error, const WriteHandler &handler)
{
    yaml_emitter_t emitter;
    if (!yaml_emitter_initialize(&emitter))
        return setError(error, writeError(QStringLiteral("YAML emitter could not be made")));
    // Only the address is kept, so `handler` must outlive the emitter, which is deleted below.
    yaml_emitter_set_output(&emitter, writeToHandler, const_cast<WriteHandler *>(&handler));

    // yaml_emitter_emit() takes over the event and frees it even when it fails, so no event is
    // deleted here.
    const auto emitStep = [&](yaml_event_t *event, bool built) {
        if (!built)
            return setError(error, writeError(QStringLiteral("YAML event could not be made")));
        if (!yaml_emitter_emit(&emitter, event))
            return setError(error, writeError(QStringLiteral("YAML output failed: %1")
                                                  .arg(QString::fromUtf8(emitter.problem ? emitter.problem : ""))));
        return true;
    };
    yaml_event_t event;
    // libyaml accepts events in this order only: stream start, document start, one node, document
    // end, stream end. The chain of && stops at the first failure, so that no further event is
    // built. The 1 marks the document start as implicit, which lets the emitter leave out "---".
    bool ok = emitStep(&event, yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING))
        && emitStep(&event, yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 1));
    ok = ok && writeWithYAMLWriter(propertyList, &emitter, error);
    // The emitter buffers its output and hands over the rest while closing, so a handler can also
    // fail here.
    ok = ok && emitStep(&event, yaml_document_end_event_initialize(&event, 1))
        && emitStep(&event, yaml_stream_end_event_initialize(&event));
    yaml_emitter_delete(&emitter);
    return ok;
}

bool TBYAMLWriter::emitScalar(yaml_emitter_s *emitter, const QByteArray &text, bool quoted, Error *error)
{
    yaml_event_t event;
    // libyaml copies the text, so `text` may go away afterwards. Both implicit flags are 1 because
    // no tag is given. With YAML_ANY_SCALAR_STYLE the emitter writes plain text if it can and
    // picks quotes itself where the syntax needs them, as for "a: b".
    if (!yaml_scalar_event_initialize(&event, nullptr, nullptr,
                                      reinterpret_cast<yaml_char_t *>(const_cast<char *>(text.constData())),
                                      int(text.size()), 1, 1,
                                      quoted ? YAML_SINGLE_QUOTED_SCALAR_STYLE : YAML_ANY_SCALAR_STYLE))
        return setError(error, writeError(QStringLiteral("YAML event could not be made")));
    if (!yaml_emitter_emit(emitter, &event))
        return setError(error, writeError(QStringLiteral("YAML output failed: %1")
                                              .arg(QString::fromUtf8(emitter->problem ? emitter->problem : ""))));
    return true;
}

bool TBYAMLWriter::writeWithYAMLWriter(const QVariant &value, yaml_emitter_s *emitter, Error *error)
{
    const auto emitEvent = [&](yaml_event_t *event, bool built) {
        if (!built || !yaml_emitter_emit(emitter, event))
            return setError(error, writeError(QStringLiteral("YAML output failed: %1")
                                                  .arg(QString::fromUtf8(emitter->problem ? emitter->problem : ""))));
        return true;
    };
    // Written as a word and not left empty, because TBYAMLParser takes a mapping of empty values
    // for a set. The string "null" gets quotes from needsQuotes(), so the two stay apart.
    if (platform::isNull(value))
        return emitScalar(emitter, QByteArrayLiteral("null"), false, error);

    yaml_event_t event;
    switch (PropertyListValue::kind(value)) {
    case PropertyListValue::Kind::Array: {
        if (!emitEvent(&event, yaml_sequence_start_event_initialize(&event, nullptr, nullptr, 1, YAML_ANY_SEQUENCE_STYLE)))
            return false;
        for (const QVariant &item : PropertyListValue::arrayItems(value)) {
            if (!writeWithYAMLWriter(item, emitter, error))
                return false;
        }
        return emitEvent(&event, yaml_sequence_end_event_initialize(&event));
    }
    case PropertyListValue::Kind::Dictionary: {
        if (!emitEvent(&event, yaml_mapping_start_event_initialize(&event, nullptr, nullptr, 1, YAML_ANY_MAPPING_STYLE)))
            return false;
        // Keys take the same way as values, so a string key "1" is quoted and an integer key 1 is
        // not.
        for (const auto &[key, item] : PropertyListValue::dictionaryEntries(value)) {
            if (!writeWithYAMLWriter(key, emitter, error) || !writeWithYAMLWriter(item, emitter, error))
                return false;
        }
        return emitEvent(&event, yaml_mapping_end_event_initialize(&event));
    }
    case PropertyListValue::Kind::String: {
        const QString text = value.toString();
        return emitScalar(emitter, text.toUtf8(), needsQuotes(text), error);
    }
    case PropertyListValue::Kind::Boolean:
        return emitScalar(emitter, value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false"), false,
                          error);
    case PropertyListValue::Kind::Integer: {
        QByteArray text;
        switch (value.metaType().id()) {
        case QMetaType::Char:
        case QMetaType::SChar: {
            // A one-byte number is how booleans are stored in some property lists.
            const int small = value.toInt();
            text = small == 0 ? QByteArrayLiteral("false") : small == 1 ? QByteArrayLiteral("true") : QByteArray::number(small);
            break;
        }
        case QMetaType::UChar:
        case QMetaType::UShort:
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            // Unsigned values need their own conversion, as 18446744073709551615 does not fit
            // qint64.
            text = QByteArray::number(value.toULongLong());
            break;
        default:
            text = QByteArray::number(value.toLongLong());
            break;
        }
        return emitScalar(emitter, text, false, error);
    }
    case PropertyListValue::Kind::Real:
        return emitScalar(emitter, textForDouble(value.toDouble()).toLatin1(), false, error);
    case PropertyListValue::Kind::Date: {
        // Written plain, so that readers see a date; needsQuotes() has a string with the same
        // characters quoted.
        const QString text = value.metaType() == QMetaType::fromType<Date>() ? stringFromDate(value.value<Date>())
                                                                             : stringFromDate(value.toDateTime());
        return emitScalar(emitter, text.toUtf8(), false, error);
    }
    case PropertyListValue::Kind::Data: {
        const QByteArray base64 = TBExtensions::encodeBase64WithNewlines(value.toByteArray(), true).toLatin1();
        // Both implicit flags are 0, so the tag is written out. Literal style keeps the line
        // breaks of the Base64 text.
        if (!yaml_scalar_event_initialize(&event, nullptr, reinterpret_cast<yaml_char_t *>(const_cast<char *>(binaryScalarTag)),
                                          reinterpret_cast<yaml_char_t *>(const_cast<char *>(base64.constData())),
                                          int(base64.size()), 0, 0, YAML_LITERAL_SCALAR_STYLE))
            return setError(error, writeError(QStringLiteral("YAML event could not be made")));
        return emitEvent(&event, true);
    }
    default:
        // One such value anywhere in the tree ends the writing, and output already handed on is
        // not taken back.
        return setError(error, writeError(QStringLiteral("YAML cannot write a value of type %1")
                                              .arg(PropertyListValue::typeName(value))));
    }
}

QString TBYAMLWriter::stringFromDate(Date date) const
{
    // Rounded to the microsecond once, so that the seconds and the fraction agree.
    const auto microseconds = qint64(std::llround(date.timeIntervalSince1970() * 1e6));
    // Division rounds towards zero, so times before 1970 need a correction: a quarter second
    // before it is -250000, which splits into 0 and -250000 and becomes -1 second and 750000,
    // written with ".75".
    qint64 seconds = microseconds / 1000000;
    qint64 fraction = microseconds % 1000000;
    if (fraction < 0) {
        fraction += 1000000;
        --seconds;
    }
    const QTimeZone zone = _calendar.value_or(QTimeZone::systemTimeZone());
    // Asked for this very moment, since a zone's offset can change with daylight saving.
    const int offset = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()));
    return dateText(seconds, int(fraction), offset);
}

QString TBYAMLWriter::stringFromDate(const QDateTime &date) const
{
    const qint64 milliseconds = date.toMSecsSinceEpoch();
    qint64 seconds = milliseconds / 1000;
    qint64 fraction = milliseconds % 1000;
    if (fraction < 0) {
        fraction += 1000;
        --seconds;
    }
    int offset = 0;
    // A local time is written in the calendar's zone; any other keeps the offset it came with.
    if (date.timeSpec() == Qt::LocalTime)
        offset = _calendar.value_or(QTimeZone::systemTimeZone()).offsetFromUtc(date);
    else
        offset = date.offsetFromUtc();
    return dateText(seconds, int(fraction * 1000), offset);
}

QString TBYAMLWriter::textForDouble(double value)
{
    // NaN and the infinities go first, because std::to_chars would write "nan" and "inf", which
    // lack the point that YAML's forms begin with.
    if (std::isnan(value))
        return QStringLiteral(".nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral(".inf") : QStringLiteral("-.inf");
    char buffer[64];
    // Gives the shortest text that reads back as the same double, so 0.1 is "0.1" without a tail
    // of digits.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value);
    QString text = QString::fromLatin1(buffer, ec == std::errc() ? end - buffer : 0);
    // YAML readers take a number without "." for an integer and one with an exponent but
    // without "." for a string, so the point is always there.
    const qsizetype exponent = text.indexOf(QLatin1Char('e'));
    if (!text.contains(QLatin1Char('.'))) {
        // The text "1e+30" becomes "1.0e+30", and "100" becomes "100.0".
        if (exponent >= 0)
            text.insert(exponent, QStringLiteral(".0"));
        else
            text += QStringLiteral(".0");
    }
    return text;
}

// Tells whether the text, written plain, could be read as something other than this string. Syntax
// such as ": " is not looked at, because the emitter adds quotes for that itself.
bool TBYAMLWriter::needsQuotes(const QString &text)
{
    // Plain empty text would be read as no value and could turn a mapping into a set.
    if (text.isEmpty())
        return true;
    // What YAML 1.1 readers (PyYAML among them) resolve plain scalars to: booleans, null,
    // integers in several bases and sexagesimal, floats, time stamps, merge and value keys.
    static const QRegularExpression otherTypes(QStringLiteral(
        "^(?:yes|Yes|YES|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF|y|Y|n|N"
        "|~|null|Null|NULL|<<|="
        "|[-+]?0b[0-1_]+|[-+]?0[0-7_]+|[-+]?(?:0|[1-9][0-9_]*)|[-+]?0x[0-9a-fA-F_]+"
        "|[-+]?[1-9][0-9_]*(?::[0-5]?[0-9])+"
        "|[-+]?(?:[0-9][0-9_]*)\\.[0-9_]*(?:[eE][-+]?[0-9]+)?|[-+]?\\.[0-9_]+(?:[eE][-+]?[0-9]+)?"
        "|[-+]?[0-9][0-9_]*(?::[0-5]?[0-9])+\\.[0-9_]*|[-+]?\\.(?:inf|Inf|INF)|\\.(?:nan|NaN|NAN)"
        "|[-+]?[0-9]+[eE][-+]?[0-9]+"
        "|[0-9][0-9][0-9][0-9]-[0-9][0-9]?-[0-9][0-9]?(?:(?:[Tt]|[ \\t]+)[0-9][0-9]?:[0-9][0-9]:[0-9][0-9]"
        "(?:\\.[0-9]*)?(?:[ \\t]*(?:Z|[-+][0-9][0-9]?(?::[0-9][0-9])?))?)?)$"));
    // Goes further than the kit's own reader: "yes" and the sexagesimal "1:30" are strings to
    // TBYAMLParser but not to YAML 1.1 readers.
    if (otherTypes.match(text).hasMatch())
        return true;
    // And what this kit's own reader recognises with every option.
    static TBYAMLParser parser(QTimeZone::utc());
    // The word "nil" passes the expression above but is null to TBYAMLParser, so it is quoted
    // here. Only the type of the result matters for a date, so any time zone would do for this
    // parser.
    const QVariant read = parser.valueOfPlainText(text, TBYAMLParser::defaultOptions);
    return read.metaType().id() != QMetaType::QString || read.toString() != text;
}
