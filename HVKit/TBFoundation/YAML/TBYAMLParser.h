#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QTimeZone>
#include <QVariant>

#include <memory>
#include <mutex>
#include <optional>

struct yaml_parser_s;
struct yaml_event_s;
class TBISODateFormatter;

// Which texts of plain scalars the parser reads as something other than a string.
enum TBYAMLOptions : unsigned {
    // "true" and "false".
    TBYAMLOptionBooleans = 0x01,
    // Decimal numbers; integers when the value is whole, else doubles; ".inf", "-.inf" and
    // ".nan" as doubles.
    TBYAMLOptionNumbers = 0x02,
    // Hexadecimal floating-point numbers beginning with "0x", as doubles.
    TBYAMLOptionHexNumbers = 0x04,
    // Dates and date-times with two "-", with or without a zone.
    TBYAMLOptionDates = 0x08,
    // Scalars tagged "tag:yaml.org,2002:binary", as bytes.
    TBYAMLOptionBinaryData = 0x10,
    // "nil", "null", "Null", "NULL" and "~" as the null object.
    TBYAMLOptionNil = 0x20,
    // Mappings as platform::OrderedDictionary, in the order of the text.
    TBYAMLOptionOrderedDictionaries = 0x40,
};

// Reads a YAML stream (libyaml's event parser) into property-list values: QVariantList for
// sequences, QVariantMap (or platform::OrderedDictionary) for mappings, QSet<QString> for a
// mapping whose values are all empty ("a:" and "b:", or "? a"), QString, qint64 or quint64,
// double, bool, platform::Date, QByteArray and platform::null(). Quoted scalars are always
// strings; plain ones are recognised as the options say.
//
// The parser's date readers are made once and guarded, so one parser (the shared ones too)
// may be used from several threads.
class TBYAMLParser
{
public:
    // Reading options used by the sniffing property-list reader: everything but ordered maps.
    static constexpr unsigned defaultOptions = 63;

    // A parser whose dates without a zone are read in the calendar's time zone (the system's
    // when none is given).
    explicit TBYAMLParser(std::optional<QTimeZone> calendar = std::nullopt);
    static std::unique_ptr<TBYAMLParser> initWithCalendar(const QTimeZone &calendar)
    {
        return std::make_unique<TBYAMLParser>(calendar);
    }
    ~TBYAMLParser();
    TBYAMLParser(const TBYAMLParser &) = delete;
    TBYAMLParser &operator=(const TBYAMLParser &) = delete;

    // Made once, on first use: in the system's time zone at that moment, and in GMT.
    static TBYAMLParser &sharedParser();
    static TBYAMLParser &sharedGMTParser();

    const QTimeZone &calendar() const { return _calendar; }

    // The stream's only document, a list of its documents when it has several, or nil when
    // it has none. A parse error drops the documents and goes into `error` (TBErrorDomain,
    // 30). `pListOptions` (the platform's mutability option) is accepted for callers that
    // pass it; values are always copies here.
    QVariant propertyListFromYAMLData(const QByteArray &data, unsigned yamlOptions, int pListOptions = 0,
                                      platform::Error *error = nullptr);

    // The event-level readers. propertyListFromParser() answers the value of the next node,
    // or one of the markers below, or nil for an event that gives no value.
    QVariantList documentsFromParser(yaml_parser_s *parser, unsigned yamlOptions, int pListOptions);
    QVariant propertyListFromParser(yaml_parser_s *parser, unsigned yamlOptions, int pListOptions);
    QVariant arrayFromParser(yaml_parser_s *parser, unsigned yamlOptions, int pListOptions);
    QVariant mappingFromParser(yaml_parser_s *parser, unsigned yamlOptions, int pListOptions);
    QVariant scalarFromEvent(const yaml_event_s *event, unsigned yamlOptions, int pListOptions);
    // The value of a scalar's text as the options recognise it, for a plain scalar without tag.
    QVariant valueOfPlainText(const QString &text, unsigned yamlOptions);

    // The markers: a mapping's end, an empty plain scalar (a mapping value that makes the
    // mapping a set), and a node that could not be read (a mapping mixing empty and other
    // values, invalid Base64), which fails everything that holds it. They are told apart by
    // identity, never by text.
    static const QVariant &mappingEndMarker();
    static const QVariant &emptyMapValueMarker();
    static const QVariant &unreadableValueMarker();
    static bool isMarker(const QVariant &value, const QVariant &marker);

    // Whether the text holds a "-" and a further "-" after it.
    static bool mayStringContainDate(const QString &text);
    // The date of the text by the date readers, tried in this order; nothing when none reads it.
    std::optional<platform::Date> dateFromString(const QString &text);

    // A date-time reader of one written form.
    struct DatePattern
    {
        QRegularExpression expression;
        // Whether a text without a zone is read in the calendar's zone (else it does not read).
        bool zoneOptional = false;
        bool hasTime = true;
    };
    // "2026-01-01T10:00:00.250+01:00": 'T', seconds, a fraction of any length, a zone.
    const DatePattern &isoDateTimeZoneFormatter() const;
    // Without a zone, in the calendar's time zone.
    TBISODateFormatter &isoDateTimeFormatter();
    // "2026-01-01 10:00:00.25 +01:00" (PyYAML writes its time stamps so).
    const DatePattern &spacedDateTimeFormatterWithSeconds() const;
    // "2026-01-01 10:00+01:00".
    const DatePattern &spacedDateTimeFormatter() const;
    // "2026-01-01", midnight in the calendar's time zone.
    const DatePattern &dateFormatter() const;

    // A parse error in TBErrorDomain (30) at libyaml's problem mark, or at its context mark;
    // nothing when the parser reports no error.
    static std::optional<platform::Error> errorFromParser(yaml_parser_s *parser);
    static platform::Error errorFromContextMarkOfParser(yaml_parser_s *parser);

    // Whether data looks like YAML rather than another property-list form or JSON: at least
    // five bytes that decode as UTF-8 and begin with none of "<?xml", "bplis", "<dict",
    // "<arra", "(" and "{".
    static bool doesDataContainYAMLFile(const QByteArray &data);

private:
    std::optional<platform::Date> dateFromPattern(const DatePattern &pattern, const QString &text) const;
    // Reads events up to the end of the node whose start was just read, for a node given up.
    void skipRestOfNode(yaml_parser_s *parser);

    QTimeZone _calendar;
    std::mutex _dateMutex;
    std::unique_ptr<TBISODateFormatter> _isoFormatter;
};
