#include "Platform/Foundation/XMLPropertyListReader.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyListUid.h"
#include "Platform/Foundation/PropertyListValue.h"
#include "Platform/XML/XMLParser.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <cmath>

namespace platform {

namespace {

class Parser
{
public:
    Parser(const QByteArray &data, PropertyList::ReadOptions options)
        : _data(data)
        , _xml(data)
        , _ordered(options.testFlag(PropertyList::OrderedDictionaries))
    {
    }

    QVariant parse(Error *error)
    {
        QVariant value;
        if (!checkEntities() || !parseDocument(&value)) {
            setError(error, PropertyListValue::readError(_message));
            return {};
        }
        return value;
    }

private:
    bool fail(const QString &message)
    {
        // One arg() for both: the message quotes the document, whose own "%2" must stay as it is.
        _message = QStringLiteral("%1 at line %2").arg(message, QString::number(_xml.lineNumber()));
        return false;
    }

    // QXmlStreamReader replaces the entities a document declares with no bound across
    // references, and leaves references to external ones out without a word; such documents
    // are measured first.
    bool checkEntities()
    {
        XMLParser::Failure failure;
        if (XMLParser::checkEntities(_data, &failure))
            return true;
        const QString message = failure.entity.isEmpty() ? QStringLiteral("XML error: %1").arg(failure.message)
                                                          : failure.message;
        _message = QStringLiteral("%1 at line %2").arg(message, QString::number(failure.line));
        return false;
    }

    bool xmlFailed()
    {
        return fail(QStringLiteral("XML error: %1").arg(_xml.errorString()));
    }

    // Moves to the next start or end element, skipping white space, comments, processing
    // instructions and the document type. Text that is not white space is an error.
    bool nextElementToken()
    {
        for (;;) {
            switch (_xml.readNext()) {
            case QXmlStreamReader::StartElement:
            case QXmlStreamReader::EndElement:
                return true;
            case QXmlStreamReader::Characters:
                if (!_xml.isWhitespace())
                    return fail(QStringLiteral("Unexpected text \"%1\"").arg(_xml.text().trimmed().left(40)));
                break;
            case QXmlStreamReader::Invalid:
                return xmlFailed();
            case QXmlStreamReader::EndDocument:
                return fail(QStringLiteral("Unexpected end of the document"));
            case QXmlStreamReader::EntityReference:
                return fail(QStringLiteral("Unresolved entity \"%1\"").arg(_xml.name()));
            default:
                break;
            }
        }
    }

    bool parseDocument(QVariant *out)
    {
        if (!nextElementToken())
            return false;
        if (_xml.isEndElement())
            return fail(QStringLiteral("No property list"));
        if (_xml.name() == QLatin1String("plist")) {
            if (!nextElementToken())
                return false;
            if (_xml.isEndElement())
                return fail(QStringLiteral("Empty property list"));
            if (!parseValue(0, out) || !nextElementToken())
                return false;
            if (!_xml.isEndElement())
                return fail(QStringLiteral("More than one value in the property list"));
        } else if (!parseValue(0, out)) {
            return false;
        }
        // Only white space, comments and processing instructions may follow.
        for (;;) {
            switch (_xml.readNext()) {
            case QXmlStreamReader::EndDocument:
                return true;
            case QXmlStreamReader::Invalid:
                return xmlFailed();
            case QXmlStreamReader::StartElement:
            case QXmlStreamReader::EntityReference:
                return fail(QStringLiteral("Unexpected content after the property list"));
            case QXmlStreamReader::Characters:
                if (!_xml.isWhitespace())
                    return fail(QStringLiteral("Unexpected content after the property list"));
                break;
            default:
                break;
            }
        }
    }

    // The text of a scalar element; nested elements are an error.
    bool elementText(QString *out)
    {
        QString text;
        for (;;) {
            switch (_xml.readNext()) {
            case QXmlStreamReader::Characters:
                text += _xml.text();
                break;
            case QXmlStreamReader::EndElement:
                *out = text;
                return true;
            case QXmlStreamReader::StartElement:
                return fail(QStringLiteral("Unexpected element <%1> inside a value").arg(_xml.name()));
            case QXmlStreamReader::Invalid:
                return xmlFailed();
            case QXmlStreamReader::EntityReference:
                return fail(QStringLiteral("Unresolved entity \"%1\"").arg(_xml.name()));
            case QXmlStreamReader::EndDocument:
                return fail(QStringLiteral("Unexpected end of the document"));
            default:
                break;
            }
        }
    }

