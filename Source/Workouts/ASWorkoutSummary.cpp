#include "ASWorkoutSummary.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Date.h"

namespace {

const auto aSWorkoutSummaryRegistration =
    platform::ClassRegistration<ASWorkoutSummary, ActivityStoreObject>(QStringLiteral("ASWorkoutSummary"));

} // namespace

void ASWorkoutSummary::awakeFromInsert()
{
    ActivityStoreObject::awakeFromInsert();
    // Defaults are no user change: set without notification.
    setPrimitiveValueForKey(QVariant::fromValue(platform::Date::now()), QStringLiteral("date"));
    setPrimitiveValueForKey(1, QStringLiteral("numLaps"));
}
