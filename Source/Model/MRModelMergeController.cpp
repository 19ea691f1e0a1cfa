/*
 * Keeps track of what became of objects a merge replaced, and guards changes to the network with
 * snapshots. followMapping walks the mapping from a replaced object to the one now in the network,
 * and the mapped methods and the settled sections build on it. The settled list and its pointer
 * set are filled together, and the outcome of the last refresh is remembered to spare repeated
 * walks. performMutation runs an operation one level deeper and, when it throws, saves and reports
 * the snapshot taken beforehand and passes the exception on.
 */
#include "MRModelMergeController.h"

#include "HVDebug.h"
#include "MRModelController.h"
#include "MRModelMergeControllerUIDelegate.h"
#include "MRModelSnapshot.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRWayPoint.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

MRModelMergeController::MRModelMergeController(const std::shared_ptr<MRModelController> &modelController)
    : _modelController(modelController)
{
    registerDefaults();
}

MRModelMergeController::~MRModelMergeController()
{
    dispose();
}

void MRModelMergeController::registerDefaults()
{
    // The value 1 is the MergeEdgesOption bit alone.
    platform::UserDefaults::standard().registerDefaults({{MRMergeOptionsPreferencesKey, 1}});
}

// Afterwards followMapping answers nullptr and modelSectionsVersion 0, as both test the model
// controller. The split and join operations use it unchecked and must not be called any more.
void MRModelMergeController::dispose()
{
    setUiDelegate(nullptr);
    _modelController.reset();
}

std::shared_ptr<MRModelMergeController> MRModelMergeController::modelMergeControllerModelController(
    const std::shared_ptr<MRModelController> &modelController)
{
    return std::make_shared<MRModelMergeController>(modelController);
}

void MRModelMergeController::setSettledSections(const Sections &sections)
{
    // Forgets the last refresh, which described the old list; otherwise isSettledSection could
    // skip the refresh the new members need.
    _settledRefresh = SettledRefresh();
    setSettledMembers(sections);
}

void MRModelMergeController::setSettledMembers(Sections sections)
{
    _settledSections.clear();
    _settledMembers.clear();
    // A merge settles thousands of sections at once: duplicates are found through the set.
    _settledMembers.reserve(sections.size());
    for (auto &section : sections)
        if (section && !_settledMembers.contains(section.get())) {
            // The raw pointer is stored before the move empties the shared one. It stays valid
            // because the list owns the section.
            _settledMembers.insert(section.get());
            _settledSections.append(std::move(section));
        }
}

quint64 MRModelMergeController::modelSectionsVersion() const
{
    const auto &controller = _modelController ? _modelController->sectionsController() : nullptr;
    return controller ? controller->contentVersion() : 0;
}

// ---- Following the mapping ----

template<typename T, typename Contains>
std::shared_ptr<T> MRModelMergeController::followMapping(const WeakMapping<T> &mapping, const std::shared_ptr<T> &object,
                                                         Contains contains) const
{
    if (!object || !_modelController)
        return nullptr;
    // The entry is followed before membership is asked, so a mapped object leads to its
    // replacement even while it is in the network itself. With A mapped to B, B to C and only C in
    // the network, A answers C.
    std::shared_ptr<T> current = mapping.value(object.get());
    if (!current)
        return contains(object.get()) ? object : nullptr;
    // Replaced objects come back to the network only through an undo in the middle of a merge;
    // a chain can then return to where it passed, and the walk must end instead of circling.
    QSet<const T *> visited;
    while (!contains(current.get())) {
        // With A mapped to B, B back to A and neither in the network, the walk visits B, then A,
        // and stops on meeting B again.
        if (visited.contains(current.get())) {
            hvdebug::fail(HV_CHECK_SITE(false),
                          QStringLiteral("mapping chain of %1 forms a cycle").arg(QString::asprintf("%p", object.get())));
            return nullptr;
        }
        visited.insert(current.get());
        current = mapping.value(current.get());
        if (!current)
            return nullptr;
    }
    return current;
}

MRModelMergeController::WayPointPtr MRModelMergeController::mappedWayPoint(const WayPointPtr &wayPoint) const
{
    // The lambda may use the model controller unchecked, since followMapping returns before
    // calling it when there is none.
    return followMapping(_wayPointsMapping, wayPoint,
                         [this](const MRWayPoint *object) { return _modelController->containsWayPoint(object); });
}

MRModelMergeController::SectionPtr MRModelMergeController::mappedSection(const SectionPtr &section) const
{
    return followMapping(_sectionsMapping, section,
                         [this](const MRSection *object) { return _modelController->containsSection(object); });
}

MRModelMergeController::RoutePtr MRModelMergeController::mappedRoute(const RoutePtr &route) const
{
    return followMapping(_routesMapping, route,
                         [this](const MRRoute *object) { return _modelController->containsRoute(object); });
}

MRModelMergeController::WayPoints MRModelMergeController::mappedWayPoints(const WayPoints &wayPoints) const
{
    WayPoints mapped;
    QSet<const MRWayPoint *> taken;
    for (const auto &wayPoint : wayPoints)
        if (const auto current = mappedWayPoint(wayPoint); current && !taken.contains(current.get())) {
            taken.insert(current.get());
            mapped.append(current);
        }
    return mapped;
}

