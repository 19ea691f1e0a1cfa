#pragma once

#include "GeoLocationTrack.h"
#include "HVDisposing.h"
#include "HVFloatRange.h"

#include "Platform/Foundation/Object.h"

#include <cstdint>
#include <memory>
#include <optional>

// Holds one location track and a selection along it in the two forms views bind to: a
// selection range and a single value. Setting either updates the other and publishes both
// ("selectionRange" and "value"), so that a graph selecting a stretch and a control showing one
// value stay in step. The numbers are positions in whatever unit the binding views use; the
// controller does not interpret them. Used on one thread.
class GeoLocationTrackController : public platform::Object, public HVDisposing
{
public:
    GeoLocationTrackController();
    ~GeoLocationTrackController() override;

    const GeoLocationTrackPtr &track() const { return _track; }
    // Setting another track clears the selection.
    void setTrack(const GeoLocationTrackPtr &track);
    // The track under a second key.
    const GeoLocationTrackPtr &representedObject() const { return _track; }
    void setRepresentedObject(const GeoLocationTrackPtr &representedObject);

    // None, the empty range, or a range {location, length}.
    const std::shared_ptr<HVFloatRange> &selectionRange() const { return _selectionRange; }
    // A missing range is reported and ignored; a non-empty range must be finite.
    void setSelectionRange(const std::shared_ptr<HVFloatRange> &aRange);
    // None while no selection range is stored. A selection dragged from its anchor publishes
    // its moving end.
    std::optional<double> value() const;
    void setValue(std::optional<double> value);

    // No track, or a track without locations.
    bool isEmpty() const;
    bool isDisposed() const override { return _disposingState == HVDisposingStateDisposed; }
    void flush() override {}
    // Drops track and selection.
    void dispose() override;

private:
    GeoLocationTrackPtr _track;
    std::shared_ptr<HVFloatRange> _selectionRange;
    std::optional<double> _value;
    // The value at which the current selection started.
    std::optional<double> _selectionRangeInitialValue;
    // Depth of a selection change under way: an observer that answers a change notification by
    // setting the value or the range does not start a second change inside the first.
    std::int64_t _suppressGeoLocationTrackSelectionRangeBindingStack = 0;
};
