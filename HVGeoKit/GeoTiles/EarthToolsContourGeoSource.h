#pragma once

#include "AbstractGeoSource.h"

// An overlay of contour lines from EarthTools, drawn grey at 70 % opacity. The tile host's first
// label is "new" until the main host ("www") is seen to answer its time-zone service; the choice
// is kept in the user default "EarthToolsContourGeoSource.subdomain" across launches.
class EarthToolsContourGeoSource : public AbstractGeoSource
{
public:
    static inline const QString SubdomainDefaultsKey = QStringLiteral("EarthToolsContourGeoSource.subdomain");

    static EarthToolsContourGeoSource *sharedGeoSource();

    std::uint64_t maxZoomLevel() const override;
    std::uint64_t minZoomLevel() const override;
    std::uint64_t featureSet() const override;
    QString contentFileExtension() const override;
    QString identifier() const override;
    QString title() const override;
    QString copyright() const override;
    bool isCopyrighted() const override;
    bool isATSCompliant() const override;
    // The first address of the process decides the subdomain (the user default, else "new")
    // and starts the probe of the main host.
    QUrl httpURLForGeoTreeReference(const GeoTreeReference &reference) const override;
    QString baseAddressKey() const override;
    // The service answers missing tiles with small error images (1248, 1315 or 1538 bytes) or an
    // error page; those are refused, as is an absent answer.
    bool validateResult(const GeoSourceRequest *request, const QByteArray &data) const override;
    QColor tintColor() const override;
    double alpha() const override;
    double luminosity() const override;

    // The subdomain the next address takes; empty before the first address of the process.
    static QString subdomain();
    // Forgets the subdomain and the probe, as at the start of a process.
    static void resetProcessValuesForTesting();

protected:
    AbstractGeoSource *classSharedGeoSource() const override;

private:
    static void startProbe();
};
