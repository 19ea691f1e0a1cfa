/*
 * Turns the bytes of an XML property list into nested QVariants, with two readers in turn.
 * XMLScanner goes over the raw bytes first and gives up at whatever it does not know; Parser then
 * starts again from the first byte, through QXmlStreamReader, and is the only one to word an
 * error. Both recurse into dictionaries and arrays under the same depth limit, and share the
 * functions for scalar texts and finished dictionaries. What the scanner accepts has to get the
 * value the Parser would give it, so a change to one reader usually needs its match in the other.
 */
#include "Platform/Foundation/XMLPropertyListReader.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyListUid.h"
#include "Platform/Foundation/PropertyListValue.h"
#include "Platform/Foundation/XMLParser.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

namespace {

// The values of element texts, shared by both readers below. Each answers what is wrong with
// the text, or a null string.

QString integerValue(const QString &text, QVariant *out)
{
    // The sign and the base prefix are taken off by hand and the rest is read as an unsigned
    // magnitude, so both "18446744073709551615" and "-9223372036854775808" fit. "-0x10" leaves the
    // digits "10" in base 16, hence the magnitude 16 and the value -16.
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
    // One sign is all a number may have: a second, as in "+-5" or "0x+5", is refused here and not
    // left to toULongLong. Nothing after the sign or prefix ("-", "0x") is refused too, and
    // testing that first keeps front() off an empty view.
    bool ok = !digits.isEmpty() && digits.front() != QLatin1Char('+') && digits.front() != QLatin1Char('-');
    const quint64 magnitude = ok ? digits.toULongLong(&ok, base) : 0;
    if (!ok)
        return QStringLiteral("<integer> \"%1\" is not a 64-bit integer").arg(text);
    // The magnitude 2^63 itself passes, because the lowest signed value is -2^63. Zero loses its
    // sign in the call below, so "-0" reads as 0.
    if (negative && magnitude > quint64(1) << 63)
        return QStringLiteral("<integer> \"%1\" is below the 64-bit range").arg(text);
    *out = PropertyListValue::integerVariant(magnitude, negative && magnitude != 0);
    return {};
}

QString realValue(const QString &text, QVariant *out)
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
        return {};
    }
    if (body == QLatin1String("nan")) {
        *out = std::numeric_limits<double>::quiet_NaN();
        return {};
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        return QStringLiteral("<real> \"%1\" is not a number").arg(text);
    *out = value;
    return {};
}

QString dateValue(const QString &text, QVariant *out)
{
    // 2001-01-01T00:00:00Z; the later fields may be left out, the "Z" may not.
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})(?:-(\\d{2})(?:-(\\d{2})(?:T(\\d{2})(?::(\\d{2})(?::(\\d{2}))?)?)?)?)?Z$"));
    const auto match = pattern.match(text);
    // A group that took no part in the match is captured as an empty string and gets its fallback:
    // 1 for month and day, 0 for the time. "2001-02Z" is thus midnight on 1 February 2001.
    const auto field = [&](int i, int fallback) {
        return match.captured(i).isEmpty() ? fallback : match.captured(i).toInt();
    };
    if (match.hasMatch()) {
        const QDate date(field(1, 1), field(2, 1), field(3, 1));
        const QTime time(field(4, 0), field(5, 0), field(6, 0));
        // The pattern only counts digits, so the ranges are checked here: "2001-02-30Z" matches
        // but is no date, and a second of 60 is no time.
        if (date.isValid() && time.isValid()) {
            // The fields are in UTC, as the "Z" says; in local time the same text would give
            // another moment on each machine. "2001-01-01T00:00:00Z" becomes 978307200 seconds
            // since 1970.
            const QDateTime dateTime(date, time, Qt::UTC);
            *out = QVariant::fromValue(Date::fromTimeIntervalSince1970(double(dateTime.toSecsSinceEpoch())));
            return {};
        }
    }
    return QStringLiteral("<date> \"%1\" is not a date").arg(text);
}

