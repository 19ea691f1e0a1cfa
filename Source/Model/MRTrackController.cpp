/*
 * Ties an array controller's list of track points to the track that owns them, a selected
 * sub-track and a selection fraction along the track's length. New content first determines the
 * content track, then clears the sub-track, and then reaches the base class. A selection change by
 * index or by object updates the base first, then the sub-track, then the fraction, while a
 * fraction change runs the other way and ends in an index selection. Counters and a flag stop
 * these paths from feeding back into each other. An observer on the content track's geoBounds
 * re-announces content and selection when the geometry changes, and it must be disposed before the
 * controller goes away.
 */
#include "MRTrackController.h"

#include "MRModelShared.h"

#include "MRTrack.h"
#include "MRTrackPoint.h"

#include "HVDebug.h"
#include "HVDisposing.h"
#include "HVKeyValueObserver.h"
#include "HVRange.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Exception.h"

#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {

const QString ContentKey = QStringLiteral("content");
const QString ContentTrackKey = QStringLiteral("contentTrack");
const QString SelectionTrackKey = QStringLiteral("selectionTrack");
const QString SelectionPercentKey = QStringLiteral("selectionPercent");
const QString SelectedObjectsKey = QStringLiteral("selectedObjects");
const QString SelectionIndexKey = QStringLiteral("selectionIndex");
const QString GeoBoundsKey = QStringLiteral("geoBounds");

// Fractions and distances closer than this are the same.
using MRModelShared::Tolerance;

// The two keys under manualNotification are announced by explicit willChange/didChange pairs in
// the methods below, so a new path that changes them needs its own pair. The lambda drops the bool
// of setSelectionIndex, so an index refused there goes unreported when set through the property.
const auto mrTrackControllerRegistration =
    platform::ClassRegistration<MRTrackController, HVArrayController>(QStringLiteral("MRTrackController"))
        .property(ContentTrackKey, &MRTrackController::contentTrack)
        .property(SelectionTrackKey, &MRTrackController::selectionTrack, &MRTrackController::setSelectionTrack)
        .property(SelectionPercentKey, &MRTrackController::selectionPercent, &MRTrackController::setSelectionPercent)
        .property(SelectionIndexKey, &MRTrackController::selectionIndex,
                  [](MRTrackController &controller, qsizetype index) { controller.setSelectionIndex(index); })
        .manualNotification({ContentTrackKey, SelectionIndexKey})
        .dependentKeys(SelectionTrackKey, {SelectionPercentKey});

bool isNoSelectionPercent(double percent)
{
    return std::abs(percent - MRTrackController::NoSelectionPercent) < Tolerance;
}

// Objects that are not track points are dropped, so the result can be shorter than the input and
// its indexes need not match.
MRTrack::TrackPoints trackPointsOf(const platform::ObjectList &objects)
{
    MRTrack::TrackPoints points;
    points.reserve(objects.size());
    for (const auto &object : objects)
        if (auto point = std::dynamic_pointer_cast<MRTrackPoint>(object))
            points.append(std::move(point));
    return points;
}

// Order counts. Two nulls at the same position are equal through the pointer comparison; a null in
// the first list against an object in the second is a difference.
bool sameElements(const platform::ObjectList &a, const platform::ObjectList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i) == b.at(i))
            continue;
        if (!a.at(i) || !a.at(i)->isEqual(b.at(i).get()))
            return false;
    }
    return true;
}

platform::ObjectList objectsOf(const MRTrack::TrackPoints &points)
{
    platform::ObjectList objects;
    objects.reserve(points.size());
    for (const auto &point : points)
        objects.append(point);
    return objects;
}

// The list must not be empty, as at() needs a valid index. With 5 objects the middle is index 2,
// with 4 it is also index 2. The result is null when that object is no track point or has no
// owner.
std::shared_ptr<platform::Object> ownerOfMiddle(const platform::ObjectList &objects)
{
    const auto point = std::dynamic_pointer_cast<MRTrackPoint>(objects.at(objects.size() / 2));
    return point ? point->owner() : nullptr;
}

