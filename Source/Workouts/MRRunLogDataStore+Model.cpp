#include "MRRunLogDataStore.h"

using platform::AttributeType;
using platform::DeleteRule;

// The layout of "RunLog.xml". Every data version (1 to 3) uses this one layout: the versions
// differ in what the rows hold, not in the entities, so the XML store opens them all.
platform::ManagedObjectModelPtr MRRunLogDataStore::makeManagedObjectModel()
{
    auto model = std::make_shared<platform::ManagedObjectModel>();
    model->setVersionIdentifiers({QStringLiteral("RunLog")});

    auto &activity = model->addEntity(QStringLiteral("SportActivity"));
    activity.addAttribute(QStringLiteral("name"), AttributeType::String);
    activity.addAttribute(QStringLiteral("creationDate"), AttributeType::Date);
    activity.addToMany(QStringLiteral("diaryEntries"), QStringLiteral("Run"), QStringLiteral("belongsToSportActivity"));

    auto &run = model->addEntity(QStringLiteral("Run"), QStringLiteral("MRRun"));
    run.addAttribute(QStringLiteral("date"), AttributeType::Date).indexed = true;
    for (const char *name : {"durationSeconds", "distance", "speed", "avgPulse", "hrMax", "cadence", "kCalories",
                             "calculatedCalories", "weight", "bodyFat", "temperature"})
        run.addAttribute(QString::fromLatin1(name), AttributeType::Double);
    // Kept in single precision by the layouts that wrote it.
    run.addAttribute(QStringLiteral("pace"), AttributeType::Float);
    run.addAttribute(QStringLiteral("mark"), AttributeType::Boolean);
    run.addAttribute(QStringLiteral("workoutType"), AttributeType::Integer32);
    for (const char *name : {"comment", "blogEntry", "routeName", "routeCUID", "equipment"})
        run.addAttribute(QString::fromLatin1(name), AttributeType::String);
    run.addAttribute(QStringLiteral("image"), AttributeType::Binary);
    run.addAttribute(QStringLiteral("track"), AttributeType::Binary);
    run.addToOne(QStringLiteral("storedWorkout"), QStringLiteral("WorkoutStore"), QStringLiteral("belongsToRun")).deleteRule =
        DeleteRule::Cascade;
    run.addToOne(QStringLiteral("belongsToSportActivity"), QStringLiteral("SportActivity"),
                 QStringLiteral("diaryEntries"));

    auto &stored = model->addEntity(QStringLiteral("WorkoutStore"));
    stored.addAttribute(QStringLiteral("date"), AttributeType::Date);
    stored.addAttribute(QStringLiteral("workoutData"), AttributeType::Binary);
    stored.addToOne(QStringLiteral("belongsToRun"), QStringLiteral("Run"), QStringLiteral("storedWorkout"));

    // The training plan: a plan of units, and the weeks laid out from it with their units.
    auto &plan = model->addEntity(QStringLiteral("WorkoutPlan"));
    plan.addAttribute(QStringLiteral("startDate"), AttributeType::Date);
    plan.addToMany(QStringLiteral("units"), QStringLiteral("WorkoutPlanUnit"), QStringLiteral("workoutPlan")).deleteRule =
        DeleteRule::Cascade;

    auto &planUnit = model->addEntity(QStringLiteral("WorkoutPlanUnit"));
    planUnit.addAttribute(QStringLiteral("number"), AttributeType::Integer32);
    planUnit.addAttribute(QStringLiteral("title"), AttributeType::String);
    for (const char *name : {"distance", "speed", "duration", "increase", "pace"})
        planUnit.addAttribute(QString::fromLatin1(name), AttributeType::Double);
    planUnit.addAttribute(QStringLiteral("daysOfWeek"), AttributeType::Integer32);
    planUnit.addToOne(QStringLiteral("workoutPlan"), QStringLiteral("WorkoutPlan"), QStringLiteral("units"));
    // A week unit whose plan unit went is removed by the store's repairs.
    planUnit.addToMany(QStringLiteral("weeksUnits"), QStringLiteral("WeekUnit"), QStringLiteral("planUnit"));

    auto &week = model->addEntity(QStringLiteral("Week"));
    week.addAttribute(QStringLiteral("number"), AttributeType::Integer32);
    week.addAttribute(QStringLiteral("planWeek"), AttributeType::Integer32);
    week.addAttribute(QStringLiteral("dateFrom"), AttributeType::Date);
    // The cycle factor runs 1.0, 1.2, 0.8: a whole number would lose it.
    week.addAttribute(QStringLiteral("cycle"), AttributeType::Double);
    week.addToMany(QStringLiteral("units"), QStringLiteral("WeekUnit"), QStringLiteral("week")).deleteRule =
        DeleteRule::Cascade;

    auto &weekUnit = model->addEntity(QStringLiteral("WeekUnit"));
    weekUnit.addAttribute(QStringLiteral("number"), AttributeType::Integer32);
    weekUnit.addAttribute(QStringLiteral("title"), AttributeType::String);
    for (const char *name : {"distance", "speed", "duration"})
        weekUnit.addAttribute(QString::fromLatin1(name), AttributeType::Double);
    weekUnit.addAttribute(QStringLiteral("daysOfWeek"), AttributeType::Integer32);
    weekUnit.addAttribute(QStringLiteral("completed"), AttributeType::Boolean);
    weekUnit.addToOne(QStringLiteral("planUnit"), QStringLiteral("WorkoutPlanUnit"), QStringLiteral("weeksUnits"));
    weekUnit.addToOne(QStringLiteral("week"), QStringLiteral("Week"), QStringLiteral("units"));

    // The events of the training plan: dates the user trains for, with the weeks left until them.
    auto &event = model->addEntity(QStringLiteral("Event"));
    event.addAttribute(QStringLiteral("date"), AttributeType::Date);
    event.addAttribute(QStringLiteral("title"), AttributeType::String);
    event.addAttribute(QStringLiteral("weeksUntil"), AttributeType::Integer32);

    model->setFetchRequestTemplate(platform::FetchRequest(QStringLiteral("WorkoutPlan")), AllWorkoutPlansTemplate);
    return model;
}
