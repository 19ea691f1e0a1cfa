/*
 * Holds way points, sections and routes as three ordered lists without duplicates, rebuilds them
 * from a property list dictionary and writes them back as one. Reading goes from file to
 * dictionary to element forms, with one mapping from id to rebuilt element passed along, so routes
 * can find the sections read before them. A reading that fails leaves the snapshot empty and
 * reports why through the error. Writing merges the user info, the element forms and a description
 * of the program into one root dictionary. The three lists share one set of element addresses,
 * which has to change together with them.
 */
#include "MRModelSnapshot.h"

#include "Date+ISO8601.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRWayPoint.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileData.h"
#include "Platform/Foundation/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <functional>
#include <utility>

namespace {

const auto mrModelSnapshotRegistration =
    platform::ClassRegistration<MRModelSnapshot, platform::Object>(QStringLiteral("MRModelSnapshot"));

// Appends an element unless it is null or already held, and tells whether it did. Identity is the
// object's address, not its id or name, so two objects with equal ids are both kept. The list
// keeps the order of insertion, while the address set makes the duplicate check independent of the
// list's length.
template<typename T>
bool addToSet(QList<std::shared_ptr<T>> &set, QSet<const void *> &members, const std::shared_ptr<T> &element)
{
    if (!element || members.contains(element.get()))
        return false;
    members.insert(element.get());
    set.append(element);
    return true;
}

// Elements written between two calls of the caller's block.
constexpr qsizetype ElementsBetweenCalls = 64;

// The callback may be empty, and then it is not called. It runs after every 64th form of one list:
// 130 elements give calls after 64 and 128, and the count starts again for the next list. The loop
// walks the snapshot's own list, so the callback must not add or remove elements.
template<typename T>
QVariantList formsOf(const QList<std::shared_ptr<T>> &set, const std::function<void()> &betweenElements)
{
    QVariantList forms;
    forms.reserve(set.size());
    for (const auto &element : set) {
        forms.append(element->serialize());
        if (betweenElements && forms.size() % ElementsBetweenCalls == 0)
            betweenElements();
    }
    return forms;
}

// Returns the first element, in insertion order, whose key equals the text exactly, including
// case, or null when there is none. Later elements with the same key are not reachable this way.
template<typename T, typename Key>
std::shared_ptr<T> firstWith(const QList<std::shared_ptr<T>> &set, const QString &text, Key key)
{
    for (const auto &element : set) {
        if (key(*element) == text)
            return element;
    }
    return nullptr;
}

// The entry of a "selection" or "mutation" dictionary with each id replaced by the element the
// reading rebuilt under it; values the mapping does not know (ids of elements not rebuilt,
// lists of ids, names) stay as they are.
QVariantMap mappedEntries(const QVariantMap &entries, const MRSerializationMapping &mapping)
{
    QVariantMap mapped;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        const QVariant &value = it.value();
        const platform::ObjectPtr object =
            value.typeId() == QMetaType::QString ? mapping.value(value.toString()) : nullptr;
        mapped.insert(it.key(), object ? platform::toVariant(object) : value);
    }
    return mapped;
}

// The number of dictionaries under "trackPoints" of a section form's track: what the rebuilt
// track must hold when none of its points was refused.
qsizetype serializedTrackPointCount(const QVariantMap &sectionForm)
{
    // A missing track or point list converts to an empty container, so the count is 0 and a
    // section without a track expects no points. Entries that are not dictionaries are not
    // counted: a list of five with one string in it gives 4.
    const QVariantMap track = sectionForm.value(QStringLiteral("track")).toMap();
    qsizetype count = 0;
    for (const QVariant &point : track.value(QStringLiteral("trackPoints")).toList()) {
        if (point.typeId() == QMetaType::QVariantMap)
            ++count;
    }
    return count;
}

// Names a form in an error text by its quoted id. An id that is absent or not a string is reported
// as missing instead of being converted.
QString describedForm(const QVariantMap &form)
{
    const QVariant id = form.value(MRModelSnapshot::IDKey);
    return id.typeId() == QMetaType::QString ? QStringLiteral("\"%1\"").arg(id.toString())
                                             : QStringLiteral("without id");
}

} // namespace

MRModelSnapshot::MRModelSnapshot() = default;

MRModelSnapshot::~MRModelSnapshot() = default;

// ---- Reading ----

bool MRModelSnapshot::failReading(platform::Error *error, const QString &reason)
{
    // Elements read before the damage was found are dropped, so a caller never sees half a
    // snapshot. The result is returned directly by the reading methods as their own.
    removeAllObjects();
    return platform::setError(error, platform::Error::withDescription(platform::Error::CocoaDomain,
                                                                      platform::PropertyList::ReadCorruptError,
                                                                      QStringLiteral("The model snapshot is damaged."),
                                                                      reason));
}

