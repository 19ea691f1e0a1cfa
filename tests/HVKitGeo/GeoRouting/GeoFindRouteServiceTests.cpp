#include "GeoFindRouteService.h"

#include "Error+TBExtensions.h"
#include "GeoFindRouteGraphHopper.h"
#include "GeoRoutingTestSupport.h"
#include "TBDebugOptionSubGroup.h"
#include "TBDebugSwitchOption.h"
#include "TBRootDebugOptionGroup.h"
#include "TestSupport.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/URLError.h"
#include "Platform/Net/URLErrorTable.h"

#include <gtest/gtest.h>

#include <functional>

using namespace GeoRoutingTestSupport;
using moraveltest::runMainLoopUntil;

namespace {

// A provider of the test's making: it answers each fetch with a straight track between its via
// points, or with the error given, at once or when the test says so.
class TestProvider : public GeoFindRouteServiceProtocol
{
public:
    enum class Mode { Answer, Fail, Hold };

    QString identifier() const override { return name; }
    double priority() const override { return rank; }
    bool canEvaluatePredicate(const GeoFindRoutePredicatePtr &, const QList<GeoFindRouteTransitLocationPtr> &) override
    {
        return accepts;
    }
    void findRouteWithRequest(const GeoFindRouteRequestPtr &request, const ProgressHandler &progressHandler,
                              const CompletionHandler &completionHandler) override
    {
        fetches.append(request);
        const Mode current = modes.isEmpty() ? mode : modes.takeFirst();
        if (current == Mode::Hold) {
            held.append({request, progressHandler, completionHandler});
            if (heldProgress >= 0)
                progressHandler(heldProgress, 0);
            return;
        }
        answer(request, current, completionHandler);
    }
    void cancelRequest(const GeoFindRouteRequestPtr &request) override { cancelled.append(request); }

    void answer(const GeoFindRouteRequestPtr &request, Mode how, const CompletionHandler &completion)
    {
        if (how == Mode::Fail) {
            request->setError(error);
            request->setState(HVQueueItemStateFailed);
            completion(error);
            return;
        }
        QList<platform::Location> locations;
        for (const auto &transit : request->transitLocations())
            locations.append(*transit->location());
        request->resultSegmentTracks().append(GeoLocationTrack::trackWithLocations(locations));
        request->setState(HVQueueItemStateFinished);
        completion(platform::Error());
    }
    // Answers the held fetches.
    void release()
    {
        const auto pending = std::exchange(held, {});
        for (const Held &entry : pending)
            answer(entry.request, Mode::Answer, entry.completion);
    }

    struct Held
    {
        GeoFindRouteRequestPtr request;
        ProgressHandler progress;
        CompletionHandler completion;
    };

    QString name = QStringLiteral("test.provider");
    double rank = 1;
    bool accepts = true;
    Mode mode = Mode::Answer;
    QList<Mode> modes;
    double heldProgress = -1;
    platform::Error error;
    QList<GeoFindRouteRequestPtr> fetches;
    QList<GeoFindRouteRequestPtr> cancelled;
    QList<Held> held;
};

// A service of its own per test (the shared one would carry its cache from test to test), with
// the test provider installed. The web provider stays registered but has no key, so it declines.
class GeoFindRouteServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        service = std::make_shared<GeoFindRouteService>();
        provider = std::make_shared<TestProvider>();
        service->installService(provider);
    }

    // Starts routing and counts the finish calls and progress reports.
    void route(const GeoFindRouteRequestPtr &request)
    {
        service->findRouteWithRequest(
            request, [this](double fraction, double) { progress.append(fraction); }, [this] { ++finished; });
    }

    std::shared_ptr<GeoFindRouteService> service;
    std::shared_ptr<TestProvider> provider;
    int finished = 0;
    QList<double> progress;
};

TEST_F(GeoFindRouteServiceTest, OneViaPointFailsAtOnceWith10001)
{
    auto request = rootRequest({via(47, 8)});
    route(request);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(request->state(), HVQueueItemStateFailed);
    EXPECT_EQ(request->error().domain(), QStringLiteral("com.halvern.geosource.routing"));
    EXPECT_EQ(request->error().code(), 10001);
    EXPECT_EQ(request->error().localizedDescription(), QStringLiteral("No route was found between the via points."));
    EXPECT_FALSE(request->error().localizedFailureReason().isEmpty());
    EXPECT_TRUE(request->childRequests().isEmpty());
    EXPECT_FALSE(request->isLocked());
}

