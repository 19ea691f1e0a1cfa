#include "AbstractGeoSource.h"

#include "GeoLocationPixelProjection.h"
#include "HVDebug.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Net/PlaceholderAddress.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QReadWriteLock>

namespace AbstractGeoSourceRegistry {

const auto registration = platform::ClassRegistration<AbstractGeoSource>(QStringLiteral("AbstractGeoSource"));

struct Registry
{
    QReadWriteLock lock;
    QHash<QString, std::function<AbstractGeoSource *()>> sources;
};

Registry &registry()
{
    static Registry *const instance = new Registry;
    return *instance;
}

} // namespace AbstractGeoSourceRegistry

AbstractGeoSource::AbstractGeoSource()
{
    AbstractGeoSource::reset();
    // The shared projection fills its tables when it is first asked for: do that now, before
    // the first tile of any source needs it.
    AbstractGeoSource::projection();
}

AbstractGeoSource::~AbstractGeoSource() = default;

void AbstractGeoSource::reportAbstract(const char *function)
{
    hvdebug::fail(hvdebug::CheckSite{__FILE__, __LINE__, function, false}, "ABSTRACT");
}

AbstractGeoSource *AbstractGeoSource::sharedGeoSource()
{
    reportAbstract(Q_FUNC_INFO);
    return nullptr;
}

AbstractGeoSource *AbstractGeoSource::classSharedGeoSource() const
{
    reportAbstract(Q_FUNC_INFO);
    return nullptr;
}

AbstractGeoSource *AbstractGeoSource::copy()
{
    // Sources are one instance per class, which tables use as keys: a copy must be the same key.
    AbstractGeoSource *sharedInstance = classSharedGeoSource();
    AbstractGeoSource *self = this;
    if (sharedInstance != self)
        HVEnsureEqualObjects(sharedInstance, self);
    return this;
}

const GeoLocationPixelProjection *AbstractGeoSource::projection() const
{
    return &GeoLocationPixelProjection::sharedInstance();
}

std::uint64_t AbstractGeoSource::contentType() const
{
    return GeoSourceContentTypeImage;
}

std::uint64_t AbstractGeoSource::maxZoomLevel() const
{
    return 26;
}

std::uint64_t AbstractGeoSource::minZoomLevel() const
{
    return 0;
}

bool AbstractGeoSource::canRenderInHIDPI() const
{
    return false;
}

std::uint64_t AbstractGeoSource::featureSet() const
{
    return 0;
}

std::uint64_t AbstractGeoSource::themeFeatureSet() const
{
    return 0;
}

bool AbstractGeoSource::hasFeature(std::uint64_t features) const
{
    const std::uint64_t own = featureSet();
    return own == GeoSourceFeatureAll || (own & features) != 0;
}

QString AbstractGeoSource::contentFileExtension() const
{
    reportAbstract(Q_FUNC_INFO);
    return {};
}

QString AbstractGeoSource::identifier() const
{
    reportAbstract(Q_FUNC_INFO);
    return {};
}

QString AbstractGeoSource::title() const
{
    reportAbstract(Q_FUNC_INFO);
    return {};
}

QVariant AbstractGeoSource::version() const
{
    return {};
}

QString AbstractGeoSource::copyright() const
{
    reportAbstract(Q_FUNC_INFO);
    return {};
}

bool AbstractGeoSource::isCopyrighted() const
{
    reportAbstract(Q_FUNC_INFO);
    return false;
}

bool AbstractGeoSource::isATSCompliant() const
{
    reportAbstract(Q_FUNC_INFO);
    return false;
}

QImage AbstractGeoSource::logoImage() const
{
    return {};
}

bool AbstractGeoSource::isSystemMapType() const
{
    return false;
}

std::uint64_t AbstractGeoSource::mapType() const
{
    return 0;
}

QUrl AbstractGeoSource::httpURLForGeoTreeReference(const GeoTreeReference &) const
{
    reportAbstract(Q_FUNC_INFO);
    return {};
}

