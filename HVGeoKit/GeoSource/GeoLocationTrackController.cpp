#include "GeoLocationTrackController.h"

#include "HVDebug.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <cmath>

// A check reported with the given text in place of the C++ expression.
#define HVEnsureText(cond, text) (static_cast<bool>(cond) || hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for " text))

namespace {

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

const QString TrackKey = QStringLiteral("track");
const QString RepresentedObjectKey = QStringLiteral("representedObject");
const QString SelectionRangeKey = QStringLiteral("selectionRange");
const QString ValueKey = QStringLiteral("value");

// The value as the bindings publish it: a single-precision number.
double singlePrecision(double value)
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

void GeoLocationTrackController::setTrack(const GeoLocationTrackPtr &track)
{
    if (track == _track)
        return;
    willChangeValueForKey(TrackKey);
    _track = track;
    didChangeValueForKey(TrackKey);
    setSelectionRange(HVFloatRange::floatRangeEmpty());
}

void GeoLocationTrackController::setRepresentedObject(const GeoLocationTrackPtr &representedObject)
{
    willChangeValueForKey(RepresentedObjectKey);
    setTrack(representedObject);
    didChangeValueForKey(RepresentedObjectKey);
}

void GeoLocationTrackController::setSelectionRange(const std::shared_ptr<HVFloatRange> &aRange)
{
    if (!HVEnsureNotNil(aRange))
        return;
    if (!aRange->isEmpty()) {
        HVEnsureText(!std::isinf(aRange->location()), "!isinf(aRange.location)");
        HVEnsureText(!std::isnan(aRange->location()), "!isnan(aRange.location)");
        HVEnsureText(!std::isinf(aRange->length()), "!isinf(aRange.length)");
        HVEnsureText(!std::isnan(aRange->length()), "!isnan(aRange.length)");
    }
    if ((_selectionRange && aRange->isEqual(_selectionRange.get()))
        || _suppressGeoLocationTrackSelectionRangeBindingStack > 0)
        return;

    ++_suppressGeoLocationTrackSelectionRangeBindingStack;
    willChangeValueForKey(SelectionRangeKey);
    willChangeValueForKey(ValueKey);
    _selectionRange = aRange->copy();
    if (aRange->isEmpty()) {
        _selectionRangeInitialValue.reset();
        _value.reset();
    } else if (aRange->length() == 0) {
        _value = singlePrecision(aRange->minValue());
        _selectionRangeInitialValue = _value;
    } else {
        const double anchor = singlePrecision(_selectionRangeInitialValue.value_or(0));
        _value = aRange->maxValue() > anchor ? singlePrecision(aRange->maxValue())
                                             : singlePrecision(aRange->minValue());
    }
    didChangeValueForKey(SelectionRangeKey);
    didChangeValueForKey(ValueKey);
    --_suppressGeoLocationTrackSelectionRangeBindingStack;
}

std::optional<double> GeoLocationTrackController::value() const
{
    return _selectionRange ? _value : std::nullopt;
}

void GeoLocationTrackController::setValue(std::optional<double> value)
{
    if ((value && value == this->value()) || _suppressGeoLocationTrackSelectionRangeBindingStack > 0)
        return;
    ++_suppressGeoLocationTrackSelectionRangeBindingStack;
    willChangeValueForKey(SelectionRangeKey);
    willChangeValueForKey(ValueKey);
    _selectionRange = std::make_shared<HVFloatRange>(singlePrecision(value.value_or(0)), 0);
    _value = value;
    if (!_selectionRangeInitialValue)
        _selectionRangeInitialValue = value;
    didChangeValueForKey(ValueKey);
    didChangeValueForKey(SelectionRangeKey);
    --_suppressGeoLocationTrackSelectionRangeBindingStack;
}

bool GeoLocationTrackController::isEmpty() const
{
    return !_track || _track->isEmpty();
}

void GeoLocationTrackController::dispose()
{
    setTrack(nullptr);
    _selectionRangeInitialValue.reset();
    _selectionRange.reset();
    _value.reset();
    _disposingState = HVDisposingStateDisposed;
}
