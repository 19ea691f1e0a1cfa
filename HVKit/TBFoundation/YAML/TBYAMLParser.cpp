/*
 * Pulls libyaml events one at a time and builds property-list values from them by recursion.
 * propertyListFromYAMLData() owns the libyaml parser, documentsFromParser() finds the documents,
 * and propertyListFromParser() turns the next event into a scalar or a marker, or hands a sequence
 * or mapping to its own reader. These readers share one event stream, so each must consume exactly
 * the events of its node, or its caller loses its place. Plain text goes through
 * valueOfPlainText(), which tries dates last, under a mutex.
 */
#include "TBYAMLParser.h"

#include "Date+ISO8601.h"
#include "Error+TBExtensions.h"
#include "String+TBExtensions.h"
#include "TBISODateFormatter.h"

#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/Scanner.h"

#include <QDateTime>
#include <QSet>
#include <QStringDecoder>

#include <charconv>
#include <cmath>
#include <limits>

#include <yaml.h>

using platform::Date;
using platform::Error;

namespace {

// The markers' type: values of it are told apart by the address of their name.
struct TBYAMLMarker
{
    const char *name = nullptr;
    bool operator==(const TBYAMLMarker &other) const { return name == other.name; }
};

// A node given no value: an alias, which the parser does not resolve.
const QVariant &aliasMarker()
{
    static const QVariant marker = QVariant::fromValue(TBYAMLMarker{"AliasMarker"});
    return marker;
}

constexpr qint64 TBYAMLParseErrorCode = 30;
const char *const binaryTag = "tag:yaml.org,2002:binary";

// Deeper nesting than this is not read, so that a hostile text cannot exhaust the stack.
constexpr int maximumDepth = 512;
// Counted for each thread, because a shared parser may be reading in several threads and each has
// its own stack.
thread_local int nodeDepth = 0;

// Counts one open sequence or mapping while it lives, so each way out of a reader lowers the count
// again. The 512th nested container is still read, the 513th is refused.
struct DepthGuard
{
    DepthGuard() { ++nodeDepth; }
    ~DepthGuard() { --nodeDepth; }
    bool tooDeep() const { return nodeDepth > maximumDepth; }
};

// Has one capturing group only, because dateFromPattern() expects the whole zone in group 8.
const QString zonePattern = QStringLiteral("(Z|UTC|GMT|(?:GMT|UTC)?[+-][0-9]{1,2}(?::?[0-9]{2})?)");

TBYAMLParser::DatePattern makePattern(const QString &body, bool zoneOptional, bool hasTime)
{
    TBYAMLParser::DatePattern pattern;
    pattern.expression = QRegularExpression(QStringLiteral("^") + body + QStringLiteral("$"));
    pattern.zoneOptional = zoneOptional;
    pattern.hasTime = hasTime;
    return pattern;
}

// The offset from UTC in seconds of a zone text; nothing when it is none.
std::optional<int> zoneOffset(const QString &zone)
{
    QString text = zone;
    if (text == QLatin1String("Z") || text == QLatin1String("UTC") || text == QLatin1String("GMT"))
        return 0;
    if (text.startsWith(QLatin1String("GMT")) || text.startsWith(QLatin1String("UTC")))
        text = text.mid(3);
    if (text.size() < 2)
        return std::nullopt;
    const int sign = text.at(0) == QLatin1Char('-') ? -1 : 1;
    // With the colon gone, the last two of three or four digits are minutes: "+5:30" becomes
    // "530", so 5 hours and 30 minutes, 19800 seconds. One or two digits, as in "+05", are hours
    // alone.
    text = text.mid(1).remove(QLatin1Char(':'));
    int hours = 0;
    int minutes = 0;
    if (text.size() <= 2) {
        hours = text.toInt();
    } else {
        hours = text.left(text.size() - 2).toInt();
        minutes = text.right(2).toInt();
    }
    if (hours > 18 || minutes > 59)
        return std::nullopt;
    return sign * (hours * 3600 + minutes * 60);
}

// Turns a key of another type into text, since the containers are filled by string: the key 1
// gives "1", a null key the empty name. Keys with the same text therefore meet in one entry.
QString keyText(const QVariant &key)
{
    if (key.metaType() == QMetaType::fromType<Date>())
        return ISO8601::asUTCString(key.value<Date>());
    if (platform::isNull(key))
        return QString();
    return key.toString();
}

// Decimal integers of up to 64 bits, read exactly (a double would round the large ones).
std::optional<QVariant> exactInteger(const QString &text)
{
    static const QRegularExpression integer(QStringLiteral("^[-+]?[0-9]+$"));
    if (!integer.match(text).hasMatch())
        return std::nullopt;
    // Only ASCII digits and a sign have got this far, so Latin-1 loses nothing. std::from_chars
    // takes no leading "+", which is why it is stepped over.
    const QByteArray latin = text.toLatin1();
    const char *begin = latin.constData() + (latin.startsWith('+') ? 1 : 0);
    const char *end = latin.constData() + latin.size();
    qint64 signedValue = 0;
    // Signed comes first, so only numbers from 9223372036854775808 to 18446744073709551615 become
    // quint64. The test for ptr == end turns away a trailing line break, which "$" lets through.
    if (auto [ptr, ec] = std::from_chars(begin, end, signedValue); ec == std::errc() && ptr == end)
        return QVariant(signedValue);
    quint64 unsignedValue = 0;
    if (*begin != '-') {
        if (auto [ptr, ec] = std::from_chars(begin, end, unsignedValue); ec == std::errc() && ptr == end)
            return QVariant(unsignedValue);
    }
    return std::nullopt;
}

std::optional<double> specialDouble(const QString &text)
{
    static const QHash<QString, double> specials = {
        {QStringLiteral(".inf"), std::numeric_limits<double>::infinity()},
        {QStringLiteral(".Inf"), std::numeric_limits<double>::infinity()},
        {QStringLiteral(".INF"), std::numeric_limits<double>::infinity()},
        {QStringLiteral("+.inf"), std::numeric_limits<double>::infinity()},
        {QStringLiteral("+.Inf"), std::numeric_limits<double>::infinity()},
        {QStringLiteral("+.INF"), std::numeric_limits<double>::infinity()},
        {QStringLiteral("-.inf"), -std::numeric_limits<double>::infinity()},
        {QStringLiteral("-.Inf"), -std::numeric_limits<double>::infinity()},
        {QStringLiteral("-.INF"), -std::numeric_limits<double>::infinity()},
        {QStringLiteral(".nan"), std::numeric_limits<double>::quiet_NaN()},
        {QStringLiteral(".NaN"), std::numeric_limits<double>::quiet_NaN()},
        {QStringLiteral(".NAN"), std::numeric_limits<double>::quiet_NaN()},
    };
    const auto found = specials.constFind(text);
    if (found == specials.cend())
        return std::nullopt;
    return *found;
}

// A hexadecimal floating-point number after "0x" ("0x10", "0x1.8p3") that ends with the text.
std::optional<double> hexDouble(const QString &text)
{
    // std::from_chars expects hex digits without "0x", so two characters are cut off: "0x10" gives
    // 16.0, and "0x1.8p3" gives 1.5 times 8, 12.0. A sign after the prefix is refused by hand,
    // because from_chars would accept "-".
    const QByteArray latin = text.mid(2).toLatin1();
    if (latin.isEmpty() || latin.startsWith('-') || latin.startsWith('+'))
        return std::nullopt;
    double value = 0;
    const char *end = latin.constData() + latin.size();
    const auto [ptr, ec] = std::from_chars(latin.constData(), end, value, std::chars_format::hex);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

} // namespace

TBYAMLParser::TBYAMLParser(std::optional<QTimeZone> calendar)
    : _calendar(calendar.value_or(QTimeZone::systemTimeZone()))
{
}

// Defined here, where TBISODateFormatter is a complete type, as the unique_ptr that holds it needs
// for deletion.
TBYAMLParser::~TBYAMLParser() = default;

TBYAMLParser &TBYAMLParser::sharedParser()
{
    static TBYAMLParser parser;
    return parser;
}

TBYAMLParser &TBYAMLParser::sharedGMTParser()
{
    static TBYAMLParser parser(QTimeZone(0));
    return parser;
}

const QVariant &TBYAMLParser::mappingEndMarker()
{
    static const QVariant marker = QVariant::fromValue(TBYAMLMarker{"MappingEndMarker"});
    return marker;
}

const QVariant &TBYAMLParser::emptyMapValueMarker()
{
    static const QVariant marker = QVariant::fromValue(TBYAMLMarker{"EmptyMapValueMarker"});
    return marker;
}

const QVariant &TBYAMLParser::unreadableValueMarker()
{
    static const QVariant marker = QVariant::fromValue(TBYAMLMarker{"UnreadableValueMarker"});
    return marker;
}

bool TBYAMLParser::isMarker(const QVariant &value, const QVariant &marker)
{
    // The type is compared first, because value() on a variant of another type would give a
    // default marker rather than fail.
    return value.metaType() == QMetaType::fromType<TBYAMLMarker>()
        && value.value<TBYAMLMarker>() == marker.value<TBYAMLMarker>();
}

// Sets up libyaml, reads all documents and then looks for an error. A stream without documents
// gives nil and leaves `error` untouched, so nil alone does not mean failure.
QVariant TBYAMLParser::propertyListFromYAMLData(const QByteArray &data, unsigned yamlOptions, int pListOptions,
                                                Error *error)
{
    yaml_parser_t parser;
    if (!yaml_parser_initialize(&parser)) {
        setError(error, Error::withDescription(TBErrorDomain, TBYAMLParseErrorCode,
                                               QStringLiteral("YAML parser could not be made")));
        return {};
    }
    // libyaml keeps the pointer and does not copy the bytes, so `data` must stay unchanged until
    // yaml_parser_delete().
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char *>(data.constData()),
                                 size_t(data.size()));
    QVariantList documents = documentsFromParser(&parser, yamlOptions, pListOptions);
    // Has to come before yaml_parser_delete(), since the message and its position are stored in
    // the parser.
    if (const auto parseError = errorFromParser(&parser)) {
        setError(error, *parseError);
        documents.clear();
    }
    yaml_parser_delete(&parser);
    if (documents.isEmpty())
        return {};
    // One list and several documents can look alike: "[1, 2]" and two documents holding 1 and 2
    // both give a list of 1 and 2.
    if (documents.size() == 1)
        return documents.first();
    return documents;
}

