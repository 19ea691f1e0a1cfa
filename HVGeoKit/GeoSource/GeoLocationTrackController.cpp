/*
 * Keeps a track and the selection along it, and turns each selection change into a matching pair
 * of range and value. The two setters for range and value each write both fields before completing
 * either announcement, and a shared depth counter makes a nested call from an observer return at
 * once. A remembered anchor, the value at which a selection began, decides which end of a stretch
 * is published as the value. Changing the track passes through the range setter with the empty
 * range, which clears value and anchor too.
 */
#include "GeoLocationTrackController.h"

#include "HVDebug.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <cmath>

// A check reported with the given text in place of the C++ expression.
#define GeoTrackEnsureText(cond, text) (static_cast<bool>(cond) || hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for " text))

namespace {

// No number becomes an invalid QVariant, and the value setter below maps an invalid or null one
// back to no number, so "none" survives the trip through a binding in both directions.
QVariant trackControllerNumber(const std::optional<double> &number)
{
    return number ? QVariant(*number) : QVariant();
}

const auto trackControllerRegistration =
    platform::ClassRegistration<GeoLocationTrackController>(QStringLiteral("GeoLocationTrackController"))
        .property(QStringLiteral("track"), &GeoLocationTrackController::track, &GeoLocationTrackController::setTrack)
        .property(QStringLiteral("representedObject"), &GeoLocationTrackController::representedObject,
                  &GeoLocationTrackController::setRepresentedObject)
        .property(QStringLiteral("selectionRange"), &GeoLocationTrackController::selectionRange,
                  &GeoLocationTrackController::setSelectionRange)
        .property(
            QStringLiteral("value"),
            [](const GeoLocationTrackController &controller) { return trackControllerNumber(controller.value()); },
            [](GeoLocationTrackController &controller, const QVariant &value) {
                controller.setValue(value.isValid() && !value.isNull() ? std::optional<double>(value.toDouble())
                                                                       : std::nullopt);
            })
        .manualNotification({QStringLiteral("track"), QStringLiteral("representedObject"),
                             QStringLiteral("selectionRange"), QStringLiteral("value")});

const QString TrackControllerTrackKey = QStringLiteral("track");
const QString TrackControllerRepresentedObjectKey = QStringLiteral("representedObject");
const QString TrackControllerSelectionRangeKey = QStringLiteral("selectionRange");
const QString TrackControllerValueKey = QStringLiteral("value");

// The value as the bindings publish it: a single-precision number.
double trackControllerSinglePrecision(double value)
{
    return double(float(value));
}

} // namespace

GeoLocationTrackController::GeoLocationTrackController()
{
    // The state word stays 0 until something sets it; the controller itself sets only 99.
    _disposingState = 0;
}

GeoLocationTrackController::~GeoLocationTrackController() = default;

// The same track again returns early and leaves the selection alone. For another one the "track"
// change is completed before the selection is cleared, so observers of the range already read the
// new track.
void GeoLocationTrackController::setTrack(const GeoLocationTrackPtr &track)
{
    if (track == _track)
        return;
    willChangeValueForKey(TrackControllerTrackKey);
    _track = track;
    didChangeValueForKey(TrackControllerTrackKey);
    setSelectionRange(HVFloatRange::floatRangeEmpty());
}

// The "track" announcement is nested inside this one. Setting the present track again still
// announces "representedObject", though setTrack then does nothing.
void GeoLocationTrackController::setRepresentedObject(const GeoLocationTrackPtr &representedObject)
{
    willChangeValueForKey(TrackControllerRepresentedObjectKey);
    setTrack(representedObject);
    didChangeValueForKey(TrackControllerRepresentedObjectKey);
}

