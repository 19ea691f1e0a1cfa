/*
 * Builds the track network's store model in code and supplies the step that upgrades older stores.
 * buildModel registers the value transformers, then lets three helpers add entities, attributes,
 * relationships and indexes to an empty model; the version number decides whether paths carry the
 * ends of their course. model() finishes the current version once and shares it, and
 * migrationSteps pairs a finished version 1 with it. During that migration addCourseEnds works on
 * dumped rows and fills the new path attributes from the stored courses. Entities refer to each
 * other by name, so both sides of a relationship must be edited together.
 */
#include "TNModelDescription.h"

#include "TNCourseLocationsValueTransformer.h"
#include "TNLocation.h"

#include "Platform/Store/ColorValueTransformer.h"
#include "Platform/Store/PredicateValueTransformer.h"
#include "Platform/Store/SortDescriptorsValueTransformer.h"

#include <array>
#include <mutex>
#include <optional>

using platform::AttributeType;
using platform::DeleteRule;
using platform::EntityDescription;

namespace TNModelDescriptionFile {

// The stored attributes every entity on the managed-object base carries.
void addManagedObjectBase(EntityDescription &entity)
{
    // Called for entities without a parent; a child entity gets these attributes through its
    // parent. Of the eight, the two identifier attributes are indexed, so a search by title or
    // date has no index from here to use.
    entity.addAttribute(QStringLiteral("identifier"), AttributeType::String).indexed = true;
    entity.addAttribute(QStringLiteral("identifierHash"), AttributeType::Integer64).indexed = true;
    entity.addAttribute(QStringLiteral("creationDate"), AttributeType::Date);
    entity.addAttribute(QStringLiteral("modificationDate"), AttributeType::Date);
    entity.addAttribute(QStringLiteral("revision"), AttributeType::Integer32);
    entity.addAttribute(QStringLiteral("title"), AttributeType::String);
    entity.addAttribute(QStringLiteral("comment"), AttributeType::String);
    // No transformer is named here, unlike the attributes added through addTransformable, so the
    // store's own handling of an unnamed transformable applies.
    entity.addAttribute(QStringLiteral("additionalProperties"), AttributeType::Transformable);
}

// The attribute keeps the transformer's name, not the transformer. A new transformer used with
// this helper needs its ensureRegistered call in buildModel as well.
void addTransformable(EntityDescription &entity, const QString &name, const QString &transformer)
{
    entity.addAttribute(name, AttributeType::Transformable).valueTransformerName = transformer;
}

// A course's locations are kept as one value with a transformer of their own: the stream
// operators of the platform's location are not there to fall back on.
void addCourseLocations(EntityDescription &course)
{
    auto &locations = course.addAttribute(QStringLiteral("locations"), AttributeType::Transformable);
    locations.valueTransformerName = TNCourseLocationsValueTransformer::transformerName();
    // Permits the store to keep the encoded course outside the database row, which suits a value
    // that grows with the number of points.
    locations.allowsExternalBinaryDataStorage = true;
}

void addLocations(platform::ManagedObjectModel &model)
{
    // The relationships below name TNPath and TNRegion before those entities are added, which
    // works because destinations are given as names.
    auto &location = model.addEntity(QStringLiteral("TNLocation"), QStringLiteral("TNLocation"));
    addManagedObjectBase(location);
    // Both integers are in TNLocation's index units: 45 degrees is stored as 45 / (45 / 2^29) =
    // 536870912. The conversion clamps its result into the 32-bit range, so Integer32 can hold it.
    location.addAttribute(QStringLiteral("latitude_i"), AttributeType::Integer32);
    location.addAttribute(QStringLiteral("longitude_i"), AttributeType::Integer32);
    // The one default value in this model: a location inserted without a perimeter starts with 3
    // metres.
    location.addAttribute(QStringLiteral("perimeter"), AttributeType::Double).defaultValue = 3.0;
    location.addAttribute(QStringLiteral("altitude"), AttributeType::Double);
    location.addAttribute(QStringLiteral("horizontalAccuracy"), AttributeType::Double);
    location.addAttribute(QStringLiteral("verticalAccuracy"), AttributeType::Double);
    location.addAttribute(QStringLiteral("flagged"), AttributeType::Boolean);
    addTransformable(location, QStringLiteral("color"), platform::ColorValueTransformer::transformerName());
    // The last name is the way back: TNPath declares "nodes" with "paths" as its inverse. Renaming
    // one side means changing the other declaration too.
    location.addToMany(QStringLiteral("paths"), QStringLiteral("TNPath"), QStringLiteral("nodes"));
    location.addToMany(QStringLiteral("regions"), QStringLiteral("TNRegion"), QStringLiteral("locations"));
    // Box queries look locations up by both integers at once.
    location.addIndex({QStringLiteral("latitude_i"), QStringLiteral("longitude_i")});

    // The parent entity supplies the base attributes, the coordinates and the links to paths and
    // regions, so addManagedObjectBase is not called again here.
    auto &landmark = model.addEntity(QStringLiteral("TNLandmark"), QStringLiteral("TNLandmark"), QStringLiteral("TNLocation"));
    landmark.addAttribute(QStringLiteral("type"), AttributeType::Integer64);
    landmark.addAttribute(QStringLiteral("qualifiedForActivities"), AttributeType::Integer64);
    landmark.addAttribute(QStringLiteral("toponym"), AttributeType::String);
    landmark.addAttribute(QStringLiteral("rating"), AttributeType::Double);
}

// Both versions of the model pass through here. Anything added outside the version check also
// changes the version 1 description, which migrationSteps uses as its source model.
void addPaths(platform::ManagedObjectModel &model, int version)
{
    auto &abstractPath = model.addEntity(QStringLiteral("TNAbstractPath"), QStringLiteral("TNAbstractPath"));
    // Abstract, so records are made of TNPath or TNRoute, which share the attributes and the
    // bounds index declared here.
    abstractPath.setAbstract(true);
    addManagedObjectBase(abstractPath);
    abstractPath.addAttribute(QStringLiteral("singleDirection"), AttributeType::Boolean);
    abstractPath.addAttribute(QStringLiteral("distance"), AttributeType::Double);
    abstractPath.addAttribute(QStringLiteral("ascent"), AttributeType::Double);
    abstractPath.addAttribute(QStringLiteral("descent"), AttributeType::Double);
    addTransformable(abstractPath, QStringLiteral("color"), platform::ColorValueTransformer::transformerName());
    abstractPath.addAttribute(QStringLiteral("flagged"), AttributeType::Boolean);
    // The same four names are spelled out again in TNPath's region predicate, and a rename has to
    // reach both places.
    for (const char *bound : {"regionMinLatitude_i", "regionMinLongitude_i", "regionMaxLatitude_i", "regionMaxLongitude_i"})
        abstractPath.addAttribute(QString::fromLatin1(bound), AttributeType::Integer32);
    // Region queries compare the four bounds of the course's box.
    abstractPath.addIndex({QStringLiteral("regionMinLatitude_i"), QStringLiteral("regionMaxLatitude_i"),
                           QStringLiteral("regionMinLongitude_i"), QStringLiteral("regionMaxLongitude_i")});

    // Paths and routes both keep "course" and "regions", each with its own destination or inverse.
    auto &path = model.addEntity(QStringLiteral("TNPath"), QStringLiteral("TNPath"), QStringLiteral("TNAbstractPath"));
    path.addAttribute(QStringLiteral("feature"), AttributeType::String);
    path.addAttribute(QStringLiteral("perimeter"), AttributeType::Double);
    path.addAttribute(QStringLiteral("startLocationIdentifier"), AttributeType::String);
    // The first and the last point of the course, in location units; none where not known.
    if (version >= 2)
        for (const QString &end : TNModelDescription::courseEndKeys())
            path.addAttribute(end, AttributeType::Integer32);
    path.addToMany(QStringLiteral("nodes"), QStringLiteral("TNLocation"), QStringLiteral("paths"), true);
    // Deleting a path takes its profiles with it, and the same rule below takes its course. Nodes
    // and regions get no cascade, because other paths can share them.
    path.addToMany(QStringLiteral("profiles"), QStringLiteral("TNPathProfile"), QStringLiteral("path")).deleteRule =
        DeleteRule::Cascade;
    path.addToOne(QStringLiteral("course"), QStringLiteral("TNPathCourse"), QStringLiteral("belongsToPath")).deleteRule =
        DeleteRule::Cascade;
    path.addToMany(QStringLiteral("regions"), QStringLiteral("TNRegion"), QStringLiteral("paths"));

    // A course record holds its points and the link back to its path, with no identifier or dates.
    // Since the points sit in a record of their own, a path can be read without them.
    auto &pathCourse = model.addEntity(QStringLiteral("TNPathCourse"));
    addCourseLocations(pathCourse);
    pathCourse.addToOne(QStringLiteral("belongsToPath"), QStringLiteral("TNPath"), QStringLiteral("course"));

    auto &route = model.addEntity(QStringLiteral("TNRoute"), QStringLiteral("TNRoute"), QStringLiteral("TNAbstractPath"));
    route.addAttribute(QStringLiteral("toponym"), AttributeType::String);
    route.addAttribute(QStringLiteral("qualifiedForActivities"), AttributeType::Integer64);
    route.addAttribute(QStringLiteral("accessibility"), AttributeType::Integer64);
    route.addAttribute(QStringLiteral("rating"), AttributeType::Double);
    route.addAttribute(QStringLiteral("duration"), AttributeType::Double);
    route.addToMany(QStringLiteral("collections"), QStringLiteral("TNCollection"), QStringLiteral("routes"), true);
    route.addToOne(QStringLiteral("course"), QStringLiteral("TNRouteCourse"), QStringLiteral("belongsToCourse")).deleteRule =
        DeleteRule::Cascade;
    // A route refers to TNRouteCourse twice, once for its course and once for its transit
    // locations. Each role has its own inverse, since with a single one a record could not tell
    // which of the two it serves.
    route.addToOne(QStringLiteral("transitLocations_i"), QStringLiteral("TNRouteCourse"),
                   QStringLiteral("belongsToTransitLocations"))
        .deleteRule = DeleteRule::Cascade;
    route.addToMany(QStringLiteral("regions"), QStringLiteral("TNRegion"), QStringLiteral("routes"));

    auto &routeCourse = model.addEntity(QStringLiteral("TNRouteCourse"));
    addCourseLocations(routeCourse);
    routeCourse.addToOne(QStringLiteral("belongsToCourse"), QStringLiteral("TNRoute"), QStringLiteral("course"));
    routeCourse.addToOne(QStringLiteral("belongsToTransitLocations"), QStringLiteral("TNRoute"),
                         QStringLiteral("transitLocations_i"));

    auto &profile = model.addEntity(QStringLiteral("TNPathProfile"), QStringLiteral("TNPathProfile"));
    addManagedObjectBase(profile);
    profile.addAttribute(QStringLiteral("accessibility"), AttributeType::Integer64);
    profile.addAttribute(QStringLiteral("qualifiedForActivities"), AttributeType::Integer64);
    profile.addAttribute(QStringLiteral("rating"), AttributeType::Double);
    profile.addAttribute(QStringLiteral("visits"), AttributeType::Integer64);
    profile.addToOne(QStringLiteral("path"), QStringLiteral("TNPath"), QStringLiteral("profiles"));
}

void addCollectionsRegionsAndRecords(platform::ManagedObjectModel &model)
{
    auto &collection = model.addEntity(QStringLiteral("TNCollection"), QStringLiteral("TNCollection"));
    addManagedObjectBase(collection);
    collection.addAttribute(QStringLiteral("isSystem"), AttributeType::Boolean);
    collection.addAttribute(QStringLiteral("isDynamic"), AttributeType::Boolean);
    addTransformable(collection, QStringLiteral("predicate_i"), platform::PredicateValueTransformer::transformerName());
    collection.addAttribute(QStringLiteral("flagged"), AttributeType::Boolean);
    addTransformable(collection, QStringLiteral("color"), platform::ColorValueTransformer::transformerName());
    addTransformable(collection, QStringLiteral("sortDescriptor"), platform::SortDescriptorsValueTransformer::transformerName());
    // Many-to-many: a route can be in several collections, and with no cascade on either side,
    // deleting a collection does not delete its routes.
    collection.addToMany(QStringLiteral("routes"), QStringLiteral("TNRoute"), QStringLiteral("collections"), true);

    auto &region = model.addEntity(QStringLiteral("TNRegion"), QStringLiteral("TNRegion"));
    addManagedObjectBase(region);
    region.addAttribute(QStringLiteral("regionLongitude_i"), AttributeType::Integer32);
    region.addAttribute(QStringLiteral("regionLatitude_i"), AttributeType::Integer32);
    region.addToMany(QStringLiteral("locations"), QStringLiteral("TNLocation"), QStringLiteral("regions"));
    region.addToMany(QStringLiteral("paths"), QStringLiteral("TNPath"), QStringLiteral("regions"));
    region.addToMany(QStringLiteral("routes"), QStringLiteral("TNRoute"), QStringLiteral("regions"));
    // One region per tile.
    region.addIndex({QStringLiteral("regionLongitude_i"), QStringLiteral("regionLatitude_i")}, true);

    auto &settings = model.addEntity(QStringLiteral("TNSettings"));
    settings.addAttribute(QStringLiteral("key"), AttributeType::String);
    settings.addAttribute(QStringLiteral("category"), AttributeType::String);
    settings.addAttribute(QStringLiteral("index"), AttributeType::Integer64).indexed = true;
    settings.addAttribute(QStringLiteral("value"), AttributeType::String);
    settings.addAttribute(QStringLiteral("creationDate"), AttributeType::Date);
    // One record per key and category: two settings never share a record.
    settings.addIndex({QStringLiteral("key"), QStringLiteral("category")}, true);

    // Identifier, title and entity name are held as plain text with no relationship, so the record
    // can outlast the object it describes.
    auto &deleted = model.addEntity(QStringLiteral("TNDeletedObject"));
    deleted.addAttribute(QStringLiteral("identifier"), AttributeType::String).indexed = true;
    deleted.addAttribute(QStringLiteral("modificationDate"), AttributeType::Date);
    deleted.addAttribute(QStringLiteral("title"), AttributeType::String);
    deleted.addAttribute(QStringLiteral("objectEntity"), AttributeType::String);
}

// Version 2 keeps the ends of each path's course with the path: a store of version 1 gets them
// from the courses it holds. A path whose course does not read keeps none, which its
// comparisons take as not known.
bool addCourseEnds(platform::SQLiteStore::Dump &dump)
{
    // Finds a course row by its key without scanning all rows for each path. The values point into
    // dump.rows, so no row may be added or removed until the second loop is done.
    QHash<qint64, const platform::SQLiteStore::Dump::Row *> courses;
    for (const auto &row : std::as_const(dump.rows))
        if (row.entityName == QStringLiteral("TNPathCourse"))
            courses.insert(row.pk, &row);
    // The keys are matched by position with the degrees array below: start latitude, start
    // longitude, end latitude, end longitude. Reordering one without the other would store
    // latitudes as longitudes.
    const QStringList keys = TNModelDescription::courseEndKeys();
    for (auto &row : dump.rows) {
        if (row.entityName != QStringLiteral("TNPath") || !row.toOne.contains(QStringLiteral("course")))
            continue;
        // The second part of the link is the key of the course row. If no such row was dumped, the
        // lookup gives a null pointer and the path is left without ends.
        const auto *course = courses.value(row.toOne.value(QStringLiteral("course")).second);
        if (!course)
            continue;
        // The points may arrive as a decoded list or still as the transformer's bytes. Both become
        // an optional, which is empty when the bytes cannot be decoded.
        const QVariant stored = course->values.value(QStringLiteral("locations"));
        const auto locations = stored.metaType() == QMetaType::fromType<QList<platform::Location>>()
                                   ? std::optional(stored.value<QList<platform::Location>>())
                                   : TNCourseLocationsValueTransformer::locationsWithData(stored.toByteArray());
        // An empty list has no first or last element to read, so it is treated like a course that
        // cannot be decoded.
        if (!locations || locations->isEmpty())
            continue;
        const auto first = locations->first().coordinate();
        const auto last = locations->last().coordinate();
        const std::array<double, 4> degrees{first.latitude, first.longitude, last.latitude, last.longitude};
        // A course from (45, -90) to (22.5, 0) gives 536870912, -1073741824, 268435456 and 0. Zero
        // is therefore a real angle; an unknown end is shown by the value being absent.
        for (int i = 0; i < 4; ++i)
            row.values.insert(keys[i], int(TNLocation::tranformLocationDegreesToLocationIndex(degrees[std::size_t(i)])));
    }
    // Paths skipped above do not count as a failure, so one unreadable course does not make the
    // whole step report an error.
    return true;
}

} // namespace TNModelDescriptionFile