QVariantList TBYAMLParser::documentsFromParser(yaml_parser_s *parser, unsigned yamlOptions, int pListOptions)
{
    QVariantList documents;
    for (;;) {
        yaml_event_t event;
        if (!yaml_parser_parse(parser, &event))
            break;
        const yaml_event_type_t type = event.type;
        yaml_event_delete(&event);
        // After an error or the end of the stream libyaml reports success with an empty event, so
        // YAML_NO_EVENT has to end the loop as well.
        if (type == YAML_NO_EVENT || type == YAML_STREAM_END_EVENT)
            break;
        if (type != YAML_DOCUMENT_START_EVENT)
            continue;
        QVariant value = propertyListFromParser(parser, yamlOptions, pListOptions);
        // An empty document, and an empty plain scalar as a whole document, hold null.
        if (isMarker(value, emptyMapValueMarker()))
            value = platform::null();
        // A document that could not be read, or is nothing but an alias, is left out while the
        // others stay in the list.
        if (!value.isValid() || isMarker(value, unreadableValueMarker()) || isMarker(value, aliasMarker())
            || isMarker(value, mappingEndMarker()))
            continue;
        documents.append(value);
    }
    return documents;
}

QVariant TBYAMLParser::propertyListFromParser(yaml_parser_s *parser, unsigned yamlOptions, int pListOptions)
{
    yaml_event_t event;
    if (!yaml_parser_parse(parser, &event))
        return {};
    QVariant result;
    switch (event.type) {
    case YAML_SCALAR_EVENT:
        // The event owns the scalar's text, so it is deleted only after the value is made.
        result = scalarFromEvent(&event, yamlOptions, pListOptions);
        yaml_event_delete(&event);
        break;
    case YAML_SEQUENCE_START_EVENT:
        yaml_event_delete(&event);
        result = arrayFromParser(parser, yamlOptions, pListOptions);
        break;
    case YAML_MAPPING_START_EVENT:
        yaml_event_delete(&event);
        result = mappingFromParser(parser, yamlOptions, pListOptions);
        break;
    // A mapping's end has a marker of its own, so that mappingFromParser() can tell it from nil,
    // which means there that reading failed.
    case YAML_MAPPING_END_EVENT:
        yaml_event_delete(&event);
        result = mappingEndMarker();
        break;
    case YAML_ALIAS_EVENT:
        yaml_event_delete(&event);
        result = aliasMarker();
        break;
    // The ends of sequences and documents, and the empty event of a failed parser, give nil;
    // arrayFromParser() stops on that.
    default:
        yaml_event_delete(&event);
        break;
    }
    return result;
}

