/*
 * Checks the raster tile sources against a table of expected properties and address patterns, then
 * tests zoom substitutes, drawing hints, mirror choice, refused settings and the validation of
 * downloaded answers. Each test asks a shared source for the address of a tile key and compares
 * the result with text or a pattern. A fixture points the contour source at a local HTTP server
 * and clears its remembered subdomain before and after each test, because that source keeps state
 * in the process and in the user defaults. Its first address starts a probe in the background, so
 * tests that depend on the outcome run the main loop until it has landed.
 */
#include "EarthToolsContourGeoSource.h"
#include "GoogleKeyholeGeoSource.h"
#include "HillshadingGeoSource.h"
#include "MapBoxSatGeoSource.h"
#include "MapBoxTopoGeoSource.h"
#include "MapQuestOpenGeoSource.h"
#include "MapQuestSatGeoSource.h"
#include "OSMRoadsGeoSource.h"
#include "OpenCycleMapGeoSource.h"
#include "OpenStreetMapGeoSource.h"
#include "OutdooractiveGradientGeoSource.h"
#include "OutdooractiveSkiResortGeoSource.h"
#include "OutdooractiveSummerGeoSource.h"
#include "OutdooractiveWinterGeoSource.h"
#include "TFLandscapeMapGeoSource.h"
#include "TFOutdoorMapGeoSource.h"
#include "WaymarkedCyclingGeoSource.h"
#include "WaymarkedHikingGeoSource.h"

#include "GeoSource/GeoServiceTestSupport.h"
#include "GeoServiceSettings.h"
#include "GeoTileURLBuilder.h"
#include "HVUserDefaults.h"
#include "OutputCapture.h"

#include "Platform/Net/URLSession.h"
#include "Platform/Net/URLSessionTask.h"

#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>

#include <array>

