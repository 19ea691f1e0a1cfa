#pragma once

#include "Services/MRDocumentServices.h"
#include "Workouts/MRActivityStoreControlling.h"

#include <QList>

#include <cstdint>
#include <memory>

class ASActivity;
class ASAthlete;
class ASHistoryPeriod;

// The store controller's developer checks, which only the tests run: what the store answers,
// after expecting a context ("context") and, for the activities, an athlete. A failed
// expectation raises the platform's internal-inconsistency exception.
QList<std::shared_ptr<ASHistoryPeriod>> allHistoryPeriods(const MRActivityStoreControlling &store);
QList<std::shared_ptr<ASActivity>> activitiesWithKind(const MRActivityStoreControlling &store, std::uint64_t kind,
                                                      const std::shared_ptr<ASAthlete> &athlete);