// The report of a failed order check of two fractions, in the integer comparison's form.
void assertLessOrEqual(double a, double b, const char *textA, const char *textB, const hvdebug::CheckSite &site)
{
    if (!(a <= b))
        hvdebug::fail(site, hvdebug::comparisonText(textA, "<=", textB, static_cast<long long>(a),
                                                    static_cast<long long>(b)));
}

} // namespace

MRTrackController::MRTrackController() = default;

MRTrackController::MRTrackController(const std::shared_ptr<MRTrack> &track)
{
    // The qualified name spells out that no override of a derived class runs during construction.
    // An empty track equals the present empty state, so setContent returns at once and no content
    // track is set.
    if (track)
        MRTrackController::setContent(objectsOf(track->trackPoints()));
}

MRTrackController::~MRTrackController()
{
    // The observer's block holds a plain this pointer, so the observer has to be disposed before
    // the members go.
    reset();
}

std::shared_ptr<MRTrackController> MRTrackController::controllerWithTrack(const std::shared_ptr<MRTrack> &track)
{
    return std::make_shared<MRTrackController>(track);
}

// ---- Content ----

bool MRTrackController::hasChangedTrackForContent(const std::optional<platform::ObjectList> &content) const
{
    // The comparison is with the content track's points as they are now, not with the list held by
    // the base class. A missing list counts as an empty one.
    const platform::ObjectList present = _contentTrack ? objectsOf(_contentTrack->trackPoints()) : platform::ObjectList();
    const platform::ObjectList next = content.value_or(platform::ObjectList());
    if (sameElements(next, present))
        return false;
    if (next.isEmpty() != present.isEmpty())
        return true;
    // Another count is a change even when the owner is the same track, for example after going
    // from 5 points to 4.
    if (next.size() != present.size())
        return true;
    if (next.isEmpty())
        return false;
    // Same count, other elements: a new track only when the middle point has another owner.
    return ownerOfMiddle(present) != ownerOfMiddle(next);
}

void MRTrackController::setContent(const std::optional<platform::ObjectList> &content)
{
    if (isDisposed() || !hasChangedTrackForContent(content))
        return;
    // While this counter is up, updateForContentTrackChange returns at once. Otherwise the
    // observer set up below could re-announce the content and selection before the base class has
    // the new list.
    ++_duringSetContentObservationStack;
    // This outer pair also covers the case in which the points changed but their owner did not:
    // updateContentTrackFromTrackPoints then returns early without announcing anything.
    willChangeValueForKey(ContentTrackKey);
    updateContentTrackFromTrackPoints(content);
    didChangeValueForKey(ContentTrackKey);
    willChangeValueForKey(SelectedObjectsKey);
    setSelectionTrack(nullptr);
    HVArrayController::setContent(content);
    didChangeValueForKey(SelectedObjectsKey);
    --_duringSetContentObservationStack;
}

void MRTrackController::updateContentTrackFromTrackPoints(const std::optional<platform::ObjectList> &content)
{
    std::shared_ptr<MRTrack> track;
    if (content && !content->isEmpty()) {
        // A track that already owns the middle point is used as it is, whether or not the list
        // holds all its points. Points without such an owner get a new track built from them.
        track = std::dynamic_pointer_cast<MRTrack>(ownerOfMiddle(*content));
        if (!track)
            track = MRTrack::trackWithTrackPoints(trackPointsOf(*content));
    }
    if (track == _contentTrack)
        return;
    // The member is emptied before dispose runs, so code reached from there finds no observer and
    // cannot dispose it twice.
    if (auto observer = std::exchange(_contentTrackObserver, nullptr))
        observer->dispose();
    willChangeValueForKey(ContentTrackKey);
    // A disposed track is treated as no track, which also means that no observer is attached to
    // it.
    _contentTrack = track && !track->isDisposed() ? track : nullptr;
    didChangeValueForKey(ContentTrackKey);
    if (_contentTrack) {
        _contentTrackObserver = HVKeyValueObserver::observerOnObject(_contentTrack);
        // The block must not keep the controller alive: the controller owns the observer.
        _contentTrackObserver->observeKeyPath(
            GeoBoundsKey, HVKeyValueObserverTriggerInitial | HVKeyValueObserverTriggerChange,
            [this](const platform::ObjectPtr &, const QString &, const QVariant &, const QVariant &valueNew) {
                updateForContentTrackGeoBoundsChange(valueNew);
            });
    }
    // A sub-track chosen on the former content track has no meaning on the new one.
    setSelectionTrack(nullptr);
}

