/*
 * Declares a plain overlay source: zoom range, texts and a tile address, with no colouring of its
 * own.
 */
#pragma once

#include "AbstractGeoSource.h"

// An overlay of ski pistes from Outdooractive.
class OutdooractiveSkiResortGeoSource : public AbstractGeoSource
{
public:
    static OutdooractiveSkiResortGeoSource *sharedGeoSource();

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
    // Lets base code reach the shared object without knowing the class; a subclass with its own
    // shared object has to override it again.
    AbstractGeoSource *classSharedGeoSource() const override;
};
