/*
 * Reads coordinates from comma-separated text without ever failing: a malformed number becomes 0,
 * and too few pieces give the zero point or zero rectangle. Both readers split the text and pass
 * each piece to HVLeadingDecimalValue. Empty pieces keep their place, so "8.5,,400" gives
 * longitude 8.5, latitude 0 and altitude 400.
 */
#include "HVGeoStringParsing.h"

#include <QByteArray>
#include <QStringList>

double HVLeadingDecimalValue(const QString &piece)
{
    qsizetype i = 0;
    const qsizetype n = piece.size();
    while (i < n && piece.at(i).isSpace())
        ++i;
    const qsizetype start = i;
    if (i < n && (piece.at(i) == QLatin1Char('+') || piece.at(i) == QLatin1Char('-')))
        ++i;
    // ASCII digits only, because the text is converted through Latin-1 later. The caller checks
    // the index against n first.
    const auto isDigit = [&piece](qsizetype at) { return piece.at(at) >= QLatin1Char('0') && piece.at(at) <= QLatin1Char('9'); };
    qsizetype digits = 0;
    while (i < n && isDigit(i)) {
        ++i;
        ++digits;
    }
    if (i < n && piece.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < n && isDigit(i)) {
            ++i;
            ++digits;
        }
    }
    // Signs or a point alone are no number, and words such as "nan" or "inf" stop here too.
    if (digits == 0)
        return 0;
    // The end moves past the exponent only once a digit is found: "-.5e+x" keeps "-.5" and reads
    // -0.5.
    qsizetype end = i;
    // An exponent counts only when digits follow it: "5e" reads 5.
    if (i < n && (piece.at(i) == QLatin1Char('e') || piece.at(i) == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < n && (piece.at(j) == QLatin1Char('+') || piece.at(j) == QLatin1Char('-')))
            ++j;
        if (j < n && isDigit(j)) {
            while (j < n && isDigit(j))
                ++j;
            end = j;
        }
    }
    bool ok = false;
    // The byte array converts in the C locale, so the decimal sign is a point for every user. An
    // overflow such as "1e999" clears ok and gives 0.
    const double value = piece.mid(start, end - start).toLatin1().toDouble(&ok);
    return ok ? value : 0;
}

GeoPoint HVGeoPointFromWGS84String(const QString &text)
{
    const QStringList pieces = text.split(QLatin1Char(','));
    if (pieces.size() < 2)
        return HVZeroGeoPoint;
    GeoPoint point = HVZeroGeoPoint;
    point.lon = HVLeadingDecimalValue(pieces.at(0));
    point.lat = HVLeadingDecimalValue(pieces.at(1));
    if (pieces.size() > 2)
        point.alt = HVLeadingDecimalValue(pieces.at(2));
    return point;
}

GeoRect HVGeoRectFromString(const QString &text)
{
    const QStringList pieces = text.split(QLatin1Char(','));
    if (pieces.size() < 4)
        return HVZeroGeoRect;
    GeoRect rect = HVZeroGeoRect;
    // Longitude comes before latitude in each corner. The corners are stored as given, without
    // checking that west is below east.
    rect.botLeft.lon = HVLeadingDecimalValue(pieces.at(0));
    rect.botLeft.lat = HVLeadingDecimalValue(pieces.at(1));
    rect.topRight.lon = HVLeadingDecimalValue(pieces.at(2));
    rect.topRight.lat = HVLeadingDecimalValue(pieces.at(3));
    return rect;
}
