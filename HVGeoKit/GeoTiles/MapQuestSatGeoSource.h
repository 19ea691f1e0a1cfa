/*
 * Declares a source that adds a check of the received data to the usual description of zoom range,
 * texts and tile address.
 */
#pragma once

#include "AbstractGeoSource.h"

// MapQuest's satellite imagery, the mirrors taken in turn. Nothing offers it to the user.
class MapQuestSatGeoSource : public AbstractGeoSource
{
public:
    static MapQuestSatGeoSource *sharedGeoSource();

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
    // Returns this object up to maxZoomLevel() and otherwise a different source, so the result
    // need not be a MapQuestSatGeoSource.
    AbstractGeoSource *surrogateGeoSourceForCoordinate(CLLocationCoordinate2D coordinate,
                                                       std::uint64_t zoomLevel) override;
    // Narrows the base check and never widens it: data must pass both the size test here and
    // AbstractGeoSource::validateResult().
    bool validateResult(const GeoSourceRequest *request, const QByteArray &data) const override;

protected:
    AbstractGeoSource *classSharedGeoSource() const override;
};