QString dataValue(const QString &text, QVariant *out)
{
    // Base64 in a property list is usually wrapped and indented. The strict decoding below refuses
    // white space, so it has to go first.
    QByteArray base64 = text.toLatin1();
    base64.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
    // Without the abort flag the decoder skips characters outside the alphabet, and a damaged text
    // would read as other bytes with no error.
    auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return QStringLiteral("<data> is not Base64");
    *out = *decoded;
    return {};
}

// A dictionary read whole: a reference of a keyed archive when its only key is "CF$UID" with
// an integer that is not negative.
QVariant dictionaryValue(bool ordered, const QVariantMap &map, const OrderedDictionary &dictionary)
{
    // Just one of the two containers was filled, as chosen by the ordered flag, so size and value
    // must come from that one.
    const qsizetype size = ordered ? dictionary.size() : map.size();
    const QVariant uid = ordered ? dictionary.value(QStringLiteral("CF$UID")) : map.value(QStringLiteral("CF$UID"));
    // {"CF$UID": 7} becomes a PropertyListUid of 7. With a second key beside it, or with -1 as the
    // value, it stays an ordinary dictionary.
    if (size == 1 && PropertyListValue::kind(uid) == PropertyListValue::Kind::Integer) {
        const auto integer = PropertyListValue::integer(uid);
        if (!integer.negative)
            return QVariant::fromValue(PropertyListUid{integer.unsignedValue});
    }
    return ordered ? QVariant::fromValue(dictionary) : QVariant(map);
}

// Recursive descent over the tokens of QXmlStreamReader. parseValue and the functions it calls
// start with the reader on a start element and, when they answer true, leave it on the matching
// end element; the loops rely on that to tell the next item from the end of the container. An
// object reads one document once, since the reader only moves forward.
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
        // The order matters: the entity check has to pass before the first readNext() on _xml,
        // because the stream reader would expand the entities while reading. Either step leaves
        // its message in _message when it fails.
        if (!checkEntities() || !parseDocument(&value)) {
            setError(error, PropertyListValue::readError(_message));
            return {};
        }
        return value;
    }