namespace RasterTileSourceTestsSupport {

// The shipped keys, read where they are kept (the settings resource) so that no other file holds them.
QString shipped(const QString &key)
{
    return GeoServiceSettings::stringForKey(key);
}

// One row of the catalogue. Rows are filled by position, so the field order here and the column
// order in catalogue() must change together; swapped minZoom and maxZoom values would still
// compile.
struct Expected
{
    // Points at the shared instance, which the row doesn't own.
    AbstractGeoSource *source;
    const char *identifier;
    const char *title;
    bool atsCompliant;
    int version; // 0: none
    std::uint64_t minZoom;
    std::uint64_t maxZoom;
    bool hidpi;
    // Compared as a whole number, so an added feature fails the test just as a dropped one does.
    std::uint64_t features;
    const char *extension;
    // The address of tile (14, 8800, 5373) with the shipped base addresses; "[…]" is the mirror.
    const char *url;
};

// The url column holds regular expressions, hence the escaped dots and question marks. KEY, TOKEN
// and TOPOTOKEN are placeholders that CatalogueIdentityAndAddresses replaces with the configured
// values, so no key is written here.
std::vector<Expected> catalogue()
{
    return {
        {TFLandscapeMapGeoSource::sharedGeoSource(), "geosource.thunderforest.landscape", "Landscape", true, 2, 0, 21,
         true, 31, "png", "https://tile\\.thunderforest\\.com/landscape/14/8800/5373\\.png\\?apikey=KEY"},
        {OpenCycleMapGeoSource::sharedGeoSource(), "geosource.openstreetmap.cycle", "OpenCycleMap", true, 2, 0, 21, true,
         31, "png", "https://tile\\.thunderforest\\.com/cycle/14/8800/5373@2x\\.png\\?apikey=KEY"},
        {TFOutdoorMapGeoSource::sharedGeoSource(), "geosource.thunderforest.outdoors", "Hiking & Ski Map", true, 0, 0, 21,
         true, 31, "png", "https://tile\\.thunderforest\\.com/outdoors/14/8800/5373@2x\\.png\\?apikey=KEY"},
        {OpenStreetMapGeoSource::sharedGeoSource(), "geosource.openstreetmap.mapnik", "OpenStreetMap", true, 0, 0, 18,
         false, 19, "png", "https://tile\\.openstreetmap\\.org/14/8800/5373\\.png"},
        {OSMRoadsGeoSource::sharedGeoSource(), "geosource.mapbox.roads", "OSM Roads", true, 0, 0, 26, true, 14, "png",
         "https://[abc]\\.tiles\\.mapbox\\.com/r2/wpauttc\\.9v341531/14/8800/5373@2x\\.png\\?access_token=TOKEN"},
        {MapBoxSatGeoSource::sharedGeoSource(), "geosource.mapbox.satellite", "MapBox satellite imagery", true, 0, 0, 18,
         false, 31, "jpg",
         "https://[abc]\\.tiles\\.mapbox\\.com/k3/jcvxfiqm\\.lrb-5jcqwxne/14/8800/5373@2x\\.jpg\\?access_token=TOKEN"},
        {MapBoxTopoGeoSource::sharedGeoSource(), "geosource.mapbox.topo", "MapBox Topo", true, 0, 0, 21, true, 31, "png",
         "https://[abc]\\.tiles\\.mapbox\\.com/v4/acme\\.1a2b3c4d/14/8800/5373@2x\\.png\\?access_token=TOPOTOKEN"},
        {MapQuestOpenGeoSource::sharedGeoSource(), "geosource.mapquest.osm", "MapQuest Open", false, 0, 0, 18, false, 3,
         "png", "https://otile[1234]\\.mqcdn\\.com/tiles/1\\.0\\.0/osm/14/8800/5373\\.png"},
        {MapQuestSatGeoSource::sharedGeoSource(), "geosource.mapquest.sat", "MapQuest Satellite Imagery", false, 0, 0, 18,
         false, 1, "png", "http://otile[1234]\\.mqcdn\\.com/tiles/1\\.0\\.0/sat/14/8800/5373\\.png"},
        {OutdooractiveSummerGeoSource::sharedGeoSource(), "geosource.outdooractive.summer",
         "Outdooractive Summer (Europe)", false, 0, 0, 18, false, 31, "png",
         "https://s[012]\\.outdooractive\\.com/map/AlpsteinSummer/14/8800/5373\\.png"},
        {OutdooractiveWinterGeoSource::sharedGeoSource(), "geosource.outdooractive.winter",
         "Outdooractive Winter (Europe)", false, 0, 0, 18, false, 31, "png",
         "https://s[012]\\.outdooractive\\.com/map/AlpsteinWinter/14/8800/5373\\.png"},
        {OutdooractiveSkiResortGeoSource::sharedGeoSource(), "geosource.outdooractive.skiresort",
         "Outdooractive Ski Resorts", false, 0, 11, 17, false, 64, "png",
         "https://s[012]\\.outdooractive\\.com/map/xPiste/14/8800/5373\\.png"},
        {OutdooractiveGradientGeoSource::sharedGeoSource(), "geosource.outdooractive.gradient",
         "Outdooractive slope >30°", false, 0, 12, 18, false, 32, "png",
         "https://s[012]\\.outdooractive\\.com/map/xGradient/14/8800/5373\\.png"},
        {HillshadingGeoSource::sharedGeoSource(), "geosource.hikebikemap.hillshading", "HikeBikeMap hillshading", false,
         0, 9, 14, false, 4, "png", "https://[abc]\\.tiles\\.wmflabs\\.org/hillshading/14/8800/5373\\.png"},
        {EarthToolsContourGeoSource::sharedGeoSource(), "geosource.earthtools.contour", "EarthTools", false, 0, 12, 14,
         false, 8, "png", "https://new\\.earthtools\\.org/tiles\\.php\\?x=8800&y=5373&z=14"},
        {WaymarkedHikingGeoSource::sharedGeoSource(), "geosource.waymarkedtrails.hiking", "Waymarked Hiking Trails",
         false, 0, 11, 18, false, 64, "png", "http://tile\\.waymarkedtrails\\.org/hiking/14/8800/5373\\.png"},
        {WaymarkedCyclingGeoSource::sharedGeoSource(), "geosource.waymarkedtrails.cycling", "Waymarked Cycling Trails",
         false, 0, 11, 18, false, 64, "png", "http://tile\\.waymarkedtrails\\.org/cycling/14/8800/5373\\.png"},
    };
}

// Builds the reference of one tile, without a layer, for the given source. The defaults are the
// tile that the catalogue's patterns spell out, so changing them means changing those patterns
// too.
GeoTreeReference key(AbstractGeoSource *source, std::int64_t x = 8800, std::int64_t y = 5373, std::uint64_t z = 14)
{
    return GeoTreeReferenceMake({x, y, z}, GeoTreeReferenceNoLayer, source);
}

// A tile picture whose colour tells its key, as a tile server would send it.
QByteArray tilePNG(const GeoTreeReference &reference)
{
    // The remainders keep each channel within 0 to 255: tile (14, 8800, 5373) gives 14 * 10 = 140,
    // 8800 % 256 = 96 and 5373 % 256 = 253. Indexes must not be negative, since -1 % 256 is -1 in
    // C++ and no valid channel.
    return moraveltest::flatPNG(QColor(int(reference.indexCoordinate.z * 10 % 256), int(reference.indexCoordinate.x % 256),
                                       int(reference.indexCoordinate.y % 256)));
}

// Loads the address on the local server and answers the body.
QByteArray load(const QUrl &url)
{
    // Created on the first call and shared by the later ones.
    static const auto session = platform::URLSession::create(platform::URLSessionConfiguration());
    // The answer comes on a session thread; the flag's release publishes the data.
    struct Result
    {
        std::atomic<bool> done = false;
        QByteArray data;
    };
    // Shared with the completion handler, which holds its own reference. If the wait below gives
    // up, a late answer still writes into a living object.
    auto result = std::make_shared<Result>();
    session
        ->dataTask(platform::URLRequest(url),
                   [result](const QByteArray &data, const auto &, const platform::Error &) {
                       // The data must be written before the flag is stored: the waiting thread
                       // reads it as soon as it sees the flag.
                       result->data = data;
                       result->done.store(true, std::memory_order_release);
                   })
        ->resume();
    // An EXPECT, since gtest's fatal ASSERT macros can only be used in functions returning void.
    // After a timeout the failure is recorded with the address and the function goes on to return.
    EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return result->done.load(std::memory_order_acquire); }))
        << url.toString().toStdString();
    return result->data;
}

