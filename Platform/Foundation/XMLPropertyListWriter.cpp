#include "Platform/Foundation/XMLPropertyListWriter.h"

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/PropertyListUid.h"
#include "Platform/Foundation/PropertyListValue.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace platform {

namespace {

class Writer
{
public:
    bool write(const QVariant &value)
    {
        _out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
               "<plist version=\"1.0\">\n";
        if (!writeValue(value, 0))
            return false;
        _out += "</plist>\n";
        return true;
    }

    const QByteArray &output() const { return _out; }
    const QString &message() const { return _message; }

private:
    bool fail(const QString &message)
    {
        _message = message;
        return false;
    }

    void indent(int level) { _out.append(QByteArray(level, '\t')); }

    bool appendEscaped(const QString &text)
    {
        QString escaped;
        escaped.reserve(text.size());
        for (QChar c : text) {
            switch (c.unicode()) {
            case '&': escaped += QLatin1String("&amp;"); break;
            case '<': escaped += QLatin1String("&lt;"); break;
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
        _out += escaped.toUtf8();
        return true;
    }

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

    bool writeValue(const QVariant &value, int level)
    {
        using Kind = PropertyListValue::Kind;
        if (level > PropertyList::MaximumDepth)
            return fail(QStringLiteral("Property list nested deeper than %1").arg(PropertyList::MaximumDepth));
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
            const auto integer = PropertyListValue::integer(value);
            return simpleElement("integer",
                                 integer.negative ? QByteArray::number(integer.signedValue)
                                                  : QByteArray::number(integer.unsignedValue),
                                 level);
        }
        case Kind::Real:
            return simpleElement("real", realText(value.toDouble()), level);
        case Kind::Date: {
            const double seconds = std::floor(PropertyListValue::dateSeconds(value));
            const QDateTime dateTime = QDateTime::fromSecsSinceEpoch(qint64(seconds) + 978307200, Qt::UTC);
            const QDate date = dateTime.date();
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
            for (qsizetype i = 0; i < base64.size(); i += 68) {
                indent(level);
                _out += base64.mid(i, 68);
                _out += '\n';
            }
            indent(level);
            _out += "</data>\n";
            return true;
        }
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
            if (entries.isEmpty()) {
                _out += "<dict/>\n";
                return true;
            }
            _out += "<dict>\n";
            for (const auto &[key, item] : entries) {
                indent(level + 1);
                _out += "<key>";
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

    static QByteArray realText(double value)
    {
        if (std::isnan(value))
            return "nan";
        if (std::isinf(value))
            return value > 0 ? "+infinity" : "-infinity";
        // The shortest text that reads back as the same double.
        return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    }

    QByteArray _out;
    QString _message;
};

} // namespace

QByteArray XMLPropertyListWriter::write(const QVariant &value, Error *error)
{
    Writer writer;
    if (!writer.write(value)) {
        setError(error, PropertyListValue::writeError(writer.message()));
        return {};
    }
    return writer.output();
}

} // namespace platform
