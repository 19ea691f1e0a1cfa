/*
 * Reads which modifier keys are held and keeps the list of ignored dates in the user defaults. The
 * key tests all go through currentModifierFlagsNow, so a source set by setModifierFlagsSource
 * decides them too. The date setter first reads through the getter to see whether there is
 * anything to write.
 */
#include "HistoryImporterDelegate.h"

#include "Platform/AppKit/ModifierKeys.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QVariant>

namespace {

std::function<quint64()> &modifierSource()
{
    // Built on the first call, so it is ready however early it is used.
    static std::function<quint64()> source;
    return source;
}

} // namespace

quint64 HistoryImporterDelegate::currentModifierFlagsNow()
{
    // An empty source counts as none; setting one brings the real keyboard back.
    if (modifierSource())
        return modifierSource()();
    return platform::modifierFlagsFromQt(QGuiApplication::queryKeyboardModifiers());
}

void HistoryImporterDelegate::setModifierFlagsSource(std::function<quint64()> source)
{
    modifierSource() = std::move(source);
}

bool HistoryImporterDelegate::isOptionKeyDown()
{
    // Option counts only alone: with Control or Command it is another gesture.
    const quint64 flags = currentModifierFlagsNow();
    // Shift is not in the excluded mask: Option with Shift still counts.
    return (flags & platform::ModifierFlagOption)
           && !(flags & (platform::ModifierFlagControl | platform::ModifierFlagCommand));
}

bool HistoryImporterDelegate::isShiftKeyDown()
{
    return currentModifierFlagsNow() & platform::ModifierFlagShift;
}

QList<platform::Date> HistoryImporterDelegate::t_ignoredRouteItems()
{
    QList<platform::Date> dates;
    for (const QVariant &value : platform::UserDefaults::standard().arrayForKey(IgnoreDatesDefaultsKey)) {
        // Dates and plain numbers are both understood; an entry that is neither is left out.
        if (value.canConvert<QDateTime>() && value.typeId() == QMetaType::QDateTime)
            dates.append(platform::Date::fromDateTime(value.toDateTime()));
        else if (value.canConvert<double>())
            dates.append(platform::Date(value.toDouble()));
    }
    return dates;
}

void HistoryImporterDelegate::t_setIgnoredRouteItems(const QList<platform::Date> &dates)
{
    // The comparison minds order, so a reordered list is written again.
    if (dates == t_ignoredRouteItems())
        return;
    QVariantList values;
    for (const platform::Date &date : dates)
        values.append(date.toDateTime());
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    defaults.setObject(values, IgnoreDatesDefaultsKey);
    defaults.synchronize();
}