bool AbstractGeoSource::hasTileAddress() const
{
    const GeoLocationIndexCoordinate first{0, 0, minZoomLevel()};
    const QUrl url = httpURLForGeoTreeReference(GeoTreeReferenceMake(first, GeoTreeReferenceNoLayer, nullptr));
    return url.isValid() && !url.host().isEmpty() && !platform::PlaceholderAddress::isPlaceholder(url);
}

QString AbstractGeoSource::serverIndex(const QString &str) const
{
    std::lock_guard<std::mutex> lock(_serverIndexLock);
    if (str.isEmpty())
        return {};
    // A caller that changed its text would leave the position past a shorter one: start over
    // rather than read beyond it.
    if (!HVEnsureLess(_serverIndex, str.length()))
        _serverIndex = 0;
    const QString name = str.mid(qsizetype(_serverIndex), 1);
    if (++_serverIndex >= std::uint64_t(str.length()))
        _serverIndex = 0;
    return name;
}

double AbstractGeoSource::requestTimout() const
{
    return 30;
}

double AbstractGeoSource::requestNotFoundCacheDuration() const
{
    return 604800;
}

std::uint64_t AbstractGeoSource::maxConcurrentRequestCount() const
{
    return 16;
}

AbstractGeoSource *AbstractGeoSource::surrogateGeoSourceForCoordinate(CLLocationCoordinate2D, std::uint64_t)
{
    return this;
}

bool AbstractGeoSource::canProvideDataForGeoTreeReference(const GeoTreeReference &reference) const
{
    const std::uint64_t zoom = reference.indexCoordinate.z;
    return minZoomLevel() <= zoom && zoom <= maxZoomLevel();
}

bool AbstractGeoSource::validateResult(const GeoSourceRequest *, const QByteArray &data) const
{
    return hasTileContent(data);
}

bool AbstractGeoSource::hasTileContent(const QByteArray &data) const
{
    // Model content is judged by the source that reads it.
    if (contentType() != GeoSourceContentTypeImage)
        return true;
    return isDecodableImage(data);
}

bool AbstractGeoSource::isDecodableImage(const QByteArray &data)
{
    if (data.isEmpty())
        return false;
    // The format comes from the bytes, not from a name or a content type a server may get
    // wrong; reading the whole image catches a known header on a cut or garbled body.
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return false;
    const QImage image = reader.read();
    return !image.isNull() && image.width() > 0 && image.height() > 0;
}

QColor AbstractGeoSource::tintColor() const
{
    return {};
}

double AbstractGeoSource::alpha() const
{
    return 1.0;
}

double AbstractGeoSource::luminosity() const
{
    return 1.0;
}

bool AbstractGeoSource::isInitialized() const
{
    return initialisationState() == GeoSourceStateInitialized;
}

void AbstractGeoSource::reset()
{
    setInitialisationState(GeoSourceStateInitialized);
}

bool AbstractGeoSource::updateForLocation(CLLocationCoordinate2D, std::uint64_t, GeoSourceDelegate *)
{
    return isInitialized();
}

void AbstractGeoSource::updateForLocation(CLLocationCoordinate2D, std::uint64_t,
                                          const UpdateCompletionBlock &completionBlock)
{
    if (completionBlock)
        completionBlock(isInitialized(), platform::Error());
}

std::uint64_t AbstractGeoSource::initialisationState() const
{
    return _initialisationState.load(std::memory_order_acquire);
}

void AbstractGeoSource::setInitialisationState(std::uint64_t state)
{
    _initialisationState.store(state, std::memory_order_release);
}

AbstractGeoSource *AbstractGeoSource::registeredGeoSourceForIdentifier(const QString &identifier)
{
    auto &registry = AbstractGeoSourceRegistry::registry();
    std::function<AbstractGeoSource *()> shared;
    {
        QReadLocker locker(&registry.lock);
        shared = registry.sources.value(identifier);
    }
    return shared ? shared() : nullptr;
}

void AbstractGeoSource::registerGeoSource(const QString &identifier, std::function<AbstractGeoSource *()> sharedGeoSource)
{
    auto &registry = AbstractGeoSourceRegistry::registry();
    QWriteLocker locker(&registry.lock);
    if (sharedGeoSource)
        registry.sources.insert(identifier, std::move(sharedGeoSource));
    else
        registry.sources.remove(identifier);
}
