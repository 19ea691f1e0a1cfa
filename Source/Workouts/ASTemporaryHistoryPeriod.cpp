/*
 * Builds a period from entries handed to it and answers for its dates, its contents and a text
 * dump. Entries come in one at a time through insertActivity or as a whole list through the
 * setter, and both routes drop the kept totals so that the next read works them out afresh. The
 * diary has to be set before entries are inserted, because each one is checked against it. The
 * calendar work and the sums come from the ASHistoryPeriodAggregates functions.
 */
#include "ASTemporaryHistoryPeriod.h"

#include "ASHistoryPeriod.h"
#include "ASSportDiary.h"
#include "HVDebug.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <QDateTime>

using namespace ASHistoryPeriodAggregates;

namespace {

// Makes the listed values readable by name. Only title and activities also get a setter; writing
// activities by name runs setActivities, so the totals are forgotten there too. Type, index and
// diary are not listed here.
const auto aSTemporaryHistoryPeriodRegistration =
    platform::ClassRegistration<ASTemporaryHistoryPeriod>(QStringLiteral("ASTemporaryHistoryPeriod"))
        .property(QStringLiteral("startDate"), &ASTemporaryHistoryPeriod::startDate)
        .property(QStringLiteral("endDate"), &ASTemporaryHistoryPeriod::endDate)
        .property(QStringLiteral("units"), &ASTemporaryHistoryPeriod::units)
        .property(QStringLiteral("duration"), &ASTemporaryHistoryPeriod::duration)
        .property(QStringLiteral("distance"), &ASTemporaryHistoryPeriod::distance)
        .property(QStringLiteral("avgSpeed"), &ASTemporaryHistoryPeriod::avgSpeed)
        .property(QStringLiteral("avgHeartRate"), &ASTemporaryHistoryPeriod::avgHeartRate)
        .property(QStringLiteral("maxHeartRate"), &ASTemporaryHistoryPeriod::maxHeartRate)
        .property(QStringLiteral("avgPower"), &ASTemporaryHistoryPeriod::avgPower)
        .property(QStringLiteral("maxPower"), &ASTemporaryHistoryPeriod::maxPower)
        .property(QStringLiteral("ascent"), &ASTemporaryHistoryPeriod::ascent)
        .property(QStringLiteral("temperature"), &ASTemporaryHistoryPeriod::temperature)
        .property(QStringLiteral("weight"), &ASTemporaryHistoryPeriod::weight)
        .property(QStringLiteral("bodyMassIndex"), &ASTemporaryHistoryPeriod::bodyMassIndex)
        .property(QStringLiteral("fitness"), &ASTemporaryHistoryPeriod::fitness)
        .property(QStringLiteral("title"), &ASTemporaryHistoryPeriod::title, &ASTemporaryHistoryPeriod::setTitle)
        .property(QStringLiteral("activities"), &ASTemporaryHistoryPeriod::activities,
                  &ASTemporaryHistoryPeriod::setActivities);

} // namespace

void ASTemporaryHistoryPeriod::initializeForType(std::uint64_t type, platform::Date date)
{
    // The type is kept before it is examined, so it is already changed when the undefined type
    // fails below. Types other than the week keep whatever dates and index the period had; the
    // caller sets those itself.
    _type = type;
    if (type == HistoryPeriodWeekType) {
        // All three values come from the same date, so the start, end and index describe one week.
        _startDate = weekStartDate(date);
        _endDate = weekEndDate(date);
        _index = weekIndexForDate(date);
    } else if (type == HistoryPeriodUndefinedType) {
        hvdebug::fail(HV_CHECK_SITE(true), "missing implementation");
    }
}

bool ASTemporaryHistoryPeriod::containsDate(platform::Date date) const
{
    // Decided from the type and start date alone: changing the end date does not alter the answer,
    // while a start date left unset does.
    return ASHistoryPeriodContainsDate(date, _type, _startDate);
}

void ASTemporaryHistoryPeriod::insertActivity(const platform::ObjectPtr &activity)
{
    if (!HVAssertNotNil(activity))
        return;
    // The diary is read by key because the entry arrives as a plain object. Both sides are brought
    // to the same pointer type and compared by identity, so another object for an equal diary does
    // not match. Two null pointers do match.
    const auto entryDiary = platform::objectFromVariant<platform::Object>(activity->valueForKey(QStringLiteral("belongsToSportDiary")));
    if (!(entryDiary == std::static_pointer_cast<platform::Object>(_belongsToSportDiary)
          || hvdebug::fail(HV_CHECK_SITE(true), "activity.belongsToSportDiary == self.belongsToSportDiary")))
        return;
    // A second copy would count twice in units and in the totals. A repeated entry changes
    // nothing, so the totals already worked out stay.
    if (!_activities.contains(activity)) {
        _activities << activity;
        forgetTotals();
    }
}

QString ASTemporaryHistoryPeriod::description() const
{
    // Reading the totals for this text also works out and keeps those not read before, so a dump
    // of a large period can cost as much as showing it.
    QString text = platform::Object::description();
    text += QStringLiteral("\n diary: 0x%1").arg(quintptr(_belongsToSportDiary.get()), 0, 16);
    text += QStringLiteral("\n type: %1 (%2)").arg(nameForHistoryPeriodType(_type)).arg(_type);
    text += QStringLiteral("\n index: %1").arg(_index.isValid() ? _index.toString() : QStringLiteral("(null)"));
    text += QStringLiteral("\n startDate: %1 %2")
                .arg(_startDate.toDateTime().toString(Qt::ISODate))
                .arg(_startDate.timeIntervalSinceReferenceDate(), 0, 'f', 6);
    text += QStringLiteral("\n endDate: %1 %2")
                .arg(_endDate.toDateTime().toString(Qt::ISODate))
                .arg(_endDate.timeIntervalSinceReferenceDate(), 0, 'f', 6);
    text += QStringLiteral("\n units: %1").arg(units());
    text += QStringLiteral("\n duration: %1").arg(duration(), 0, 'f', 6);
    text += QStringLiteral("\n distance: %1").arg(distance(), 0, 'f', 6);
    text += QStringLiteral("\n avgSpeed: %1").arg(avgSpeed(), 0, 'f', 6);
    text += QStringLiteral("\n ascent: %1").arg(ascent(), 0, 'f', 6);
    text += QStringLiteral("\n avgHeartRate: %1").arg(avgHeartRate(), 0, 'f', 6);
    text += QStringLiteral("\n maxHeartRate: %1").arg(maxHeartRate(), 0, 'f', 6);
    text += QStringLiteral("\n fitness: %1").arg(fitness(), 0, 'f', 6);
    return text;
}