using namespace TNModelDescriptionFile;

// Each call makes a separate model that still has to be finished. The transformers are registered
// before the first entity is added, so that a name carried by an attribute can be resolved by
// whoever uses the model.
platform::ManagedObjectModelPtr TNModelDescription::buildModel(int version)
{
    platform::PredicateValueTransformer::ensureRegistered();
    platform::SortDescriptorsValueTransformer::ensureRegistered();
    platform::ColorValueTransformer::ensureRegistered();
    TNCourseLocationsValueTransformer::ensureRegistered();
    auto model = std::make_shared<platform::ManagedObjectModel>();
    addLocations(*model);
    addPaths(*model, version);
    addCollectionsRegionsAndRecords(*model);
    model->setVersionIdentifiers({versionIdentifier(version)});
    return model;
}

QList<platform::StoreMigrationStep> TNModelDescription::migrationSteps()
{
    // Built on the first call and kept for the life of the process. A version 1 that does not
    // finish is kept as null and not tried again.
    static const platform::ManagedObjectModelPtr versionOne = [] {
        auto model = buildModel(1);
        platform::Error error;
        return model->finish(&error) ? model : nullptr;
    }();
    // Without both models there is no step to describe, and the caller gets an empty list.
    if (!versionOne || !model())
        return {};
    platform::StoreMigrationStep step;
    step.sourceModel = versionOne;
    step.destinationModel = model();
    step.completion = addCourseEnds;
    // The two entities whose rows addCourseEnds looks at: paths to fill and courses to read. If
    // that function comes to need another entity, it belongs in this list too.
    step.completionEntities = {QStringLiteral("TNPath"), QStringLiteral("TNPathCourse")};
    return {step};
}

platform::ManagedObjectModelPtr TNModelDescription::model()
{
    static std::once_flag once;
    static platform::ManagedObjectModelPtr shared;
    // Threads that arrive during the first call wait here until the model is finished, and later
    // calls just read the pointer. A failed build is not repeated: the result stays null for the
    // rest of the process, and migrationSteps then returns no steps.
    std::call_once(once, [] {
        auto model = buildModel();
        platform::Error error;
        // The description is fixed code: a model that does not finish is a programming error
        // that the model tests catch; callers then get no model rather than a broken one.
        if (model->finish(&error))
            shared = model;
        else
            qCritical("TrackNetwork model does not finish: %s", qPrintable(error.localizedDescription()));
    });
    return shared;
}
