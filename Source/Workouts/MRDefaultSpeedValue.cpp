/*
 * Picks the default speed by trying the active sport diary first and falling back to the
 * preference when any step yields nothing.
 */
#include "MRDefaultSpeedValue.h"

#include "ASSportDiary.h"
#include "MRDocumentServices.h"
#include "MRActivityStoreControlling.h"
#include "MRPreferenceValues.h"

#include <exception>
#include <optional>

double MRDefaultSpeedValue()
{
    if (const auto store = MRActivityStoreControlling::sharedStoreController()) {
        try {
            if (const auto diary = store->activeSportDiary()) {
                const std::optional<double> speed = diary->defaultSpeed();
                // A speed of 0 counts as unset, just like a missing one.
                if (speed && *speed != 0)
                    return *speed;
            }
        } catch (const std::exception &) {
            // A diary that cannot be read has no speed of its own.
        }
    }
    return MRPreferenceValues::speedUnitsDefaultSpeedValue();
}
