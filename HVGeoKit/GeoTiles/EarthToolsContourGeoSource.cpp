/*
 * Forms tile addresses for a contour overlay and refuses answers that are not tiles. The first
 * address fixes the host label for the process, from the user default or as "new", and starts one
 * probe of the main host in the background. If the probe recognises the answer, later addresses
 * use "www" and that label is stored for the next launch. The label and the probe flag are shared
 * by the whole process and are touched under one lock, which is released before the probe is
 * started or the user default is written.
 */
#include "EarthToolsContourGeoSource.h"

#include "GeoTileURLBuilder.h"
#include "HVDebug.h"
#include "HVUserDefaults.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Net/URLSession.h"
#include "Platform/Net/URLSessionTask.h"

#include <QMutex>

namespace EarthToolsContourGeoSourceState {

const auto registration = platform::ClassRegistration<EarthToolsContourGeoSource, AbstractGeoSource>(
    QStringLiteral("EarthToolsContourGeoSource"));

// The process-wide subdomain: written by the first address and by the probe's answer (on the
// URL session's queue), read by every address; the lock makes each address see the old or the
// new name whole.
struct State
{
    QMutex lock;
    QString subdomain;
    bool probeStarted = false;
};

State &state()
{
    // Held by a pointer that is never deleted, so an answer arriving while the process exits still
    // finds a living lock.
    static State *const instance = new State;
    return *instance;
}

const QString probeSubdomain = QStringLiteral("www");

} // namespace EarthToolsContourGeoSourceState

EarthToolsContourGeoSource *EarthToolsContourGeoSource::sharedGeoSource()
{
    return makeSharedGeoSource<EarthToolsContourGeoSource>();
}

AbstractGeoSource *EarthToolsContourGeoSource::classSharedGeoSource() const
{
    return sharedGeoSource();
}

std::uint64_t EarthToolsContourGeoSource::maxZoomLevel() const
{
    return 14;
}

std::uint64_t EarthToolsContourGeoSource::minZoomLevel() const
{
    return 12;
}

std::uint64_t EarthToolsContourGeoSource::featureSet() const
{
    return GeoSourceFeatureContours;
}

QString EarthToolsContourGeoSource::contentFileExtension() const
{
    return QStringLiteral("png");
}

QString EarthToolsContourGeoSource::identifier() const
{
    return QStringLiteral("geosource.earthtools.contour");
}

QString EarthToolsContourGeoSource::title() const
{
    return QStringLiteral("EarthTools");
}

QString EarthToolsContourGeoSource::copyright() const
{
    return QStringLiteral("Contours © Jonathan Stott, earthtools.org");
}

bool EarthToolsContourGeoSource::isCopyrighted() const
{
    return false;
}

bool EarthToolsContourGeoSource::isATSCompliant() const
{
    return false;
}

QString EarthToolsContourGeoSource::subdomain()
{
    auto &state = EarthToolsContourGeoSourceState::state();
    QMutexLocker locker(&state.lock);
    return state.subdomain;
}

void EarthToolsContourGeoSource::resetProcessValuesForTesting()
{
    auto &state = EarthToolsContourGeoSourceState::state();
    QMutexLocker locker(&state.lock);
    // The user default is left as it is, so the next address reads the stored label again.
    state.subdomain.clear();
    state.probeStarted = false;
}

