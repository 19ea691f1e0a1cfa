#pragma once

#include "HVUserDefaults.h"

#include <QLocale>

// Sets the unit system through the measurement-units setting and the user's locale for the
// length of a test, and puts both back afterwards.
class UnitSystemScope
{
public:
    explicit UnitSystemScope(bool metric, const QLocale &locale = QLocale(QLocale::English, QLocale::UnitedStates))
        : _savedUnits(HVUserDefaults::standardUserDefaults()->objectForKey(key()))
    {
        QLocale::setDefault(locale);
        setMetric(metric);
    }
    ~UnitSystemScope()
    {
        QLocale::setDefault(_savedLocale);
        HVUserDefaults::standardUserDefaults()->setObject(_savedUnits, key());
        HVUserDefaultsResetCaches();
    }

    static void setMetric(bool metric)
    {
        HVUserDefaults::standardUserDefaults()->setObject(metric ? QStringLiteral("Centimeters") : QStringLiteral("Inches"),
                                                          key());
        HVUserDefaultsResetCaches();
    }

private:
    static QString key() { return QStringLiteral("MRMeasurementUnits"); }

    QLocale _savedLocale;
    QVariant _savedUnits;
};
