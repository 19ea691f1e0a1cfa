#pragma once

#include "GeoLocationCoordinate2D.h"
#include "GeoTreeReference.h"

#include "Platform/Foundation/Error.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <atomic>
#include <mutex>

class GeoLocationPixelProjection;
class GeoSourceDelegate;
class GeoSourceRequest;

// Readiness of a source (`initialisationState`).
inline constexpr std::uint64_t GeoSourceStateUninitialized = 0;
inline constexpr std::uint64_t GeoSourceStateInitializing = 1;
inline constexpr std::uint64_t GeoSourceStateInitialized = 2;
inline constexpr std::uint64_t GeoSourceStateFailed = 3;

// What a source's tiles show (`featureSet`), so that an overlay adds the layers a base map lacks.
inline constexpr std::uint64_t GeoSourceFeatureImagery = 1;
inline constexpr std::uint64_t GeoSourceFeatureRoads = 2;
inline constexpr std::uint64_t GeoSourceFeatureHillShading = 4;
inline constexpr std::uint64_t GeoSourceFeatureContours = 8;
inline constexpr std::uint64_t GeoSourceFeatureTrails = 16;
inline constexpr std::uint64_t GeoSourceFeatureGradients = 32;
inline constexpr std::uint64_t GeoSourceFeatureSymbols = 64;
// Every feature, whatever bits are asked.
inline constexpr std::uint64_t GeoSourceFeatureAll = 999;

// The satellite source of the web-map family (GoogleKeyholeGeoSource), the substitute of most
// raster sources above their zoom range; reached through the registry below.
inline const QString GoogleKeyholeGeoSourceIdentifier = QStringLiteral("geosource.google.keyhole");

inline constexpr std::uint64_t GeoSourceContentTypeImage = 1;
inline constexpr std::uint64_t GeoSourceContentTypeModel = 2;

// The base of every map tile source. It fixes how the source manager, the tile requests and the
// overlays deal with any source — identity, zoom range, features, the URL of a tile, the check of
// an answer, time-outs, drawing hints, readiness and a substitute beyond the zoom range — and
// answers each with a default that a concrete source overrides.
//
// Every concrete source is one process-wide instance of its class (`sharedGeoSource()`), kept
// until the process ends, so tile keys and requests hold sources by plain pointer and tables may
// use them as keys. Copying a source yields the source itself.
//
// The operations a concrete source must answer ("abstract" below) report "ABSTRACT" at this
// base and answer nothing.
class AbstractGeoSource : public GeoTreeReferenceSource
{
public:
    using UpdateCompletionBlock = std::function<void(bool ready, const platform::Error &error)>;

    AbstractGeoSource();
    ~AbstractGeoSource() override;

    // Abstract at the base; each concrete class hides it with its own, which answers its one
    // instance, made on first use.
    static AbstractGeoSource *sharedGeoSource();

    // The receiver itself; reported when it is not its class's shared instance.
    AbstractGeoSource *copy();