TEST_F(GeoFindRouteServiceTest, OffRoadSegmentsAreStraightLinesAnsweredWithinTheCall)
{
    auto request = rootRequest({via(47, 8, true), via(47.01, 8, true), via(47.02, 8.01, true)});
    route(request);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(provider->fetches.isEmpty());
    EXPECT_FALSE(request->error());
    EXPECT_EQ(request->state(), HVQueueItemStateInitialized);
    EXPECT_EQ(request->provider(), GeoFindRouteServiceOffRoad);
    ASSERT_EQ(request->resultSegmentTracks().size(), 2);
    for (const auto &segment : request->childRequests()) {
        EXPECT_EQ(segment->provider(), 2000u);
        ASSERT_EQ(segment->resultSegmentTracks().size(), 1);
        EXPECT_EQ(segment->resultSegmentTracks().first()->title(), QStringLiteral(""));
        EXPECT_EQ(segment->resultSegmentTracks().first()->count(), 2u);
    }
    EXPECT_EQ(service->processingRequestCount(), 0);
}

TEST_F(GeoFindRouteServiceTest, ARoundTripMakesThreeSegmentsTheLastBackToTheStart)
{
    auto request = rootRequest({via(47, 8), via(47.01, 8), via(47.01, 8.01)});
    request->setRoundTrip(true);
    route(request);
    ASSERT_EQ(finished, 1);
    ASSERT_EQ(request->childRequests().size(), 3);
    const auto last = request->childRequests().last()->transitLocations();
    EXPECT_DOUBLE_EQ(last.first()->coordinate().longitude, 8.01);
    EXPECT_DOUBLE_EQ(last.last()->coordinate().latitude, 47);
    EXPECT_EQ(request->resultSegmentTracks().size(), 3);
    EXPECT_FALSE(request->error());
    // A fetch carries 105 when the caller left 0, whichever provider answers it.
    ASSERT_EQ(provider->fetches.size(), 3);
    EXPECT_EQ(provider->fetches.first()->provider(), GeoFindRouteServiceGraphHopper);
    EXPECT_EQ(provider->fetches.first()->state(), HVQueueItemStateFinished);
    EXPECT_EQ(request->provider(), GeoFindRouteServiceGraphHopper);
    EXPECT_GT(request->distance(), 2000);
}

TEST_F(GeoFindRouteServiceTest, OneOffRoadEndBecomesAStraightLineToTheRoutedEnd)
{
    auto request = rootRequest({via(47, 8, true), via(47.01, 8)});
    route(request);
    ASSERT_EQ(finished, 1);
    ASSERT_EQ(provider->fetches.size(), 1);
    ASSERT_EQ(request->resultSegmentTracks().size(), 1);
    const auto line = request->resultSegmentTracks().first();
    ASSERT_EQ(line->count(), 2u);
    EXPECT_DOUBLE_EQ(line->locations().first().coordinate().latitude, 47);
    EXPECT_DOUBLE_EQ(line->locations().last().coordinate().latitude, 47.01);
}

TEST_F(GeoFindRouteServiceTest, ProviderValuesOfCachedAndMixedAnswers)
{
    route(rootRequest({via(47, 8), via(47.01, 8), via(47.02, 8)}));
    ASSERT_EQ(finished, 1);
    EXPECT_EQ(service->requestsCache()->count(), 2);

    auto again = rootRequest({via(47, 8), via(47.01, 8), via(47.02, 8)});
    route(again);
    ASSERT_EQ(finished, 2);
    EXPECT_EQ(provider->fetches.size(), 2);
    EXPECT_EQ(again->provider(), 1000u);
    EXPECT_EQ(again->resultSegmentTracks().size(), 2);

    auto mixed = rootRequest({via(47, 8), via(47.01, 8), via(47.03, 8)});
    route(mixed);
    ASSERT_EQ(finished, 3);
    EXPECT_EQ(provider->fetches.size(), 3);
    EXPECT_EQ(mixed->provider(), 676u);

    // Caching off: neither answered from nor stored in the cache.
    auto uncached = rootRequest({via(47, 8), via(47.01, 8)});
    uncached->setCaches(false);
    route(uncached);
    EXPECT_EQ(provider->fetches.size(), 4);
    EXPECT_EQ(uncached->provider(), GeoFindRouteServiceGraphHopper);

    service->drain();
    EXPECT_EQ(service->requestsCache()->count(), 0);
}