// ---- Selection ----

platform::IndexList MRTrackController::selectionIndexes() const
{
    // With a content track, an empty or outdated selection reads as the first point. On a track of
    // 4 points lastPoint is 3, so a held {2, 5} reads as {0}. Code that must know what is really
    // selected uses inheritedSelectionIndexes() instead.
    const platform::IndexList &indexes = inheritedSelectionIndexes();
    if (_contentTrack) {
        const qsizetype lastPoint = qsizetype(_contentTrack->count()) - 1;
        if (indexes.isEmpty() || indexes.last() > lastPoint)
            return platform::IndexList{0};
    }
    return indexes;
}

bool MRTrackController::setSelectionIndexes(const platform::IndexList &indexes)
{
    // Set while setSelectedObjects is inside its base call. A call arriving here then goes
    // straight to the base class, without the checks, announcements and updates that the outer
    // method takes care of.
    if (_passInheritedSelection)
        return HVArrayController::setSelectionIndexes(indexes);
    if (isDisposed())
        return false;
    // Compared with the selection as held: against the reading of selectionIndexes() a cleared
    // selection would look like index 0, and selecting the first point would then be answered
    // YES without selecting it.
    if (indexes == inheritedSelectionIndexes())
        return true;
    // Just the last index is compared with the count, so the list must be in ascending order. An
    // empty list is refused when something is selected; clearing the selection goes through
    // setSelectedObjects with an empty list.
    if (!_contentTrack || _contentTrack->isEmpty() || indexes.isEmpty() || indexes.last() >= contentCount())
        return false;
    willChangeValueForKey(SelectedObjectsKey);
    willChangeValueForKey(SelectionIndexKey);
    const bool taken = HVArrayController::setSelectionIndexes(indexes);
    if (taken) {
        // The sub-track comes first because updateSelectionPercent yields NoSelectionPercent while
        // there is no selection track.
        updateSelectionTrack();
        updateSelectionPercent();
    }
    didChangeValueForKey(SelectedObjectsKey);
    didChangeValueForKey(SelectionIndexKey);
    return taken;
}

bool MRTrackController::setSelectedObjects(const platform::ObjectList &objects)
{
    willChangeValueForKey(SelectionIndexKey);
    willChangeValueForKey(SelectedObjectsKey);
    _passInheritedSelection = true;
    bool taken = false;
    try {
        taken = HVArrayController::setSelectedObjects(objects);
    } catch (...) {
        // If the flag stayed set after an exception, later calls to setSelectionIndexes would skip
        // their own checks and updates.
        _passInheritedSelection = false;
        throw;
    }
    _passInheritedSelection = false;
    if (taken) {
        updateSelectionTrack();
        updateSelectionPercent();
    }
    didChangeValueForKey(SelectedObjectsKey);
    didChangeValueForKey(SelectionIndexKey);
    return taken;
}

bool MRTrackController::setSelectionIndex(qsizetype index)
{
    return setSelectionIndexes(platform::IndexList{index});
}

// Unlike selectionIndexes(), this reports an empty selection as NSNotFound rather than as the
// first point.
qsizetype MRTrackController::selectionIndex() const
{
    const platform::IndexList &indexes = inheritedSelectionIndexes();
    return indexes.isEmpty() ? qsizetype(NSNotFound) : indexes.first();
}

void MRTrackController::updateSelectionTrack()
{
    const platform::ObjectList selected = selectedObjects();
    std::shared_ptr<MRTrack> track;
    if (!selected.isEmpty()) {
        // A sub-track handed in by the caller survives a selection of exactly its points.
        if (_selectionTrack && sameElements(objectsOf(_selectionTrack->trackPoints()), selected))
            return;
        track = MRTrack::trackWithTrackPoints(trackPointsOf(selected));
    }
    // An empty selection leaves track null, so the sub-track is cleared here unless there was
    // none.
    if (track != _selectionTrack)
        setSelectionTrack(track);
}