MRModelMergeController::Sections MRModelMergeController::mappedSections(const Sections &sections) const
{
    // Settled sections and route candidates run into thousands: duplicates are found through a
    // set; the model answers membership from its own set of the section array.
    Sections mapped;
    QSet<const MRSection *> taken;
    taken.reserve(sections.size());
    for (const auto &section : sections)
        if (const auto current = mappedSection(section); current && !taken.contains(current.get())) {
            taken.insert(current.get());
            mapped.append(current);
        }
    return mapped;
}

MRModelMergeController::Routes MRModelMergeController::mappedRoutes(const Routes &routes) const
{
    // Duplicates stay: two routes that were both replaced by R give [R, R].
    Routes mapped;
    for (const auto &route : routes)
        if (const auto current = mappedRoute(route))
            mapped.append(current);
    return mapped;
}

MRModelMergeController::Sections MRModelMergeController::mappedSettledSections() const
{
    return mappedSections(_settledSections);
}

bool MRModelMergeController::isSettledSection(const SectionPtr &section)
{
    // A stored member answers at once, even if it has left the network since the last refresh.
    if (_settledMembers.contains(section.get()))
        return true;
    // Settled sections that left the network give way to their replacements. A refresh that
    // found every member in the network and without a mapping entry finds the same again as
    // long as neither changed: the answer is then the one the list gives.
    const quint64 sectionsVersion = modelSectionsVersion();
    if (_settledRefresh.stable && _settledRefresh.mappingInsertions == _sectionsMapping.insertions()
        && _settledRefresh.sectionsVersion == sectionsVersion)
        return false;
    // With [A, B] settled and A mapped to C in the network, asking for C misses the set, the
    // refresh makes the list [C, B] and the answer becomes true.
    setSettledMembers(mappedSettledSections());
    _settledRefresh.sectionsVersion = sectionsVersion;
    _settledRefresh.mappingInsertions = _sectionsMapping.insertions();
    // The refreshed members are in the network already, so only mapping entries are left to test.
    // A member that has one could lead elsewhere on the next walk, so the result is then not
    // reused.
    _settledRefresh.stable = std::none_of(_settledSections.cbegin(), _settledSections.cend(),
                                          [this](const SectionPtr &member) { return _sectionsMapping.contains(member.get()); });
    return _settledMembers.contains(section.get());
}

// ---- Mutation snapshot guard ----

QString MRModelMergeController::mutationDebugFilePath()
{
    return QDir(QFileInfo(MRModelController::debugSnapshotPath()).absolutePath())
        .filePath(QStringLiteral("MRModelMergeMutation.plist"));
}

// Works on single characters first and on dots afterwards: "../a b" becomes ".._a_b" and then
// "__a_b". An empty text gives "_", and ".x" gives "_.x".
QString MRModelMergeController::debugFileNamePart(const QString &text)
{
    QString part;
    part.reserve(text.size());
    for (const QChar c : text) {
        const bool safe = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                          || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                          || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')
                          || c == QLatin1Char('_') || c == QLatin1Char('.');
        part += safe ? c : QLatin1Char('_');
    }
    while (part.contains(QLatin1String("..")))
        part.replace(QLatin1String(".."), QLatin1String("_"));
    if (part.isEmpty() || part.startsWith(QLatin1Char('.')))
        part.prepend(QLatin1Char('_'));
    return part;
}

void MRModelMergeController::performMutation(const MutationRecord &record, const std::function<void()> &body)
{
    std::shared_ptr<MRModelSnapshot> snapshot;
    // The level is read before it is raised, so an outermost operation (level 0) and one directly
    // inside it (level 1) record a snapshot, while anything deeper runs without one.
    if (_snapshotLevel <= 1 && record.takeSnapshot) {
        snapshot = record.takeSnapshot();
        if (snapshot) {
            QVariantMap mutation{
                {QStringLiteral("target"), QStringLiteral("MRModelMergeController")},
                {QStringLiteral("action"), record.action},
                {QStringLiteral("object"), record.object},
            };
            if (!record.extraKey.isEmpty())
                mutation.insert(record.extraKey, record.extraValue);
            snapshot->setUserInfo(mutation, MRModelSnapshot::MutationKey);
        }
    }
    ++_snapshotLevel;
    try {
        body();
    } catch (...) {
        --_snapshotLevel;
        if (snapshot) {
            // Saving comes first because the report, the log and the debug file all use the saved
            // state.
            snapshot->save();
            if (record.reportSavedState) {
                record.reportSavedState(*snapshot);
            } else {
                // The saved state as the property-list text a snapshot file would hold.
                qWarning().noquote() << QString::fromUtf8(platform::PropertyList::write(
                    snapshot->savedSerializedState(), platform::PropertyList::Format::Xml));
            }
            if (record.writesDebugFile)
                snapshot->writeSavedStateToFile(mutationDebugFilePath());
        }
        // Rethrows the same exception. Changes the body made before failing are not rolled back
        // here, and an enclosing guarded operation reports its own snapshot in turn.
        throw;
    }
    --_snapshotLevel;
}
