/*
 * Reads literals, character runs and numbers from a text while moving a cursor forward. A scan
 * asks skippedLocation() where its item starts, measures the item with a local index, and stores
 * the new _location only once the read has succeeded; that order is what leaves the cursor
 * untouched on failure. The integer and decimal scans do the parsing, and the narrower types and
 * the text-to-number helpers build on them. UTF-8 input has its own parser, which has to agree
 * with scanDouble() using the "." separator.
 */
#include "Scanner.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace platform {

Scanner::Scanner(QString string)
    : _string(std::move(string))
    , _skip(CharacterSet::whitespaceAndNewlineCharacterSet())
{
}

void Scanner::setScanLocation(qsizetype location)
{
    // Keeps _location within 0 to size, both included; a negative location becomes 0. The reads
    // index the text from here without checking the lower bound.
    _location = std::clamp<qsizetype>(location, 0, _string.size());
}

// Only computes where the next read would start and leaves _location alone, so a failed read needs
// no undoing. With the location at 0 in "  x" it answers 2.
qsizetype Scanner::skippedLocation() const
{
    qsizetype p = _location;
    while (p < _string.size() && _skip.characterIsMember(_string.at(p)))
        ++p;
    return p;
}

bool Scanner::isAtEnd() const
{
    return skippedLocation() >= _string.size();
}

bool Scanner::scanString(const QString &literal, QString *into)
{
    const qsizetype p = skippedLocation();
    // An empty literal is refused because it would match anywhere without moving the cursor. A
    // literal that begins with a skipped character cannot match either: with the default skip set,
    // " a" is not found in " a", as the space has already been passed.
    if (literal.isEmpty() || !QStringView(_string).mid(p).startsWith(literal))
        return false;
    _location = p + literal.size();
    if (into)
        *into = literal;
    return true;
}

bool Scanner::scanUpToString(const QString &literal, QString *into)
{
    const qsizetype p = skippedLocation();
    if (p >= _string.size())
        return false;
    // An empty literal counts as found at once, which makes the run empty and the read fail. Only
    // leading skipped characters are dropped: reading "  ab ;" up to ";" gives "ab " with its
    // trailing space.
    qsizetype end = literal.isEmpty() ? p : _string.indexOf(literal, p);
    if (end < 0)
        end = _string.size();
    if (end == p)
        return false;
    _location = end;
    if (into)
        *into = _string.mid(p, end - p);
    return true;
}

// Shared by the two set scans. Membership is tested per UTF-16 code unit, so a character outside
// the basic plane is looked up as two surrogates. The end of the text stops the run, whichever way
// members is set.
bool Scanner::scanRunOfSet(const CharacterSet &set, bool members, QString *into)
{
    const qsizetype p = skippedLocation();
    qsizetype end = p;
    while (end < _string.size() && set.characterIsMember(_string.at(end)) == members)
        ++end;
    if (end == p)
        return false;
    _location = end;
    if (into)
        *into = _string.mid(p, end - p);
    return true;
}

bool Scanner::scanCharactersFromSet(const CharacterSet &set, QString *into)
{
    return scanRunOfSet(set, true, into);
}

bool Scanner::scanUpToCharactersFromSet(const CharacterSet &set, QString *into)
{
    return scanRunOfSet(set, false, into);
}

bool Scanner::scanInteger(qint64 *value)
{
    qsizetype p = skippedLocation();
    bool negative = false;
    if (p < _string.size() && (_string.at(p) == u'+' || _string.at(p) == u'-')) {
        negative = _string.at(p) == u'-';
        ++p;
    }
    const qsizetype digitsStart = p;
    // Accumulate as a negative number so that the smallest value fits; saturate on overflow.
    constexpr qint64 minimum = std::numeric_limits<qint64>::min();
    qint64 accumulated = 0;
    bool overflow = false;
    while (p < _string.size() && _string.at(p) >= u'0' && _string.at(p) <= u'9') {
        const int digit = _string.at(p).unicode() - u'0';
        if (!overflow) {
            // The division rounds toward zero, which gives the smallest value that can still take
            // this digit. At -922337203685477580 a digit 8 fits and gives exactly the minimum; for
            // a digit 9 the bound is -922337203685477579, so it overflows.
            if (accumulated < (minimum + digit) / 10)
                overflow = true;
            else
                accumulated = accumulated * 10 - digit;
        }
        // Digits are still consumed after an overflow, so that the cursor ends behind the whole
        // number and not in the middle of it.
        ++p;
    }
    // A sign without digits is no number, and the sign is not consumed.
    if (p == digitsStart)
        return false;
    _location = p;
    // The minimum has no positive counterpart: "9223372036854775808" accumulates to it without
    // setting overflow, and negating it would itself overflow, so it gives the maximum instead.
    if (value) {
        if (overflow)
            *value = negative ? minimum : std::numeric_limits<qint64>::max();
        else if (negative)
            *value = accumulated;
        else
            *value = accumulated == minimum ? std::numeric_limits<qint64>::max() : -accumulated;
    }
    return true;
}

