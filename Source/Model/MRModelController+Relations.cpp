#include "MRModelController.h"

#include "HVDebug.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRWayPoint.h"
#include "MutableArray+HVKitAdditions.h"

#include <QHash>

#include <algorithm>

// The sections at every way point, in section-array order, and each section's position in that
// array. It is valid for the very content list it was built from: the array controller's list
// is implicitly shared, so any change of the content detaches it from the copy kept here.
struct MRModelController::RelationIndex
{
    platform::ObjectList content;
    QHash<const MRWayPoint *, Sections> sectionsAtWayPoint;
    QHash<const MRSection *, qsizetype> positions;
    // Each section's ends as the index saw them: a section takes new ends without the array
    // changing, so an index kept from one caching process to the next checks them again.
    std::vector<std::pair<const MRWayPoint *, const MRWayPoint *>> ends;

    bool isBuiltFrom(const platform::ObjectList &list) const
    {
        return isSameContentList(content, list);
    }

    bool endsUnchanged() const
    {
        for (qsizetype i = 0; i < content.size(); ++i) {
            const auto *section = static_cast<const MRSection *>(content.at(i).get());
            if (section->startWayPoint().get() != ends[std::size_t(i)].first
                || section->endWayPoint().get() != ends[std::size_t(i)].second)
                return false;
        }
        return true;
    }
};

namespace {

// Location order of sections: by the grid cell of their start way points.
int _compareSections(const MRSection *a, const MRSection *b)
{
    return a->compareLocation(b);
}

template<typename T>
void appendDistinct(QList<std::shared_ptr<T>> &list, const QList<std::shared_ptr<T>> &more)
{
    list.append(more);
    HVKitAdditions::removeDuplicates(list);
}

} // namespace

// ---- Cache control ----

bool MRModelController::isSameContentList(const platform::ObjectList &kept, const platform::ObjectList &content)
{
    return content.size() == kept.size() && content.constData() == kept.constData();
}

const MRModelController::RelationIndex *MRModelController::relationIndex() const
{
    // Only a real caching process keeps an index; setSectionsToState raises the flag alone.
    if (!_cachedProcess || !_cachedSectionsForWayPoints || !_sectionsController || !_sectionsController->content())
        return nullptr;
    const platform::ObjectList &content = *_sectionsController->content();
    if (_relationIndex && _relationIndex->isBuiltFrom(content)) {
        // An index left from an earlier caching process is checked once when first asked for.
        if (_relationIndexChecked || _relationIndex->endsUnchanged()) {
            _relationIndexChecked = true;
            return _relationIndex.get();
        }
    }
    auto index = std::make_shared<RelationIndex>();
    index->content = content;
    index->positions.reserve(content.size());
    index->ends.reserve(std::size_t(content.size()));
    for (qsizetype i = 0; i < content.size(); ++i) {
        const auto section = std::static_pointer_cast<MRSection>(content.at(i));
        index->positions.insert(section.get(), i);
        const MRWayPoint *start = section->startWayPoint().get();
        const MRWayPoint *end = section->endWayPoint().get();
        index->ends.emplace_back(start, end);
        if (start)
            index->sectionsAtWayPoint[start].append(section);
        if (end && end != start)
            index->sectionsAtWayPoint[end].append(section);
    }
    _relationIndex = std::move(index);
    _relationIndexChecked = true;
    return _relationIndex.get();
}

std::shared_ptr<const platform::ObjectList> MRModelController::indexedSections() const
{
    const RelationIndex *index = relationIndex();
    if (!index)
        return nullptr;
    return std::shared_ptr<const platform::ObjectList>(_relationIndex, &index->content);
}

void MRModelController::sortSectionsByLocation()
{
    if (!_sectionsController || !_sectionsController->content())
        return;
    const auto before = [](const platform::ObjectPtr &a, const platform::ObjectPtr &b) {
        return _compareSections(static_cast<const MRSection *>(a.get()), static_cast<const MRSection *>(b.get())) < 0;
    };
    const platform::ObjectList &current = *_sectionsController->content();
    if (std::is_sorted(current.begin(), current.end(), before))
        return;
    platform::ObjectList content = current;
    std::stable_sort(content.begin(), content.end(), before);
    _sectionsController->setContent(content);
}

void MRModelController::flushCachesForSections(const Sections &list) const
{
    for (const auto &section : list)
        section->flushCaches(true);
}