void GeoLocationTrackController::setSelectionRange(const std::shared_ptr<HVFloatRange> &aRange)
{
    if (!HVEnsureNotNil(aRange))
        return;
    // A failed check is only reported and the range is still processed. The empty range skips the
    // checks.
    if (!aRange->isEmpty()) {
        GeoTrackEnsureText(!std::isinf(aRange->location()), "!isinf(aRange.location)");
        GeoTrackEnsureText(!std::isnan(aRange->location()), "!isnan(aRange.location)");
        GeoTrackEnsureText(!std::isinf(aRange->length()), "!isinf(aRange.length)");
        GeoTrackEnsureText(!std::isnan(aRange->length()), "!isnan(aRange.length)");
    }
    // Without a stored range nothing counts as equal, so the first range, even an empty one, is
    // stored and announced.
    if ((_selectionRange && aRange->isEqual(_selectionRange.get()))
        || _suppressGeoLocationTrackSelectionRangeBindingStack > 0)
        return;

    ++_suppressGeoLocationTrackSelectionRangeBindingStack;
    willChangeValueForKey(TrackControllerSelectionRangeKey);
    willChangeValueForKey(TrackControllerValueKey);
    // A copy, so that later changes to the caller's range object do not alter the selection
    // unannounced.
    _selectionRange = aRange->copy();
    if (aRange->isEmpty()) {
        _selectionRangeInitialValue.reset();
        _value.reset();
    } else if (aRange->length() == 0) {
        // A range of length 0 is a fresh starting point: it sets both the value and the anchor for
        // the stretches that follow.
        _value = trackControllerSinglePrecision(aRange->minValue());
        _selectionRangeInitialValue = _value;
    } else {
        // The end away from the anchor is published. With anchor 5, a range from 5 to 8 gives 8
        // and one from 3 to 5 gives 3, as 5 is not greater than the anchor. No anchor counts as 0;
        // the anchor itself stays unchanged here.
        const double anchor = trackControllerSinglePrecision(_selectionRangeInitialValue.value_or(0));
        _value = aRange->maxValue() > anchor ? trackControllerSinglePrecision(aRange->maxValue())
                                             : trackControllerSinglePrecision(aRange->minValue());
    }
    didChangeValueForKey(TrackControllerSelectionRangeKey);
    didChangeValueForKey(TrackControllerValueKey);
    --_suppressGeoLocationTrackSelectionRangeBindingStack;
}

std::optional<double> GeoLocationTrackController::value() const
{
    return _selectionRange ? _value : std::nullopt;
}

void GeoLocationTrackController::setValue(std::optional<double> value)
{
    // Only a present value can count as unchanged; setting none goes through each time.
    if ((value && value == this->value()) || _suppressGeoLocationTrackSelectionRangeBindingStack > 0)
        return;
    ++_suppressGeoLocationTrackSelectionRangeBindingStack;
    willChangeValueForKey(TrackControllerSelectionRangeKey);
    willChangeValueForKey(TrackControllerValueKey);
    // None is stored as a range at 0 of length 0 with no value, so a range exists while value()
    // still answers none.
    _selectionRange = std::make_shared<HVFloatRange>(trackControllerSinglePrecision(value.value_or(0)), 0);
    _value = value;
    // An existing anchor is kept, so moving the value does not shift where the selection started.
    if (!_selectionRangeInitialValue)
        _selectionRangeInitialValue = value;
    didChangeValueForKey(TrackControllerValueKey);
    didChangeValueForKey(TrackControllerSelectionRangeKey);
    --_suppressGeoLocationTrackSelectionRangeBindingStack;
}

bool GeoLocationTrackController::isEmpty() const
{
    return !_track || _track->isEmpty();
}

void GeoLocationTrackController::dispose()
{
    // Goes first so that observers hear of the lost track and the cleared selection. The resets
    // after it are silent; they replace the empty range by none and also cover a controller that
    // had no track, where setTrack returns early.
    setTrack(nullptr);
    _selectionRangeInitialValue.reset();
    _selectionRange.reset();
    _value.reset();
    _disposingState = HVDisposingStateDisposed;
}

#undef GeoTrackEnsureText