bool MRModelSnapshot::initWithContentsOfFile(const QString &path, platform::Error *error)
{
    // Cleared before the file is touched, so that a file that cannot be read or parsed also leaves
    // an empty snapshot instead of the previous content.
    removeAllObjects();
    platform::Error readError;
    const QByteArray data = platform::FileData::read(path, &readError);
    if (data.isNull())
        return platform::setError(error, readError);
    const QVariant root = platform::PropertyList::read(data, &readError);
    if (!root.isValid())
        return platform::setError(error, readError);
    // An empty root dictionary is refused here, although initWithDictionary accepts one as an
    // empty snapshot: a file is expected to hold at least something.
    const QVariantMap dictionary = root.toMap();
    if (root.typeId() != QMetaType::QVariantMap || dictionary.isEmpty())
        return failReading(error, QStringLiteral("%1 holds no snapshot dictionary.").arg(path));
    // The mapping lives only for this call. A caller that needs to look up the rebuilt elements by
    // id has to use initWithDictionary with a mapping of its own.
    MRSerializationMapping mapping;
    return initWithDictionary(dictionary, mapping, error);
}

bool MRModelSnapshot::initWithDictionary(const QVariantMap &dictionary, MRSerializationMapping &mapping)
{
    return initWithDictionary(dictionary, mapping, nullptr);
}

bool MRModelSnapshot::initWithDictionary(const QVariantMap &dictionary, MRSerializationMapping &mapping,
                                         platform::Error *error)
{
    removeAllObjects();
    // Missing or empty contents count as an empty snapshot and succeed at once; the selection and
    // mutation entries are then not looked at, and no mapped entries appear in the user info.
    const auto contents = dictionary.constFind(ContentsKey);
    if (contents == dictionary.constEnd())
        return true;
    if (contents->typeId() != QMetaType::QVariantMap)
        return failReading(error, QStringLiteral("\"contents\" is no dictionary."));
    if (contents->toMap().isEmpty())
        return true;
    if (!setContentWithSerializedObjects(contents->toMap(), mapping, error))
        return false;

    // This has to follow the rebuilding of the elements: the mapping knows their ids only then,
    // and setContentWithSerializedObjects clears the user info when it starts.
    const std::pair<QString, QString> mappedEntryKeys[] = {{MutationKey, MappedMutationKey},
                                                          {SelectionKey, MappedSelectionKey}};
    for (const auto &[key, mappedKey] : mappedEntryKeys) {
        const QVariant entries = dictionary.value(key);
        if (entries.isValid() && entries.typeId() != QMetaType::QVariantMap)
            return failReading(error, QStringLiteral("\"%1\" is no dictionary.").arg(key));
        // An absent entry converts to an empty dictionary, so after this loop both mapped keys
        // exist in the user info, possibly with nothing under them.
        _userInfo.insert(mappedKey, mappedEntries(entries.toMap(), mapping));
    }
    return true;
}

