/*
 * A cursor over a fixed string, with the range of the last scan beside it. Lookups only move the
 * cursor to a match, eating moves it past a literal at the cursor, and scans combine the two and
 * record what they passed over. A search that finds nothing leaves the cursor in place, except in
 * the two-delimiter searches, where a found start stays reached. The result range is set at the
 * beginning of a scan and closed at its end, so it must be read before the next one.
 */
#include "TBTextScanner.h"

TBTextScanner::TBTextScanner(QString string)
    : _string(std::move(string))
{
}

std::shared_ptr<TBTextScanner> TBTextScanner::scannerWithString(const QString &string)
{
    return std::make_shared<TBTextScanner>(string);
}

QString TBTextScanner::description() const
{
    const QString head = _position < _string.size() ? _string.mid(_position, 30) : QString();
    return QStringLiteral("<TBTextScanner: 0x%1>\n  index: %2\n  head: %3")
        .arg(reinterpret_cast<quintptr>(this), 0, 16)
        .arg(_position)
        .arg(head);
}

bool TBTextScanner::matchesAt(qsizetype index, const QString &literal) const
{
    // Checked first so that the view below lies inside the string; an empty literal matches at
    // every valid index, the end included.
    if (index < 0 || index + literal.size() > _string.size())
        return false;
    return QStringView(_string).mid(index, literal.size()) == QStringView(literal);
}

bool TBTextScanner::hasPrefix(const QString &literal) const
{
    return matchesAt(_position, literal);
}

bool TBTextScanner::hasSuffix(const QString &literal) const
{
    const qsizetype start = _string.size() - literal.size();
    // The suffix must lie wholly in the unread part; characters already eaten do not count.
    return start >= _position && matchesAt(start, literal);
}

QString TBTextScanner::stringAtRange(NSRange range) const
{
    return _string.mid(qsizetype(range.location), qsizetype(range.length));
}

bool TBTextScanner::eat(const QString &literal)
{
    if (!matchesAt(_position, literal))
        return false;
    _position += literal.size();
    return true;
}

bool TBTextScanner::eatAny(const QStringList &literals)
{
    // The first match in list order wins, so a longer literal must stand before its own prefix.
    for (const QString &literal : literals) {
        if (eat(literal))
            return true;
    }
    return false;
}

bool TBTextScanner::lookupFailing(const QString &literal, const QString *fails, qsizetype failCount)
{
    for (qsizetype p = _position; p < _string.size(); ++p) {
        // The literal is tested before the stops at each index, so a literal that begins with a
        // stop text is still found.
        if (matchesAt(p, literal)) {
            _position = p;
            return true;
        }
        for (qsizetype i = 0; i < failCount; ++i) {
            if (matchesAt(p, fails[i]))
                return false;
        }
    }
    return false;
}

bool TBTextScanner::lookup(const QString &literal)
{
    return lookupFailing(literal, nullptr, 0);
}

bool TBTextScanner::lookup(const QString &literal, const QString &fail)
{
    // A null stop text means no stop. An empty one that is not null would match at once and end
    // the search at the first index.
    if (fail.isNull())
        return lookupFailing(literal, nullptr, 0);
    return lookupFailing(literal, &fail, 1);
}

bool TBTextScanner::lookup(const QString &literal, const QStringList &failAny)
{
    return lookupFailing(literal, failAny.constData(), failAny.size());
}

bool TBTextScanner::lookupAnyAt(const QStringList &literals, bool after)
{
    // The earliest position wins; list order decides only between literals that match at the same
    // place.
    for (qsizetype p = _position; p < _string.size(); ++p) {
        for (const QString &literal : literals) {
            if (matchesAt(p, literal)) {
                _position = after ? p + literal.size() : p;
                return true;
            }
        }
    }
    return false;
}

bool TBTextScanner::lookupAny(const QStringList &literals)
{
    return lookupAnyAt(literals, false);
}

bool TBTextScanner::lookupAfterAny(const QStringList &literals)
{
    return lookupAnyAt(literals, true);
}

bool TBTextScanner::scanFailing(const QString &literal, const QString *fails, qsizetype failCount)
{
    // Reset before the search, so the result holds the skipped text and the literal: scanning
    // "ab;c" for ";" gives "ab;" and position 3. On failure the result is empty.
    resetScanResult();
    if (!lookupFailing(literal, fails, failCount))
        return false;
    eat(literal);
    updateScanResult();
    return true;
}

bool TBTextScanner::scan(const QString &literal)
{
    return scanFailing(literal, nullptr, 0);
}

bool TBTextScanner::scan(const QString &literal, const QString &fail)
{
    if (fail.isNull())
        return scanFailing(literal, nullptr, 0);
    return scanFailing(literal, &fail, 1);
}

bool TBTextScanner::scan(const QString &literal, const QStringList &failAny)
{
    return scanFailing(literal, failAny.constData(), failAny.size());
}

bool TBTextScanner::scanUntilAny(const QStringList &literals)
{
    resetScanResult();
    if (!lookupAny(literals))
        return false;
    // The delimiter stays unread and outside the result: "ab;c" gives "ab".
    updateScanResult();
    return true;
}

bool TBTextScanner::lookFrom(const QString &from, const QString &to)
{
    if (!lookup(from))
        return false;
    // The result starts at `from`, not at the old position: "x<a>" with "<" and ">" gives "<a>".
    // Without `to` the position stays at `from`.
    resetScanResult();
    if (!lookupAfterAny({to}))
        return false;
    updateScanResult();
    return true;
}

bool TBTextScanner::lookupUntil(const QString &end, const QString &nestedStart)
{
    // Empty delimiters would never move the search on.
    if (end.isEmpty() || nestedStart.isEmpty())
        return false;
    qsizetype depth = 0;
    qsizetype p = _position;
    while (p < _string.size()) {
        // At depth 0 this is the end sought; otherwise it closes an inner group. In "a{b}c}" the
        // first "}" brings the depth back to 0 and the second, at index 5, is found.
        if (matchesAt(p, end)) {
            if (depth == 0) {
                _position = p;
                return true;
            }
            --depth;
            p += end.size();
        } else if (matchesAt(p, nestedStart)) {
            ++depth;
            p += nestedStart.size();
        } else {
            ++p;
        }
    }
    return false;
}

bool TBTextScanner::scanFrom(const QString &start, const QString &end, bool nested)
{
    // Fails without moving when `end` comes before `start`.
    if (!lookup(start, end))
        return false;
    resetScanResult();
    eat(start);
    // The nested search stops in front of the end delimiter, so it is eaten separately; the plain
    // search already moves past it.
    const bool found = nested ? (lookupUntil(end, start) && eat(end)) : lookupAfterAny({end});
    // Without an end delimiter the position stays just after the start delimiter.
    if (!found)
        return false;
    updateScanResult();
    return true;
}

void TBTextScanner::resetScanResult()
{
    _scanResultRange = NSMakeRange(std::size_t(_position), 0);
}

void TBTextScanner::updateScanResult()
{
    // The range is unsigned, so the position must not be before the recorded start; the searches
    // only move forward.
    _scanResultRange.length = std::size_t(_position) - _scanResultRange.location;
}

QString TBTextScanner::scanResultString() const
{
    if (_scanResultRange.length == 0)
        return {};
    return stringAtRange(_scanResultRange);
}

QString TBTextScanner::peek() const
{
    // At the end the result is empty but not null.
    if (_position >= _string.size())
        return QStringLiteral("");
    return _string.mid(_position, 150);
}
