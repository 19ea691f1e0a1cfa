#pragma once

#include "MRSerializable.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

class MRRoute;
class MRSection;
class MRWayPoint;

// A self-contained copy of part of a route network: way points, sections and routes with
// everything they need, written as a property list and read back as new objects.
//
// The elements held are either elements of a live model (when the model controller fills the
// snapshot) or objects rebuilt from a file; a snapshot never changes the elements it holds. Its
// three collections are sets: each element is held once, in the order it was first added.
//
// Property list: the root holds every entry of the user info and, beside them, "contents"
// ("id", "waypoints", "sections", "routes": arrays of the elements' dictionary forms, each left
// out when empty) and "bundle" (the principal class, the application's version and identifier
// and the time of writing). Main thread only.
class MRModelSnapshot : public platform::Object, public MRSerializable
{
public:
    using WayPoints = QList<std::shared_ptr<MRWayPoint>>;
    using Sections = QList<std::shared_ptr<MRSection>>;
    using Routes = QList<std::shared_ptr<MRRoute>>;

    // Keys of the property list.
    static inline const QString ContentsKey = QStringLiteral("contents");
    static inline const QString BundleKey = QStringLiteral("bundle");
    static inline const QString IDKey = QStringLiteral("id");
    static inline const QString WayPointsKey = QStringLiteral("waypoints");
    static inline const QString SectionsKey = QStringLiteral("sections");
    static inline const QString RoutesKey = QStringLiteral("routes");
    static inline const QString PrincipalClassKey = QStringLiteral("NSPrincipalClass");
    static inline const QString DateKey = QStringLiteral("date");
    // Entries of the user info written at the top level of the property list, and the entries
    // a reading makes of them, whose ids are replaced by the rebuilt elements.
    static inline const QString SelectionKey = QStringLiteral("selection");
    static inline const QString MutationKey = QStringLiteral("mutation");
    static inline const QString MappedSelectionKey = QStringLiteral("mappedSelection");
    static inline const QString MappedMutationKey = QStringLiteral("mappedMutation");
    // Keys of the "selection" entry.
    static inline const QString SelectedSectionKey = QStringLiteral("selectedSection");
    static inline const QString SelectedRouteKey = QStringLiteral("selectedRoute");
    static inline const QString SelectedWayPointKey = QStringLiteral("selectedWayPoint");

    MRModelSnapshot();
    ~MRModelSnapshot() override;

    // ---- Reading ----

    // Reads the file as a property-list dictionary and rebuilds the snapshot from it. NO, with
    // the error saying why, when the file cannot be read, is empty or holds no dictionary, or
    // when its content is damaged (see initWithDictionary); the snapshot is then empty.
    bool initWithContentsOfFile(const QString &path, platform::Error *error = nullptr);
    // Rebuilds the snapshot from a root dictionary: way points first, then sections, then routes,
    // so that later forms find earlier elements in the mapping; then the "mutation" and
    // "selection" entries are mapped into "mappedMutation" and "mappedSelection" of the user
    // info. A root without "contents" gives the empty snapshot. The whole content is read before
    // the reading answers: an element form that is refused, a track that loses points, or a
    // route that cannot be resolved makes it answer NO with the error naming the element, and
    // leaves the snapshot empty.
    bool initWithDictionary(const QVariantMap &dictionary, MRSerializationMapping &mapping) override;
    bool initWithDictionary(const QVariantMap &dictionary, MRSerializationMapping &mapping, platform::Error *error);
    // The rebuilding of the "contents" dictionary alone (the user info is emptied too).
    bool setContentWithSerializedObjects(const QVariantMap &contents, MRSerializationMapping &mapping,
                                         platform::Error *error = nullptr);

    // ---- Writing ----

    // The root dictionary of the property list.
    QVariantMap serialize() const override;
    // The same, calling betweenElements now and then, so that a caller on the main thread can
    // keep its window served while a large network is written.
    QVariantMap serialize(const std::function<void()> &betweenElements) const;
    // Always generated from the snapshot's address.
    QString serializedObjectID() const override;
    // Remembers serialize() as the saved state.
    void save();
    // Writes serialize() as an XML property list, always atomically (the flag is not used).
    bool writeToFile(const QString &path, bool atomically, platform::Error *error = nullptr) const;
    // Writes the saved state there as a property list, not atomically, when the folder of the
    // path exists; nothing otherwise, or when nothing was saved.
    void writeSavedStateToFile(const QString &path) const;

    // ---- Content ----

    const WayPoints &waypoints() const { return _waypoints; }
    void setWaypoints(const WayPoints &wayPoints);
    const Sections &sections() const { return _sections; }
    void setSections(const Sections &sections);
    const Routes &routes() const { return _routes; }
    void setRoutes(const Routes &routes);
    // Adding to the sets: an element already held (by identity) or nil is left out.
    void addWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    void addWayPoints(const WayPoints &wayPoints);
    void addSection(const std::shared_ptr<MRSection> &section);
    void addSections(const Sections &sections);
    void addRoute(const std::shared_ptr<MRRoute> &route);
    void addRoutes(const Routes &routes);
    // The three sets become the object lists under "waypoints", "sections" and "routes" (empty
    // for missing keys).
    void setContent(const QVariantMap &content);
    // Empties the three sets and the user info, and forgets the saved state.
    void removeAllObjects();

    const QVariantMap &userInfo() const { return _userInfo; }
    void setUserInfo(const QVariantMap &userInfo) { _userInfo = userInfo; }
    void setUserInfo(const QVariant &object, const QString &key);

    // The serialized form remembered by the last save(); empty (nil) after creation and after
    // removeAllObjects().
    const QVariantMap &savedSerializedState() const { return _savedSerializedState; }
    void setSavedSerializedState(const QVariantMap &state) { _savedSerializedState = state; }

    // ---- Look-ups: the first element in set order ----

    std::shared_ptr<MRWayPoint> wayPointWithIdentifier(const QString &identifier) const;
    std::shared_ptr<MRWayPoint> wayPointWithName(const QString &name) const;
    std::shared_ptr<MRSection> sectionWithIdentifier(const QString &identifier) const;
    // By the section's comment.
    std::shared_ptr<MRSection> sectionWithName(const QString &name) const;
    std::shared_ptr<MRRoute> routeWithIdentifier(const QString &identifier) const;
    std::shared_ptr<MRRoute> routeWithName(const QString &name) const;

private:
    bool failReading(platform::Error *error, const QString &reason);

    WayPoints _waypoints;
    Sections _sections;
    Routes _routes;
    QVariantMap _userInfo;
    QVariantMap _savedSerializedState;
    // Identity indexes of the three sets.
    QSet<const void *> _members;
};