QUrl EarthToolsContourGeoSource::httpURLForGeoTreeReference(const GeoTreeReference &reference) const
{
    HVEnsureGreaterOrEqual(reference.indexCoordinate.x, 0);
    HVEnsureGreaterOrEqual(reference.indexCoordinate.y, 0);

    auto &state = EarthToolsContourGeoSourceState::state();
    QString subdomain;
    bool startsProbe = false;
    {
        QMutexLocker locker(&state.lock);
        // Test and set happen under one lock, so of several threads asking for their first address
        // exactly one starts the probe.
        if (!state.probeStarted) {
            state.probeStarted = true;
            startsProbe = true;
            if (state.subdomain.isEmpty()) {
                // The stored name goes into the host: only a plain host label is taken.
                const QString stored = HVUserDefaults::standardUserDefaults()->stringForKey(SubdomainDefaultsKey);
                state.subdomain = GeoTileURLBuilder::isValidHostLabel(stored) ? stored : QStringLiteral("new");
            }
        }
        // Copied while the lock is held; the probe's answer may replace the label as soon as it is
        // released.
        subdomain = state.subdomain;
    }
    if (startsProbe)
        startProbe();

    const auto &index = reference.indexCoordinate;
    const QByteArray pathAndQuery = "/tiles.php?x=" + GeoTileURLBuilder::number(std::int32_t(index.x)) + "&y="
        + GeoTileURLBuilder::number(std::int32_t(index.y)) + "&z=" + GeoTileURLBuilder::number(std::int32_t(index.z));
    return GeoTileURLBuilder::tileURL(GeoTileURLBuilder::EarthToolsBaseAddressKey, subdomain, pathAndQuery);
}

void EarthToolsContourGeoSource::startProbe()
{
    static const platform::DispatchQueuePtr queue
        = platform::DispatchQueue::createSerial(QStringLiteral("EarthToolsContourGeoSource.private"));
    queue->async([] {
        const QUrl url = GeoTileURLBuilder::tileURL(GeoTileURLBuilder::EarthToolsBaseAddressKey,
                                                    EarthToolsContourGeoSourceState::probeSubdomain,
                                                    "/timezone/40.71417/-74.00639");
        // Without a base address there is nothing to probe. The flag stays set, so the process
        // goes on with its label and does not try again.
        if (url.isEmpty())
            return;
        static const std::shared_ptr<platform::URLSession> session
            = platform::URLSession::create(platform::URLSessionConfiguration());
        const auto task = session->dataTask(
            platform::URLRequest(url), [](const QByteArray &data, const auto &, const platform::Error &error) {
                auto &state = EarthToolsContourGeoSourceState::state();
                QString subdomain;
                {
                    QMutexLocker locker(&state.lock);
                    // An answer counts when it arrived without error and names the time-zone
                    // schema; a host that serves some other page under the same address leaves the
                    // label alone.
                    if (!data.isEmpty() && error.isNull()
                        && QString::fromUtf8(data).contains(QLatin1String("timezone.xsd")))
                        state.subdomain = EarthToolsContourGeoSourceState::probeSubdomain;
                    subdomain = state.subdomain;
                }
                // Written after a failed probe too: on a first launch that stores "new". Once
                // "www" is stored, the next launch starts with it, and a failed probe there keeps
                // it.
                HVUserDefaults::standardUserDefaults()->setString(subdomain, SubdomainDefaultsKey);
            });
        task->resume();
    });
}

bool EarthToolsContourGeoSource::validateResult(const GeoSourceRequest *request, const QByteArray &data) const
{
    // Null stands for no answer. Data that is present but empty passes the tests here and is left
    // to the base class.
    if (data.isNull())
        return false;
    const qsizetype length = data.size();
    if (length == 1538 || length == 1315 || length == 1248)
        return false;
    // An image is no valid UTF-8 and has no text to search; the marker is plain ASCII, so in
    // valid UTF-8 its bytes stand for its text.
    if (data.isValidUtf8() && data.contains("<b>Warning</b>"))
        return false;
    return AbstractGeoSource::validateResult(request, data);
}

QColor EarthToolsContourGeoSource::tintColor() const
{
    return QColor::fromRgbF(0.5f, 0.5f, 0.5f);
}

double EarthToolsContourGeoSource::alpha() const
{
    return 0.7;
}

double EarthToolsContourGeoSource::luminosity() const
{
    return 0.0;
}

QString EarthToolsContourGeoSource::baseAddressKey() const
{
    return GeoTileURLBuilder::EarthToolsBaseAddressKey;
}
