#pragma once

#include "HVRange.h"

#include <QString>
#include <QStringList>

#include <memory>

// A cursor over an immutable text for hand-written parsers that work on literals: it tests and
// consumes literals at the cursor, searches forward for literals (stopping at fail strings),
// skips nested delimiter pairs and records the span the last scan covered (the scan result).
// It never skips white space by itself. Positions and lengths count UTF-16 code units; literals
// compare code unit by code unit. Searches compare in place and create no strings.
//
// Every search, scan and lookup leaves the position unchanged when it answers false, except
// lookFrom() (left at the first literal when the second is missing) and scanFrom() (left just
// after the start delimiter when the end delimiter is missing).
class TBTextScanner
{
public:
    explicit TBTextScanner(QString string);
    static std::shared_ptr<TBTextScanner> scannerWithString(const QString &string);

    // The position and the text at it, for debugging: "\n  index: %d" and "\n  head: %@".
    QString description() const;

    const QString &string() const { return _string; }
    qsizetype position() const { return _position; }
    // A negative position is taken as 0.
    void setPosition(qsizetype position) { _position = std::max<qsizetype>(position, 0); }
    NSRange scanResultRange() const { return _scanResultRange; }

    qsizetype remaining() const { return _string.size() - _position; }
    bool isAtEnd() const { return _position >= _string.size(); }

    // Whether the literal stands at the position.
    bool hasPrefix(const QString &literal) const;
    // Whether the text ends with the literal and the literal starts at or after the position.
    bool hasSuffix(const QString &literal) const;
    QString stringAtRange(NSRange range) const;

    // Moves past the literal when it stands at the position.
    bool eat(const QString &literal);
    // eat() with each literal in order; true at the first success.
    bool eatAny(const QStringList &literals);

    // Searches forward to the literal and eats it; the scan result covers the text up to and
    // including it. A fail string met before the literal ends the search.
    bool scan(const QString &literal);
    bool scan(const QString &literal, const QString &fail);
    bool scan(const QString &literal, const QStringList &failAny);
    // Searches forward to the first of the literals; the scan result covers the text before it.
    bool scanUntilAny(const QStringList &literals);
    // The span from the start delimiter through its end delimiter, with nested pairs skipped
    // when `nested` is set.
    bool scanFrom(const QString &start, const QString &end, bool nested);

    // Moves the position to the next place where the literal stands, unless a fail string
    // stands at an earlier place (at one place, the literal wins).
    bool lookup(const QString &literal);
    bool lookup(const QString &literal, const QString &fail);
    bool lookup(const QString &literal, const QStringList &failAny);
    // Moves the position to the earliest place where any literal stands (the earlier literal
    // wins at one place); lookupAfterAny() moves just past the found literal.
    bool lookupAny(const QStringList &literals);
    bool lookupAfterAny(const QStringList &literals);
    // lookup() of the first literal, where the scan result starts; then moves past the second.
    bool lookFrom(const QString &from, const QString &to);
    // Moves the position to the end delimiter that closes the current level, counting the start
    // delimiters met on the way. Both delimiters are non-empty.
    bool lookupUntil(const QString &end, const QString &nestedStart);

    // Scan result := (position, 0).
    void resetScanResult();
    // Scan result length := position - scan result location.
    void updateScanResult();
    // The text of the scan result, or a null string when it is empty.
    QString scanResultString() const;
    // At most 150 characters from the position.
    QString peek() const;

private:
    bool matchesAt(qsizetype index, const QString &literal) const;
    bool lookupAnyAt(const QStringList &literals, bool after);
    bool lookupFailing(const QString &literal, const QString *fails, qsizetype failCount);
    bool scanFailing(const QString &literal, const QString *fails, qsizetype failCount);

    const QString _string;
    qsizetype _position = 0;
    NSRange _scanResultRange{0, 0};
};