bool MRModelController::hasCachedObjectForKey(const platform::Object *key, const RelationCache *cache) const
{
    if (!_cachedProcess)
        return false;
    const bool found = cache && key && cache->contains(key);
    if (found)
        ++_cacheHits;
    else
        ++_cacheMisses;
    return found;
}

MRModelController::Sections MRModelController::cachedObjectsForKey(const platform::Object *key,
                                                                   const RelationCache *cache) const
{
    if (!_cachedProcess || !cache || cache->isEmpty())
        return {};
    const auto found = cache->constFind(key);
    return found == cache->constEnd() ? Sections() : found->sections;
}

void MRModelController::setCachedObject(const Sections &list, const platform::Object *key, RelationCache *cache) const
{
    if (!_cachedProcess || !cache)
        return;
    if (!key)
        hvdebug::fail(HV_CHECK_SITE(true), "attempt to cache object with nil key");
    // An object that no shared pointer owns cannot be kept alive, so its address could be
    // taken by another object while the entry lives: such answers are not cached.
    std::shared_ptr<const platform::Object> owner = key->weak_from_this().lock();
    if (!owner)
        return;
    cache->insert(key, RelationCacheEntry{std::move(owner), list});
}

// ---- Sections and way points ----

MRModelController::Sections MRModelController::sectionsContainingWayPoint(const MRWayPoint *wayPoint) const
{
    if (!HVAssertNotNil(wayPoint))
        return {};
    RelationCache *cache = _cachedSectionsForWayPoints.get();
    if (hasCachedObjectForKey(wayPoint, cache))
        return cachedObjectsForKey(wayPoint, cache);
    Sections result;
    if (const RelationIndex *index = relationIndex()) {
        result = index->sectionsAtWayPoint.value(wayPoint);
    } else {
        visitContent<MRSection>(_sectionsController, [&](const platform::ObjectPtr &object, MRSection *section) {
            if (section->containsWayPoint(wayPoint))
                result.append(std::shared_ptr<MRSection>(object, section));
            return true;
        });
    }
    setCachedObject(result, wayPoint, cache);
    return result;
}

MRModelController::Sections MRModelController::sectionsConnectedToWayPoints(const WayPoints &list) const
{
    Sections result;
    for (const auto &wayPoint : list)
        appendDistinct(result, sectionsContainingWayPoint(wayPoint.get()));
    return result;
}

MRModelController::WayPoints MRModelController::wayPointsConnectedToWayPoint(const MRWayPoint *wayPoint) const
{
    WayPoints result;
    const auto take = [&](const std::shared_ptr<MRWayPoint> &candidate) {
        if (candidate && candidate.get() != wayPoint && !result.contains(candidate))
            result.append(candidate);
    };
    for (const auto &section : sectionsContainingWayPoint(wayPoint)) {
        take(section->startWayPoint());
        take(section->endWayPoint());
    }
    return result;
}

// ---- Connected sections ----

MRModelController::Sections MRModelController::connectedSectionMembers(const std::shared_ptr<MRSection> &section) const
{
    HVAssert(section->startWayPoint() && section->endWayPoint());
    // Filled afresh: a set left from an earlier caching process may name sections that have
    // left the model since.
    section->flushCachedConnectedSections();
    const RelationIndex *index = relationIndex();
    if (!index) {
        // The section's own set, filled as the sections of the model come in array order.
        for (const auto &other : sections()) {
            if (section->connectedWith(other.get()))
                section->addSectionToCachedConnectedSections(other);
            else
                section->removeSectionFromCachedConnectedSections(other.get());
        }
        return section->cachedConnectedSections() ? *section->cachedConnectedSections() : Sections();
    }
    // The same set from the index: the sections at either end in array order. The walk above
    // keeps the section itself first and the others in array order; a section alone keeps a set
    // only when it is the last of the array, where its own addition comes after every removal.
    Sections others;
    const Sections &atStart = index->sectionsAtWayPoint.value(section->startWayPoint().get());
    const Sections &atEnd = index->sectionsAtWayPoint.value(section->endWayPoint().get());
    const auto position = [index](const std::shared_ptr<MRSection> &s) { return index->positions.value(s.get(), -1); };
    std::merge(atStart.begin(), atStart.end(), atEnd.begin(), atEnd.end(), std::back_inserter(others),
               [&](const std::shared_ptr<MRSection> &a, const std::shared_ptr<MRSection> &b) {
                   return position(a) < position(b);
               });
    others.erase(std::unique(others.begin(), others.end()), others.end());
    others.removeIf([&section](const std::shared_ptr<MRSection> &s) { return s == section; });
    const bool isLast = !index->content.isEmpty() && index->content.constLast().get() == section.get();
    if (others.isEmpty() && !isLast)
        return {};
    section->addSectionToCachedConnectedSections(section);
    for (const auto &other : others)
        section->addSectionToCachedConnectedSections(other);
    return *section->cachedConnectedSections();
}