// The server is declared before the settings, so it is destroyed after them. The base address set
// in SetUp puts the mirror slot in the path, which lets one local server stand in for several
// subdomains: "new" becomes /new/tiles.php.
class RasterTileSourceTests : public ::testing::Test
{
protected:
    // Brings the contour source back to the state of a first launch. Both halves are needed: the
    // values held in the process and the name stored in the user defaults would each carry over
    // from an earlier test.
    void SetUp() override
    {
        EarthToolsContourGeoSource::resetProcessValuesForTesting();
        // The contour source probes its main host on its first address: keep that on this machine.
        settings.set(GeoTileURLBuilder::EarthToolsBaseAddressKey, server.address(QStringLiteral("/{s}")));
        // A stored name takes part in the first address, as ContourSubdomainIsKeptAcrossLaunches
        // shows, so a leftover "www" would break tests that expect "new".
        HVUserDefaults::standardUserDefaults()->removeObjectForKey(EarthToolsContourGeoSource::SubdomainDefaultsKey);
    }
    void TearDown() override
    {
        // Let a probe that is still under way finish before the server goes.
        moraveltest::runMainLoopUntil([] { return false; }, 100);
        // Comes after the wait because a finishing probe writes this key; removing it earlier
        // could leave the probe's value behind for the next test.
        HVUserDefaults::standardUserDefaults()->removeObjectForKey(EarthToolsContourGeoSource::SubdomainDefaultsKey);
        EarthToolsContourGeoSource::resetProcessValuesForTesting();
    }

    LocalHttpServer server;
    geoservicetest::SettingsScope settings;
};


