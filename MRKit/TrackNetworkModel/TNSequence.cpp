#include "TNSequence.h"

#include "TNLocation.h"
#include "TNPath.h"
#include "TNPathProfile.h"

#include "HVDebug.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <algorithm>

namespace TNSequenceFile {

const auto registration = platform::ClassRegistration<TNSequence, platform::Object>(QStringLiteral("TNSequence"));

bool isZeroRegion(const GeoLocationRegion &region)
{
    return GeoLocationRegionEquals(region, GeoLocationRegionZero);
}

// Profiles are stored objects: equal means the same object unless their class says otherwise.
bool sameProfile(const std::shared_ptr<TNPathProfile> &a, const std::shared_ptr<TNPathProfile> &b)
{
    return a == b || (a && b && a->isEqual(b.get()));
}

double pathDistance(const std::shared_ptr<TNPathProfile> &profile)
{
    const auto path = profile ? profile->path() : nullptr;
    return path ? path->distance().value_or(0) : 0;
}

GeoLocationRegion pathRegion(const std::shared_ptr<TNPathProfile> &profile)
{
    const auto path = profile ? profile->path() : nullptr;
    return path ? path->coordinateRegion() : GeoLocationRegionZero;
}

QString nodeText(const std::shared_ptr<TNLocation> &node)
{
    return QStringLiteral("<%1 %2>").arg(QString::asprintf("%p", static_cast<const void *>(node.get())),
                                         node ? node->identifier() : QStringLiteral("(null)"));
}

} // namespace TNSequenceFile


TNSequence::TNSequence(std::shared_ptr<TNLocation> startNode, QList<std::shared_ptr<TNPathProfile>> pathProfiles)
    : _startNode(std::move(startNode))
    , _pathProfiles(std::move(pathProfiles))
{
}

TNSequence::~TNSequence()
{
    dispose();
}

std::shared_ptr<TNSequence> TNSequence::sequenceWithStartNode(const std::shared_ptr<TNLocation> &node,
                                                              const QList<std::shared_ptr<TNPathProfile>> &profiles)
{
    HVEnsureNotNil(node);
    if (profiles.isEmpty()) {
        // Nothing of the network makes such a call; the empty walk it gives is the one of
        // sequenceWithStartNode(node).
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for profiles.count > 0");
    } else {
        if (std::any_of(profiles.cbegin(), profiles.cend(), [](const auto &profile) { return !profile; }))
            HVDebugBreak(QStringLiteral("%1 contains object not of class %2")
                             .arg(QStringLiteral("profiles"), QStringLiteral("[TNPathProfile class]")));
        const auto &firstProfile = profiles.first();
        const auto path = firstProfile ? firstProfile->path() : nullptr;
        if (!path || !node || (path->startNode() != node && path->endNode() != node))
            hvdebug::fail(HV_CHECK_SITE(false),
                          "#ensure failed for firstProfile.path.startNode == node || firstProfile.path.endNode == node");
    }
    return std::make_shared<TNSequence>(node, profiles);
}

std::shared_ptr<TNSequence> TNSequence::sequenceWithStartNode(const std::shared_ptr<TNLocation> &node)
{
    HVEnsureNotNil(node);
    return std::make_shared<TNSequence>(node, QList<std::shared_ptr<TNPathProfile>>());
}

// ---- Derived values ----

std::shared_ptr<TNLocation> TNSequence::endNode() const
{
    if (_cachedEndNode)
        return _cachedEndNode;
    std::shared_ptr<TNLocation> lookupNode = _startNode;
    for (const auto &profile : _pathProfiles) {
        if (!lookupNode)
            break;
        lookupNode = profile ? profile->opositeNode(lookupNode) : nullptr;
    }
    // A walk that cannot be followed has no end; it is not cached so that it is looked for again.
    if (!HVEnsureNotNil(lookupNode))
        return nullptr;
    _cachedEndNode = lookupNode;
    return lookupNode;
}

double TNSequence::distance() const
{
    if (_cachedDistance > 0)
        return _cachedDistance;
    double sum = 0;
    for (const auto &profile : _pathProfiles)
        sum += TNSequenceFile::pathDistance(profile);
    _cachedDistance = sum;
    return sum;
}

bool TNSequence::hasComputedRegion() const
{
    return !TNSequenceFile::isZeroRegion(_cachedRegion);
}

GeoLocationRegion TNSequence::region() const
{
    if (hasComputedRegion())
        return _cachedRegion;
    GeoLocationRegion united = GeoLocationRegionZero;
    for (const auto &profile : _pathProfiles)
        united = GeoLocationRegionMakeUnion(united, TNSequenceFile::pathRegion(profile));
    _cachedRegion = united;
    return united;
}