    enum class Tag { Dict, Array, True, False, String, Integer, Real, Date, Data, Key, Unknown };

    static Tag tagOf(QStringView name)
    {
        static const std::pair<QLatin1String, Tag> tags[] = {
            {QLatin1String("string"), Tag::String}, {QLatin1String("integer"), Tag::Integer},
            {QLatin1String("real"), Tag::Real},     {QLatin1String("dict"), Tag::Dict},
            {QLatin1String("array"), Tag::Array},   {QLatin1String("true"), Tag::True},
            {QLatin1String("false"), Tag::False},   {QLatin1String("date"), Tag::Date},
            {QLatin1String("data"), Tag::Data},     {QLatin1String("key"), Tag::Key},
        };
        for (const auto &[text, tag] : tags)
            if (name == text)
                return tag;
        return Tag::Unknown;
    }

    // At a start element.
    bool parseValue(int depth, QVariant *out)
    {
        const Tag tag = tagOf(_xml.name());
        switch (tag) {
        case Tag::Dict:
        case Tag::Array:
            if (depth >= PropertyList::MaximumDepth)
                return fail(QStringLiteral("Nested deeper than %1").arg(PropertyList::MaximumDepth));
            return tag == Tag::Dict ? parseDictionary(depth, out) : parseArray(depth, out);
        case Tag::Key:
            return fail(QStringLiteral("<key> outside a dictionary"));
        case Tag::Unknown:
            return fail(QStringLiteral("Unknown element <%1>").arg(_xml.name()));
        default:
            break;
        }
        QString text;
        if (!elementText(&text))
            return false;
        switch (tag) {
        case Tag::True:
        case Tag::False:
            if (!text.trimmed().isEmpty())
                return fail(QStringLiteral("<%1/> holds text").arg(tag == Tag::True ? QLatin1String("true") : QLatin1String("false")));
            *out = tag == Tag::True;
            return true;
        case Tag::String:
            *out = text;
            return true;
        case Tag::Integer:
            return parseInteger(text.trimmed(), out);
        case Tag::Real:
            return parseReal(text.trimmed(), out);
        case Tag::Date:
            return parseDate(text.trimmed(), out);
        case Tag::Data: {
            QByteArray base64 = text.toLatin1();
            base64.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
            auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return fail(QStringLiteral("<data> is not Base64"));
            *out = *decoded;
            return true;
        }
        default:
            return false;
        }
    }

    bool parseInteger(const QString &text, QVariant *out)
    {
        QStringView digits(text);
        bool negative = false;
        if (digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+'))) {
            negative = digits.front() == QLatin1Char('-');
            digits = digits.sliced(1);
        }
        int base = 10;
        if (digits.startsWith(QLatin1String("0x")) || digits.startsWith(QLatin1String("0X"))) {
            base = 16;
            digits = digits.sliced(2);
        }
        bool ok = !digits.isEmpty() && digits.front() != QLatin1Char('+') && digits.front() != QLatin1Char('-');
        const quint64 magnitude = ok ? digits.toULongLong(&ok, base) : 0;
        if (!ok)
            return fail(QStringLiteral("<integer> \"%1\" is not a 64-bit integer").arg(text));
        if (negative && magnitude > quint64(1) << 63)
            return fail(QStringLiteral("<integer> \"%1\" is below the 64-bit range").arg(text));
        *out = PropertyListValue::integerVariant(magnitude, negative && magnitude != 0);
        return true;
    }

    bool parseReal(const QString &text, QVariant *out)
    {
        const QString lower = text.toLower();
        QStringView body(lower);
        double sign = 1;
        if (body.startsWith(QLatin1Char('-')) || body.startsWith(QLatin1Char('+'))) {
            sign = body.front() == QLatin1Char('-') ? -1 : 1;
            body = body.sliced(1);
        }
        if (body == QLatin1String("inf") || body == QLatin1String("infinity")) {
            *out = sign * std::numeric_limits<double>::infinity();
            return true;
        }
        if (body == QLatin1String("nan")) {
            *out = std::numeric_limits<double>::quiet_NaN();
            return true;
        }
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (!ok)
            return fail(QStringLiteral("<real> \"%1\" is not a number").arg(text));
        *out = value;
        return true;
    }

