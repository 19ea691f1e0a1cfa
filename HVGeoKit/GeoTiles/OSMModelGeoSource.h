#pragma once

#include "AbstractGeoSource.h"
#include "GeoSourceRequest.h"

#include "Platform/Foundation/Error.h"

#include <QByteArray>

#include <cstdint>
#include <functional>

namespace platform {
class ClassInfo;
}

// The base of a source whose tiles another framework computes from its own road and trail model
// instead of downloading them. The kit knows only this base: the framework that owns the model
// registers a subclass with the class registry and installs it with setInstanceClass() when its
// overlay is first switched on; from then on sharedGeoSource() is one instance of that class, and
// the source manager sends the tile requests of any model source to its loadRequest().
class OSMModelGeoSource : public AbstractGeoSource
{
public:
    // (tile data or none, error, origin code), as the source manager passes them on.
    using LoadCompletionHandler =
        std::function<void(const QByteArray &data, const platform::Error &error, std::uint64_t origin)>;

    // The class whose instance becomes the shared source; a plain store, no check.
    static void setInstanceClass(const platform::ClassInfo *instanceClass);
    // The stored class, or null.
    static const platform::ClassInfo *instanceClass();

    // Null while no class is installed; otherwise one instance of the installed class, made on
    // the first call after the class was set and kept for the rest of the process, whatever
    // class is installed later. A class that makes no model source yields null (reported).
    static OSMModelGeoSource *sharedGeoSource();

    // Produces the request's tile. The base answers nothing and never calls the block: a model
    // source must answer here, once, through the block.
    virtual void loadRequest(const GeoSourceRequestPtr &request, LoadCompletionHandler completionHandler);
    // The tiles are drawn from the road model: no address is needed.
    bool hasTileAddress() const override;

protected:
    AbstractGeoSource *classSharedGeoSource() const override;
};