private:
    // Always answers false, so that a caller can record the message and leave in one statement.
    // The line is where the reader stands at the call: for a bad number that is its end tag, as
    // the text has been read by then.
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
        // A failure about an entity already has a message that names it and is passed on as it is;
        // other failures get the same "XML error" prefix as those of the stream reader. The line
        // comes from the failure, as _xml has not read anything yet.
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
                // CDATA sections arrive as characters as well, so text in one between elements is
                // refused too. The quotation is cut to 40 characters to keep the message short.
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
        // The <plist> wrapper is optional: any other root element is taken as the value itself, so
        // a bare <dict> is read as well.
        if (_xml.name() == QLatin1String("plist")) {
            if (!nextElementToken())
                return false;
            if (_xml.isEndElement())
                return fail(QStringLiteral("Empty property list"));
            // parseValue stops on the end tag of the value, so the next element token has to be
            // </plist>. A start element there means a second value.
            if (!parseValue(0, out) || !nextElementToken())
                return false;
            if (!_xml.isEndElement())
                return fail(QStringLiteral("More than one value in the property list"));
        } else if (!parseValue(0, out)) {
            return false;
        }
        // Only white space, comments and processing instructions may follow.
        for (;;) {
            // Reading on to the end of the document is what brings out errors behind the root
            // element; stopping at its end tag would accept a damaged tail.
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
        // One text may come in several pieces, as comments and CDATA sections split it: "a<!-- x
        // -->b" reads as "ab". When no piece comes, the string stays null, and XMLScanner keeps to
        // the same result for empty elements.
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
        // name() is the local name, so an element with a declared namespace prefix counts by the
        // part after it. Names are compared with case: <Dict> is unknown.
        const Tag tag = tagOf(_xml.name());
        switch (tag) {
        case Tag::Dict:
        case Tag::Array:
            // The root value has depth 0 and each container passes depth + 1 to what it holds, so
            // containers at depths 0 to MaximumDepth - 1 are read and the next one is refused.
            // This bounds the recursion, and with it the stack a nested document can use.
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
        QString problem;
        // Only scalar tags get here, as the switch above has returned for containers, keys and
        // unknown names. A new scalar tag needs a case here, or it would fail without a message.
        switch (tag) {
        case Tag::True:
        case Tag::False:
            if (!text.trimmed().isEmpty())
                return fail(QStringLiteral("<%1/> holds text").arg(tag == Tag::True ? QLatin1String("true") : QLatin1String("false")));
            *out = tag == Tag::True;
            return true;
        // A string keeps its white space, line breaks included; the numbers and dates below are
        // trimmed first.
        case Tag::String:
            *out = text;
            return true;
        case Tag::Integer:
            problem = integerValue(text.trimmed(), out);
            break;
        case Tag::Real:
            problem = realValue(text.trimmed(), out);
            break;
        case Tag::Date:
            problem = dateValue(text.trimmed(), out);
            break;
        case Tag::Data:
            problem = dataValue(text, out);
            break;
        default:
            return false;
        }
        // A null problem means that the value was written to *out, so the functions above must
        // never return a null string for a bad text.
        return problem.isNull() || fail(problem);
    }

    bool parseArray(int depth, QVariant *out)
    {
        QVariantList items;
        for (;;) {
            if (!nextElementToken())
                return false;
            // A nested array has its own end tag read by its own call, so an end element seen here
            // closes this array.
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
            // Key texts are not trimmed: "<key> a</key>" and "<key>a</key>" are different keys. An
            // empty key is accepted.
            QString key;
            if (!elementText(&key) || !nextElementToken())
                return false;
            if (_xml.isEndElement())
                return fail(QStringLiteral("<key>%1</key> without a value").arg(key));
            QVariant value;
            if (!parseValue(depth + 1, &value))
                return false;
            // In the map a repeated key replaces the earlier value, so the last one in the
            // document counts.
            if (_ordered)
                dictionary.insert(key, value);
            else
                map.insert(key, value);
        }
        *out = dictionaryValue(_ordered, map, dictionary);
        return true;
    }

    // Kept next to the stream reader because checkEntities needs the whole document in one piece.
    QByteArray _data;
    QXmlStreamReader _xml;
    bool _ordered;
    QString _message;
};

// Reads the form XML property lists are written in, straight from the bytes: UTF-8 with the
// usual declaration and document type (or neither), elements without namespaces, texts with
// the five predefined entities and character references, comments between elements. That is
// most of the work of reading and needs none of what QXmlStreamReader does besides. Anything
// else, and anything wrong, it leaves to the Parser (read() answers false having read
// nothing): the Parser then reads the document or says where it goes wrong, so every document
// reads as it would there.
class XMLScanner
{
public:
    // The scanner works on the caller's bytes without a copy, and the names in its tags are views
    // into them, so the byte array has to outlive the scanner and stay unchanged.
    XMLScanner(const QByteArray &data, PropertyList::ReadOptions options)
        : _p(data.constData())
        , _end(data.constData() + data.size())
        , _ordered(options.testFlag(PropertyList::OrderedDictionaries))
    {
    }