    bool parseDate(const QString &text, QVariant *out)
    {
        // 2001-01-01T00:00:00Z; the later fields may be left out, the "Z" may not.
        static const QRegularExpression pattern(QStringLiteral(
            "^(\\d{4})(?:-(\\d{2})(?:-(\\d{2})(?:T(\\d{2})(?::(\\d{2})(?::(\\d{2}))?)?)?)?)?Z$"));
        const auto match = pattern.match(text);
        const auto field = [&](int i, int fallback) {
            return match.captured(i).isEmpty() ? fallback : match.captured(i).toInt();
        };
        if (match.hasMatch()) {
            const QDate date(field(1, 1), field(2, 1), field(3, 1));
            const QTime time(field(4, 0), field(5, 0), field(6, 0));
            if (date.isValid() && time.isValid()) {
                const QDateTime dateTime(date, time, Qt::UTC);
                *out = QVariant::fromValue(Date::fromTimeIntervalSince1970(double(dateTime.toSecsSinceEpoch())));
                return true;
            }
        }
        return fail(QStringLiteral("<date> \"%1\" is not a date").arg(text));
    }

    bool parseArray(int depth, QVariant *out)
    {
        QVariantList items;
        for (;;) {
            if (!nextElementToken())
                return false;
            if (_xml.isEndElement())
                break;
            QVariant item;
            if (!parseValue(depth + 1, &item))
                return false;
            items.append(item);
        }
        *out = items;
        return true;
    }

    bool parseDictionary(int depth, QVariant *out)
    {
        QVariantMap map;
        OrderedDictionary dictionary;
        for (;;) {
            if (!nextElementToken())
                return false;
            if (_xml.isEndElement())
                break;
            if (_xml.name() != QLatin1String("key"))
                return fail(QStringLiteral("<%1> where a <key> belongs").arg(_xml.name()));
            QString key;
            if (!elementText(&key) || !nextElementToken())
                return false;
            if (_xml.isEndElement())
                return fail(QStringLiteral("<key>%1</key> without a value").arg(key));
            QVariant value;
            if (!parseValue(depth + 1, &value))
                return false;
            if (_ordered)
                dictionary.insert(key, value);
            else
                map.insert(key, value);
        }
        const qsizetype size = _ordered ? dictionary.size() : map.size();
        const QVariant uid = _ordered ? dictionary.value(QStringLiteral("CF$UID")) : map.value(QStringLiteral("CF$UID"));
        if (size == 1 && PropertyListValue::kind(uid) == PropertyListValue::Kind::Integer) {
            const auto integer = PropertyListValue::integer(uid);
            if (!integer.negative) {
                *out = QVariant::fromValue(PropertyListUid{integer.unsignedValue});
                return true;
            }
        }
        *out = _ordered ? QVariant::fromValue(dictionary) : QVariant(map);
        return true;
    }

    QByteArray _data;
    QXmlStreamReader _xml;
    bool _ordered;
    QString _message;
};

} // namespace

bool XMLPropertyListReader::looksLikeXml(const QByteArray &data)
{
    const QByteArray head = data.left(512);
    QString text;
    if (head.startsWith("\xFF\xFE"))
        text = QStringDecoder(QStringDecoder::Utf16LE).decode(head);
    else if (head.startsWith("\xFE\xFF"))
        text = QStringDecoder(QStringDecoder::Utf16BE).decode(head);
    else
        text = QString::fromLatin1(head);
    static const QRegularExpression start(QStringLiteral(
        "^(?:\\xEF\\xBB\\xBF|\\x{FEFF})?\\s*<(?:\\?xml|!|plist|dict|array|string|key|integer|real|true|false|date|data)\\b"));
    return start.match(text).hasMatch();
}

QVariant XMLPropertyListReader::read(const QByteArray &data, Error *error, PropertyList::ReadOptions options)
{
    return Parser(data, options).parse(error);
}

} // namespace platform