TEST_F(RasterTileSourceTests, CatalogueIdentityAndAddresses)
{
    // The contour source probes its host once per process: let that probe ask the local server
    // (which does not know it) before the shipped hosts are in place, so nothing leaves the machine.
    EarthToolsContourGeoSource::sharedGeoSource()->httpURLForGeoTreeReference(key(EarthToolsContourGeoSource::sharedGeoSource()));
    // The local server has no timezone page here, so the probe fails and stores "new". The wait is
    // an ASSERT so that the test stops before the real host is configured if the probe has not
    // ended.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([] {
        return HVUserDefaults::standardUserDefaults()->stringForKey(EarthToolsContourGeoSource::SubdomainDefaultsKey)
               == QLatin1String("new");
    }));
    // From here on the test only builds addresses and downloads nothing. The probe has already
    // been used up, so the contour address in the loop doesn't start another.
    settings.set(GeoTileURLBuilder::EarthToolsBaseAddressKey, QStringLiteral("https://{s}.earthtools.org"));
    // This style ships empty, and without one the source gives no address. The value has to agree
    // with the path in the catalogue's pattern.
    settings.set(GeoTileURLBuilder::MapBoxTopoStyleKey, QStringLiteral("v4/acme.1a2b3c4d"));
    const auto sources = catalogue();
    // Guards against a row being lost from the table. Together with the size of the identifier set
    // after the loop, it shows that no two sources share an identifier.
    ASSERT_EQ(sources.size(), 17u);
    QSet<QString> identifiers;
    for (const Expected &e : sources) {
        AbstractGeoSource *source = e.source;
        SCOPED_TRACE(e.identifier);
        identifiers.insert(source->identifier());
        EXPECT_EQ(source->identifier(), QString::fromUtf8(e.identifier));
        EXPECT_EQ(source->title(), QString::fromUtf8(e.title));
        EXPECT_FALSE(source->copyright().isEmpty());
        EXPECT_EQ(source->isATSCompliant(), e.atsCompliant);
        // An invalid version is mapped to 0, the table's mark for none. A source that really
        // reported version 0 would therefore pass as well.
        EXPECT_EQ(source->version().isValid() ? source->version().toInt() : 0, e.version);
        EXPECT_EQ(source->minZoomLevel(), e.minZoom);
        EXPECT_EQ(source->maxZoomLevel(), e.maxZoom);
        EXPECT_EQ(source->canRenderInHIDPI(), e.hidpi);
        EXPECT_EQ(source->featureSet(), e.features);
        EXPECT_EQ(source->contentFileExtension(), QString::fromUtf8(e.extension));
        EXPECT_TRUE(source->isInitialized());
        // Copying yields the same object, so comparing source pointers, as the substitute test
        // does, stays meaningful for copies.
        EXPECT_EQ(source->copy(), source);
        QString pattern = QString::fromUtf8(e.url);
        // Must come before the replacement of TOKEN. That word is the tail of TOPOTOKEN, so the
        // other order would leave "TOPO" followed by the wrong token in the pattern.
        pattern.replace(QStringLiteral("TOPOTOKEN"),
                        QRegularExpression::escape(shipped(GeoTileURLBuilder::MapBoxTopoAccessTokenKey)));
        pattern.replace(QStringLiteral("TOKEN"), QRegularExpression::escape(shipped(GeoTileURLBuilder::MapBoxAccessTokenKey)));
        // Needs no escaping: the form checked after the loop allows only the digits 0-9 and a-f,
        // none of which is special in a regular expression.
        pattern.replace(QStringLiteral("KEY"), shipped(GeoTileURLBuilder::ThunderforestAPIKeyKey));
        const QString url = source->httpURLForGeoTreeReference(key(source)).toString(QUrl::FullyEncoded);
        // Anchored at both ends, so extra path parts or query items fail too. The mirror class
        // still accepts any one of its hosts: s[012] matches s0, s1 or s2.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1$").arg(pattern)).match(url).hasMatch()) << url.toStdString();
    }
    EXPECT_EQ(identifiers.size(), 17);
    // The shipped keys keep their forms: 32 hexadecimal digits, tokens of 64 and 72 characters.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(shipped(GeoTileURLBuilder::ThunderforestAPIKeyKey)).hasMatch());
    EXPECT_EQ(shipped(GeoTileURLBuilder::MapBoxAccessTokenKey).size(), 64);
    EXPECT_EQ(shipped(GeoTileURLBuilder::MapBoxTopoAccessTokenKey).size(), 72);
    EXPECT_EQ(TFLandscapeMapGeoSource::sharedGeoSource()->requestNotFoundCacheDuration(), 86400);
    EXPECT_EQ(TFOutdoorMapGeoSource::sharedGeoSource()->requestNotFoundCacheDuration(), 86400);
    // Seven times the value of the other two maps: 7 * 86400 = 604800.
    EXPECT_EQ(OpenCycleMapGeoSource::sharedGeoSource()->requestNotFoundCacheDuration(), 604800);
    EXPECT_TRUE(MapBoxSatGeoSource::sharedGeoSource()->isCopyrighted());
    EXPECT_TRUE(MapQuestSatGeoSource::sharedGeoSource()->isCopyrighted());
    EXPECT_FALSE(OpenStreetMapGeoSource::sharedGeoSource()->isCopyrighted());
}

TEST_F(RasterTileSourceTests, DrawingHints)
{
    EXPECT_EQ(OSMRoadsGeoSource::sharedGeoSource()->alpha(), 0.7);
    EXPECT_EQ(OSMRoadsGeoSource::sharedGeoSource()->luminosity(), 1.0);
    EXPECT_FALSE(OSMRoadsGeoSource::sharedGeoSource()->tintColor().isValid());
    const QColor red = OutdooractiveGradientGeoSource::sharedGeoSource()->tintColor();
    // rgb() leaves the alpha out, so the colour is compared here and the transparency on the next
    // line.
    EXPECT_EQ(red.rgb(), QColor(Qt::red).rgb());
    // QColor keeps its channels as integers and converts them back on reading, so the alpha is
    // compared with a tolerance.
    EXPECT_NEAR(red.alphaF(), 0.2, 1e-3);
    EXPECT_EQ(OutdooractiveGradientGeoSource::sharedGeoSource()->luminosity(), 0.0);
    EXPECT_EQ(OutdooractiveGradientGeoSource::sharedGeoSource()->alpha(), 1.0);
    AbstractGeoSource *contour = EarthToolsContourGeoSource::sharedGeoSource();
    // Both sides go through rgb(), which rounds to 8 bits a channel, so the same grey compares
    // equal however it was built.
    EXPECT_EQ(contour->tintColor().rgb(), QColor::fromRgbF(0.5f, 0.5f, 0.5f).rgb());
    EXPECT_EQ(contour->alpha(), 0.7);
    EXPECT_EQ(contour->luminosity(), 0.0);
    EXPECT_FALSE(OpenStreetMapGeoSource::sharedGeoSource()->tintColor().isValid());
}

