/*
 * Declares a layer that differs from a plain tile source by bringing its own tint and luminosity.
 */
#pragma once

#include "AbstractGeoSource.h"

// An overlay of slopes steeper than 30° from Outdooractive, tinted red.
class OutdooractiveGradientGeoSource : public AbstractGeoSource
{
public:
    static OutdooractiveGradientGeoSource *sharedGeoSource();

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
    // The alpha is part of this colour, so the strength of the tint is set here and not through an
    // override of alpha().
    QColor tintColor() const override;
    double luminosity() const override;

protected:
    AbstractGeoSource *classSharedGeoSource() const override;
};