QVariant TBYAMLParser::arrayFromParser(yaml_parser_s *parser, unsigned yamlOptions, int pListOptions)
{
    const DepthGuard depth;
    if (depth.tooDeep()) {
        skipRestOfNode(parser);
        return unreadableValueMarker();
    }
    QVariantList items;
    for (;;) {
        QVariant value = propertyListFromParser(parser, yamlOptions, pListOptions);
        // Nil is the sequence's end or a parse failure. After a failure the short list does not
        // get out, because propertyListFromYAMLData() drops all documents.
        if (!value.isValid())
            break;
        if (isMarker(value, unreadableValueMarker()) || isMarker(value, mappingEndMarker())) {
            skipRestOfNode(parser);
            return unreadableValueMarker();
        }
        // An alias leaves no gap: "[&a 1, *a, 3]" gives a list of 1 and 3.
        if (isMarker(value, aliasMarker()))
            continue;
        if (isMarker(value, emptyMapValueMarker()))
            value = platform::null();
        items.append(value);
    }
    return items;
}

// Reads keys and values in turn until the end marker. The first value decides between dictionary
// and set, and a later one of the other sort fails the whole mapping: "a:" with "b:" is the set of
// a and b, while "a: 1" with "b:" is unreadable. A quoted empty text is a value like others, not
// an empty one.
QVariant TBYAMLParser::mappingFromParser(yaml_parser_s *parser, unsigned yamlOptions, int pListOptions)
{
    const DepthGuard depth;
    if (depth.tooDeep()) {
        skipRestOfNode(parser);
        return unreadableValueMarker();
    }
    enum class Container { None, Dictionary, Set };
    Container kind = Container::None;
    const bool ordered = yamlOptions & TBYAMLOptionOrderedDictionaries;
    QVariantMap dictionary;
    platform::OrderedDictionary orderedDictionary;
    QSet<QString> set;
    // Consumes the rest of this mapping before answering, or the parent would take the remaining
    // keys for its own. The failure then passes upwards, as each container gives up on an
    // unreadable member.
    const auto giveUp = [&] {
        skipRestOfNode(parser);
        return unreadableValueMarker();
    };
    for (;;) {
        const QVariant key = propertyListFromParser(parser, yamlOptions, pListOptions);
        if (!key.isValid())
            return {};
        if (isMarker(key, mappingEndMarker()))
            break;
        if (isMarker(key, unreadableValueMarker()) || isMarker(key, aliasMarker()))
            return giveUp();
        const QString name = isMarker(key, emptyMapValueMarker()) ? QString() : keyText(key);
        const QVariant value = propertyListFromParser(parser, yamlOptions, pListOptions);
        if (!value.isValid())
            return {};
        if (isMarker(value, unreadableValueMarker()) || isMarker(value, mappingEndMarker()))
            return giveUp();
        if (isMarker(value, emptyMapValueMarker())) {
            if (kind == Container::Dictionary)
                return giveUp();
            kind = Container::Set;
            set.insert(name);
            continue;
        }
        if (kind == Container::Set)
            return giveUp();
        // Set before the alias check, so an alias also commits the mapping to being a dictionary.
        kind = Container::Dictionary;
        // An alias gets no value, which removes the key.
        if (isMarker(value, aliasMarker())) {
            // A merge entry such as "<<: *base" ends here as well, so nothing of the base mapping
            // is taken over.
            if (ordered)
                orderedDictionary.remove(name);
            else
                dictionary.remove(name);
        } else if (ordered) {
            orderedDictionary.insert(name, value);
        } else {
            dictionary.insert(name, value);
        }
    }
    // A mapping without entries has kind None and comes out as an empty dictionary, never as an
    // empty set.
    if (kind == Container::Set)
        return QVariant::fromValue(set);
    if (ordered)
        return QVariant::fromValue(orderedDictionary);
    return dictionary;
}

