/*
 * Checks what a tile source answers when a concrete class overrides nothing, and the machinery the
 * base class supplies to its subclasses: feature test, zoom range, tile validation, server
 * rotation, copying and the registry by identifier. Tests of plain defaults build a fresh source,
 * so the rotation state and the initialisation state start clean. Tests of the range, the copy and
 * the registry use the one shared RangeTestGeoSource, whose state outlives a test and has to be
 * put back. Reports are checked by capturing standard error around the calls that write them.
 */
#include "AbstractGeoSource.h"
#include "GeoLocationPixelProjection.h"

#include "GeoServiceTestSupport.h"
#include "OutputCapture.h"

#include <QHash>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <thread>
#include <vector>

namespace AbstractGeoSourceTestsSupport {

// A source that answers only what the base leaves to a concrete class, with a zoom range and
// features the tests choose.
class RangeTestGeoSource : public AbstractGeoSource
{
public:
    // Hands out one instance for the class; the tests compare its address, so it must stay the
    // same for the whole process.
    static RangeTestGeoSource *sharedGeoSource() { return makeSharedGeoSource<RangeTestGeoSource>(); }

    // The range 9 to 14 lies inside the base range of 0 to 26, so a refusal at 8 or 15 can only
    // come from these overrides.
    std::uint64_t minZoomLevel() const override { return 9; }
    std::uint64_t maxZoomLevel() const override { return 14; }
    std::uint64_t featureSet() const override { return features; }

    // Lives on the shared instance, so a value set in one test is still there in the next one
    // unless it is set back.
    std::uint64_t features = 0;

protected:
    // A static function cannot be overridden, so this virtual is the way for base code to reach
    // the shared instance of the concrete class.
    AbstractGeoSource *classSharedGeoSource() const override { return sharedGeoSource(); }
};

// Column and row stay at 1 and only the zoom changes, so a differing answer is due to the zoom
// alone.
GeoTreeReference keyAtZoom(std::uint64_t zoom)
{
    return GeoTreeReferenceMake({1, 1, zoom}, 0, RangeTestGeoSource::sharedGeoSource());
}

} // namespace AbstractGeoSourceTestsSupport

using AbstractGeoSourceTestsSupport::RangeTestGeoSource;

TEST(AbstractGeoSource, BaseAnswers)
{
    auto source = std::make_shared<AbstractGeoSource>();
    EXPECT_EQ(source->projection(), &GeoLocationPixelProjection::sharedInstance());
    EXPECT_EQ(source->contentType(), GeoSourceContentTypeImage);
    EXPECT_EQ(source->minZoomLevel(), 0u);
    EXPECT_EQ(source->maxZoomLevel(), 26u);
    EXPECT_FALSE(source->canRenderInHIDPI());
    EXPECT_FALSE(source->version().isValid());
    EXPECT_EQ(source->requestTimout(), 30);
    EXPECT_EQ(source->requestNotFoundCacheDuration(), 604800);
    EXPECT_EQ(source->maxConcurrentRequestCount(), 16u);
    EXPECT_FALSE(source->tintColor().isValid());
    EXPECT_EQ(source->alpha(), 1.0);
    EXPECT_EQ(source->luminosity(), 1.0);
    // No answer is no tile.
    EXPECT_FALSE(source->validateResult(nullptr, QByteArray()));
    // Zoom 30 is above the base maximum of 26, and the source still names itself instead of a
    // substitute or null.
    EXPECT_EQ(source->surrogateGeoSourceForCoordinate({48, 11}, 30), source.get());

    // Ready at once; the completion runs before the call returns.
    EXPECT_TRUE(source->isInitialized());
    // The cast picks the overload that takes a delegate, here a null one, over the overload that
    // takes a completion.
    EXPECT_TRUE(source->updateForLocation(CLLocationCoordinate2D{48, 11}, 12, static_cast<GeoSourceDelegate *>(nullptr)));
    // The checks inside the completion count for nothing if it never runs, so the flag proves that
    // it did.
    bool called = false;
    source->updateForLocation(CLLocationCoordinate2D{48, 11}, 12, [&](bool ready, const platform::Error &error) {
        called = true;
        EXPECT_TRUE(ready);
        EXPECT_TRUE(error.isNull());
    });
    EXPECT_TRUE(called);
    // Forces a state other than the initial one, so that the effect of reset can be seen: it leads
    // back to initialized, not to a state that waits for an update.
    source->setInitialisationState(GeoSourceStateFailed);
    EXPECT_FALSE(source->isInitialized());
    source->reset();
    EXPECT_EQ(source->initialisationState(), GeoSourceStateInitialized);
}