    // *out may have been written even when the answer is false, for example when the value was
    // fine and something unknown follows it. A caller must look at the answer first.
    bool read(QVariant *out)
    {
        static constexpr std::string_view declarations[] = {
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>",
            "<?xml version=\"1.0\"?>",
        };
        // A declaration counts at the very first byte only, and only in these exact spellings. One
        // naming another encoding ends the scan here, which is what lets the rest take the bytes
        // for UTF-8; a byte order mark ends it at the first tag, since that has to begin with '<'.
        if (startsWith("<?")) {
            const auto known = std::find_if(std::begin(declarations), std::end(declarations),
                                            [&](std::string_view declaration) { return startsWith(declaration); });
            if (known == std::end(declarations))
                return false;
            _p += known->size();
        }
        bool doctype = false;
        Tag tag;
        for (;;) {
            if (!skipMisc())
                return false;
            static constexpr std::string_view doctypes[] = {
                "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">",
                "<!DOCTYPE plist>",
            };
            // Only complete, known document types are passed over. One with declarations of its
            // own in brackets matches neither, so no document that declares entities is read here,
            // and the scanner needs no limit on their expansion.
            const auto known = std::find_if(std::begin(doctypes), std::end(doctypes),
                                            [&](std::string_view type) { return startsWith(type); });
            // A second document type leaves the loop as well and then fails in startTag, because
            // '!' cannot begin a name.
            if (doctype || known == std::end(doctypes))
                break;
            _p += known->size();
            doctype = true;
        }
        if (!startTag(&tag))
            return false;
        if (tag.name == "plist") {
            Tag value;
            // Exactly one value may stand in <plist>. An empty wrapper, a second value or a wrong
            // end tag answers false, and the Parser finds the words for it.
            if (tag.empty || !nextStartTag(&value) || !readValue(value, 0, out) || !skipMisc() || !endTag("plist"))
                return false;
        } else if (!readValue(tag, 0, out)) {
            return false;
        }
        // All bytes must be used up: anything but white space and comments after the root element
        // leaves the document to the Parser.
        return skipMisc() && _p == _end;
    }

private:
    struct Tag
    {
        std::string_view name;
        bool empty = false; // <name/>
    };

    bool startsWith(std::string_view text) const
    {
        // The length is compared first, so memcmp never reads past the end. This needs _p to stay
        // at or before _end, which every step of the scanner keeps.
        return size_t(_end - _p) >= text.size() && std::memcmp(_p, text.data(), text.size()) == 0;
    }

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
    // A colon and letters beyond ASCII are left out on purpose of matching: names with a prefix or
    // such letters stop the scan and go to the Parser.
    static bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

    // White space and comments.
    bool skipMisc()
    {
        for (;;) {
            while (_p < _end && isSpace(*_p))
                ++_p;
            if (!startsWith("<!--"))
                return true;
            const char *start = _p + 4;
            const char *close = start;
            // XML allows "--" in a comment only as part of its end, so the first one found has to
            // be followed by '>'. If none is found, close stops at the last byte and the test
            // below sees too few bytes left.
            while (close + 1 < _end && !(close[0] == '-' && close[1] == '-'))
                ++close;
            if (close + 2 >= _end || close[2] != '>' || !validText(start, close))
                return false;
            _p = close + 3;
        }
    }

    // Whether the bytes are characters a document may hold as they stand: no control
    // characters but tab and line feed (a carriage return would be read as a line feed), no
    // "]]>", and valid UTF-8 of characters XML allows.
    static bool validText(const char *begin, const char *end)
    {
        bool ascii = true;
        for (const char *p = begin; p < end; ++p) {
            const auto c = uchar(*p);
            // This applies to texts, comments and attribute values. A carriage return between
            // elements never comes here, since isSpace skips it, so a file with CRLF line ends can
            // still be scanned as long as no text or comment contains one.
            if (c < 0x20 && c != '\t' && c != '\n')
                return false;
            if (c == ']' && end - p >= 3 && p[1] == ']' && p[2] == '>')
                return false;
            // Remembering whether a byte above 0x7F occurred spares plain ASCII the conversion in
            // validUtf8.
            ascii = ascii && c < 0x80;
        }
        return ascii || validUtf8(begin, end);
    }

    static bool validUtf8(const char *begin, const char *end)
    {
        // Invalid sequences turn into U+FFFD; that and the two non-characters XML refuses
        // leave the document to the Parser.
        const QString text = QString::fromUtf8(begin, end - begin);
        // A U+FFFD that really stands in the document cannot be told from a replaced sequence, so
        // it goes to the Parser too.
        return std::none_of(text.cbegin(), text.cend(), [](QChar c) {
            return c.unicode() == 0xFFFD || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF;
        });
    }