// The style decides first: quoted text is returned as it stands, before the tag and the options
// are looked at. Plain or block text that is not empty goes on to the binary tag and then to
// valueOfPlainText().
QVariant TBYAMLParser::scalarFromEvent(const yaml_event_s *event, unsigned yamlOptions, int pListOptions)
{
    Q_UNUSED(pListOptions);
    const auto &scalar = event->data.scalar;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(scalar.value), qsizetype(scalar.length));
    switch (scalar.style) {
    case YAML_PLAIN_SCALAR_STYLE:
        if (text.isEmpty())
            return emptyMapValueMarker();
        break;
    case YAML_SINGLE_QUOTED_SCALAR_STYLE:
    case YAML_DOUBLE_QUOTED_SCALAR_STYLE:
        return text;
    default:
        if (text.isEmpty())
            return text;
        break;
    }
    // The tag is null on an untagged scalar. TBYAMLWriter writes bytes as a tagged literal block,
    // so that style has to get this far.
    if ((yamlOptions & TBYAMLOptionBinaryData) && scalar.tag
        && qstrcmp(reinterpret_cast<const char *>(scalar.tag), binaryTag) == 0) {
        const auto bytes = TBExtensions::decodeBase64Error(text);
        return bytes ? QVariant(*bytes) : unreadableValueMarker();
    }
    return valueOfPlainText(text, yamlOptions);
}

