/*
 * Lays out the activity store's entities in code and hands out one finished model that its callers
 * share. managedObjectModel() registers the value transformers first, then has makeModel() add the
 * entities, then calls finish() on the result. Entities refer to each other, to a parent and to
 * transformers by name, so a name has to be spelled the same at both ends. ActivityStoreObject
 * reads and writes the additionalProperties attribute by that name too.
 */
#include "ActivityStoreModel.h"

#include "TrackToDataTransformer.h"
#include "WorkoutToDataTransformer.h"

#include "Platform/Store/AttributeDescription.h"
#include "Platform/Store/EntityDescription.h"

#include <mutex>

using platform::AttributeType;
using platform::DeleteRule;
using platform::EntityDescription;

namespace {

// ASActivity and ASStoredWorkout get this attribute through their parent ASWorkoutSummary, so they
// are not passed in here themselves. ASStoredRoute goes without it.
void addAdditionalProperties(EntityDescription &entity)
{
    entity.addAttribute(QStringLiteral("additionalProperties"), AttributeType::String);
}

void addDoubles(EntityDescription &entity, std::initializer_list<const char *> names)
{
    // The descriptions that addAttribute() returns are dropped, so a double that needs an index or
    // another setting has to be added on its own.
    for (const char *name : names)
        entity.addAttribute(QString::fromLatin1(name), AttributeType::Double);
}

} // namespace

void ActivityStoreModel::registerValueTransformers()
{
    static std::once_flag once;
    // Later calls skip the registration, and a thread that arrives during the first one waits
    // until both transformers are in place. The Name constants are the same ones makeModel() puts
    // into valueTransformerName, which ties an attribute to its transformer.
    std::call_once(once, [] {
        platform::ValueTransformer::setValueTransformer(std::make_shared<WorkoutToDataTransformer>(),
                                                        WorkoutToDataTransformer::Name);
        platform::ValueTransformer::setValueTransformer(std::make_shared<TrackToDataTransformer>(),
                                                        TrackToDataTransformer::Name);
    });
}