    // At '<' of a start tag: its name and whether it is empty; attributes are read over.
    bool startTag(Tag *tag)
    {
        if (_p >= _end || *_p != '<')
            return false;
        const char *name = ++_p;
        if (_p >= _end || !isNameStart(*_p))
            return false;
        while (_p < _end && isNameChar(*_p))
            ++_p;
        tag->name = std::string_view(name, size_t(_p - name));
        std::vector<std::string_view> attributes;
        for (;;) {
            // The position before the white space shows whether there was any: in a="1"b="2" the
            // second attribute follows directly, which XML does not allow.
            const char *beforeSpace = _p;
            while (_p < _end && isSpace(*_p))
                ++_p;
            if (_p >= _end)
                return false;
            if (*_p == '>' || startsWith("/>")) {
                tag->empty = *_p == '/';
                _p += tag->empty ? 2 : 1;
                return true;
            }
            // name="value", after white space, each name once.
            if (_p == beforeSpace || !isNameStart(*_p))
                return false;
            const char *attribute = _p;
            while (_p < _end && isNameChar(*_p))
                ++_p;
            const std::string_view attributeName(attribute, size_t(_p - attribute));
            // Attribute values are not used, but their form is still checked, because a document
            // that is not well formed must not be read here although the Parser would refuse it.
            if (std::find(attributes.begin(), attributes.end(), attributeName) != attributes.end())
                return false;
            attributes.push_back(attributeName);
            while (_p < _end && isSpace(*_p))
                ++_p;
            if (_p >= _end || *_p != '=')
                return false;
            ++_p;
            while (_p < _end && isSpace(*_p))
                ++_p;
            if (_p >= _end || (*_p != '"' && *_p != '\''))
                return false;
            const char quote = *_p++;
            const char *value = _p;
            // Stopping at '<' and '&' makes the test below fail: the first is not allowed in a
            // value, and a reference is left to the Parser.
            while (_p < _end && *_p != quote && *_p != '<' && *_p != '&')
                ++_p;
            if (_p >= _end || *_p != quote || !validText(value, _p))
                return false;
            ++_p;
        }
    }

    bool endTag(std::string_view name)
    {
        if (!startsWith("</"))
            return false;
        _p += 2;
        if (!startsWith(name))
            return false;
        _p += name.size();
        // Only white space and '>' may follow the name, so "</dictionary>" does not pass as the
        // end of "dict".
        while (_p < _end && isSpace(*_p))
            ++_p;
        if (_p >= _end || *_p != '>')
            return false;
        ++_p;
        return true;
    }

    // The next start tag, after white space and comments; false at an end tag.
    bool nextStartTag(Tag *tag)
    {
        return skipMisc() && !startsWith("</") && startTag(tag);
    }

    // After white space and comments: whether an end tag of the name follows (and is read).
    bool atEndTag(std::string_view name, bool *atEnd)
    {
        // Two answers are kept apart: the return value says whether the scan can go on, *atEnd
        // whether the container is closed. An end tag of another name gives false.
        if (!skipMisc())
            return false;
        *atEnd = startsWith("</");
        return !*atEnd || endTag(name);
    }

    // The text of a scalar element up to its end tag.
    bool elementText(const Tag &tag, QString *out)
    {
        if (tag.empty) {
            *out = QString();
            return true;
        }
        const char *start = _p;
        // The next '<' has to begin the end tag. A comment, a CDATA section or a nested element
        // there makes endTag fail and sends the document to the Parser, which joins or refuses the
        // pieces.
        const auto *close = static_cast<const char *>(std::memchr(_p, '<', size_t(_end - _p)));
        if (!close)
            return false;
        _p = close;
        return decodeText(start, close, out) && endTag(tag.name);
    }