// Takes the position of the last selected point as the fraction: a point 50 along a track of
// length 200 gives 0.25. Without a selection, or on a track of almost no length, it stays
// NoSelectionPercent, which also avoids dividing by zero.
void MRTrackController::updateSelectionPercent()
{
    // The lock is held while a caller's own fraction is being applied or a selection is restored;
    // recomputing here would replace the fraction with that of a point.
    if (_recursiveSetSelectionPercentLock > 0)
        return;
    double percent = NoSelectionPercent;
    const platform::IndexList &indexes = inheritedSelectionIndexes();
    if (_contentTrack && _selectionTrack && !indexes.isEmpty() && !_contentTrack->isEmpty()) {
        const double distance = _contentTrack->distance();
        const std::size_t last = std::size_t(indexes.last());
        if (std::abs(distance) >= Tolerance && last < _contentTrack->count())
            percent = _contentTrack->distanceForTrackPointAtIndex(last) / distance;
    }
    if (std::abs(percent - _selectionPercent) >= Tolerance)
        setSelectionPercent(percent);
}

void MRTrackController::setSelectionPercent(double percent)
{
    if (!_contentTrack)
        return;
    // NaN needs its own test, since comparisons with it are false and it would pass the tolerance
    // check below as a new value.
    if (std::isnan(percent)) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for !isnan(percent)");
        return;
    }
    if (std::abs(percent - _selectionPercent) < Tolerance || isDisposed())
        return;
    // Stored before the selection changes, so that a nested updateSelectionPercent compares with
    // the new value and the recursion ends.
    storeSelectionPercent(percent);
    if (!isNoSelectionPercent(percent)) {
        const std::size_t index = _contentTrack->indexOfTrackPointAtDistance(percent * _contentTrack->distance());
        if (index != NSNotFound) {
            // A fraction that falls on a point already selected leaves a selection of several
            // points whole instead of reducing it to one.
            if (inheritedSelectionIndexes().contains(qsizetype(index)))
                return;
            // The index counts the track's points, while the selection is limited by the
            // controller's list. With index 5 and 4 objects in the list, the last one, 3, is
            // selected.
            const qsizetype clamped = std::min(qsizetype(index), contentCount() - 1);
            // The stored fraction stays what was asked for, not the fraction of the point.
            {
                // Asking for 0.3 where the chosen point lies at 0.25 would otherwise end with 0.25
                // stored. The guard lowers the counter on an exception too.
                ++_recursiveSetSelectionPercentLock;
                const auto unlock = qScopeGuard([this] { --_recursiveSetSelectionPercentLock; });
                setSelectionIndex(clamped);
            }
            return;
        }
    }
    // Reached for NoSelectionPercent and when the track finds no point at the distance. An empty
    // index list would be refused by setSelectionIndexes, hence the call by objects.
    setSelectedObjects(platform::ObjectList());
}

void MRTrackController::setSelectionPercentFrom(double fromValue, double toValue)
{
    assertLessOrEqual(fromValue, toValue, "fromValue", "toValue", HV_CHECK_SITE(true));
    assertLessOrEqual(fromValue, 1.0, "fromValue", "1.0", HV_CHECK_SITE(true));
    assertLessOrEqual(toValue, 1.0, "toValue", "1.0", HV_CHECK_SITE(true));
    assertLessOrEqual(0.0, fromValue, ".0", "fromValue", HV_CHECK_SITE(true));
    if (!_contentTrack)
        return;
    const double distance = _contentTrack->distance();
    // Fractions become distances before the lookup: 0.25 and 0.75 of a track of length 200 are
    // looked up at 50 and 150.
    const std::size_t startIndex = _contentTrack->indexOfTrackPointAtDistance(fromValue * distance);
    const std::size_t endIndex = _contentTrack->indexOfTrackPointAtDistance(toValue * distance);
    if (!HVAssert(endIndex != NSNotFound))
        return;
    const NSRange range = HVMakeRangeWithAbsolute(startIndex, endIndex);
    platform::IndexList indexes;
    indexes.reserve(qsizetype(range.length));
    for (std::size_t index = range.location; index < NSMaxRange(range); ++index)
        indexes.append(qsizetype(index));
    // No lock is held here, so when the selection changes, selectionPercent follows its last
    // point, not toValue, unless a caller holds the lock.
    setSelectionIndexes(indexes);
}