QList<platform::Location> TNSequence::courseLocations() const
{
    if (_pathProfiles.isEmpty()) {
        // A disposed sequence has let go of its profiles; an empty walk has none to begin with.
        if (_disposed)
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for self.pathProfiles != nil");
        return {};
    }
    std::shared_ptr<TNLocation> node = _startNode;
    QList<platform::Location> result;
    std::optional<platform::Location> held;
    for (const auto &profile : _pathProfiles) {
        const auto path = profile ? profile->path() : nullptr;
        QList<platform::Location> course = path ? path->courseLocations() : QList<platform::Location>();
        // Every path of the network has a course; one without would make the junction before it
        // disappear, so it is reported and left out.
        if (!HVEnsure(!course.isEmpty()))
            continue;
        if (path->startNode() != node)
            std::reverse(course.begin(), course.end());
        result += course;
        node = profile->opositeNode(node);
        // The junction is the next path's first location as well: it is kept once, from there.
        held = result.takeLast();
    }
    if (held)
        result.append(*held);
    return result;
}

const TNSequence::ProfileCounts &TNSequence::profileCounts() const
{
    if (!_profileCounts) {
        ProfileCounts counts;
        counts.reserve(_pathProfiles.size());
        for (const auto &profile : _pathProfiles)
            ++counts[profile.get()];
        _profileCounts = std::move(counts);
    }
    return *_profileCounts;
}

qsizetype TNSequence::countOfPathProfile(const std::shared_ptr<TNPathProfile> &profile) const
{
    if (!HVEnsureParameterNotNil(profile))
        return 0;
    return profileCounts().value(profile.get(), 0);
}

// ---- Identity ----

bool TNSequence::isEqual(const platform::Object *other) const
{
    if (other == this)
        return true;
    const auto *sequence = dynamic_cast<const TNSequence *>(other);
    if (!sequence)
        return false;
    if (sequence->_startNode != _startNode || sequence->count() != count())
        return false;
    for (qsizetype i = 0; i < count(); ++i)
        if (!TNSequenceFile::sameProfile(_pathProfiles.at(i), sequence->_pathProfiles.at(i)))
            return false;
    return true;
}

size_t TNSequence::hash() const
{
    return qHashMulti(0, static_cast<const void *>(_startNode.get()), count());
}

QString TNSequence::description() const
{
    QString text = QStringLiteral("%1%2 ").arg(platform::Object::description(),
                                                _disposed ? QStringLiteral(" DISPOSED") : QString());
    text += QStringLiteral("startNode: %1, ").arg(TNSequenceFile::nodeText(_startNode));
    text += QStringLiteral("endNode: %1, ").arg(TNSequenceFile::nodeText(_disposed ? nullptr : endNode()));
    text += QString::asprintf("distance: %f\n", distance());
    text += QStringLiteral("path: ");
    for (const auto &profile : _pathProfiles)
        text += QStringLiteral("%1, ").arg(profile ? profile->description() : QStringLiteral("(null)"));
    return text;
}

// ---- Derived sequences ----

std::shared_ptr<TNSequence> TNSequence::self() const
{
    // Sequences are immutable: handing out the receiver where a derived walk would equal it is safe.
    return std::const_pointer_cast<TNSequence>(std::static_pointer_cast<const TNSequence>(shared_from_this()));
}

std::shared_ptr<TNSequence> TNSequence::sequenceByAppendingPathProfile(const std::shared_ptr<TNPathProfile> &profile) const
{
    if (!HVEnsureParameterNotNil(profile))
        return self();
    QList<std::shared_ptr<TNPathProfile>> profiles;
    profiles.reserve(_pathProfiles.size() + 1);
    profiles += _pathProfiles;
    profiles.append(profile);
    auto result = sequenceWithStartNode(_startNode, profiles);
    if (_cachedDistance > 0)
        result->_cachedDistance = _cachedDistance + TNSequenceFile::pathDistance(profile);
    if (hasComputedRegion())
        result->_cachedRegion = GeoLocationRegionMakeUnion(_cachedRegion, TNSequenceFile::pathRegion(profile));
    if (_profileCounts) {
        result->_profileCounts = *_profileCounts;
        ++(*result->_profileCounts)[profile.get()];
    }
    if (_cachedEndNode)
        result->_cachedEndNode = profile->opositeNode(_cachedEndNode);
    return result;
}