// Tests the switch on both sides of the limit: a source answers for itself up to and including its
// highest zoom level, and the satellite source takes over one level above.
TEST_F(RasterTileSourceTests, SubstitutesBeyondTheZoomRange)
{
    const CLLocationCoordinate2D point{48.1, 11.5};
    AbstractGeoSource *osm = OpenStreetMapGeoSource::sharedGeoSource();
    AbstractGeoSource *cycle = OpenCycleMapGeoSource::sharedGeoSource();
    AbstractGeoSource *sat = MapBoxSatGeoSource::sharedGeoSource();
    AbstractGeoSource *landscape = TFLandscapeMapGeoSource::sharedGeoSource();
    // Level 18 is this map's maxZoomLevel and still belongs to it.
    EXPECT_EQ(osm->surrogateGeoSourceForCoordinate(point, 18), osm);

    // The satellite source registers itself as the substitute.
    AbstractGeoSource *satellite = GoogleKeyholeGeoSource::sharedGeoSource();
    // Depends on the sharedGeoSource() call above, which is what registers the satellite source.
    // The expectations below compare against this very object.
    EXPECT_EQ(AbstractGeoSource::registeredGeoSourceForIdentifier(GoogleKeyholeGeoSourceIdentifier), satellite);
    EXPECT_EQ(osm->surrogateGeoSourceForCoordinate(point, 19), satellite);
    EXPECT_EQ(cycle->surrogateGeoSourceForCoordinate(point, 21), cycle);
    EXPECT_EQ(cycle->surrogateGeoSourceForCoordinate(point, 22), satellite);
    EXPECT_EQ(sat->surrogateGeoSourceForCoordinate(point, 18), sat);
    EXPECT_EQ(sat->surrogateGeoSourceForCoordinate(point, 19), satellite);
    EXPECT_EQ(landscape->surrogateGeoSourceForCoordinate(point, 22), satellite);
    EXPECT_EQ(MapQuestOpenGeoSource::sharedGeoSource()->surrogateGeoSourceForCoordinate(point, 19), satellite);
    // Overlays have no substitute.
    AbstractGeoSource *hills = HillshadingGeoSource::sharedGeoSource();
    // Level 20 lies well beyond this overlay's maximum of 14, yet it returns itself rather than
    // the satellite source.
    EXPECT_EQ(hills->surrogateGeoSourceForCoordinate(point, 20), hills);
}

// Covers two outcomes of a negative index. The roads source reports it and gives no address, while
// the other two report it and still build one.
TEST_F(RasterTileSourceTests, NegativeColumnsAreReported)
{
    {
        // Lives in its own block so that it ends before the second capture begins. Otherwise the
        // message expected from the roads source could be mistaken for the one from the next
        // source.
        OutputCapture capture;
        AbstractGeoSource *roads = OSMRoadsGeoSource::sharedGeoSource();
        EXPECT_TRUE(roads->httpURLForGeoTreeReference(key(roads, -1, 5)).isEmpty());
        const QByteArray log = capture.standardError();
        EXPECT_TRUE(log.contains("reference.indexCoordinate.x >= 0 (-1 >= 0)")) << log.constData();
    }
    OutputCapture capture;
    AbstractGeoSource *osm = OpenStreetMapGeoSource::sharedGeoSource();
    const QUrl url = osm->httpURLForGeoTreeReference(key(osm, -1, 5));
    // The index goes into the path as it is, sign included.
    EXPECT_EQ(url.path(), QStringLiteral("/14/-1/5.png"));
    AbstractGeoSource *sat = MapBoxSatGeoSource::sharedGeoSource();
    // Column 3 is valid here, so the row is what gets reported. In the log below, the x message
    // thus stems from the map source and the y message from this one.
    EXPECT_FALSE(sat->httpURLForGeoTreeReference(key(sat, 3, -2)).isEmpty());
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("reference.indexCoordinate.x >= 0 (-1 >= 0)")) << log.constData();
    EXPECT_TRUE(log.contains("reference.indexCoordinate.y >= 0 (-2 >= 0)")) << log.constData();
}

