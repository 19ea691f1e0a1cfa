#pragma once

#include "LocalizedLengthFormatter.h"

// Distances kept in metres, each shown in the unit that suits it: short distances in whole
// metres or feet, longer ones in kilometres or miles with two fraction digits, from 100 km on in
// whole kilometres or miles. Zero shows as 0 in the short unit. The distance style stays as the
// last value left it.
class LocalizedDistanceFormatter : public LocalizedLengthFormatter
{
public:
    LocalizedDistanceFormatter();

    static std::shared_ptr<LocalizedDistanceFormatter> localizedDistanceFormatter();
    // One formatter for the whole process, made on first use; one thread at a time.
    static const std::shared_ptr<LocalizedDistanceFormatter> &sharedFormatter();
    // The shared formatter's text of a value (the class form of stringForObjectValue).
    static QString sharedStringForObjectValue(const QVariant &value);
    static QString stringForDouble(double metres);
    // The shared formatter's text, with or without the unit label for this one call.
    static QString stringForDouble(double metres, bool appendUnit);

    void initValues() override;
    // The inherited update, then the short and long unit labels of the unit system.
    void updateFromLocale() override;
    // Picks the distance style for a value in metres.
    void updateOutputUnitForValue(double metres);

    QString stringForObjectValue(const QVariant &value) override;
    // As the length parse, except that a text without "ft", "mi" or "km" is read in the unit its
    // label names: the short unit when it ends in the short label, else the long unit.
    bool getObjectValue(QVariant *value, const QString &string, QString *errorDescription) override;

    const QString &shortDistanceUnit() const { return _shortDistanceUnit; }
    const QString &longDistanceUnit() const { return _longDistanceUnit; }
    // Whether the last parsed text named the short unit.
    bool shortDistance() const { return _shortDistance; }

private:
    QString _shortDistanceUnit;
    QString _longDistanceUnit;
    bool _shortDistance = false;
};

// Metres unchanged in the metric system, else in miles.
double HVDistanceMeterToLocale(double metres);
// Metres in one long unit: 1000 in the metric system, 1609.3444978925634 in the imperial.
double HVDistanceLargeUnitSplit();