bool MRModelSnapshot::setContentWithSerializedObjects(const QVariantMap &contents, MRSerializationMapping &mapping,
                                                      platform::Error *error)
{
    // Also discards the user info and the saved state, not just the elements, so anything to be
    // kept beside the new content must be set after this call.
    removeAllObjects();
    // Every form of one kind, in order: each must be a dictionary that rebuilds its element.
    const auto rebuild = [&](const QString &key, const QString &kind,
                             const std::function<bool(const QVariantMap &, QString *reason)> &make) {
        // A kind that is absent is not an error, since serialize leaves out empty lists. A key
        // that is present must hold an array, though, and the first bad form ends the reading.
        const auto found = contents.constFind(key);
        if (found == contents.constEnd())
            return true;
        if (found->typeId() != QMetaType::QVariantList)
            return failReading(error, QStringLiteral("\"%1\" is no array.").arg(key));
        const QVariantList forms = found->toList();
        for (qsizetype i = 0; i < forms.size(); ++i) {
            if (forms.at(i).typeId() != QMetaType::QVariantMap)
                return failReading(error, QStringLiteral("The %1 at %2 is no dictionary.").arg(kind).arg(i));
            QString reason;
            if (!make(forms.at(i).toMap(), &reason)) {
                // One arg() for all: the form quotes the document, whose own "%3" must stay as it is.
                return failReading(error, QStringLiteral("The %1 %2 at %3 cannot be read%4.")
                                              .arg(kind, describedForm(forms.at(i).toMap()), QString::number(i),
                                                   reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
            }
        }
        return true;
    };

    // The order matters, and && stops at the first kind that fails. A route raises when none of
    // its sections is known, so sections must be in the mapping before routes are read.
    const bool read =
        rebuild(WayPointsKey, QStringLiteral("way point"),
                [&](const QVariantMap &form, QString *) {
                    auto wayPoint = std::make_shared<MRWayPoint>();
                    if (!wayPoint->initWithDictionary(form, mapping))
                        return false;
                    addWayPoint(wayPoint);
                    return true;
                })
        && rebuild(SectionsKey, QStringLiteral("section"),
                   [&](const QVariantMap &form, QString *reason) {
                       auto section = std::make_shared<MRSection>();
                       if (!section->initWithDictionary(form, mapping))
                           return false;
                       // The track leaves out points whose forms it refuses; a snapshot with
                       // such a point is damaged, not shorter.
                       const qsizetype expected = serializedTrackPointCount(form);
                       // With four point dictionaries in the form and three points in the rebuilt
                       // track, the reading fails with "1 of its 4 track points are damaged".
                       if (qsizetype(section->trackPointCount()) != expected) {
                           *reason = QStringLiteral("%1 of its %2 track points are damaged")
                                         .arg(expected - qsizetype(section->trackPointCount()))
                                         .arg(expected);
                           return false;
                       }
                       addSection(section);
                       return true;
                   })
        && rebuild(RoutesKey, QStringLiteral("route"), [&](const QVariantMap &form, QString *reason) {
               auto route = std::make_shared<MRRoute>();
               // A route without its start or without any known section raises while reading.
               try {
                   // Turns the exception into an ordinary reading failure that carries its reason.
                   // Other exception types pass through to the caller.
                   if (!route->initWithDictionary(form, mapping))
                       return false;
               } catch (const platform::InternalInconsistencyException &exception) {
                   *reason = exception.reason();
                   return false;
               }
               addRoute(route);
               return true;
           });
    return read;
}

// ---- Writing ----

QString MRModelSnapshot::serializedObjectID() const
{
    return generatedSerializedObjectID(this);
}

QVariantMap MRModelSnapshot::serialize() const
{
    return serialize(std::function<void()>());
}

// Builds the root dictionary from the current content. The callback gets its turns while the lists
// are being walked, so the snapshot must stay unchanged until this returns.
QVariantMap MRModelSnapshot::serialize(const std::function<void()> &betweenElements) const
{
    // The id is written even when there are no elements, so the contents of an empty snapshot are
    // not an empty dictionary.
    QVariantMap contents{{IDKey, serializedObjectID()}};
    if (!_waypoints.isEmpty())
        contents.insert(WayPointsKey, formsOf(_waypoints, betweenElements));
    if (!_sections.isEmpty())
        contents.insert(SectionsKey, formsOf(_sections, betweenElements));
    if (!_routes.isEmpty())
        contents.insert(RoutesKey, formsOf(_routes, betweenElements));

    QVariantMap bundle{
        {PrincipalClassKey, className()},
        {DateKey, ISO8601::asUTCString(platform::Date::now())},
    };
    const platform::Bundle &main = platform::Bundle::main();
    for (const QString &key : {platform::Bundle::VersionKey, platform::Bundle::IdentifierKey}) {
        const QVariant value = main.objectForInfoDictionaryKey(key);
        // A key the bundle does not define gives an invalid value, which a property list cannot
        // represent, so it is left out.
        if (value.isValid())
            bundle.insert(key, value);
    }

    // The user info goes in first, so the contents and bundle entries replace any user info stored
    // under the same keys.
    QVariantMap root = _userInfo;
    root.insert(ContentsKey, contents);
    root.insert(BundleKey, bundle);
    return root;
}

// Keeps the serialized form as it is now for writeSavedStateToFile. Elements added or removed
// afterwards do not reach it until the next call, and removeAllObjects discards it.
void MRModelSnapshot::save()
{
    _savedSerializedState = serialize();
}

// Writes the current content, not the state kept by save. The unnamed flag has no effect: the data
// always goes through QSaveFile, which replaces the target only on commit, so an existing file
// survives a failed write.
bool MRModelSnapshot::writeToFile(const QString &path, bool, platform::Error *error) const
{
    // XML: the document controller recognises a snapshot file by the class name in its text.
    platform::Error writeError;
    const QByteArray data =
        platform::PropertyList::write(serialize(), platform::PropertyList::Format::Xml, &writeError);
    if (data.isEmpty())
        return platform::setError(error, writeError);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        return platform::setError(error, platform::Error::withDescription(
                                             platform::Error::CocoaDomain, 512,
                                             QStringLiteral("The model snapshot could not be written to %1.").arg(path),
                                             file.errorString()));
    }
    return true;
}

// Writes the state kept by the last save and reports nothing back. It does nothing when the
// directory of the path does not exist or no state has been saved.
void MRModelSnapshot::writeSavedStateToFile(const QString &path) const
{
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir() || _savedSerializedState.isEmpty())
        return;
    const QByteArray data = platform::PropertyList::write(_savedSerializedState, platform::PropertyList::Format::Xml);
    QFile file(path);
    // The data is tested before the file is opened, because opening truncates it: a state that
    // cannot be encoded leaves the existing file untouched.
    if (data.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(data);
}

// ---- Content ----

void MRModelSnapshot::setWaypoints(const WayPoints &wayPoints)
{
    // The old addresses must leave the shared set before the new elements are added. Otherwise an
    // element present in both the old and the new list would be taken for a duplicate and get
    // lost. Clearing the whole set instead would forget the sections and routes.
    for (const auto &wayPoint : std::as_const(_waypoints))
        _members.remove(wayPoint.get());
    _waypoints.clear();
    addWayPoints(wayPoints);
}

void MRModelSnapshot::setSections(const Sections &sections)
{
    for (const auto &section : std::as_const(_sections))
        _members.remove(section.get());
    _sections.clear();
    addSections(sections);
}

void MRModelSnapshot::setRoutes(const Routes &routes)
{
    for (const auto &route : std::as_const(_routes))
        _members.remove(route.get());
    _routes.clear();
    addRoutes(routes);
}

void MRModelSnapshot::addWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    addToSet(_waypoints, _members, wayPoint);
}