std::shared_ptr<TNSequence> TNSequence::sequenceByAppendingSequence(const std::shared_ptr<TNSequence> &sequence) const
{
    if (!HVEnsureParameterNotNil(sequence))
        return self();
    if (endNode() != sequence->startNode())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for self.endNode == sequence.startNode");
    const QList<std::shared_ptr<TNPathProfile>> profiles = _pathProfiles + sequence->_pathProfiles;
    // Two walks that have not moved make one that has not either, without the report that an
    // empty list of profiles gets.
    auto result = profiles.isEmpty() ? sequenceWithStartNode(_startNode) : sequenceWithStartNode(_startNode, profiles);
    if (_cachedDistance > 0 && sequence->_cachedDistance > 0)
        result->_cachedDistance = _cachedDistance + sequence->_cachedDistance;
    if (hasComputedRegion() && sequence->hasComputedRegion())
        result->_cachedRegion = GeoLocationRegionMakeUnion(_cachedRegion, sequence->_cachedRegion);
    if (_profileCounts && sequence->_profileCounts) {
        ProfileCounts counts = *_profileCounts;
        for (auto it = sequence->_profileCounts->cbegin(); it != sequence->_profileCounts->cend(); ++it)
            counts[it.key()] += it.value();
        result->_profileCounts = std::move(counts);
    }
    if (sequence->_cachedEndNode)
        result->_cachedEndNode = sequence->_cachedEndNode;
    return result;
}

std::shared_ptr<TNSequence> TNSequence::sequenceByExtendingWithSequence(const std::shared_ptr<TNSequence> &other) const
{
    if (!HVEnsureParameterNotNil(other))
        return nullptr;
    const auto receiverEnd = endNode();
    // The receiver's tail after the last time it reached the other's start, walked backwards.
    QList<std::shared_ptr<TNPathProfile>> tail;
    std::shared_ptr<TNLocation> node = receiverEnd;
    for (qsizetype i = count() - 1; i >= 0; --i) {
        if (node == other->startNode())
            break;
        const auto &profile = _pathProfiles.at(i);
        tail.append(profile);
        node = profile ? profile->opositeNode(node) : nullptr;
    }
    std::reverse(tail.begin(), tail.end());

    if (tail.isEmpty())
        return receiverEnd && receiverEnd == other->startNode() ? sequenceByAppendingSequence(other) : nullptr;

    // The other walk must retrace the tail for as long as both last.
    const qsizetype overlap = std::min(tail.size(), other->count());
    for (qsizetype k = 0; k < overlap; ++k)
        if (!TNSequenceFile::sameProfile(tail.at(k), other->_pathProfiles.at(k)))
            return nullptr;

    auto result = self();
    for (qsizetype k = overlap; k < other->count(); ++k)
        result = result->sequenceByAppendingPathProfile(other->_pathProfiles.at(k));
    return result;
}

TNSequence::IndexRange TNSequence::indexRangeForSubSequence(const std::shared_ptr<TNSequence> &other) const
{
    if (!HVEnsureParameterNotNil(other))
        return {};
    if (other->count() > count() || count() == 0 || other->count() == 0)
        return {};
    const qsizetype last = other->count() - 1;
    std::shared_ptr<TNLocation> node = _startNode;
    // Where the open match began, and the node before it; -1 while none is open.
    qsizetype start = -1;
    std::shared_ptr<TNLocation> nodeAtStart;
    qsizetype j = 0;
    for (qsizetype i = 0; i < count(); ++i) {
        const auto &a = _pathProfiles.at(i);
        const auto &b = other->_pathProfiles.at(j);
        // The same profile entered from the other side is the other walk travelled backwards.
        const bool opposite = start < 0 && a == b && node != other->startNode();
        if (!opposite && TNSequenceFile::sameProfile(a, b)) {
            if (start < 0) {
                start = i;
                nodeAtStart = node;
            }
            if (j == last)
                return {start, i - start + 1};
            ++j;
        } else if (start >= 0) {
            // A partial match broke off: the walk may still begin inside it (a loop travelled
            // twice), so the scan starts again just after where that match began.
            i = start;
            node = _pathProfiles.at(start) ? _pathProfiles.at(start)->opositeNode(nodeAtStart) : nullptr;
            start = -1;
            nodeAtStart.reset();
            j = 0;
            continue;
        }
        node = a ? a->opositeNode(node) : nullptr;
    }
    return {};
}

std::shared_ptr<TNSequence> TNSequence::sequenceReversed() const
{
    if (count() == 0) {
        // Nothing to turn round: the empty walk at the same node.
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for self.count > 0");
        return sequenceWithStartNode(_startNode);
    }
    QList<std::shared_ptr<TNPathProfile>> reversed(_pathProfiles.crbegin(), _pathProfiles.crend());
    auto result = std::make_shared<TNSequence>(endNode(), std::move(reversed));
    result->_cachedDistance = _cachedDistance;
    result->_cachedRegion = _cachedRegion;
    result->_cachedEndNode = _startNode;
    return result;
}

void TNSequence::dispose()
{
    _startNode.reset();
    _pathProfiles.clear();
    _cachedEndNode.reset();
    _profileCounts.reset();
    _cachedRegion = GeoLocationRegionZero;
    _cachedDistance = 0;
    _disposed = true;
}
