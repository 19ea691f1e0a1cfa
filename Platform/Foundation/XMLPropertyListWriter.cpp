/*
 * Turns a property list value into XML text in two passes over the same tree. measure() first adds
 * up a lower bound of the text size, so a value that cannot fit is refused before output starts;
 * writeValue() then recurses again and appends the text to one buffer. Both passes must agree on
 * layout: a change to tags, line breaks or indentation in writeValue() needs the matching change
 * in measure(). Failures travel up as false with a message stored on the way, and the public
 * function turns that message into the caller's error and returns an empty array.
 */
#include "Platform/Foundation/XMLPropertyListWriter.h"

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/PropertyListUid.h"
#include "Platform/Foundation/PropertyListValue.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

constexpr char Prolog[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                         "<plist version=\"1.0\">\n";
constexpr char Epilog[] = "</plist>\n";

// Serves a single write. _measured is not cleared between calls, so a second value could meet
// extents recorded for storage of the first.
class Writer
{
public:
    // A negative limit becomes 0, which refuses every value, since the prolog alone is longer.
    explicit Writer(qint64 maximumSize)
        // Bounded well below 2^64, so that sums of a few measures cannot overflow.
        : _maximumSize(quint64(std::clamp<qint64>(maximumSize, 0, qint64(1) << 60)))
    {
    }

    bool write(const QVariant &value)
    {
        // Both sizeof terms count a terminating zero, hence the 2 taken off. A lone string or data
        // value can come back from measure() with true and still exceed the limit, so the sum is
        // compared here as well.
        Extent extent;
        if (!measure(value, 0, &extent) || sizeof Prolog + sizeof Epilog - 2 + extent.bytes > _maximumSize)
            return tooLarge();
        _out = Prolog;
        if (!writeValue(value, 0))
            return false;
        _out += Epilog;
        // writeValue() tests the size on entry to a value, so the text of the last value, the
        // closing tags and the epilog are first tested here.
        return quint64(_out.size()) <= _maximumSize || tooLarge();
    }

    const QByteArray &output() const { return _out; }
    const QString &message() const { return _message; }

private:
    // Returns false so that callers can store the message and leave in one statement. Text already
    // in _out stays there; it must not be used after a failure.
    bool fail(const QString &message)
    {
        _message = message;
        return false;
    }

    bool tooLarge()
    {
        _out.clear();
        return fail(QStringLiteral("Property list larger than %1 bytes").arg(_maximumSize));
    }

    // The least a value takes written at level 0: each of its lines takes one tab more for
    // each level further in.
    struct Extent
    {
        quint64 bytes = 0;
        quint64 lines = 0;
    };

    // The least text of the value, found without writing it, or false when even that is too
    // long. A container that several places share is measured once and counted at each, so a
    // value that would unfold into terabytes of text is refused in the time its parts take.
    // What the writer refuses for other reasons (foreign types, nesting too deep) counts as
    // nothing here.
    bool measure(const QVariant &value, int level, Extent *extent)
    {
        using Kind = PropertyListValue::Kind;
        *extent = {};
        // Cutting off here also bounds the recursion. writeValue() makes the same test and reports
        // the error.
        if (level > PropertyList::MaximumDepth)
            return true;
        const Kind kind = PropertyListValue::kind(value);
        switch (kind) {
        case Kind::Invalid:
            return true;
        // size() counts UTF-16 units, and each takes at least one byte in UTF-8, so this stays a
        // lower bound. Line feeds inside the string add no lines, because only the opening tag is
        // indented.
        case Kind::String:
            *extent = {quint64(sizeof "<string></string>\n" - 1) + quint64(value.toString().size()), 1};
            return true;
        case Kind::Boolean:
            *extent = {sizeof "<true/>\n" - 1, 1};
            return true;
        case Kind::Integer:
            *extent = {sizeof "<integer>0</integer>\n" - 1, 1};
            return true;
        case Kind::Real:
            *extent = {sizeof "<real>0</real>\n" - 1, 1};
            return true;
        case Kind::Date:
            *extent = {sizeof "<date>2001-01-01T00:00:00Z</date>\n" - 1, 1};
            return true;
        // Base64 turns each started group of 3 bytes into 4 characters, broken into lines of 68.
        // For 52 bytes that is 72 characters on 2 lines, so 15 + 72 + 2 = 89 bytes on 4 lines.
        // Empty data leaves just the two tag lines.
        case Kind::Data: {
            const quint64 base64 = (quint64(value.toByteArray().size()) + 2) / 3 * 4;
            const quint64 lines = (base64 + 67) / 68;
            *extent = {sizeof "<data>\n</data>\n" - 1 + base64 + lines, 2 + lines};
            return true;
        }
        // The inner tabs are part of the literal, since these two lines sit one level further in
        // even when the value is at level 0.
        case Kind::Uid:
            *extent = {sizeof "<dict>\n\t<key>CF$UID</key>\n\t<integer>0</integer>\n</dict>\n" - 1, 4};
            return true;
        case Kind::Array:
        case Kind::Dictionary:
            break;
        }
        const auto storage = PropertyListValue::containerStorage(value);
        // Extents are relative to level 0, so one found at any depth can be reused at another; the
        // caller adds the tabs for its own level.
        if (storage) {
            const auto known = _measured.constFind(storage);
            if (known != _measured.cend()) {
                *extent = *known;
                return true;
            }
        }
        // Each part is one level further in: a tab more on each of its lines.
        auto add = [&](const Extent &part) {
            // An array holding one true starts at 17 bytes on 2 lines; the item brings 8 bytes and
            // 1 line, giving 17 + 8 + 1 = 26 bytes on 3 lines. Inside another array it counts as
            // 26 + 3.
            extent->bytes += part.bytes + part.lines;
            extent->lines += part.lines;
            return extent->bytes <= _maximumSize;
        };
        // Reused for all items: measure() resets it before filling it in.
        Extent part;
        if (kind == Kind::Array) {
            const QVariantList items = PropertyListValue::arrayItems(value);
            *extent = items.isEmpty() ? Extent{sizeof "<array/>\n" - 1, 1} : Extent{sizeof "<array>\n</array>\n" - 1, 2};
            for (const QVariant &item : items)
                if (!measure(item, level + 1, &part) || !add(part))
                    return false;
        } else {
            const auto entries = PropertyListValue::dictionaryEntries(value);
            *extent = entries.isEmpty() ? Extent{sizeof "<dict/>\n" - 1, 1} : Extent{sizeof "<dict>\n</dict>\n" - 1, 2};
            for (const auto &[key, item] : entries) {
                if (!add({sizeof "<key></key>\n" - 1 + quint64(key.size()), 1}) || !measure(item, level + 1, &part)
                    || !add(part))
                    return false;
            }
        }
        // Stored once all parts are added. A failed measure stores nothing, but it ends the whole
        // write anyway.
        if (storage)
            _measured.insert(storage, *extent);
        return true;
    }

    void indent(int level) { _out.append(QByteArray(level, '\t')); }

    // Appends text with markup characters replaced, or fails on a character XML cannot hold.
    // Quotes stay as they are, because the text goes between tags and not into attributes.
    bool appendEscaped(const QString &text)
    {
        QString escaped;
        escaped.reserve(text.size());
        for (QChar c : text) {
            switch (c.unicode()) {
            case '&': escaped += QLatin1String("&amp;"); break;
            case '<': escaped += QLatin1String("&lt;"); break;
            // Needed because XML does not allow the sequence "]]>" in plain text.
            case '>': escaped += QLatin1String("&gt;"); break;
            // A raw carriage return would come back as a line feed.
            case '\r': escaped += QLatin1String("&#13;"); break;
            case '\t':
            case '\n':
                escaped += c;
                break;
            default:
                if (c.unicode() < 0x20 || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
                    return fail(QStringLiteral("XML property lists cannot hold the control character U+%1")
                                    .arg(c.unicode(), 4, 16, QLatin1Char('0')));
                escaped += c;
            }
        }
        // Converted as a whole and not per character, so that the two halves of a surrogate pair
        // become one UTF-8 sequence.
        _out += escaped.toUtf8();
        return true;
    }

    // The text is not escaped: callers must pass text without markup characters, such as numbers
    // and formatted dates. The result is always true, so that writeValue() can return it directly.
    bool simpleElement(const char *name, const QByteArray &text, int level)
    {
        indent(level);
        _out += '<';
        _out += name;
        _out += '>';
        _out += text;
        _out += "</";
        _out += name;
        _out += ">\n";
        return true;
    }

    // Appends the value as whole lines, the first indented by level tabs. On false, _out may end
    // in the middle of an element.
    bool writeValue(const QVariant &value, int level)
    {
        using Kind = PropertyListValue::Kind;
        if (level > PropertyList::MaximumDepth)
            return fail(QStringLiteral("Property list nested deeper than %1").arg(PropertyList::MaximumDepth));
        // The measure is the least the text takes; escapes and long numbers can take more.
        if (quint64(_out.size()) > _maximumSize)
            return tooLarge();
        switch (PropertyListValue::kind(value)) {
        case Kind::Invalid:
            return fail(QStringLiteral("Property lists cannot hold %1").arg(PropertyListValue::typeName(value)));
        case Kind::String:
            indent(level);
            _out += "<string>";
            if (!appendEscaped(value.toString()))
                return false;
            _out += "</string>\n";
            return true;
        case Kind::Boolean:
            indent(level);
            _out += value.toBool() ? "<true/>\n" : "<false/>\n";
            return true;
        case Kind::Integer: {
            // Non-negative numbers use the unsigned field, so values above the signed 64-bit
            // range, such as 9223372036854775808, keep their digits.
            const auto integer = PropertyListValue::integer(value);
            return simpleElement("integer",
                                 integer.negative ? QByteArray::number(integer.signedValue)
                                                  : QByteArray::number(integer.unsignedValue),
                                 level);
        }
        case Kind::Real:
            return simpleElement("real", realText(value.toDouble()), level);
        case Kind::Date: {
            // Seconds count from the start of 2001, and 978307200 moves them to the 1970 epoch.
            // Rounding down keeps times before 2001 in their own second: -0.5 becomes -1 and gives
            // 2000-12-31T23:59:59Z, where a plain cast would give 2001-01-01T00:00:00Z.
            const double seconds = std::floor(PropertyListValue::dateSeconds(value));
            const QDateTime dateTime = QDateTime::fromSecsSinceEpoch(qint64(seconds) + 978307200, Qt::UTC);
            const QDate date = dateTime.date();
            // Four digits hold the year, which also keeps the text at the fixed length measure()
            // counts.
            if (!dateTime.isValid() || date.year() < 1 || date.year() > 9999)
                return fail(QStringLiteral("XML property lists hold dates of the years 1 to 9999 only"));
            const QTime time = dateTime.time();
            return simpleElement("date",
                                 QStringLiteral("%1-%2-%3T%4:%5:%6Z")
                                     .arg(date.year(), 4, 10, QLatin1Char('0'))
                                     .arg(date.month(), 2, 10, QLatin1Char('0'))
                                     .arg(date.day(), 2, 10, QLatin1Char('0'))
                                     .arg(time.hour(), 2, 10, QLatin1Char('0'))
                                     .arg(time.minute(), 2, 10, QLatin1Char('0'))
                                     .arg(time.second(), 2, 10, QLatin1Char('0'))
                                     .toLatin1(),
                                 level);
        }
        case Kind::Data: {
            const QByteArray base64 = value.toByteArray().toBase64();
            indent(level);
            _out += "<data>\n";
            // The lines carry the same indentation as the tags, not one tab more; measure() relies
            // on this.
            for (qsizetype i = 0; i < base64.size(); i += 68) {
                indent(level);
                _out += base64.mid(i, 68);
                _out += '\n';
            }
            indent(level);
            _out += "</data>\n";
            return true;
        }
        // A plain dictionary with this one key and an integer gives the same text, so the two
        // cannot be told apart when read back.
        case Kind::Uid:
            indent(level);
            _out += "<dict>\n";
            simpleElement("key", "CF$UID", level + 1);
            simpleElement("integer", QByteArray::number(value.value<PropertyListUid>().value), level + 1);
            indent(level);
            _out += "</dict>\n";
            return true;
        case Kind::Array: {
            const QVariantList items = PropertyListValue::arrayItems(value);
            indent(level);
            if (items.isEmpty()) {
                _out += "<array/>\n";
                return true;
            }
            _out += "<array>\n";
            for (const QVariant &item : items)
                if (!writeValue(item, level + 1))
                    return false;
            indent(level);
            _out += "</array>\n";
            return true;
        }
        case Kind::Dictionary: {
            const auto entries = PropertyListValue::dictionaryEntries(value);
            indent(level);
            // The short form for an empty container has its own size in measure(), as with arrays.
            if (entries.isEmpty()) {
                _out += "<dict/>\n";
                return true;
            }
            _out += "<dict>\n";
            for (const auto &[key, item] : entries) {
                indent(level + 1);
                _out += "<key>";
                // Keys follow the same rules as strings, so a control character in a key refuses
                // the whole list.
                if (!appendEscaped(key))
                    return false;
                _out += "</key>\n";
                if (!writeValue(item, level + 1))
                    return false;
            }
            indent(level);
            _out += "</dict>\n";
            return true;
        }
        }
        return false;
    }

    // Infinities and NaN get fixed words, as number formatting would spell infinity differently. A
    // whole value such as 1.0 is written as 1; the real tag alone keeps it apart from an integer.
    static QByteArray realText(double value)
    {
        if (std::isnan(value))
            return "nan";
        if (std::isinf(value))
            return value > 0 ? "+infinity" : "-infinity";
        // The shortest text that reads back as the same double.
        return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    }

    const quint64 _maximumSize;
    // Extents of the containers already measured, keyed by the storage they share.
    QHash<PropertyListValue::ContainerStorage, Extent> _measured;
    QByteArray _out;
    QString _message;
};

} // namespace

QByteArray XMLPropertyListWriter::write(const QVariant &value, Error *error, qint64 maximumSize)
{
    Writer writer(maximumSize);
    if (!writer.write(value)) {
        // The partial text is dropped with the writer, so a caller sees either a complete document
        // or an empty array.
        setError(error, PropertyListValue::writeError(writer.message()));
        return {};
    }
    return writer.output();
}

} // namespace platform