TEST_F(GeoFindRouteServiceTest, ProviderErrorsOfOtherDomainsAreWrappedInto10001)
{
    provider->mode = TestProvider::Mode::Fail;
    provider->error = platform::Error(platform::Error::UrlDomain, -1001);
    auto request = rootRequest({via(47, 8), via(47.01, 8), via(47.02, 8)});
    provider->modes = {TestProvider::Mode::Answer, TestProvider::Mode::Fail};
    route(request);
    ASSERT_EQ(finished, 1);
    EXPECT_EQ(request->state(), HVQueueItemStateFailed);
    EXPECT_EQ(request->error().code(), 10001);
    EXPECT_EQ(request->error().underlyingError().code(), -1001);
    // The other segment's track stays.
    EXPECT_EQ(request->resultSegmentTracks().size(), 1);
    // A failed fetch leaves its segment and is not cached.
    EXPECT_TRUE(request->childRequests().last()->childRequests().isEmpty());
    EXPECT_EQ(service->requestsCache()->count(), 1);

    provider->error = GeoFindRouteService::makeErrorForTimeout();
    auto timedOut = rootRequest({via(48, 8), via(48.01, 8)});
    route(timedOut);
    EXPECT_EQ(timedOut->error().code(), 10002);
    EXPECT_FALSE(timedOut->error().underlyingError());
}

// A server out of reach is not "no route between the points": the error says that the service
// cannot be reached and names the host, or that the computer is offline; an answer with a status
// and a time-out stay "no route".
TEST_F(GeoFindRouteServiceTest, ANetworkFailureSaysTheServiceCannotBeReached)
{
    const QUrl url(QStringLiteral("https://routes.example.org/api/1/route?point=1"));
    const auto urlError = [&url](qint64 code, const QString &description, int status = 0) {
        QVariantMap info{{platform::URLErrorTable::FailingURLKey, url},
                         {platform::URLErrorTable::FailingURLStringKey, url.toString()}};
        if (!description.isEmpty())
            info.insert(platform::Error::LocalizedDescriptionKey, description);
        if (status)
            info.insert(platform::URLErrorTable::StatusCodeKey, status);
        return platform::Error(platform::Error::UrlDomain, code, info);
    };
    struct Case
    {
        const char *name;
        platform::Error error;
        qint64 code;
        QString reason;
    };
    const QList<Case> cases = {
        {"refused", urlError(platform::URLError::CannotConnectToHost, QStringLiteral("Connection refused")),
         GeoFindRouteService::ErrorServiceUnreachable, QStringLiteral("routes.example.org did not answer: Connection refused")},
        {"unknown host, said with its name", urlError(platform::URLError::CannotFindHost, QStringLiteral("Host routes.example.org not found")),
         GeoFindRouteService::ErrorServiceUnreachable, QStringLiteral("Host routes.example.org not found")},
        {"lost, without words", urlError(platform::URLError::NetworkConnectionLost, QString()),
         GeoFindRouteService::ErrorServiceUnreachable, QStringLiteral("routes.example.org did not answer.")},
        {"offline", urlError(platform::URLError::NotConnectedToInternet, QString()),
         GeoFindRouteService::ErrorServiceUnreachable, QStringLiteral("This computer is not connected to a network.")},
        {"a status from the server", urlError(platform::URLError::Unknown, QStringLiteral("Bad Request"), 400),
         GeoFindRouteService::ErrorFailedPathBetweenTransits, QStringLiteral("Move the via points closer to a road or path, or mark them as off-road.")},
        {"time-out", urlError(platform::URLError::TimedOut, QString()),
         GeoFindRouteService::ErrorFailedPathBetweenTransits, QStringLiteral("Move the via points closer to a road or path, or mark them as off-road.")},
    };
    double latitude = 40;
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        provider->mode = TestProvider::Mode::Fail;
        provider->error = test.error;
        // Each case at other points: a cached answer would hide the provider's.
        latitude += 0.5;
        auto request = rootRequest({via(latitude, 8), via(latitude + 0.01, 8)});
        route(request);
        EXPECT_EQ(request->error().domain(), GeoFindRouteService::ErrorDomain);
        EXPECT_EQ(request->error().code(), test.code);
        EXPECT_EQ(request->error().localizedFailureReason(), test.reason);
        if (test.code == GeoFindRouteService::ErrorServiceUnreachable) {
            EXPECT_EQ(request->error().localizedDescription(), QStringLiteral("The routing service cannot be reached."));
        }
        EXPECT_EQ(request->error().underlyingError().code(), test.error.code());
    }
}