// Tries the types the options allow, one after another, and falls back to the text itself.
// TBYAMLWriter::needsQuotes() calls this with defaultOptions, so a form newly recognised under
// them is then quoted by the writer too.
QVariant TBYAMLParser::valueOfPlainText(const QString &text, unsigned yamlOptions)
{
    if (text.isEmpty())
        return text;
    if (yamlOptions & TBYAMLOptionBooleans) {
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    if (yamlOptions & TBYAMLOptionNil) {
        // "nil" as the kit has always written it, and YAML's own null forms.
        static const QStringList nullTexts = {QStringLiteral("nil"), QStringLiteral("null"), QStringLiteral("Null"),
                                              QStringLiteral("NULL"), QStringLiteral("~")};
        if (nullTexts.contains(text))
            return platform::null();
    }
    if ((yamlOptions & TBYAMLOptionHexNumbers) && text.startsWith(QLatin1String("0x"))) {
        if (const auto value = hexDouble(text))
            return *value;
    }
    const QChar first = text.at(0);
    // Testing the first character keeps words from the scanner, so "inf" without a point stays a
    // string. A date does get there, but the scanner stops after the year in "2026-01-01", and
    // isAtEnd() sends it on to the date readers.
    if ((yamlOptions & TBYAMLOptionNumbers)
        && (first.isDigit() || first == QLatin1Char('+') || first == QLatin1Char('-') || first == QLatin1Char('.'))) {
        if (const auto integer = exactInteger(text))
            return *integer;
        if (const auto special = specialDouble(text))
            return *special;
        platform::Scanner scanner(text);
        double value = 0;
        if (scanner.scanDouble(&value) && scanner.isAtEnd()) {
            // Whole values within the 64-bit range are integers.
            if (std::isfinite(value) && std::abs(value) < 9.2e18 && value == double(qint64(value)))
                return qint64(value);
            // Fractions such as 3.5 and values from 9.2e18 up stay doubles. That limit lies just
            // below 2^63, about 9.223e18, and is tested before the cast because casting a larger
            // double to qint64 is undefined.
            return value;
        }
    }
    if ((yamlOptions & TBYAMLOptionDates) && mayStringContainDate(text)) {
        if (const auto date = dateFromString(text))
            return QVariant::fromValue(*date);
    }
    return text;
}

bool TBYAMLParser::mayStringContainDate(const QString &text)
{
    // For "a-b" the second search gives -1, which is not above 1; for "a-b-c" it gives 3.
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    return dash >= 0 && text.indexOf(QLatin1Char('-'), dash + 1) > dash;
}

std::optional<Date> TBYAMLParser::dateFromString(const QString &text)
{
    // Guards _isoFormatter, which is made on first use; isoDateTimeFormatter() takes no lock
    // itself. The mutex is not recursive, so nothing called below may call dateFromString() again.
    const std::lock_guard lock(_dateMutex);
    if (auto date = dateFromPattern(isoDateTimeZoneFormatter(), text))
        return date;
    if (auto date = isoDateTimeFormatter().dateFromString(text))
        return date;
    if (auto date = dateFromPattern(spacedDateTimeFormatterWithSeconds(), text))
        return date;
    if (auto date = dateFromPattern(spacedDateTimeFormatter(), text))
        return date;
    return dateFromPattern(dateFormatter(), text);
}

// The patterns share one numbering of groups: 1 to 3 are the day, 4 to 6 the time, 7 the fraction
// with its point and 8 the zone. A date-only pattern has just the first three.
std::optional<Date> TBYAMLParser::dateFromPattern(const DatePattern &pattern, const QString &text) const
{
    const QRegularExpressionMatch match = pattern.expression.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    QTime time(0, 0);
    double fraction = 0;
    QString zone;
    if (pattern.hasTime) {
        time = QTime(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
        const QString fractionText = match.captured(7);
        // The text ".25" becomes "0.25"; a lone "." after the seconds counts as no fraction.
        if (fractionText.size() > 1)
            fraction = (QLatin1Char('0') + fractionText).toDouble();
        zone = match.captured(8);
    }
    // Digits in the right places can still be no date, as in 2026-02-30 or 25:00:00. Nothing is
    // answered then, and the next reader has its turn.
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    qint64 seconds = 0;
    if (zone.isEmpty()) {
        if (!pattern.zoneOptional)
            return std::nullopt;
        seconds = QDateTime(day, time, _calendar).toSecsSinceEpoch();
    } else {
        const auto offset = zoneOffset(zone);
        if (!offset)
            return std::nullopt;
        // The fields are taken as UTC and the offset is subtracted: 10:00 at +01:00 gives 10:00
        // less 3600 seconds, 09:00 UTC.
        seconds = QDateTime(day, time, QTimeZone::utc()).toSecsSinceEpoch() - *offset;
    }
    return Date::fromTimeIntervalSince1970(double(seconds) + fraction);
}

const TBYAMLParser::DatePattern &TBYAMLParser::isoDateTimeZoneFormatter() const
{
    // The pattern holds no time zone, so one static copy serves parsers of any calendar.
    static const DatePattern pattern = makePattern(
        QStringLiteral("([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})[Tt]([0-9]{1,2}):([0-9]{2}):([0-9]{2})(\\.[0-9]*)?[ \\t]*")
            + zonePattern,
        false, true);
    return pattern;
}

TBISODateFormatter &TBYAMLParser::isoDateTimeFormatter()
{
    // Kept for each parser and not static, because it holds the parser's calendar.
    // dateFromString() calls this with _dateMutex held.
    if (!_isoFormatter) {
        _isoFormatter = std::make_unique<TBISODateFormatter>();
        _isoFormatter->setCalendar(_calendar);
    }
    return *_isoFormatter;
}

const TBYAMLParser::DatePattern &TBYAMLParser::spacedDateTimeFormatterWithSeconds() const
{
    static const DatePattern pattern = makePattern(
        QStringLiteral("([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})[ \\t]+([0-9]{1,2}):([0-9]{2}):([0-9]{2})(\\.[0-9]*)?[ \\t]*")
            + zonePattern,
        false, true);
    return pattern;
}

const TBYAMLParser::DatePattern &TBYAMLParser::spacedDateTimeFormatter() const
{
    // The two empty groups stand in for seconds and fraction, so that the zone stays group 8. An
    // empty capture reads as 0 seconds.
    static const DatePattern pattern = makePattern(
        QStringLiteral("([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})[ \\t]+([0-9]{1,2}):([0-9]{2})()()[ \\t]*") + zonePattern,
        false, true);
    return pattern;
}

const TBYAMLParser::DatePattern &TBYAMLParser::dateFormatter() const
{
    static const DatePattern pattern = makePattern(QStringLiteral("([0-9]{4})-([0-9]{2})-([0-9]{2})"), true, false);
    return pattern;
}

std::optional<Error> TBYAMLParser::errorFromParser(yaml_parser_s *parser)
{
    if (!parser || parser->error == YAML_NO_ERROR)
        return std::nullopt;
    const QString description = QString::asprintf(
        "YAML parse error at index: %ld line: %zd column: %zd -> %s ", long(parser->problem_mark.index),
        ssize_t(parser->problem_mark.line), ssize_t(parser->problem_mark.column),
        parser->problem ? parser->problem : "");
    return Error::withDescription(TBErrorDomain, TBYAMLParseErrorCode, description);
}

Error TBYAMLParser::errorFromContextMarkOfParser(yaml_parser_s *parser)
{
    const QString description =
        QString::asprintf("YAML parse error at index: %ld line: %zd column: %zd", long(parser->context_mark.index),
                          ssize_t(parser->context_mark.line), ssize_t(parser->context_mark.column));
    return Error::withDescription(TBErrorDomain, TBYAMLParseErrorCode, description);
}

bool TBYAMLParser::doesDataContainYAMLFile(const QByteArray &data)
{
    if (data.size() < 5)
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString head = decoder.decode(data.left(5));
    if (decoder.hasError() || head.contains(QChar::ReplacementCharacter))
        return false;
    static const QStringList others = {QStringLiteral("<?xml"), QStringLiteral("bplis"), QStringLiteral("<dict"),
                                       QStringLiteral("<arra")};
    // Only the very first character is tested. A flow mapping or JSON object opening with "{" thus
    // goes to the other reader, while a list opening with "[" is read as YAML.
    return !others.contains(head) && !head.startsWith(QLatin1Char('(')) && !head.startsWith(QLatin1Char('{'));
}

// Counts the containers still open, starting at 1 for the one whose start the caller has read.
// With "[1], 2]" left to read, the count goes 2, 1, 0, and the loop ends just behind the outer
// bracket.
void TBYAMLParser::skipRestOfNode(yaml_parser_s *parser)
{
    int open = 1;
    while (open > 0) {
        yaml_event_t event;
        if (!yaml_parser_parse(parser, &event))
            return;
        const yaml_event_type_t type = event.type;
        yaml_event_delete(&event);
        // The empty event that a failed parser repeats also has to stop the loop, or it would not
        // finish.
        if (type == YAML_SEQUENCE_START_EVENT || type == YAML_MAPPING_START_EVENT)
            ++open;
        else if (type == YAML_SEQUENCE_END_EVENT || type == YAML_MAPPING_END_EVENT)
            --open;
        else if (type == YAML_NO_EVENT || type == YAML_STREAM_END_EVENT || type == YAML_DOCUMENT_END_EVENT)
            return;
    }
}