    bool decodeText(const char *begin, const char *end, QString *out)
    {
        // An element without text reads as the null string, as from the Parser.
        if (begin == end) {
            *out = QString();
            return true;
        }
        const auto *amp = static_cast<const char *>(std::memchr(begin, '&', size_t(end - begin)));
        if (!amp) {
            if (!validText(begin, end))
                return false;
            // Most texts are short and plain: keys, names and numbers.
            bool ascii = true;
            for (const char *p = begin; p < end && ascii; ++p)
                ascii = uchar(*p) < 0x80;
            *out = ascii ? QString::fromLatin1(begin, end - begin) : QString::fromUtf8(begin, end - begin);
            return true;
        }
        std::string text;
        text.reserve(size_t(end - begin));
        // A single pass that never looks again at what it has put in: "&amp;lt;" gives '&', then
        // "lt;" as plain text, together "&lt;" and not "<".
        for (const char *p = begin; p < end;) {
            if (*p != '&') {
                const char *next = static_cast<const char *>(std::memchr(p, '&', size_t(end - p)));
                if (!next)
                    next = end;
                // Only the stretches between references are checked, as characterReference judges
                // its own characters. So "&#13;" yields a carriage return, while a raw one stops
                // the scan.
                if (!validText(p, next))
                    return false;
                text.append(p, size_t(next - p));
                p = next;
                continue;
            }
            const char *semicolon = static_cast<const char *>(std::memchr(p, ';', size_t(end - p)));
            if (!semicolon)
                return false;
            const std::string_view entity(p + 1, size_t(semicolon - p - 1));
            p = semicolon + 1;
            static constexpr std::pair<std::string_view, char> predefined[] = {
                {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
            const auto known = std::find_if(std::begin(predefined), std::end(predefined),
                                            [&](const auto &pair) { return pair.first == entity; });
            if (known != std::end(predefined)) {
                text.push_back(known->second);
                continue;
            }
            char32_t code = 0;
            if (!characterReference(entity, &code))
                return false;
            // Going through QString turns the code into its UTF-8 bytes, as the text is collected
            // in UTF-8 and converted once at the end.
            const QString character = QString::fromUcs4(&code, 1);
            text += character.toStdString();
        }
        *out = QString::fromStdString(text);
        return true;
    }

    // "#65" or "#x41": a character XML allows.
    static bool characterReference(std::string_view entity, char32_t *code)
    {
        if (entity.size() < 2 || entity[0] != '#')
            return false;
        const bool hex = entity[1] == 'x';
        const std::string_view digits = entity.substr(hex ? 2 : 1);
        // Eight digits, decimal or hexadecimal, always fit 32 bits, so the conversion cannot
        // overflow. "#x1F600" leaves "1F600" and gives 0x1F600.
        if (digits.empty() || digits.size() > 8)
            return false;
        quint32 value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
        // from_chars stops at the first character it cannot use, so the end is compared too;
        // otherwise "#12a" would read as 12. An upper case "#X41" fails here as well, as its X
        // counts as a decimal digit.
        if (error != std::errc() || end != digits.data() + digits.size())
            return false;
        // Zero, surrogates, other control characters and codes above 0x10FFFF are refused. The
        // range ends at 0xFFFC, so U+FFFD is left to the Parser, as in validUtf8.
        const bool allowed = value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF)
                             || (value >= 0xE000 && value <= 0xFFFC) || (value >= 0x10000 && value <= 0x10FFFF);
        *code = char32_t(value);
        return allowed;
    }

    static std::string_view trimmed(const QString &text, std::string &bytes)
    {
        // The result is a view into the caller's bytes and valid only while they are. Only the
        // four XML white space characters are cut, fewer than QString::trimmed cuts; a text with
        // others is left to the Parser.
        bytes = text.toStdString();
        std::string_view view(bytes);
        while (!view.empty() && isSpace(view.front()))
            view.remove_prefix(1);
        while (!view.empty() && isSpace(view.back()))
            view.remove_suffix(1);
        return view;
    }

    // A plain decimal integer: "-?[0-9]{1,18}", which cannot overflow.
    static bool plainInteger(std::string_view text, QVariant *out)
    {
        // False only means "not plain": "+5", "0x1F" or a number of 19 digits then goes on to
        // integerValue. Eighteen digits stay below 10^18, well under 2^63, so neither sign needs a
        // range check.
        const bool negative = !text.empty() && text.front() == '-';
        const std::string_view digits = text.substr(negative ? 1 : 0);
        if (digits.empty() || digits.size() > 18
            || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        quint64 magnitude = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
        *out = PropertyListValue::integerVariant(magnitude, negative && magnitude != 0);
        return true;
    }

    // A plain decimal real: "-?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]{1,2})?" with at most 40 digits,
    // far from overflow and underflow, where every correctly rounding conversion (this one and
    // QString::toDouble's) gives the same double.
    static bool plainReal(std::string_view text, QVariant *out)
    {
        // i walks over the parts of the form. In "-12.5e3" it goes to 1 after the sign, 3 after
        // "12", 5 after ".5", 6 after the "e" and 7 after the exponent, which is the size, so the
        // text is accepted. "1.", ".5" and "inf" fail on the way and go to realValue.
        size_t i = 0;
        const auto digitsFrom = [&](size_t from) {
            size_t to = from;
            while (to < text.size() && text[to] >= '0' && text[to] <= '9')
                ++to;
            return to - from;
        };
        if (i < text.size() && text[i] == '-')
            ++i;
        const size_t whole = digitsFrom(i);
        if (whole == 0)
            return false;
        i += whole;
        size_t fraction = 0;
        if (i < text.size() && text[i] == '.') {
            fraction = digitsFrom(i + 1);
            if (fraction == 0)
                return false;
            i += 1 + fraction;
        }
        // With 40 digits and a two-digit exponent the value stays below 10^139, and one other than
        // zero is at least 10^-138, both far inside the range of a double.
        if (whole + fraction > 40)
            return false;
        if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
            ++i;
            if (i < text.size() && (text[i] == '-' || text[i] == '+'))
                ++i;
            const size_t exponent = digitsFrom(i);
            if (exponent == 0 || exponent > 2)
                return false;
            i += exponent;
        }
        if (i != text.size())
            return false;
        double value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size())
            return false;
        *out = value;
        return true;
    }