// Destinations are given as names, so an entity may point at one added further down, as the
// athlete does with ASSportDiary.
platform::ManagedObjectModelPtr ActivityStoreModel::makeModel()
{
    auto model = std::make_shared<platform::ManagedObjectModel>();

    auto &athlete = model->addEntity(QStringLiteral("ASAthlete"), QStringLiteral("ASAthlete"));
    addAdditionalProperties(athlete);
    athlete.addAttribute(QStringLiteral("date"), AttributeType::Date);
    athlete.addAttribute(QStringLiteral("name"), AttributeType::String);
    athlete.addAttribute(QStringLiteral("birthdate"), AttributeType::Date);
    athlete.addAttribute(QStringLiteral("gender"), AttributeType::Integer16);
    addDoubles(athlete, {"weight", "height", "restingHeartRate", "maxHeartRate"});
    // The third argument names the relationship on the other side. sportTypes here and
    // belongsToAthlete on the diary are the two ends of one link, so renaming either means
    // changing both declarations.
    athlete.addToMany(QStringLiteral("sportTypes"), QStringLiteral("ASSportDiary"), QStringLiteral("belongsToAthlete"));

    auto &diary = model->addEntity(QStringLiteral("ASSportDiary"), QStringLiteral("ASSportDiary"));
    addAdditionalProperties(diary);
    diary.addAttribute(QStringLiteral("identifier"), AttributeType::String).indexed = true;
    diary.addAttribute(QStringLiteral("title"), AttributeType::String);
    diary.addAttribute(QStringLiteral("kind"), AttributeType::Integer32);
    diary.addAttribute(QStringLiteral("defaultSpeed"), AttributeType::Double);
    diary.addAttribute(QStringLiteral("speedUnit"), AttributeType::String);
    diary.addAttribute(QStringLiteral("date"), AttributeType::Date);
    diary.addToOne(QStringLiteral("belongsToAthlete"), QStringLiteral("ASAthlete"), QStringLiteral("sportTypes"));
    diary.addToMany(QStringLiteral("activities"), QStringLiteral("ASActivity"), QStringLiteral("belongsToSportDiary"));

    // The summary values shared by entries and their stored workouts.
    auto &summary = model->addEntity(QStringLiteral("ASWorkoutSummary"), QStringLiteral("ASWorkoutSummary"));
    // No object is made of an abstract entity itself; this one hands its 18 attributes down:
    // additionalProperties, title, date, numLaps and the 14 doubles below. ASActivity adds 8 of
    // its own and has 26, ASStoredWorkout adds 1 and has 19.
    summary.setAbstract(true);
    addAdditionalProperties(summary);
    summary.addAttribute(QStringLiteral("title"), AttributeType::String).indexed = true;
    summary.addAttribute(QStringLiteral("date"), AttributeType::Date).indexed = true;
    summary.addAttribute(QStringLiteral("numLaps"), AttributeType::Integer32);
    addDoubles(summary, {"duration", "movingDuration", "distance", "avgHeartRate", "maxHeartRate", "avgSpeed",
                         "maxSpeed", "calories", "ascent", "descent", "avgCadence", "maxCadence", "avgPower",
                         "maxPower"});

    // The last argument is the parent entity. Title, date and distance are therefore not declared
    // again, and an entry and its stored workout each hold their own summary values.
    auto &activity = model->addEntity(QStringLiteral("ASActivity"), QStringLiteral("ASActivity"),
                                      QStringLiteral("ASWorkoutSummary"));
    activity.addAttribute(QStringLiteral("identifier"), AttributeType::String).indexed = true;
    activity.addAttribute(QStringLiteral("flagged"), AttributeType::Boolean);
    addDoubles(activity, {"fitness", "temperature", "weight", "bodyFat"});
    activity.addAttribute(QStringLiteral("weather"), AttributeType::String);
    activity.addAttribute(QStringLiteral("workoutType"), AttributeType::String);
    activity.addToOne(QStringLiteral("belongsToSportDiary"), QStringLiteral("ASSportDiary"), QStringLiteral("activities"));
    // To-many at both ends, so an entry can belong to several periods at once.
    activity.addToMany(QStringLiteral("historyPeriods"), QStringLiteral("ASHistoryPeriod"), QStringLiteral("activities"));
    // Cascade is set from the entry to its workout. The inverse on ASStoredWorkout sets no such
    // rule, so the deletion is declared in one direction.
    activity.addToOne(QStringLiteral("storedWorkout"), QStringLiteral("ASStoredWorkout"),
                      QStringLiteral("belongsToActivity"))
        .deleteRule = DeleteRule::Cascade;
    activity.addToMany(QStringLiteral("annotations"), QStringLiteral("ASAnnotation"), QStringLiteral("belongsToActivity"))
        .deleteRule = DeleteRule::Cascade;
    activity.addToOne(QStringLiteral("equipment"), QStringLiteral("ASEquipment"), QStringLiteral("activities"));
    activity.addToOne(QStringLiteral("storedRoute"), QStringLiteral("ASStoredRoute"), QStringLiteral("activities"));

    auto &storedWorkout = model->addEntity(QStringLiteral("ASStoredWorkout"), QStringLiteral("ASStoredWorkout"),
                                           QStringLiteral("ASWorkoutSummary"));
    // Has to be a reference: the settings below are made on the description inside the entity, and
    // a copy would lose them.
    auto &workout = storedWorkout.addAttribute(QStringLiteral("workout"), AttributeType::Transformable);
    workout.valueTransformerName = WorkoutToDataTransformer::Name;
    // A recording is large: it is read only when the workout itself is asked for.
    workout.allowsExternalBinaryDataStorage = true;
    storedWorkout.addToOne(QStringLiteral("belongsToActivity"), QStringLiteral("ASActivity"),
                           QStringLiteral("storedWorkout"));

    auto &period = model->addEntity(QStringLiteral("ASHistoryPeriod"), QStringLiteral("ASHistoryPeriod"));
    addAdditionalProperties(period);
    // One-way: ASSportDiary declares no relationship back to its periods, so they are found by a
    // lookup, which the compound index below serves.
    period.addToOne(QStringLiteral("belongsToSportDiary"), QStringLiteral("ASSportDiary"));
    period.addAttribute(QStringLiteral("type"), AttributeType::Integer32);
    period.addAttribute(QStringLiteral("index"), AttributeType::Integer64);
    period.addAttribute(QStringLiteral("startDate"), AttributeType::Date);
    period.addAttribute(QStringLiteral("endDate"), AttributeType::Date);
    period.addAttribute(QStringLiteral("title"), AttributeType::String);
    period.addToMany(QStringLiteral("activities"), QStringLiteral("ASActivity"), QStringLiteral("historyPeriods"));
    // Periods are looked up by diary, type and index together.
    period.addIndex({QStringLiteral("belongsToSportDiary"), QStringLiteral("type"), QStringLiteral("index")});

    auto &annotation = model->addEntity(QStringLiteral("ASAnnotation"), QStringLiteral("ASAnnotation"));
    addAdditionalProperties(annotation);
    annotation.addToOne(QStringLiteral("belongsToActivity"), QStringLiteral("ASActivity"), QStringLiteral("annotations"));
    annotation.addAttribute(QStringLiteral("index"), AttributeType::Integer32);
    annotation.addAttribute(QStringLiteral("date"), AttributeType::Date);
    annotation.addAttribute(QStringLiteral("text"), AttributeType::String);
    annotation.addAttribute(QStringLiteral("title"), AttributeType::String);
    annotation.addAttribute(QStringLiteral("imageData"), AttributeType::Binary);
    annotation.addAttribute(QStringLiteral("isPublic"), AttributeType::Boolean);
    annotation.addAttribute(QStringLiteral("published"), AttributeType::Date);

    auto &equipment = model->addEntity(QStringLiteral("ASEquipment"), QStringLiteral("ASEquipment"));
    addAdditionalProperties(equipment);
    equipment.addAttribute(QStringLiteral("identifier"), AttributeType::String);
    // The index is on the title; the identifier above has none, unlike that of diaries, entries
    // and routes.
    equipment.addAttribute(QStringLiteral("title"), AttributeType::String).indexed = true;
    equipment.addAttribute(QStringLiteral("date"), AttributeType::Date);
    equipment.addAttribute(QStringLiteral("weight"), AttributeType::Double);
    equipment.addAttribute(QStringLiteral("imageData"), AttributeType::Binary);
    equipment.addToMany(QStringLiteral("activities"), QStringLiteral("ASActivity"), QStringLiteral("equipment"));

    // Stored routes have no class of their own.
    auto &route = model->addEntity(QStringLiteral("ASStoredRoute"));
    route.addAttribute(QStringLiteral("identifier"), AttributeType::String).indexed = true;
    route.addAttribute(QStringLiteral("title"), AttributeType::String);
    route.addAttribute(QStringLiteral("date"), AttributeType::Date);
    auto &track = route.addAttribute(QStringLiteral("track"), AttributeType::Transformable);
    track.valueTransformerName = TrackToDataTransformer::Name;
    track.allowsExternalBinaryDataStorage = true;
    addDoubles(route, {"distance", "duration", "ascent", "descent"});
    route.addToMany(QStringLiteral("activities"), QStringLiteral("ASActivity"), QStringLiteral("storedRoute"));

    model->setVersionIdentifiers({VersionIdentifier});
    return model;
}

platform::ManagedObjectModelPtr ActivityStoreModel::managedObjectModel()
{
    // Initialised on the first call. The language makes concurrent first callers wait, and if the
    // building throws, the next call tries again.
    static const platform::ManagedObjectModelPtr model = [] {
        registerValueTransformers();
        auto built = makeModel();
        // Comes after the whole layout exists. Later callers get the same pointer, so a change
        // made through it would show for all of them.
        built->finish();
        return built;
    }();
    return model;
}
