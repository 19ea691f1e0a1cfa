/*
 * Declares a tile source that adds no fields of its own: it answers the base class's questions
 * with constants and turns a tile reference into a web address.
 */
#pragma once

#include "AbstractGeoSource.h"

// An overlay of hill shading from the HikeBikeMap servers, the mirrors taken in turn.
class HillshadingGeoSource : public AbstractGeoSource
{
public:
    static HillshadingGeoSource *sharedGeoSource();

    std::uint64_t maxZoomLevel() const override;
    std::uint64_t minZoomLevel() const override;
    std::uint64_t featureSet() const override;
    QString contentFileExtension() const override;
    QString identifier() const override;
    QString title() const override;
    QString copyright() const override;
    bool isCopyrighted() const override;
    bool isATSCompliant() const override;
    QUrl httpURLForGeoTreeReference(const GeoTreeReference &reference) const override;
    QString baseAddressKey() const override;

protected:
    // Lets a call through a base pointer reach the instance that the static sharedGeoSource hands
    // out.
    AbstractGeoSource *classSharedGeoSource() const override;
};