TEST_F(RasterTileSourceTests, MirrorsAreSpreadOrRotated)
{
    std::array<int, 4> digits{};
    for (int i = 0; i < 20000; ++i) {
        const QString host = OutdooractiveSummerGeoSource::sharedGeoSource()
                                 ->httpURLForGeoTreeReference(key(OutdooractiveSummerGeoSource::sharedGeoSource()))
                                 .host();
        // Stops at the first host of another form, before its second character is read as a digit.
        ASSERT_TRUE(host.startsWith(QLatin1Char('s'))) << host.toStdString();
        // A character that is no digit gives -1, which becomes a huge index and makes at() throw.
        // The fourth slot exists so that a host s3 would be counted and caught below.
        ++digits.at(std::size_t(host.at(1).digitValue()));
    }
    // 1:2:1 within six standard deviations, and never the fourth mirror.
    EXPECT_NEAR(digits[0], 5000, 370);
    // With probability 1/2 the deviation is sqrt(20000 * 0.5 * 0.5), about 70.7, and six times
    // that is about 424. For the outer mirrors, sqrt(20000 * 0.25 * 0.75) is about 61.2, which
    // gives about 367.
    EXPECT_NEAR(digits[1], 10000, 430);
    EXPECT_NEAR(digits[2], 5000, 370);
    EXPECT_EQ(digits[3], 0);

    // The project's tiles ship on one host; an address with a mirror slot spreads over three.
    settings.set(GeoTileURLBuilder::OpenStreetMapBaseAddressKey, QStringLiteral("https://{s}.tile.openstreetmap.org"));
    int b = 0;
    for (int i = 0; i < 4000; ++i)
        b += OpenStreetMapGeoSource::sharedGeoSource()
                 ->httpURLForGeoTreeReference(key(OpenStreetMapGeoSource::sharedGeoSource()))
                 .host()
                 .startsWith(QLatin1Char('b'));
    // The middle mirror gets half of the requests here too. The deviation is sqrt(4000 * 0.5 *
    // 0.5), about 31.6, so 200 leaves a little over six of them.
    EXPECT_NEAR(b, 2000, 200);

    // The rotation goes on from wherever earlier tests left it: four in a row, the fourth as the first.
    QStringList hills;
    // Three mirrors need four requests to show the wrap. A run could be b, c, a, b: first and last
    // agree and the set holds all three letters.
    for (int i = 0; i < 4; ++i)
        hills.append(HillshadingGeoSource::sharedGeoSource()
                         ->httpURLForGeoTreeReference(key(HillshadingGeoSource::sharedGeoSource()))
                         .host()
                         .left(1));
    EXPECT_EQ(hills[3], hills[0]);
    EXPECT_EQ(QSet<QString>(hills.begin(), hills.end()), QSet<QString>({"a", "b", "c"}));
    QStringList quest;
    for (int i = 0; i < 5; ++i)
        quest.append(MapQuestSatGeoSource::sharedGeoSource()
                         ->httpURLForGeoTreeReference(key(MapQuestSatGeoSource::sharedGeoSource()))
                         .host()
                         .mid(5, 1));
    // Character 5 of a host such as otile3 is its mirror digit. With four mirrors the fifth
    // request repeats the first, and the first four must all differ.
    EXPECT_EQ(quest[4], quest[0]);
    EXPECT_EQ(QSet<QString>(quest.begin(), quest.begin() + 4), QSet<QString>({"1", "2", "3", "4"}));
}

