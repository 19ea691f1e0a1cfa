/*
 * Keeps a route request's via points, criteria and segment tracks, and links requests into a tree
 * that the route service drives. Parents hold children strongly and children hold parents weakly,
 * so a tree has no ownership cycle. The signature and the joined track are computed on demand and
 * then kept, and flush() drops both. addChildRequest() and rootRequest() use shared_from_this(),
 * so a request must be owned by a shared_ptr before it takes part in a tree. The mutex here covers
 * via points, criteria and context, not results or tree links.
 */
#include "GeoFindRouteRequest.h"

#include "HVDebug.h"
#include "HVRange.h"
#include "HVURLRequest.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <cmath>

namespace GeoFindRouteRequestRegistry {
const auto registration = platform::ClassRegistration<GeoFindRouteRequest>(QStringLiteral("GeoFindRouteRequest"));
}

// The result list exists from construction on, so the accessors in the header can dereference it
// without a null check.
GeoFindRouteRequest::GeoFindRouteRequest()
    : _resultSegmentTracks(std::make_shared<QList<GeoLocationTrackPtr>>())
{ }

GeoFindRouteRequest::~GeoFindRouteRequest() = default;

GeoFindRouteRequestPtr GeoFindRouteRequest::routeFinderRequestWithPredicate(const GeoFindRoutePredicatePtr &predicate)
{
    auto request = std::make_shared<GeoFindRouteRequest>();
    request->setPredicate(predicate);
    request->reset();
    return request;
}

GeoFindRouteRequestPtr GeoFindRouteRequest::routeFinderSegmentRequestWithRequest(const GeoFindRouteRequest &request)
{
    // The new request has no link to the given one; the caller sets the via points and calls
    // addChildRequest() itself.
    auto segment = routeFinderRequestWithPredicate(request.predicate());
    segment->setCaches(request.isCaching());
    segment->setProvider(request.provider());
    return segment;
}

GeoFindRouteRequestPtr GeoFindRouteRequest::clone() const
{
    auto request = std::make_shared<GeoFindRouteRequest>();
    request->setRequest(*this);
    return request;
}

void GeoFindRouteRequest::setRequest(const GeoFindRouteRequest &request)
{
    // Clearing first keeps tracks or an error of earlier work from standing beside the new via
    // points.
    reset();
    setTransitLocations(request.transitLocations());
    copyProperties(request);
}

void GeoFindRouteRequest::copyProperties(const GeoFindRouteRequest &request)
{
    setPredicate(request.predicate());
    setProvider(request.provider());
    setRoundTrip(request.isRoundTrip());
}

// ---- Queue item ----

QString GeoFindRouteRequest::signature() const
{
    // A null string means that nothing is kept yet. The setters leave a kept signature alone, so
    // provider, criteria and via points have to be in place before the first call, or flush() has
    // to follow the change.
    if (!_cachedSignature.isNull())
        return _cachedSignature;
    const QList<GeoFindRouteTransitLocationPtr> locations = transitLocations();
    if (locations.isEmpty())
        hvdebug::fail(
            HV_CHECK_SITE(false),
            "#ensure failed for !((self.transitLocations == ((void*)0) || [self.transitLocations count] == 0))");
    // Missing criteria count as hash 0, the same number that an online shortest route on foot
    // gives.
    const GeoFindRoutePredicatePtr criteria = predicate();
    // "%d" of the platform: the low 32 bits as a signed number.
    QString text = QStringLiteral("%1|%2")
                       .arg(qint32(std::uint32_t(_provider)))
                       .arg(qint32(std::uint32_t(criteria ? criteria->hash() : 0)));
    // With provider 105 and a shortest car route (hash 40) the text starts "105|40|" and goes on
    // with the coordinates. They follow in travel order, so A to B and B to A have different
    // signatures. A null via point is written as the zero coordinate.
    for (const GeoFindRouteTransitLocationPtr &location : locations) {
        const CLLocationCoordinate2D coordinate = location ? location->coordinate() : GeoLocationCoordinate2DZero;
        text += QLatin1Char('|') + GeoLocationCoordinate2DGetString(coordinate);
    }
    _cachedSignature = text;
    return _cachedSignature;
}

void GeoFindRouteRequest::reset()
{
    // The list is emptied in place, not replaced, so references handed out by
    // resultSegmentTracks() stay valid.
    if (_resultSegmentTracks)
        _resultSegmentTracks->clear();
    _cachedTrack.reset();
    setError(platform::Error());
}

void GeoFindRouteRequest::flush()
{
    _cachedSignature = QString();
    _cachedTrack.reset();
}