bool Scanner::scanInt(int *value)
{
    qint64 wide = 0;
    if (!scanInteger(&wide))
        return false;
    // Saturates a second time for the narrower type; with a 32-bit int, "3000000000" gives
    // 2147483647 and the read still succeeds.
    if (value)
        *value = int(std::clamp<qint64>(wide, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    return true;
}

// Finds the extent of the number without converting it. Optional parts are tried with a second
// index q and accepted by moving p, so an incomplete part stays unread.
qsizetype Scanner::decimalNumberEnd(qsizetype from) const
{
    const auto isDigit = [this](qsizetype i) {
        return i < _string.size() && _string.at(i) >= u'0' && _string.at(i) <= u'9';
    };
    qsizetype p = from;
    if (p < _string.size() && (_string.at(p) == u'+' || _string.at(p) == u'-'))
        ++p;
    bool anyDigit = false;
    while (isDigit(p)) {
        ++p;
        anyDigit = true;
    }
    if (p < _string.size() && _string.at(p) == _decimalSeparator) {
        qsizetype q = p + 1;
        while (isDigit(q)) {
            ++q;
            anyDigit = true;
        }
        // Digits on either side of the separator are enough: "5." and ".5" are taken whole, a lone
        // "." is not.
        if (anyDigit)
            p = q;
    }
    if (!anyDigit)
        return from;
    if (p < _string.size() && (_string.at(p) == u'e' || _string.at(p) == u'E')) {
        qsizetype q = p + 1;
        if (q < _string.size() && (_string.at(q) == u'+' || _string.at(q) == u'-'))
            ++q;
        // An "e" belongs to the number only when digits follow it, so "12em" ends after "12".
        if (isDigit(q)) {
            while (isDigit(q))
                ++q;
            p = q;
        }
    }
    return p;
}

bool Scanner::scanDouble(double *value)
{
    const qsizetype p = skippedLocation();
    const qsizetype end = decimalNumberEnd(p);
    if (end == p)
        return false;
    QString number = _string.mid(p, end - p);
    // from_chars knows only the point. The text holds at most one separator, so the replacement
    // cannot touch anything else.
    if (_decimalSeparator != u'.')
        number.replace(_decimalSeparator, u'.');
    // Only ASCII characters are left by now, so the conversion loses nothing. The array has to
    // outlive the parse, since first points into it.
    QByteArray text = number.toLatin1();
    // from_chars takes no leading "+".
    const char *first = text.constData();
    if (*first == '+')
        ++first;
    double result = 0;
    const auto [ptr, ec] = std::from_chars(first, text.constData() + text.size(), result);
    if (ec == std::errc::result_out_of_range) {
        const bool negative = text.startsWith('-');
        // Too large gives infinity; too small gives zero.
        const bool tiny = text.contains("e-") || text.contains("E-");
        result = tiny ? (negative ? -0.0 : 0.0)
                      : (negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
    } else if (ec != std::errc()) {
        return false;
    }
    _location = end;
    if (value)
        *value = result;
    return true;
}

bool Scanner::scanFloat(float *value)
{
    double wide = 0;
    if (!scanDouble(&wide))
        return false;
    if (value)
        *value = float(wide);
    return true;
}

// Text after the number is ignored: "12abc" gives 12. A result of 0 does not tell a missing number
// from a written zero.
double Scanner::doubleValueOfString(const QString &text)
{
    Scanner scanner(text);
    double value = 0;
    return scanner.scanDouble(&value) ? value : 0.0;
}

qint64 Scanner::integerValueOfString(const QString &text)
{
    Scanner scanner(text);
    qint64 value = 0;
    return scanner.scanInteger(&value) ? value : 0;
}

namespace {

bool scannerIsAsciiSpaceByte(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Checks the bound first, so the parser may ask about the position just past the end.
bool scannerIsDigitByte(QByteArrayView text, qsizetype i)
{
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

} // namespace

double Scanner::doubleValueOfUtf8(QByteArrayView text, bool *ok)
{
    // Cleared up front so that the early return for a text without digits reports failure.
    if (ok)
        *ok = false;
    qsizetype p = 0;
    while (p < text.size() && scannerIsAsciiSpaceByte(text[p]))
        ++p;
    // White space beyond ASCII (a no-break space) is skipped by the scanner too.
    if (p < text.size() && static_cast<unsigned char>(text[p]) >= 0x80) {
        // The scanner gets the whole text and not the rest from p, because it skips the ASCII
        // white space again by itself.
        Scanner scanner(QString::fromUtf8(text));
        double value = 0;
        const bool scanned = scanner.scanDouble(&value);
        if (ok)
            *ok = scanned;
        return scanned ? value : 0.0;
    }
    const qsizetype start = p;
    if (p < text.size() && (text[p] == '+' || text[p] == '-'))
        ++p;
    // The digits as an integer while they are few, and how many follow the point.
    std::uint64_t significand = 0;
    int digitCount = 0;
    int fractionDigits = 0;
    bool anyDigit = false;
    while (scannerIsDigitByte(text, p)) {
        // May wrap around on long numbers. That does no harm, as the value is used only when
        // digitCount is at most 15.
        significand = significand * 10 + std::uint64_t(text[p] - '0');
        ++digitCount;
        ++p;
        anyDigit = true;
    }
    if (p < text.size() && text[p] == '.') {
        qsizetype q = p + 1;
        while (scannerIsDigitByte(text, q)) {
            significand = significand * 10 + std::uint64_t(text[q] - '0');
            ++digitCount;
            ++fractionDigits;
            ++q;
            anyDigit = true;
        }
        if (anyDigit)
            p = q;
    }
    // Requiring a digit here also keeps "inf" and "nan", which from_chars would accept, from being
    // read as numbers.
    if (!anyDigit)
        return 0;
    const bool hasExponent = p < text.size() && (text[p] == 'e' || text[p] == 'E');
    // A plain decimal of at most 15 digits is an integer below 2^53 over a power of ten up to
    // 10^15, both exact as doubles: their quotient, rounded once, is the nearest double to the
    // text, as from_chars gives it. Coordinates and altitudes of recordings are such decimals.
    if (!hasExponent && digitCount <= 15) {
        static constexpr double PowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        // "12.50" gives 1250 / 100 = 12.5. fractionDigits never exceeds digitCount, so the index
        // stays within the table's 16 entries.
        const double exact = double(significand) / PowersOfTen[fractionDigits];
        if (ok)
            *ok = true;
        // The sign is applied after the division, so "-0" gives negative zero, as from_chars does.
        return text[start] == '-' ? -exact : exact;
    }
    if (hasExponent) {
        qsizetype q = p + 1;
        if (q < text.size() && (text[q] == '+' || text[q] == '-'))
            ++q;
        if (scannerIsDigitByte(text, q)) {
            while (scannerIsDigitByte(text, q))
                ++q;
            p = q;
        }
    }
    // Ends at p, so an "e" without digits is left out and "5em" is parsed as "5".
    const QByteArrayView digits = text.sliced(start, p - start);
    const bool negative = digits.front() == '-';
    const char *first = digits.data() + (digits.front() == '+' ? 1 : 0);
    double value = 0;
    const auto [end, error] = std::from_chars(first, digits.data() + digits.size(), value);
    // A number out of range was still a number in the text, so ok is true for it.
    if (ok)
        *ok = error == std::errc() || error == std::errc::result_out_of_range;
    if (error == std::errc::result_out_of_range) {
        const bool tiny = digits.contains("e-") || digits.contains("E-");
        return tiny ? (negative ? -0.0 : 0.0)
                    : (negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
    }
    return error == std::errc() ? value : 0.0;
}

bool Scanner::boolValueOfString(const QString &text)
{
    qsizetype p = 0;
    while (p < text.size() && text.at(p).isSpace())
        ++p;
    if (p < text.size() && (text.at(p) == u'+' || text.at(p) == u'-'))
        ++p;
    // Passing the zeros lets the first other character decide: "-007" is true through its 7, while
    // "000" runs to the end and is false.
    while (p < text.size() && text.at(p) == u'0')
        ++p;
    if (p >= text.size())
        return false;
    const QChar c = text.at(p);
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

} // namespace platform