// A missing value or a malformed one must give an empty address and make hasTileAddress() false,
// so that both ways of asking agree.
TEST_F(RasterTileSourceTests, UnconfiguredOrRefusedSettingsGiveNoAddress)
{
    struct Case
    {
        AbstractGeoSource *source;
        QString key;
        QVariant value;
    };
    // The rows cover empty values, a base address with user name and password, a scheme other than
    // http or https, and a query or fragment where only a base address or style path belongs.
    const Case cases[] = {
        {TFLandscapeMapGeoSource::sharedGeoSource(), GeoTileURLBuilder::ThunderforestAPIKeyKey, QString()},
        {OpenCycleMapGeoSource::sharedGeoSource(), GeoTileURLBuilder::ThunderforestBaseAddressKey,
         QStringLiteral("https://user:pw@tile.thunderforest.com")},
        {OpenStreetMapGeoSource::sharedGeoSource(), GeoTileURLBuilder::OpenStreetMapBaseAddressKey,
         QStringLiteral("ftp://{s}.tile.openstreetmap.org")},
        {OSMRoadsGeoSource::sharedGeoSource(), GeoTileURLBuilder::MapBoxAccessTokenKey, QString()},
        {MapBoxTopoGeoSource::sharedGeoSource(), GeoTileURLBuilder::MapBoxTopoStyleKey, QString()},
        {MapBoxTopoGeoSource::sharedGeoSource(), GeoTileURLBuilder::MapBoxTopoStyleKey, QStringLiteral("v4/x?y=1")},
        {MapBoxSatGeoSource::sharedGeoSource(), GeoTileURLBuilder::MapBoxBaseAddressKey,
         QStringLiteral("https://{s}.tiles.mapbox.com/?token=1")},
        {WaymarkedHikingGeoSource::sharedGeoSource(), GeoTileURLBuilder::WaymarkedTrailsBaseAddressKey,
         QStringLiteral("http://tile.waymarkedtrails.org#x")},
        {EarthToolsContourGeoSource::sharedGeoSource(), GeoTileURLBuilder::EarthToolsBaseAddressKey, QString()},
    };
    for (const Case &c : cases) {
        // A new scope for each row, so one row's value doesn't reach the next. The checks after
        // the loop rely on this: they expect the shipped values for sources whose settings were
        // changed here.
        geoservicetest::SettingsScope scope;
        scope.set(c.key, c.value);
        EXPECT_TRUE(c.source->httpURLForGeoTreeReference(key(c.source)).isEmpty()) << c.key.toStdString();
        EXPECT_FALSE(c.source->hasTileAddress()) << c.key.toStdString();
    }
    // As shipped, the map without key has tile addresses and the style that ships empty has
    // none; a placeholder host is no address either.
    EXPECT_TRUE(OpenStreetMapGeoSource::sharedGeoSource()->hasTileAddress());
    EXPECT_FALSE(MapBoxTopoGeoSource::sharedGeoSource()->hasTileAddress());
    {
        geoservicetest::SettingsScope scope;
        scope.set(GeoTileURLBuilder::OpenStreetMapBaseAddressKey, QStringLiteral("https://tiles.moravel.example"));
        EXPECT_FALSE(OpenStreetMapGeoSource::sharedGeoSource()->hasTileAddress());
    }
    // A changed key is taken at once, encoded.
    settings.set(GeoTileURLBuilder::ThunderforestAPIKeyKey, QStringLiteral("k&x=1"));
    // Unencoded, the value k&x=1 would split the query into two items. Encoded, & becomes %26 and
    // = becomes %3D, so it stays one apikey.
    EXPECT_EQ(TFLandscapeMapGeoSource::sharedGeoSource()
                  ->httpURLForGeoTreeReference(key(TFLandscapeMapGeoSource::sharedGeoSource()))
                  .query(QUrl::FullyEncoded),
              QStringLiteral("apikey=k%26x%3D1"));
}

TEST_F(RasterTileSourceTests, ContourAnswersAreCheckedOnTheServer)
{
    AbstractGeoSource *contour = EarthToolsContourGeoSource::sharedGeoSource();
    const GeoTreeReference tile = key(contour);
    const QUrl url = contour->httpURLForGeoTreeReference(tile);
    // Fatal on purpose: the loads below use this address, so the test must not go on unless it
    // points at the local server.
    ASSERT_EQ(url.toString(), server.address(QStringLiteral("/new/tiles.php?x=8800&y=5373&z=14")));

    struct Case
    {
        QByteArray body;
        bool valid;
    };
    QByteArray png = tilePNG(tile);
    QByteArray png1316 = png;
    // Appends zero bytes after the end of the PNG, which still decodes. The picture must be
    // smaller than 1316 bytes, or resize() would cut it instead.
    png1316.resize(1316, '\0');
    const Case cases[] = {
        {png, true},
        {png1316, true},
        {QByteArray(1248, 'x'), false},
        {QByteArray(1315, 'x'), false},
        {QByteArray(1538, 'x'), false},
        {QByteArray("<html><b>Warning</b>: tile not found</html>"), false},
        // No warning, but no image either: an answer of some other server.
        {QByteArray("<html>fine</html>"), false},
    };
    // Each round replaces the answer of the same route. The content type says image/png even for
    // the HTML bodies, so the verdict has to come from the bytes.
    for (const Case &c : cases) {
        LocalHttpServer::Route route;
        route.headers = {{"Content-Type", "image/png"}};
        route.body = c.body;
        server.setRoute(QStringLiteral("/new/tiles.php"), route);
        const QByteArray data = load(url);
        // Shows that the body arrived complete. Without it, a failed download would look like a
        // correctly rejected answer.
        EXPECT_EQ(data.size(), c.body.size());
        EXPECT_EQ(contour->validateResult(nullptr, data), c.valid) << c.body.size();
    }
    EXPECT_FALSE(contour->validateResult(nullptr, QByteArray()));
    // Reads the tile key back from the colour, which ties the picture to the tile it was made for.
    EXPECT_EQ(QImage::fromData(png).pixelColor(10, 10), QColor(140, 8800 % 256, 5373 % 256));

    AbstractGeoSource *quest = MapQuestSatGeoSource::sharedGeoSource();
    // The placeholder's size rejects even an image; other answers must be images.
    QByteArray png2935 = png;
    png2935.resize(2935, '\0');
    EXPECT_FALSE(quest->validateResult(nullptr, png2935));
    EXPECT_TRUE(quest->validateResult(nullptr, png1316));
    // One byte away from the placeholder's size, so it is refused for not being an image rather
    // than for its length.
    EXPECT_FALSE(quest->validateResult(nullptr, QByteArray(2936, 'x')));
    EXPECT_FALSE(quest->validateResult(nullptr, QByteArray()));
}