// No provider takes the request and the web provider has no key: the user is told that no
// routing service is set up and what sets one up, under the same code as any other provider gap.
TEST_F(GeoFindRouteServiceTest, WithoutAKeyTheErrorSaysThatNoRoutingServiceIsSetUp)
{
    provider->accepts = false;
    platform::UserDefaults::standard().removeObjectForKey(GeoFindRouteGraphHopper::APIKeyDefaultsKey);
    GeoFindRouteGraphHopper::resetProcessValuesForTesting();
    auto request = rootRequest({via(47, 8), via(47.01, 8)});
    route(request);
    EXPECT_EQ(request->error().code(), GeoFindRouteService::ErrorServiceUnavailable);
    EXPECT_EQ(request->error().localizedDescription(), QStringLiteral("No routing service is set up."));
    EXPECT_TRUE(request->error().localizedRecoverySuggestion().contains(QStringLiteral("GeoFindRouteGraphHopper apiKey")));
}

TEST_F(GeoFindRouteServiceTest, WithoutAProviderThatAcceptsTheSegmentFailsWith10003)
{
    provider->accepts = false;
    auto request = rootRequest({via(47, 8), via(47.01, 8)});
    route(request);
    ASSERT_EQ(finished, 1);
    EXPECT_EQ(request->error().code(), 10003);
    EXPECT_EQ(request->error().localizedFailureReason(),
              QStringLiteral("No routing service is available at the moment."));
    EXPECT_TRUE(request->error()
                    .userInfo()
                    .value(TBErrorOriginErrorKey)
                    .toString()
                    .startsWith(QStringLiteral("GeoFindRouteService.cpp:")));
}

TEST_F(GeoFindRouteServiceTest, ProviderValuesDecideWhetherAFetchIsMade)
{
    auto notFound = rootRequest({via(47, 8), via(47.01, 8)});
    notFound->setProvider(GeoFindRouteServiceNotFoundFallback);
    route(notFound);
    EXPECT_EQ(notFound->error().code(), 10001);

    auto unknown = rootRequest({via(47, 8), via(47.01, 8)});
    unknown->setProvider(42);
    route(unknown);
    EXPECT_EQ(unknown->error().code(), 10001);
    EXPECT_TRUE(provider->fetches.isEmpty());

    auto alternative = rootRequest({via(47, 8), via(47.01, 8)});
    alternative->setProvider(GeoFindRouteServiceAlternative);
    route(alternative);
    ASSERT_EQ(provider->fetches.size(), 1);
    EXPECT_EQ(provider->fetches.first()->provider(), GeoFindRouteServiceAlternative);
    EXPECT_FALSE(alternative->error());
    EXPECT_EQ(finished, 3);

    EXPECT_EQ(GeoFindRouteService::fallbackProviderFor(0), 105u);
    EXPECT_EQ(GeoFindRouteService::fallbackProviderFor(105), 103u);
    EXPECT_EQ(GeoFindRouteService::fallbackProviderFor(103), 999u);
}

TEST_F(GeoFindRouteServiceTest, ProgressIsTheMeanOverTheQueuedSegments)
{
    provider->modes = {TestProvider::Mode::Answer, TestProvider::Mode::Hold};
    provider->heldProgress = 0.5;
    auto request = rootRequest({via(47, 8), via(47.01, 8), via(47.02, 8)});
    route(request);
    ASSERT_EQ(progress.size(), 1);
    EXPECT_DOUBLE_EQ(progress.first(), 0.75);
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(request->isLocked());
    provider->release();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(request->isLocked());
    EXPECT_EQ(request->resultSegmentTracks().size(), 2);
}