MRModelController::Sections MRModelController::sectionsConnectedToSection(const std::shared_ptr<MRSection> &section,
                                                                          std::size_t deepness) const
{
    if (!HVAssertNotNil(section))
        return {};
    HVAssert(section->validateForConsistencyWithError(nullptr));
    if (!validModelSection(section))
        hvdebug::fail(HV_CHECK_SITE(true), "sectionsConnectedToSection with invalid section");
    if (deepness == 3)
        return sections();

    Sections members;
    if (!_cachedProcess || !section->cachedConnectedSections())
        members = connectedSectionMembers(section);
    else
        members = *section->cachedConnectedSections();
    // The set's entry of the section itself does not own it; the answer does.
    for (auto &member : members) {
        if (member.get() == section.get())
            member = section;
    }
    HVKitAdditions::removeDuplicates(members);
    section->keepCachedConnectedSections(_cachedProcess);

    if (deepness == 0) {
        members.removeAll(section);
    } else if (deepness == 2) {
        const Sections firstRing = members;
        for (const auto &member : firstRing) {
            for (const auto &next : sectionsConnectedToSection(member, 1)) {
                if (!members.contains(next))
                    members.append(next);
            }
        }
    }
    reorderSectionsByInteractionState(&members);
    return members;
}

MRModelController::Sections MRModelController::sectionsConnectedToRoute(const std::shared_ptr<MRRoute> &route,
                                                                        std::size_t) const
{
    if (!HVAssertNotNil(route))
        return {};
    Sections result;
    for (const auto &candidate : sectionsConnectedToSection(route->lastSection(), 1)) {
        if (candidate->canBeVisited() && route->edgesOnSection(candidate.get()))
            result.append(candidate);
    }
    reorderSectionsByInteractionState(&result);
    return result;
}

MRModelController::Sections MRModelController::sectionsParallelToSection(const std::shared_ptr<MRSection> &section) const
{
    if (!section)
        return {};
    Sections result;
    for (const auto &candidate : sectionsConnectedToSection(section, 0)) {
        if (candidate != section && section->isParallelWith(candidate.get()))
            result.append(candidate);
    }
    return result;
}

// ---- Routes ----

MRModelController::Routes MRModelController::routesContainingSections(const Sections &list) const
{
    Routes result;
    if (!_routesController || list.isEmpty())
        return result;
    for (const auto &route : routes()) {
        const bool uses = std::any_of(list.begin(), list.end(), [&route](const std::shared_ptr<MRSection> &section) {
            return route->containsSection(section.get());
        });
        if (uses)
            result.append(route);
    }
    return result;
}

MRModelController::Routes MRModelController::routesWithStartWayPoint(const MRWayPoint *wayPoint) const
{
    Routes result;
    for (const auto &route : routes()) {
        if (route->startWayPoint().get() == wayPoint)
            result.append(route);
    }
    return result;
}

MRModelController::Routes MRModelController::routesContainingWayPoint(const MRWayPoint *wayPoint) const
{
    Routes result;
    if (!wayPoint)
        return result;
    for (const auto &route : routes()) {
        if (route->containsWayPoint(wayPoint))
            result.append(route);
    }
    return result;
}

MRModelController::Routes MRModelController::routesContainingWayPoints(const WayPoints &list) const
{
    Routes result;
    if (!_routesController || list.isEmpty())
        return result;
    for (const auto &wayPoint : list)
        appendDistinct(result, routesContainingWayPoint(wayPoint.get()));
    return result;
}

MRModelController::Sections MRModelController::sectionsContainedInRoutes(const Routes &list) const
{
    Sections result;
    for (const auto &route : list) {
        if (route)
            appendDistinct(result, route->sections());
    }
    return result;
}

void MRModelController::updateMultiuseForSection(const std::shared_ptr<MRSection> &section)
{
    if (!section)
        return;
    for (const auto &route : routesContainingSection(section.get())) {
        if (!section->multiuse() && route->countUsesOfSection(section.get()) > 1)
            section->setValueForKey(true, QStringLiteral("multiuse"));
    }
}
