/*
 * Declares the cycling overlay as a set of overrides of AbstractGeoSource. Callers start from
 * sharedGeoSource; the protected classSharedGeoSource answers with the same object where just the
 * base type is known.
 */
#pragma once

#include "AbstractGeoSource.h"

// An overlay of waymarked cycling routes.
class WaymarkedCyclingGeoSource : public AbstractGeoSource
{
public:
    static WaymarkedCyclingGeoSource *sharedGeoSource();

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

protected:
    AbstractGeoSource *classSharedGeoSource() const override;
};
