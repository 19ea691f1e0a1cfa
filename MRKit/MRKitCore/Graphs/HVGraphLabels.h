#pragma once

#include "Platform/Foundation/Formatter.h"

#include <QString>

#include <memory>
#include <optional>

// A label of the selection strip: the value of a key path for the current selection, shown while
// its row exists and is visible. appliesForRange says whether it shows for a stretch (true) or a
// single position (false). A null text is the nil of the record: the first nil leaves that
// entry and every later one out, as the record is filled in this order.
struct HVGraphSelectionLabel
{
    QString name;
    QString keyPath;
    QString rowIdentifier;
    bool appliesForRange = false;
    std::shared_ptr<platform::Formatter> formatter;
};

// A value row of the legend: a fixed number, a fixed text, or a key path over the row's data
// (an "@" aggregate, or the delegate's text for the whole range). One value source is set.
struct HVGraphLegendLabel
{
    QString name;
    QString keyPath;
    std::optional<double> value;
    QString string;
    QString rowIdentifier;
    std::shared_ptr<platform::Formatter> formatter;
};