void GeoFindRouteRequest::dispose()
{
    flush();
    setTransitLocations({});
    setContext(QVariant());
    _resultSegmentTracks->clear();
    _cachedTrack.reset();
    _parentRequest.reset();
    // The children are moved out before any of them is disposed, so this request's list is already
    // empty while the calls go down the tree.
    const QList<GeoFindRouteRequestPtr> children = std::exchange(_childRequests, {});
    for (const GeoFindRouteRequestPtr &child : children)
        child->dispose();
    _disposed = true;
}

bool GeoFindRouteRequest::isCompleted() const
{
    const std::uint64_t current = state();
    return current == HVQueueItemStateFinished || current == HVQueueItemStateFailed
        || current == HVQueueItemStateCanceled;
}

// ---- Tree ----

void GeoFindRouteRequest::addChildRequest(const GeoFindRouteRequestPtr &childRequest)
{
    if (!HVEnsureNotNil(childRequest))
        return;
    hvdebug::checkNil(childRequest->parentRequest(), true, "childRequest.parentRequest", "", HV_CHECK_SITE(false));
    // shared_from_this() gives the base type, hence the cast back; storing it in a weak_ptr keeps
    // parent and child from owning each other.
    childRequest->_parentRequest
        = std::static_pointer_cast<GeoFindRouteRequest>(const_cast<GeoFindRouteRequest *>(this)->shared_from_this());
    _childRequests.append(childRequest);
}

void GeoFindRouteRequest::removeChildRequest(const GeoFindRouteRequestPtr &childRequest)
{
    if (!childRequest)
        return;
    const GeoFindRouteRequestPtr parent = childRequest->parentRequest();
    // A child without a parent passes this check, and the two steps below then change nothing for
    // it unless it is still listed here.
    if (parent && parent.get() != this) {
        hvdebug::fail(HV_CHECK_SITE(false),
                      QStringLiteral("%1 == %2 (%3 == %4)")
                          .arg(QStringLiteral("childRequest.parentRequest"), QStringLiteral("self"),
                               parent->platform::Object::description(), platform::Object::description()));
        // Clearing the link would tear the child out of its real parent's tree.
        return;
    }
    childRequest->_parentRequest.reset();
    _childRequests.removeAll(childRequest);
}

GeoFindRouteRequestPtr GeoFindRouteRequest::rootRequest()
{
    auto current = std::static_pointer_cast<GeoFindRouteRequest>(shared_from_this());
    // The climb ends at the first request whose weak parent link is empty or whose parent is gone,
    // so a segment that outlives its root becomes a root itself.
    while (GeoFindRouteRequestPtr parent = current->parentRequest())
        current = parent;
    return current;
}

bool GeoFindRouteRequest::allChildRequestsCompleted() const
{
    for (const GeoFindRouteRequestPtr &child : _childRequests) {
        if (!child->isCompleted())
            return false;
    }
    return true;
}

// ---- Via points ----

QList<GeoFindRouteTransitLocationPtr> GeoFindRouteRequest::transitLocations() const
{
    // The caller gets its own list, so it can loop over it without holding the lock while another
    // call sets new via points.
    std::lock_guard guard(_mutex);
    return _transitLocations;
}

void GeoFindRouteRequest::setTransitLocations(const QList<GeoFindRouteTransitLocationPtr> &transitLocations)
{
    std::lock_guard guard(_mutex);
    _transitLocations = transitLocations;
}

bool GeoFindRouteRequest::containsOffRoad() const
{
    // A null via point is skipped here but makes isOffRoad() answer false. For no via points at
    // all this answers false and isOffRoad() true.
    for (const GeoFindRouteTransitLocationPtr &location : transitLocations()) {
        if (location && location->isOffRoad())
            return true;
    }
    return false;
}

bool GeoFindRouteRequest::isOffRoad() const
{
    for (const GeoFindRouteTransitLocationPtr &location : transitLocations()) {
        if (!location || !location->isOffRoad())
            return false;
    }
    return true;
}

// ---- Results ----

void GeoFindRouteRequest::replaceResultSegmentTracksWith(const QList<GeoLocationTrackPtr> &tracks)
{
    if (!hvdebug::checkNil(_resultSegmentTracks, false, "_resultSegmentTracks", "", HV_CHECK_SITE(false)))
        return;
    // A copy first: the tracks may be this very list.
    const QList<GeoLocationTrackPtr> replacement = tracks;
    // Null tracks are left out, because resultTrack() calls methods on the entries without
    // checking them.
    _resultSegmentTracks->clear();
    for (const GeoLocationTrackPtr &track : replacement) {
        if (track)
            _resultSegmentTracks->append(track);
    }
}