TEST_F(GeoFindRouteServiceTest, ACancelledRootFinishesOnceWhateverTheProviderDoes)
{
    provider->mode = TestProvider::Mode::Hold;
    auto request = rootRequest({via(47, 8), via(47.01, 8), via(47.02, 8)});
    route(request);
    ASSERT_EQ(provider->held.size(), 2);
    EXPECT_EQ(finished, 0);

    service->cancelRequest(request);
    EXPECT_EQ(finished, 1);
    ASSERT_EQ(provider->cancelled.size(), 1);
    EXPECT_EQ(provider->cancelled.first(), request);
    EXPECT_EQ(request->state(), HVQueueItemStateCanceled);
    EXPECT_TRUE(request->isCancelled());
    EXPECT_TRUE(TBExtensions::isUserCancelledError(request->error()));
    for (const auto &segment : request->childRequests())
        EXPECT_EQ(segment->state(), HVQueueItemStateCanceled);
    EXPECT_EQ(service->processingRequestCount(), 0);

    // Late answers change nothing and call nobody.
    provider->release();
    service->cancelRequest(request);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(request->resultSegmentTracks().isEmpty());
}

TEST_F(GeoFindRouteServiceTest, ADisposedServiceCallsNoFinishBlock)
{
    provider->mode = TestProvider::Mode::Hold;
    route(rootRequest({via(47, 8), via(47.01, 8)}));
    service->dispose();
    EXPECT_TRUE(service->isDisposed());
    provider->release();
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(service->processingRequestCount(), 0);
}

TEST_F(GeoFindRouteServiceTest, ProvidersAreRegisteredByIdentifierAndAskedByPriority)
{
    EXPECT_TRUE(service->serviceWithIdentifier(GeoFindRouteGraphHopper::classIdentifier()));
    EXPECT_EQ(service->serviceWithIdentifier(QStringLiteral("test.provider")), provider);
    ASSERT_EQ(service->services().size(), 2);
    EXPECT_EQ(service->services().first(), provider);

    auto replacement = std::make_shared<TestProvider>();
    replacement->rank = -1;
    service->installService(replacement);
    EXPECT_EQ(service->serviceWithIdentifier(QStringLiteral("test.provider")), replacement);
    EXPECT_EQ(service->services().last(), replacement);

    auto first = std::make_shared<TestProvider>();
    first->name = QStringLiteral("test.first");
    first->rank = 5;
    service->installService(first);
    route(rootRequest({via(47, 8), via(47.01, 8)}));
    EXPECT_EQ(first->fetches.size(), 1);
    EXPECT_TRUE(replacement->fetches.isEmpty());
}

TEST(GeoFindRouteServiceErrorsTests, TheRoutingErrorsCarryTheirTexts)
{
    const platform::Error timeout = GeoFindRouteService::makeErrorForTimeout();
    EXPECT_EQ(timeout.code(), 10002);
    EXPECT_EQ(timeout.localizedFailureReason(), QStringLiteral("The routing service did not answer in time."));
    const platform::Error reason = GeoFindRouteService::errorWithReason(QStringLiteral("cannotDecodeTrack"));
    EXPECT_EQ(reason.code(), 10001);
    EXPECT_EQ(reason.localizedDescription(),
              QStringLiteral("The route received from the routing service could not be read."));
    const platform::Error wrapped
        = GeoFindRouteService::makeErrorForFailedPathBetweenTransitsWithUnderlyingError(timeout);
    EXPECT_EQ(wrapped.underlyingError(), timeout);
    EXPECT_TRUE(GeoFindRouteService::localizedStringForKey(QString()).isNull());
}

TEST(GeoFindRouteServiceDebugTests, TheRoutingGroupHoldsTheRequestLimitSwitch)
{
    const auto root = TBRootDebugOptionGroup::createRootGroup();
    const auto routing
        = std::dynamic_pointer_cast<TBDebugOptionSubGroup>(root->optionWithTitle(QStringLiteral("Routing")));
    ASSERT_TRUE(routing);
    const auto option = std::dynamic_pointer_cast<TBDebugSwitchOption>(
        routing->subGroup()->optionWithTitle(QStringLiteral("GraphHopperAPILimitReached")));
    ASSERT_TRUE(option);
    EXPECT_EQ(option->defaultsKey(), QStringLiteral("DebugOption dbgGeoFindRouteGraphHopperAPILimitReached"));
    EXPECT_FALSE(GeoFindRouteGraphHopper::dbgGeoFindRouteGraphHopperAPILimitReached.load());
    option->setCurrentValue(true);
    EXPECT_TRUE(GeoFindRouteGraphHopper::dbgGeoFindRouteGraphHopperAPILimitReached.load());
    option->setCurrentValue(false);
}

} // namespace
