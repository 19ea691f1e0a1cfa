/*
 * Checks the cache of route answers and its marks for providers that are unavailable for a time.
 * Each test makes its own cache on the main queue, stores answered requests and then asks with a
 * separate request object, which a hit fills in place. Draining has to empty both the answers and
 * the marks.
 */
#include "GeoFindRouteCache.h"

#include "GeoFindRouteServiceProtocol.h"
#include "GeoRoutingTestSupport.h"
#include "TBDispatchMainQueue.h"

#include "Platform/Foundation/Clock.h"

#include <gtest/gtest.h>

using namespace GeoRoutingTestSupport;

namespace {

// An answered fetch request between two via points.
GeoFindRouteRequestPtr answered(double latitude, bool offRoad = false)
{
    // The two segments meet at latitude + 0.005, so for 47.0 they run 47.0 to 47.005 and 47.005 to
    // 47.01. Joining them has a shared point to merge.
    auto request = rootRequest({via(latitude, 8.0, offRoad), via(latitude + 0.01, 8.0, offRoad)});
    request->setProvider(GeoFindRouteServiceGraphHopper);
    request->resultSegmentTracks().append(track({{latitude, 8.0}, {latitude + 0.005, 8.0}}));
    request->resultSegmentTracks().append(track({{latitude + 0.005, 8.0}, {latitude + 0.01, 8.0}}));
    request->setState(HVQueueItemStateFinished);
    return request;
}

TEST(GeoFindRouteCacheTests, AHitGivesTheJoinedTrackTheStoredStateAndProviderValue1000)
{
    auto cache = GeoFindRouteCache::initOnDispatchQueue(TBDispatchQueue::mainQueue());
    cache->storeRequest(*answered(47.0));
    EXPECT_EQ(cache->count(), 1);

    // The same points, criteria and provider with other off-road flags share the entry.
    auto asked = answered(47.0, true);
    // The request's own tracks and finished state are taken away, so what it holds afterwards can
    // only come from the cache.
    asked->resultSegmentTracks().clear();
    asked->setState(HVQueueItemStateProcessing);
    ASSERT_TRUE(cache->provideResultForRequest(*asked));
    EXPECT_EQ(asked->provider(), GeoFindRouteServiceCache);
    EXPECT_EQ(asked->state(), HVQueueItemStateFinished);
    ASSERT_EQ(asked->resultSegmentTracks().size(), 1);
    // Two segments of two points share one, so the joined track has 2 + 2 - 1 = 3 points.
    EXPECT_EQ(asked->resultSegmentTracks().first()->count(), 3u);
    EXPECT_FALSE(asked->error());
    // The request now carries the cache's own provider value, and its entry is still found.
    EXPECT_TRUE(cache->cachedRequestForRequest(*asked));

    // Another provider value is another signature.
    auto other = answered(47.0);
    other->setProvider(GeoFindRouteServiceAlternative);
    EXPECT_FALSE(cache->provideResultForRequest(*other));

    cache->drain();
    EXPECT_EQ(cache->count(), 0);
    EXPECT_FALSE(cache->provideResultForRequest(*answered(47.0)));
}

TEST(GeoFindRouteCacheTests, CachingOffIsNeitherStoredNorAnswered)
{
    auto cache = GeoFindRouteCache::initOnDispatchQueue(TBDispatchQueue::mainQueue());
    auto request = answered(47.0);
    request->setCaches(false);
    cache->storeRequest(*request);
    EXPECT_EQ(cache->count(), 0);

    // An entry for these points is put in place first, so the miss below is due to the caching
    // flag alone.
    cache->storeRequest(*answered(47.0));
    auto asked = answered(47.0);
    asked->setCaches(false);
    asked->setState(HVQueueItemStateProcessing);
    EXPECT_FALSE(cache->provideResultForRequest(*asked));
    EXPECT_EQ(asked->state(), HVQueueItemStateProcessing);
    EXPECT_EQ(asked->provider(), GeoFindRouteServiceGraphHopper);
}

TEST(GeoFindRouteCacheTests, TheHundredAndFirstStoreLeavesAHundred)
{
    auto cache = GeoFindRouteCache::initOnDispatchQueue(TBDispatchQueue::mainQueue());
    // Latitudes run from 40.00 to 44.95 in steps of 0.05, which gives a hundred different
    // signatures.
    for (int i = 0; i < 100; ++i)
        cache->storeRequest(*answered(40.0 + i * 0.05));
    EXPECT_EQ(cache->count(), 100);
    // Storing under a signature already held replaces it.
    cache->storeRequest(*answered(40.0));
    EXPECT_EQ(cache->count(), 100);
    // This would be entry 101, so one has to go. The test checks the count, not which entry is
    // dropped.
    cache->storeRequest(*answered(30.0));
    EXPECT_EQ(cache->count(), 100);
    cache->storeRequest(*answered(31.0));
    EXPECT_EQ(cache->count(), 100);
}

TEST(GeoFindRouteCacheTests, ABlackListedProviderIsUnavailableFor600Seconds)
{
    auto clock = std::make_shared<platform::ManualClock>();
    // The clock is installed for the whole process, so it has to be taken out again at the end.
    platform::Clock::install(clock);
    auto cache = GeoFindRouteCache::initOnDispatchQueue(TBDispatchQueue::mainQueue());
    EXPECT_FALSE(cache->isUnavailableProvider(GeoFindRouteServiceGraphHopper));
    cache->storeUnavailableProvider(GeoFindRouteServiceGraphHopper);
    EXPECT_TRUE(cache->isUnavailableProvider(GeoFindRouteServiceGraphHopper));
    EXPECT_FALSE(cache->isUnavailableProvider(GeoFindRouteServiceAlternative));
    clock->advance(599);
    EXPECT_TRUE(cache->isUnavailableProvider(GeoFindRouteServiceGraphHopper));
    // 599 + 2 = 601 seconds, just past the limit.
    clock->advance(2);
    EXPECT_FALSE(cache->isUnavailableProvider(GeoFindRouteServiceGraphHopper));
    // The old mark has expired, so a new one is needed to show that draining removes it.
    cache->storeUnavailableProvider(GeoFindRouteServiceGraphHopper);
    cache->drain();
    EXPECT_FALSE(cache->isUnavailableProvider(GeoFindRouteServiceGraphHopper));
    platform::Clock::install(nullptr);
}

} // namespace