TEST(AbstractGeoSource, AbstractOperationsReportAndAnswerNothing)
{
    auto source = std::make_shared<AbstractGeoSource>();
    // Has to exist before the first call, since only output written during its lifetime is
    // counted.
    OutputCapture capture;
    EXPECT_TRUE(source->identifier().isEmpty());
    EXPECT_TRUE(source->title().isEmpty());
    EXPECT_TRUE(source->copyright().isEmpty());
    EXPECT_TRUE(source->contentFileExtension().isEmpty());
    EXPECT_FALSE(source->isATSCompliant());
    EXPECT_FALSE(source->isCopyrighted());
    EXPECT_TRUE(source->httpURLForGeoTreeReference(GeoTreeReferenceMake({1, 1, 1}, 0, source.get())).isEmpty());
    EXPECT_EQ(AbstractGeoSource::sharedGeoSource(), nullptr);
    const QByteArray log = capture.standardError();
    // One report per call: six plain properties, the tile URL and the static shared instance make
    // 8.
    EXPECT_EQ(log.count("ABSTRACT"), 8) << log.constData();
}

TEST(AbstractGeoSource, FeaturesAndZoomRange)
{
    RangeTestGeoSource *source = RangeTestGeoSource::sharedGeoSource();
    source->features = GeoSourceFeatureAll;
    EXPECT_TRUE(source->hasFeature(GeoSourceFeatureSymbols));
    // A request for no feature bits is met by any feature set.
    EXPECT_TRUE(source->hasFeature(0));
    // 0x13 has bits 0, 1 and 4 set, which cover the trails feature but not hill shading.
    source->features = 0x13;
    EXPECT_TRUE(source->hasFeature(GeoSourceFeatureTrails));
    EXPECT_FALSE(source->hasFeature(GeoSourceFeatureHillShading));
    // Set back because the shared source is used by other tests too.
    source->features = 0;

    using AbstractGeoSourceTestsSupport::keyAtZoom;
    // The four zooms sit on both sides of each end: 8 and 15 are refused, 9 and 14 are accepted,
    // so both limits belong to the range.
    EXPECT_FALSE(source->canProvideDataForGeoTreeReference(keyAtZoom(8)));
    EXPECT_TRUE(source->canProvideDataForGeoTreeReference(keyAtZoom(9)));
    EXPECT_TRUE(source->canProvideDataForGeoTreeReference(keyAtZoom(14)));
    EXPECT_FALSE(source->canProvideDataForGeoTreeReference(keyAtZoom(15)));
}

TEST(AbstractGeoSource, OnlyImagesThatDecodePassAsTiles)
{
    auto source = std::make_shared<AbstractGeoSource>();
    // Whole images of both formats tile servers send, as an encoder wrote them.
    EXPECT_TRUE(source->validateResult(nullptr, LocalHttpServer::tilePNG(QStringLiteral("png"))));
    EXPECT_TRUE(source->validateResult(nullptr, LocalHttpServer::tileImageData(QStringLiteral("jpeg"), {256, 256}, "jpeg")));
    for (const geoservicetest::WrongTileAnswer &answer : geoservicetest::wrongTileAnswers()) {
        // All answers run through the same two checks, so the name is needed to tell which body
        // failed.
        SCOPED_TRACE(answer.name);
        EXPECT_FALSE(source->hasTileContent(answer.body));
        EXPECT_FALSE(source->validateResult(nullptr, answer.body));
    }

    // Model content is judged by the source that reads it.
    class ModelSource : public AbstractGeoSource
    {
    public:
        // Only the content type differs from the base, so the XML text below passes because of the
        // type and not because of another override.
        std::uint64_t contentType() const override { return GeoSourceContentTypeModel; }
    };
    EXPECT_TRUE(ModelSource().hasTileContent("<osm version=\"0.6\"></osm>"));
}