    const GeoLocationPixelProjection *projection() const override;
    virtual std::uint64_t contentType() const;
    virtual std::uint64_t maxZoomLevel() const;
    virtual std::uint64_t minZoomLevel() const;
    virtual bool canRenderInHIDPI() const;
    virtual std::uint64_t featureSet() const;
    virtual std::uint64_t themeFeatureSet() const;
    bool hasFeature(std::uint64_t features) const;
    // Abstract: the extension of the tile files in the disk cache.
    virtual QString contentFileExtension() const;
    // Abstract: unique; the chosen map in the user defaults and the name of the disk-cache folder.
    virtual QString identifier() const;
    // Abstract: the name shown to the user.
    virtual QString title() const;
    // Nil (invalid) by default; a number names a subfolder of the disk-cache folder, so that a
    // new version of the tiles does not reuse old ones.
    virtual QVariant version() const;
    // Abstract: the attribution text.
    virtual QString copyright() const;
    virtual bool isCopyrighted() const;
    // Abstract: only sources that answer YES are offered to the user.
    virtual bool isATSCompliant() const;
    virtual QImage logoImage() const;
    virtual bool isSystemMapType() const;
    virtual std::uint64_t mapType() const;
    // Abstract: the download address of the key's tile; empty when the source cannot serve it
    // (for instance when its address or key is not configured).
    virtual QUrl httpURLForGeoTreeReference(const GeoTreeReference &reference) const;
    // Whether the source can name the address of a tile with the settings as they stand: its
    // address, and its key where its requests carry one, are set and name a real host (not a
    // ".example" placeholder). A source whose address or key ships empty is never offered nor
    // chosen as a map: every one of its tiles would fail. Here: whether the address of the
    // source's first tile at its lowest zoom level is such an address; no network is used.
    virtual bool hasTileAddress() const;
    // The setting (a GeoServiceSettings key) that holds the base address of the source's tiles,
    // for the user to change; empty when no setting does.
    virtual QString baseAddressKey() const { return {}; }
    // The next server name of a rotation over the one-character names of the text ("abc"); a
    // source passes the same text every time.
    // The rotation is the source's own state, kept under its own lock: building an address does
    // not otherwise change a source, so this is a const operation over mutable members.
    QString serverIndex(const QString &str) const;
    // Seconds (the name is spelled so).
    virtual double requestTimout() const;
    // Seconds during which a failed tile is not asked for again.
    virtual double requestNotFoundCacheDuration() const;
    virtual std::uint64_t maxConcurrentRequestCount() const;
    // The source that serves the coordinate at the zoom level: the receiver, or for a zoom level
    // the source cannot serve another that can; null when that other source is not available.
    virtual AbstractGeoSource *surrogateGeoSourceForCoordinate(CLLocationCoordinate2D coordinate,
                                                               std::uint64_t zoomLevel);
    virtual bool canProvideDataForGeoTreeReference(const GeoTreeReference &reference) const;
    // Whether an answer is a tile (not an error page sent with success). A null QByteArray is an
    // absent answer; the request may be null. The base answers hasTileContent; a source that
    // knows its server's placeholders rejects those as well.
    virtual bool validateResult(const GeoSourceRequest *request, const QByteArray &data) const;
    // Whether the data can be a tile of the source at all: for image sources, an image that
    // decodes whole. What fails here is a wrong answer (an error page, a broken transfer, junk),
    // not a tile the server lacks.
    bool hasTileContent(const QByteArray &data) const;
    static bool isDecodableImage(const QByteArray &data);
    // Drawing hints of the overlay: an invalid colour is no tint.
    virtual QColor tintColor() const;
    virtual double alpha() const;
    virtual double luminosity() const;

    bool isInitialized() const;
    // Makes the base ready at once; a source that must prepare itself goes back to state 0.
    virtual void reset();
    // The manager's readiness test: answers isInitialized(); a source that must prepare itself
    // starts here, answers NO meanwhile and later tells the target.
    virtual bool updateForLocation(CLLocationCoordinate2D coordinate, std::uint64_t zoomLevel,
                                   GeoSourceDelegate *target);
    // Calls the block at once, on the calling thread, with (isInitialized(), no error).
    virtual void updateForLocation(CLLocationCoordinate2D coordinate, std::uint64_t zoomLevel,
                                   const UpdateCompletionBlock &completionBlock);

    std::uint64_t initialisationState() const;
    void setInitialisationState(std::uint64_t state);

    // The shared source registered under an identifier, or null. Sources that others name as
    // substitutes register here, so that a source reaches its substitute without depending on
    // its class.
    static AbstractGeoSource *registeredGeoSourceForIdentifier(const QString &identifier);
    static void registerGeoSource(const QString &identifier, std::function<AbstractGeoSource *()> sharedGeoSource);

protected:
    // The one instance of class T, made on first use and never destroyed: keys, requests and
    // caches hold it by plain pointer for the rest of the process.
    template<typename T>
    static T *makeSharedGeoSource()
    {
        static T *const instance = [] {
            auto *holder = new std::shared_ptr<T>(std::make_shared<T>());
            return holder->get();
        }();
        return instance;
    }
    // The shared instance of the receiver's class, against which copy() checks the receiver.
    virtual AbstractGeoSource *classSharedGeoSource() const;
    // Reports that an abstract operation was reached.
    static void reportAbstract(const char *function);

private:
    mutable std::mutex _serverIndexLock;
    mutable std::uint64_t _serverIndex = 0;
    std::atomic<std::uint64_t> _initialisationState{GeoSourceStateInitialized};
};
