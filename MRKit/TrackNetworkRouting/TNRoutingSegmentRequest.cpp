/*
 * Implements the bookkeeping of one fetch unit: merging index sets, giving the item a signature
 * and releasing its results. The signature is made on first read and then stored, and disposal
 * lets go of the legs and the route finder's request before the base class finishes.
 */
#include "TNRoutingSegmentRequest.h"

#include "GeoLocationTrack.h"
#include "HVDebug.h"
#include "TNRoutingRequest.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <QStringList>

namespace {

const auto segmentRequestRegistration =
    platform::ClassRegistration<TNRoutingSegmentRequest, HVQueueItem>(QStringLiteral("TNRoutingSegmentRequest"));

} // namespace

TNRoutingSegmentRequest::TNRoutingSegmentRequest() = default;

TNRoutingSegmentRequest::~TNRoutingSegmentRequest() = default;

// Runs that meet share an index, which the union keeps once: 0, 1 joined with 1, 2 gives 0, 1, 2,
// which names two legs.
void TNRoutingSegmentRequest::appendIndexSet(const HVIndexSet &indexSet)
{
    HVEnsure(!_indexSet.empty());
    _indexSet.insert(indexSet.begin(), indexSet.end());
}

QString TNRoutingSegmentRequest::signature() const
{
    QString made = HVQueueItem::signature();
    // A signature set beforehand wins; the address is only the fallback.
    if (made.isEmpty()) {
        made = QStringLiteral("0x%1").arg(quintptr(this), 0, 16);
        const_cast<TNRoutingSegmentRequest *>(this)->setSignature(made);
    }
    return made;
}

void TNRoutingSegmentRequest::dispose()
{
    _trackSegments.clear();
    // The route finder's request names this item as its context: letting go of it here breaks
    // the cycle.
    _geoServiceRequest.reset();
    HVQueueItem::dispose();
}

QString TNRoutingSegmentRequest::description() const
{
    QStringList indexes;
    for (const std::size_t index : _indexSet)
        indexes.append(QString::number(index));
    return QStringLiteral("<TNRoutingSegmentRequest: 0x%1> state %2, source %3, indexes [%4], %5 segments")
        .arg(quintptr(this), 0, 16)
        .arg(state())
        .arg(_source)
        .arg(indexes.join(QLatin1Char(',')))
        .arg(_trackSegments.size());
}