// Gives the fractions of the first and last selected points, such as 0.25 and 0.75 for points at
// 50 and 150 of 200. Both are 0 when there is nothing to measure, which looks the same as a
// selection of just a point at distance 0. Either pointer may be null.
void MRTrackController::selectionPercentFrom(double *fromValue, double *toValue) const
{
    double from = 0;
    double to = 0;
    const platform::IndexList &indexes = inheritedSelectionIndexes();
    if (canRemove() && _contentTrack) {
        const double distance = _contentTrack->distance();
        const std::size_t count = _contentTrack->count();
        if (distance >= Tolerance && std::size_t(indexes.last()) < count) {
            from = _contentTrack->distanceForTrackPointAtIndex(std::size_t(indexes.first())) / distance;
            to = _contentTrack->distanceForTrackPointAtIndex(std::size_t(indexes.last())) / distance;
        }
    }
    if (fromValue)
        *fromValue = from;
    if (toValue)
        *toValue = to;
}

void MRTrackController::setSelectionPercentFromWithTrack(double fromValue, const std::shared_ptr<MRTrack> &track)
{
    if (!_contentTrack)
        return;
    assertLessOrEqual(0.0, fromValue, ".0", "fromValue", HV_CHECK_SITE(true));
    assertLessOrEqual(fromValue, 1.0, "fromValue", "1.0", HV_CHECK_SITE(true));
    // Set before the range is selected: updateSelectionTrack keeps this very object if its points
    // turn out to be exactly the selected ones, and builds another track otherwise.
    setSelectionTrack(track);
    const double contentDistance = _contentTrack->distance();
    const double trackDistance = track ? track->distance() : 0.0;
    // The sub-track's length is added as a share of the whole: from 0.25, a length of 60 on a
    // track of 200 ends at 0.55. A null track has length 0, so the end equals the start. A sum
    // above 1 is cut to 1 below.
    double toValue = contentDistance != 0 ? fromValue + trackDistance / contentDistance : 1.0;
    toValue = std::min(toValue, 1.0);
    setSelectionPercentFrom(fromValue, toValue);
}

void MRTrackController::restoreSelectionPercent(double percent)
{
    if (_contentTrack && _contentTrack->isDisposed())
        return;
    {
        // Held around the whole call, so the path that clears the selection does not recompute the
        // fraction either, nor does the one that selects a point.
        ++_recursiveSetSelectionPercentLock;
        const auto unlock = qScopeGuard([this] { --_recursiveSetSelectionPercentLock; });
        setSelectionPercent(percent);
    }
}

bool MRTrackController::restoreSelectionIndexes(const platform::IndexList &indexes)
{
    // With the lock held the sub-track is updated but selectionPercent keeps its value, so
    // restoring the indexes does not overwrite a fraction restored earlier.
    ++_recursiveSetSelectionPercentLock;
    bool taken = false;
    try {
        taken = setSelectionIndexes(indexes);
    } catch (...) {
        --_recursiveSetSelectionPercentLock;
        throw;
    }
    --_recursiveSetSelectionPercentLock;
    return taken;
}

// ---- Content track geometry ----

void MRTrackController::updateForContentTrackChange()
{
    if (_duringSetContentObservationStack > 0)
        return;
    // The selection as held; setting it again changes nothing, but views bound to the content
    // and to the selection track redraw the edited points.
    const platform::IndexList indexes = inheritedSelectionIndexes();
    willChangeValueForKey(SelectionTrackKey);
    willChangeValueForKey(ContentKey);
    didChangeValueForKey(ContentKey);
    setSelectionIndexes(indexes);
    didChangeValueForKey(SelectionTrackKey);
}

void MRTrackController::updateForContentTrackGeoBoundsChange(const QVariant &)
{
    // Announcing the content can make observers touch the track and change its bounds again. Such
    // a nested change is dropped, which keeps the update from calling itself without end.
    if (_duringUpdateContentTrackGeoBoundsObservationStack > 0)
        return;
    {
        ++_duringUpdateContentTrackGeoBoundsObservationStack;
        const auto unlock = qScopeGuard([this] { --_duringUpdateContentTrackGeoBoundsObservationStack; });
        updateForContentTrackChange();
    }
}

// ---- Change announcements ----