GeoLocationTrackPtr GeoFindRouteRequest::resultTrack() const
{
    // The joined track is kept until flush(), reset() or dispose(); tracks added to the list after
    // the first call do not show up before one of these.
    if (_cachedTrack)
        return _cachedTrack;
    if (_resultSegmentTracks->isEmpty())
        return nullptr;
    // With a single segment the answer is that segment's own track object, not a copy.
    GeoLocationTrackPtr joined = _resultSegmentTracks->first();
    for (qsizetype i = 1; i < _resultSegmentTracks->size(); ++i)
        joined = joined->trackByAppendingTrack(_resultSegmentTracks->at(i).get());
    _cachedTrack = joined;
    return _cachedTrack;
}

QList<platform::Location> GeoFindRouteRequest::resultSegmentLocations() const
{
    QList<platform::Location> locations;
    const GeoLocationTrackPtr joined = resultTrack();
    if (!joined)
        return locations;
    // Two segments with tracks A to B and B to C give three locations: A from the joined track,
    // then B and C as the ends of the segments. Tracks without locations add nothing.
    if (!joined->locations().isEmpty())
        locations.append(joined->locations().first());
    for (const GeoLocationTrackPtr &track : *_resultSegmentTracks) {
        if (track && !track->locations().isEmpty())
            locations.append(track->locations().last());
    }
    return locations;
}

double GeoFindRouteRequest::distance() const
{
    const GeoLocationTrackPtr joined = resultTrack();
    return joined ? joined->distance() : 0;
}

std::size_t GeoFindRouteRequest::segmentIndexForCoordinate(CLLocationCoordinate2D coordinate, double accuracy) const
{
    double bestDistance = GeoLocationFarValue;
    std::size_t bestIndex = NSNotFound;
    // Walking from the end with a strict comparison lets the later track win a tie. With accuracy
    // 50 and distances 30, 20 and 20, index 2 is taken first, index 1 is not nearer, index 0 is
    // farther, and the answer is 2.
    for (qsizetype i = _resultSegmentTracks->size() - 1; i >= 0; --i) {
        const GeoLocationTrackPtr &track = _resultSegmentTracks->at(i);
        if (!track)
            continue;
        const double trackDistance = track->distanceToCoordinate(coordinate);
        // The undefined marker is no distance and must not take part in the comparison; it is
        // matched with a tolerance because it is a double.
        if (std::fabs(trackDistance - GeoLocationUndefinedValue) < kInfinitesimalDouble)
            continue;
        if (trackDistance < accuracy && trackDistance < bestDistance) {
            bestDistance = trackDistance;
            bestIndex = std::size_t(i);
        }
    }
    return bestIndex;
}

QString GeoFindRouteRequest::description() const
{
    const GeoFindRoutePredicatePtr criteria = predicate();
    QStringList children;
    // Children are shown with the base class's short text and the parent as a bare address, so
    // printing one request does not run through the whole tree.
    for (const GeoFindRouteRequestPtr &child : _childRequests)
        children.append(child->platform::Object::description());
    const GeoFindRouteRequestPtr parent = parentRequest();
    // Without via points there is no signature to show, and asking for one is a failed check.
    const QString signatureText = transitLocations().isEmpty() ? QStringLiteral("(null)") : signature();
    return platform::Object::description() + QStringLiteral("\n state=%1").arg(state())
        + QStringLiteral("\n provider=%1").arg(_provider)
        + QStringLiteral("\n type=%1").arg(criteria ? criteria->networkType() : 0)
        + QStringLiteral("\n signature=%1").arg(signatureText)
        + QStringLiteral("\n parent=<%1>").arg(QString::asprintf("%p", static_cast<const void *>(parent.get())))
        + QStringLiteral("\n children=(%1)").arg(children.join(QStringLiteral(", ")));
}

// ---- Plain properties ----

GeoFindRoutePredicatePtr GeoFindRouteRequest::predicate() const
{
    std::lock_guard guard(_mutex);
    return _predicate;
}

void GeoFindRouteRequest::setPredicate(const GeoFindRoutePredicatePtr &predicate)
{
    std::lock_guard guard(_mutex);
    // The criteria object is shared with the caller, so a later change to it reaches this request
    // too, except for a signature already kept.
    _predicate = GeoFindRoutePredicate::copy(predicate);
}

QVariant GeoFindRouteRequest::context() const
{
    std::lock_guard guard(_mutex);
    return _context;
}

void GeoFindRouteRequest::setContext(const QVariant &context)
{
    std::lock_guard guard(_mutex);
    _context = context;
}