void MRModelSnapshot::addWayPoints(const WayPoints &wayPoints)
{
    for (const auto &wayPoint : wayPoints)
        addToSet(_waypoints, _members, wayPoint);
}

void MRModelSnapshot::addSection(const std::shared_ptr<MRSection> &section)
{
    addToSet(_sections, _members, section);
}

void MRModelSnapshot::addSections(const Sections &sections)
{
    for (const auto &section : sections)
        addToSet(_sections, _members, section);
}

void MRModelSnapshot::addRoute(const std::shared_ptr<MRRoute> &route)
{
    addToSet(_routes, _members, route);
}

void MRModelSnapshot::addRoutes(const Routes &routes)
{
    for (const auto &route : routes)
        addToSet(_routes, _members, route);
}

// Takes live element objects under the content keys, unlike setContentWithSerializedObjects, which
// takes their serialized forms. The user info and the saved state stay as they are.
void MRModelSnapshot::setContent(const QVariantMap &content)
{
    setWaypoints(platform::objectListFromVariant<MRWayPoint>(content.value(WayPointsKey)));
    setSections(platform::objectListFromVariant<MRSection>(content.value(SectionsKey)));
    setRoutes(platform::objectListFromVariant<MRRoute>(content.value(RoutesKey)));
}

// The lists and the address set are emptied together: an address left behind would make a later
// add of that element, or of a new one allocated at the same address, fail silently.
void MRModelSnapshot::removeAllObjects()
{
    _waypoints.clear();
    _sections.clear();
    _routes.clear();
    _members.clear();
    _userInfo.clear();
    _savedSerializedState.clear();
}

// Replaces an earlier value under the same key. The entry is written at the top level of the root
// dictionary, beside the contents.
void MRModelSnapshot::setUserInfo(const QVariant &object, const QString &key)
{
    _userInfo.insert(key, object);
}

// ---- Look-ups ----

std::shared_ptr<MRWayPoint> MRModelSnapshot::wayPointWithIdentifier(const QString &identifier) const
{
    return firstWith(_waypoints, identifier, [](const MRWayPoint &wayPoint) { return wayPoint.identifier(); });
}

std::shared_ptr<MRWayPoint> MRModelSnapshot::wayPointWithName(const QString &name) const
{
    return firstWith(_waypoints, name, [](const MRWayPoint &wayPoint) { return wayPoint.name(); });
}

std::shared_ptr<MRSection> MRModelSnapshot::sectionWithIdentifier(const QString &identifier) const
{
    return firstWith(_sections, identifier, [](const MRSection &section) { return section.identifier(); });
}

// A section is looked up by its comment, which serves as its name here.
std::shared_ptr<MRSection> MRModelSnapshot::sectionWithName(const QString &name) const
{
    return firstWith(_sections, name, [](const MRSection &section) { return section.comment(); });
}

std::shared_ptr<MRRoute> MRModelSnapshot::routeWithIdentifier(const QString &identifier) const
{
    return firstWith(_routes, identifier, [](const MRRoute &route) { return route.identifier(); });
}

std::shared_ptr<MRRoute> MRModelSnapshot::routeWithName(const QString &name) const
{
    return firstWith(_routes, name, [](const MRRoute &route) { return route.name(); });
}