    // At the start tag of a value, read; false for anything the Parser is left to judge.
    bool readValue(const Tag &tag, int depth, QVariant *out)
    {
        const std::string_view name = tag.name;
        if (name == "dict" || name == "array") {
            // The same limit as in Parser::parseValue, so the recursion is bounded here too; the
            // Parser then reports the depth.
            if (depth >= PropertyList::MaximumDepth)
                return false;
            return name == "dict" ? readDictionary(tag, depth, out) : readArray(tag, depth, out);
        }
        const bool isTrue = name == "true";
        if (!(isTrue || name == "false" || name == "string" || name == "integer" || name == "real" || name == "date"
              || name == "data"))
            return false;
        QString text;
        if (name == "string") {
            if (!elementText(tag, &text))
                return false;
            *out = text;
            return true;
        }
        // Numbers and booleans are read from their bytes as they stand when those are plain;
        // only other texts become strings first.
        std::string_view raw;
        // For an empty element raw stays an empty view: <true/> is accepted below, while
        // <integer/> fails as a number and is reported by the Parser.
        if (!tag.empty) {
            const char *start = _p;
            const auto *close = static_cast<const char *>(std::memchr(_p, '<', size_t(_end - _p)));
            if (!close)
                return false;
            raw = std::string_view(start, size_t(close - start));
            _p = close;
            if (!endTag(tag.name))
                return false;
        }
        // A text with a reference cannot be read from its bytes: "&#49;2" has to become "12"
        // through decodeText first. A text with invalid bytes skips this block as well and is then
        // refused by decodeText.
        if (raw.find('&') == std::string_view::npos && validText(raw.data(), raw.data() + raw.size())) {
            std::string_view plain = raw;
            while (!plain.empty() && isSpace(plain.front()))
                plain.remove_prefix(1);
            while (!plain.empty() && isSpace(plain.back()))
                plain.remove_suffix(1);
            if ((isTrue || name == "false") && plain.empty()) {
                *out = isTrue;
                return true;
            }
            if ((name == "real" && plainReal(plain, out)) || (name == "integer" && plainInteger(plain, out)))
                return true;
        }
        if (!decodeText(raw.data(), raw.data() + raw.size(), &text))
            return false;
        std::string bytes;
        if (isTrue || name == "false") {
            if (!trimmed(text, bytes).empty())
                return false;
            *out = isTrue;
            return true;
        }
        // The message of a bad text is dropped here and only its presence counts; the Parser reads
        // the text again and reports the same problem with its line.
        if (name == "real")
            return realValue(text.trimmed(), out).isNull();
        if (name == "integer")
            return integerValue(text.trimmed(), out).isNull();
        if (name == "date")
            return dateValue(text.trimmed(), out).isNull();
        return dataValue(text, out).isNull();
    }