void MRTrackController::willChangeValueForKey(const QString &key)
{
    if (isDisposed()) {
        HVTrace(QStringLiteral("willChangeValueForKey: %1 on a disposed track controller").arg(key));
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for !(self.isDisposed)");
        return;
    }
    HVArrayController::willChangeValueForKey(key);
}

void MRTrackController::didChangeValueForKey(const QString &key)
{
    if (isDisposed()) {
        HVTrace(QStringLiteral("didChangeValueForKey: %1 on a disposed track controller").arg(key));
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for !(self.isDisposed)");
        return;
    }
    // Since reset() runs here, a call to didChangeValueForKey can leave _contentTrack and
    // _selectionTrack null. Code that goes on after such a call has to test them again.
    if (_contentTrack && _contentTrack->isDisposed()) {
        if (platform::debugEnabled())
            hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for !([self.contentTrack isDisposed])");
        // Nobody reads the disposed track through the controller any more.
        reset();
    }
    HVArrayController::didChangeValueForKey(key);
    if (key == ContentTrackKey)
        traceContentTrackObservers();
}

void MRTrackController::traceContentTrackObservers()
{
    // Observers named once per process, by address.
    static QSet<const void *> reported;
    // The set is shared by all controllers in the process. It holds bare addresses for comparison,
    // so it does not keep the observers alive.
    for (platform::KeyValueObserver *observer : observersForKeyPath(ContentTrackKey)) {
        if (!observer || reported.contains(observer))
            continue;
        reported.insert(observer);
        // The three texts go into one arg() call, so a percent sign inside a type name is not
        // taken for a placeholder. The name is that of the observer's actual class, in the form
        // the compiler gives it.
        QString text = QStringLiteral("keyPath: %1 observer: <%2: %3>")
                           .arg(ContentTrackKey, QString::fromUtf8(typeid(*observer).name()),
                                QString::asprintf("%p", static_cast<const void *>(observer)));
        if (const auto *disposing = dynamic_cast<const HVDisposing *>(observer))
            text += QStringLiteral(" isDisposed: %1").arg(disposing->isDisposed() ? QStringLiteral("YES") : QStringLiteral("NO"));
        HVTrace(text);
    }
}

// ---- Life cycle ----

void MRTrackController::reset()
{
    // Sends no announcement and leaves the base class's list and selection as well as the fraction
    // alone. That lets it run from didChangeValueForKey and the destructor, and repeated calls do
    // no harm because the members are then already empty.
    _selectionTrack.reset();
    _contentTrack.reset();
    if (auto observer = std::exchange(_contentTrackObserver, nullptr))
        observer->dispose();
}

void MRTrackController::dispose()
{
    // The observer and tracks are let go before the base class is disposed, so the geoBounds block
    // is detached by then.
    reset();
    HVArrayController::dispose();
}

// ---- Bindings ----

void MRTrackController::bind(const QString &binding, const platform::ObjectPtr &object, const QString &keyPath,
                             const std::optional<QVariantMap> &options)
{
    // The platform's bindings get just what defaultBind declines. unbind asks in the same order,
    // so that a binding is removed from the side that took it.
    if (!defaultBind(binding, object, keyPath, options))
        _platformBindings.bind(binding, object, keyPath, options);
}

void MRTrackController::unbind(const QString &binding)
{
    if (!defaultUnbind(binding))
        _platformBindings.unbind(binding);
}

HVBindingInfoContainer *MRTrackController::bindingInfoContainer()
{
    // Created on first use. The pointer leads into the controller's own member, so the caller must
    // not delete it or keep it beyond the controller's life.
    if (!_bindingInfoContainer)
        _bindingInfoContainer.emplace();
    return &*_bindingInfoContainer;
}

std::optional<QVariantMap> MRTrackController::infoForBinding(const QString &binding)
{
    if (auto info = HVKeyValueBindingAdditions::infoForBinding(binding))
        return info;
    return _platformBindings.infoForBinding(binding);
}

// Replaces the sub-track alone; this code does not adjust the selected indexes or the fraction. To
// move all three together, go through setSelectionIndexes or setSelectedObjects.
void MRTrackController::setSelectionTrack(const std::shared_ptr<MRTrack> &track)
{
    changeValueForKey("selectionTrack", _selectionTrack, track);
}
