/*
 * Expands format directives in one left-to-right pass over the text. MRStringWithFormat copies
 * ordinary characters, parses a directive's position, precision and length modifiers, and hands
 * the conversion character with its argument to formatArgument. Parsing looks ahead with its own
 * index, so a sequence that turns out to be no directive can still be copied from its start.
 */
#include "MRStringWithFormat.h"

namespace {

// One directive's text for the argument; the conversion character decides the kind.
QString formatArgument(QChar conversion, int precision, const QVariant &argument)
{
    // An index past the end of the list arrives as an invalid QVariant and becomes empty text, not
    // "0".
    if (!argument.isValid())
        return {};
    switch (conversion.unicode()) {
    case '@':
        return argument.toString();
    case 'd':
    case 'i':
        return QString::number(argument.toLongLong());
    case 'u':
        return QString::number(argument.toULongLong());
    case 'f':
        return QString::number(argument.toDouble(), 'f', precision < 0 ? 6 : precision);
    case 'e':
        return QString::number(argument.toDouble(), 'e', precision < 0 ? 6 : precision);
    case 'g':
        return QString::number(argument.toDouble(), 'g', precision < 0 ? 6 : precision);
    default:
        return {};
    }
}

} // namespace

QString MRStringWithFormat(const QString &format, const QVariantList &arguments)
{
    QString result;
    result.reserve(format.size() + 16);
    qsizetype next = 0;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            result += c;
            ++i;
            continue;
        }
        if (format.at(i + 1) == QLatin1Char('%')) {
            result += QLatin1Char('%');
            i += 2;
            continue;
        }
        qsizetype j = i + 1;
        // A positional directive: digits followed by "$".
        qsizetype position = -1;
        qsizetype k = j;
        while (k < format.size() && format.at(k).isDigit())
            ++k;
        // For "%2$@" the digits give 2, so position is 1. In "%5d" no "$" follows, so j stays on
        // the 5 and the percent sign is kept as written.
        if (k > j && k < format.size() && format.at(k) == QLatin1Char('$')) {
            position = format.mid(j, k - j).toLongLong() - 1;
            j = k + 1;
        }
        int precision = -1;
        if (j < format.size() && format.at(j) == QLatin1Char('.')) {
            qsizetype p = j + 1;
            while (p < format.size() && format.at(p).isDigit())
                ++p;
            // "%.f" gives 0 like "%.0f", as an empty digit string converts to 0.
            precision = format.mid(j + 1, p - j - 1).toInt();
            j = p;
        }
        while (j < format.size() && QStringLiteral("lhqzjt").contains(format.at(j)))
            ++j;
        if (j >= format.size() || !QStringLiteral("@diufeg").contains(format.at(j))) {
            // Not a directive of ours: kept as written.
            result += c;
            ++i;
            continue;
        }
        // A positional directive leaves next alone: in "%2$@ %@" the second directive takes the
        // first argument.
        const qsizetype index = position >= 0 ? position : next++;
        result += formatArgument(format.at(j), precision, arguments.value(index));
        i = j + 1;
    }
    return result;
}