TEST_F(RasterTileSourceTests, ContourSubdomainFollowsTheProbe)
{
    // An answer the probe accepts: it names the timezone schema. Compare the next test, where the
    // same path returns an ordinary page.
    LocalHttpServer::Route timezone;
    timezone.body = "<timezone xsi:noNamespaceSchemaLocation=\"http://www.earthtools.org/timezone.xsd\"/>";
    server.setRoute(QStringLiteral("/www/timezone/40.71417/-74.00639"), timezone);
    AbstractGeoSource *contour = EarthToolsContourGeoSource::sharedGeoSource();
    // The first address takes "new" and starts the probe, once.
    EXPECT_EQ(contour->httpURLForGeoTreeReference(key(contour)).path(), QStringLiteral("/new/tiles.php"));
    // Waits for the stored name, which appears once the probe has ended. SetUp removed the key, so
    // the value can't be a leftover.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([] {
        return HVUserDefaults::standardUserDefaults()->stringForKey(EarthToolsContourGeoSource::SubdomainDefaultsKey)
               == QLatin1String("www");
    }));
    EXPECT_EQ(contour->httpURLForGeoTreeReference(key(contour)).path(), QStringLiteral("/www/tiles.php"));
    // Two addresses were built but only one probe request was sent.
    EXPECT_EQ(server.requests().count(QStringLiteral("/www/timezone/40.71417/-74.00639")), 1);
}

TEST_F(RasterTileSourceTests, ContourSubdomainStaysWhenTheProbeFails)
{
    // The page exists and is delivered, but it isn't the timezone document. An answer alone is
    // therefore not enough to switch to "www".
    server.setPage(QStringLiteral("/www/timezone/40.71417/-74.00639"), "<html>maintenance</html>");
    AbstractGeoSource *contour = EarthToolsContourGeoSource::sharedGeoSource();
    EXPECT_EQ(contour->httpURLForGeoTreeReference(key(contour)).path(), QStringLiteral("/new/tiles.php"));
    ASSERT_TRUE(moraveltest::runMainLoopUntil([] {
        return HVUserDefaults::standardUserDefaults()->stringForKey(EarthToolsContourGeoSource::SubdomainDefaultsKey)
               == QLatin1String("new");
    }));
    EXPECT_EQ(EarthToolsContourGeoSource::subdomain(), QStringLiteral("new"));
}

TEST_F(RasterTileSourceTests, ContourSubdomainIsKeptAcrossLaunches)
{
    server.setPage(QStringLiteral("/www/timezone/40.71417/-74.00639"), "down");
    // Must be stored before the first address is asked for. SetUp has cleared the values held in
    // the process, so this imitates a new launch that finds the name of an earlier one.
    HVUserDefaults::standardUserDefaults()->setString(QStringLiteral("www"), EarthToolsContourGeoSource::SubdomainDefaultsKey);
    AbstractGeoSource *contour = EarthToolsContourGeoSource::sharedGeoSource();
    EXPECT_EQ(contour->httpURLForGeoTreeReference(key(contour)).path(), QStringLiteral("/www/tiles.php"));
    // The failed probe stores the name as it stands.
    ASSERT_TRUE(moraveltest::runMainLoopUntil(
        [&] { return server.requests().contains(QStringLiteral("/www/timezone/40.71417/-74.00639")); }));
    // The server sees the request before the client has handled the answer, so some more time is
    // needed. Waiting for the stored name wouldn't help, as it is "www" from the start.
    moraveltest::runMainLoopUntil([] { return false; }, 200);
    EXPECT_EQ(HVUserDefaults::standardUserDefaults()->stringForKey(EarthToolsContourGeoSource::SubdomainDefaultsKey),
              QStringLiteral("www"));

    // A stored name that is no host label is not put into the host.
    EarthToolsContourGeoSource::resetProcessValuesForTesting();
    HVUserDefaults::standardUserDefaults()->setString(QStringLiteral("evil.example.org/x"),
                                                      EarthToolsContourGeoSource::SubdomainDefaultsKey);
    // Without the check, the stored text would fill the mirror slot and change the host or the
    // path. The source falls back to "new" instead, which it can only show because the reset above
    // made it read the stored name again.
    EXPECT_EQ(contour->httpURLForGeoTreeReference(key(contour)).path(), QStringLiteral("/new/tiles.php"));
}

} // namespace RasterTileSourceTestsSupport
