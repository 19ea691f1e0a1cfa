#pragma once

#include "Platform/Foundation/CharacterSet.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace platform {

// A cursor over a text that reads literals, runs of characters and numbers. Before each read it
// passes over the characters of its skip set (by default white space and line breaks). Literals
// are compared code unit by code unit. A read that answers false leaves the scan location where
// it was before the read, skipped characters included. Numbers are read in the C locale unless
// another decimal separator is set.
class Scanner
{
public:
    explicit Scanner(QString string);
    static Scanner scannerWithString(const QString &string) { return Scanner(string); }

    const QString &string() const { return _string; }
    qsizetype scanLocation() const { return _location; }
    // A location beyond the end of the text is taken as the end.
    void setScanLocation(qsizetype location);

    const CharacterSet &charactersToBeSkipped() const { return _skip; }
    // The empty set skips nothing.
    void setCharactersToBeSkipped(const CharacterSet &set) { _skip = set; }

    // The decimal separator of numbers read: "." unless set (a scanner with a locale reads the
    // locale's separator, "12,5" in German).
    QChar decimalSeparator() const { return _decimalSeparator; }
    void setDecimalSeparator(QChar separator) { _decimalSeparator = separator; }

    // Whether only characters of the skip set remain.
    bool isAtEnd() const;

    // Takes the literal when it stands at the location (after skipping).
    bool scanString(const QString &literal, QString *into = nullptr);
    // Takes everything up to the literal or to the end; false when that is nothing.
    bool scanUpToString(const QString &literal, QString *into = nullptr);
    // Takes a run of characters of the set; false when none stands there.
    bool scanCharactersFromSet(const CharacterSet &set, QString *into = nullptr);
    // Takes everything up to a character of the set or to the end; false when that is nothing.
    bool scanUpToCharactersFromSet(const CharacterSet &set, QString *into = nullptr);

    // Optional sign and decimal digits; a number out of range gives the nearest limit.
    bool scanInteger(qint64 *value = nullptr);
    bool scanInt(int *value = nullptr);
    // Optional sign, digits with an optional fraction after ".", optional exponent.
    bool scanDouble(double *value = nullptr);
    bool scanFloat(float *value = nullptr);

    // The number at the start of the text after leading white space, or 0 when none stands there.
    static double doubleValueOfString(const QString &text);
    static qint64 integerValueOfString(const QString &text);
    // The same number of UTF-8 text, read in place when the text starts in ASCII (readers of
    // large files take every coordinate this way); other text goes through doubleValueOfString.
    // ok tells whether a number stood there at all.
    static double doubleValueOfUtf8(QByteArrayView text, bool *ok = nullptr);
    // The truth of a text as the platform reads it: after white space, an optional sign and
    // leading zeros, "Y", "y", "T", "t" or a digit 1 to 9 is true; anything else ("false",
    // "no", "0", nothing) is false.
    static bool boolValueOfString(const QString &text);

private:
    qsizetype skippedLocation() const;
    // The end of a decimal number at `from`, or `from` when none stands there.
    qsizetype decimalNumberEnd(qsizetype from) const;
    // Scans the run of characters that are (or, with members false, are not) in the set.
    bool scanRunOfSet(const CharacterSet &set, bool members, QString *into);

    QString _string;
    qsizetype _location = 0;
    CharacterSet _skip;
    QChar _decimalSeparator = u'.';
};

} // namespace platform