    bool readArray(const Tag &tag, int depth, QVariant *out)
    {
        QVariantList items;
        if (!tag.empty) {
            for (;;) {
                bool atEnd = false;
                if (!atEndTag("array", &atEnd))
                    return false;
                if (atEnd)
                    break;
                Tag itemTag;
                QVariant item;
                // startTag does not skip white space, but atEndTag has just done so. It returned
                // with _p at the start of the item.
                if (!startTag(&itemTag) || !readValue(itemTag, depth + 1, &item))
                    return false;
                items.append(std::move(item));
            }
        }
        *out = items;
        return true;
    }

    bool readDictionary(const Tag &tag, int depth, QVariant *out)
    {
        QVariantMap map;
        OrderedDictionary dictionary;
        if (!tag.empty) {
            for (;;) {
                bool atEnd = false;
                if (!atEndTag("dict", &atEnd))
                    return false;
                if (atEnd)
                    break;
                Tag keyTag, valueTag;
                QString key;
                QVariant value;
                // The value is looked for with nextStartTag because white space and comments may
                // stand between the key and it; the key itself follows atEndTag directly. A key
                // without a value meets the end tag there and answers false.
                if (!startTag(&keyTag) || keyTag.name != "key" || !elementText(keyTag, &key) || !nextStartTag(&valueTag)
                    || !readValue(valueTag, depth + 1, &value))
                    return false;
                // The position at the end is only a hint: keys in another order still land in
                // their place, and a repeated key replaces the earlier value as it does in the
                // Parser.
                if (_ordered)
                    dictionary.insert(key, value);
                else // written keys come sorted, so the end is where most go
                    map.insert(map.cend(), key, value);
            }
        }
        *out = dictionaryValue(_ordered, map, dictionary);
        return true;
    }

    // Moves forward only and is not set back on failure, so a scanner serves for one read().
    const char *_p;
    const char *const _end;
    const bool _ordered;
};

} // namespace

bool XMLPropertyListReader::looksLikeXml(const QByteArray &data)
{
    // Only the first 512 bytes are looked at, so the cost does not grow with the document. Taken
    // as Latin-1, each byte becomes one character, which is why the pattern below spells the UTF-8
    // byte order mark as three characters.
    const QByteArray head = data.left(512);
    QString text;
    if (head.startsWith("\xFF\xFE"))
        text = QStringDecoder(QStringDecoder::Utf16LE).decode(head);
    else if (head.startsWith("\xFE\xFF"))
        text = QStringDecoder(QStringDecoder::Utf16BE).decode(head);
    else
        text = QString::fromLatin1(head);
    // The word boundary keeps "<dictionary" from passing as "<dict". A match speaks for the
    // beginning alone; whether the document can be read shows in read().
    static const QRegularExpression start(QStringLiteral(
        "^(?:\\xEF\\xBB\\xBF|\\x{FEFF})?\\s*<(?:\\?xml|!|plist|dict|array|string|key|integer|real|true|false|date|data)\\b"));
    return start.match(text).hasMatch();
}

QVariant XMLPropertyListReader::read(const QByteArray &data, Error *error, PropertyList::ReadOptions options)
{
    // A value left over from a scan that gave up is not used: the Parser builds its own from the
    // start. The error is handed to the Parser only, so a successful scan does not touch it.
    QVariant value;
    if (XMLScanner(data, options).read(&value))
        return value;
    return Parser(data, options).parse(error);
}

} // namespace platform
