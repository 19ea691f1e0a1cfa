#pragma once

#include "HVStringLocalizerDelegate.h"

#include <QString>

// What either graph view asks its client before anything of its own family: the text of a key.
// Every operation of the families' delegates is optional; this one answers a null string, the
// client's "none".
class HVGraphChartViewDelegate : public HVStringLocalizerDelegate
{
public:
    QString localizedStringForKey(const QString &key) override
    {
        (void)key;
        return QString();
    }
};