TEST(AbstractGeoSource, ServerRotationWrapsAround)
{
    // The turn is kept in the source, one character of the text per call, so the fourth call on
    // three letters is back at the first.
    auto source = std::make_shared<AbstractGeoSource>();
    QStringList names;
    for (int i = 0; i < 4; ++i)
        names.append(source->serverIndex(QStringLiteral("abc")));
    EXPECT_EQ(names, QStringList({"a", "b", "c", "a"}));

    // A fresh source starts at the first character; the used one would go on from its own turn.
    auto digits = std::make_shared<AbstractGeoSource>();
    names.clear();
    for (int i = 0; i < 5; ++i)
        names.append(digits->serverIndex(QStringLiteral("1234")));
    EXPECT_EQ(names, QStringList({"1", "2", "3", "4", "1"}));

    // A caller that shortens its text starts over instead of reading past it; an empty text
    // names no server.
    source->serverIndex(QStringLiteral("abc"));
    {
        // Keeps anything the shortened text may cause to be reported out of the test output. Five
        // calls with three letters came before, so the next turn is the third character, which a
        // text of length 1 does not have.
        OutputCapture capture;
        EXPECT_EQ(source->serverIndex(QStringLiteral("x")), QStringLiteral("x"));
    }
    EXPECT_TRUE(source->serverIndex(QString()).isEmpty());
}

TEST(AbstractGeoSource, CopyIsTheSharedInstance)
{
    RangeTestGeoSource *shared = RangeTestGeoSource::sharedGeoSource();
    EXPECT_EQ(RangeTestGeoSource::sharedGeoSource(), shared);
    {
        OutputCapture capture;
        // Copying must give back the same pointer without a report, because containers keyed by
        // the source pointer find their entry again only by that address.
        EXPECT_EQ(shared->copy(), shared);
        EXPECT_TRUE(capture.standardError().isEmpty());
    }
    QHash<const AbstractGeoSource *, int> table;
    table.insert(shared->copy(), 7);
    EXPECT_EQ(table.value(RangeTestGeoSource::sharedGeoSource()), 7);

    // Another instance of the class is reported, and still answers itself.
    auto other = std::make_shared<RangeTestGeoSource>();
    OutputCapture capture;
    EXPECT_EQ(other->copy(), other.get());
    const QByteArray log = capture.standardError();
    // Only the start of the report is compared; what follows the parenthesis is left open.
    EXPECT_TRUE(log.contains("sharedInstance == self (")) << log.constData();
}

TEST(AbstractGeoSource, RegistryAnswersRegisteredSourcesOnly)
{
    // Holds only while nothing else in the process registers this identifier.
    EXPECT_EQ(AbstractGeoSource::registeredGeoSourceForIdentifier(QStringLiteral("test.registry")), nullptr);
    AbstractGeoSource::registerGeoSource(QStringLiteral("test.registry"), [] { return RangeTestGeoSource::sharedGeoSource(); });
    EXPECT_EQ(AbstractGeoSource::registeredGeoSourceForIdentifier(QStringLiteral("test.registry")),
              RangeTestGeoSource::sharedGeoSource());
    // Registering an empty function takes the entry out again, which also lets the test pass when
    // it is repeated in one process.
    AbstractGeoSource::registerGeoSource(QStringLiteral("test.registry"), {});
    EXPECT_EQ(AbstractGeoSource::registeredGeoSourceForIdentifier(QStringLiteral("test.registry")), nullptr);
}

TEST(AbstractGeoSource, ServerRotationIsSharedFairlyBetweenThreads)
{
    auto source = std::make_shared<AbstractGeoSource>();
    constexpr int Threads = 8;
    // 8 threads with 3000 calls make 24000 turns, which divide evenly by three letters into 8000
    // each; other numbers need a multiple of 3 to keep the equal shares.
    constexpr int Calls = 3000;
    // Each thread writes only to its own table, so the source is the only thing the threads share
    // and no lock is needed here.
    std::array<QHash<QString, int>, Threads> counts;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < Calls; ++i)
                ++counts[std::size_t(t)][source->serverIndex(QStringLiteral("abc"))];
        });
    // The tables may be read only after all threads have ended.
    for (std::thread &thread : threads)
        thread.join();
    QHash<QString, int> total;
    for (const auto &count : counts)
        for (auto it = count.begin(); it != count.end(); ++it)
            total[it.key()] += it.value();
    // Every call took the next name: the turns add up exactly.
    EXPECT_EQ(total, (QHash<QString, int>{{"a", 8000}, {"b", 8000}, {"c", 8000}}));
}
