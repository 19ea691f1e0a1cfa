#pragma once

#include "CLLocationCoordinate2D.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"

#include <functional>
#include <memory>

// One request of the altitude service waiting for its answer: the coordinate, the caller's
// block and, once known, the altitude. The service touches an item from one queue at a time
// (its own queue, or the download that owns the item's batch), so it holds no lock.
class GeoAltitudeItem : public platform::Object
{
public:
    // The error (null on success) and the altitude in metres (GeoLocationUndefinedValue when
    // none is known).
    using CompletionBlock = std::function<void(const platform::Error &error, double altitude)>;

    // The altitude starts undefined.
    GeoAltitudeItem();

    const CompletionBlock &completionBlock() const { return _completionBlock; }
    void setCompletionBlock(CompletionBlock block) { _completionBlock = std::move(block); }
    double altitude() const { return _altitude; }
    void setAltitude(double altitude) { _altitude = altitude; }
    CLLocationCoordinate2D coordinate() const { return _coordinate; }
    void setCoordinate(CLLocationCoordinate2D coordinate) { _coordinate = coordinate; }

    // Drops the block: an item disposed unanswered is never answered.
    void dispose();

private:
    CompletionBlock _completionBlock;
    double _altitude;
    CLLocationCoordinate2D _coordinate{};
};

using GeoAltitudeItemPtr = std::shared_ptr<GeoAltitudeItem>;
