/*
 * Picks both defaults by comparing the stored units string, case-sensitively and at each call, so
 * a changed preference counts from the next call.
 */
#include "MRPreferenceValues.h"

#include "Platform/Foundation/UserDefaults.h"

std::uint64_t MRPreferenceValues::defaultSportActivityType()
{
    return platform::UserDefaults::standard().stringForKey(SpeedUnitsKey) == QLatin1String("Time") ? 3 : 5;
}

double MRPreferenceValues::speedUnitsDefaultSpeedValue()
{
    return platform::UserDefaults::standard().stringForKey(SpeedUnitsKey) == QLatin1String("Time")
               ? DefaultTimeSpeedValue
               : DefaultDistanceSpeedValue;
}
