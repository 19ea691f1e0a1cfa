#pragma once

#include "GeoFindRouteService.h"
#include "GeoFindRouteServiceProtocol.h"
#include "GeoLocationTrack.h"
#include "HVUsageEventSink.h"
#include "HVUsageStatistic.h"
#include "TNTransitLocation.h"

#include "TrackNetworkModel/TNStoreFixture.h"

#include "Platform/Location/Location.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <utility>

// A routing provider, stores and usage events for the tests of routing requests, route fetching
// and the routing editor.
namespace RoutingTestSupport {

inline platform::Location at(double latitude, double longitude)
{
    return platform::Location({latitude, longitude}, 400, 5, 3, std::nullopt);
}

inline std::shared_ptr<TNTransitLocation> via(double latitude, double longitude,
                                              quint64 type = TNTransitLocation::NetworkTypeOSM)
{
    return TNTransitLocation::transitLocationWithCoordinate({latitude, longitude}, type);
}

// Answers every fetch of the route finder with a straight track between its via points (10
// locations a leg, so that points of the course can be found on it), or with an error, at once
// or when the test releases it. Installed once into the shared route finder, above every other
// provider.
class StraightLineProvider : public GeoFindRouteServiceProtocol
{
public:
    // OnePoint answers with a track of the first via point alone, which cannot be joined.
    enum class Mode { Answer, Fail, Hold, OnePoint };

    static std::shared_ptr<StraightLineProvider> shared()
    {
        static const std::shared_ptr<StraightLineProvider> provider = [] {
            auto made = std::make_shared<StraightLineProvider>();
            GeoFindRouteService::sharedInstance()->installService(made);
            return made;
        }();
        return provider;
    }

    // Back to answering at once, with nothing recorded; the route finder's cache emptied.
    void reset()
    {
        mode = Mode::Answer;
        error = platform::Error();
        fetches.clear();
        held.clear();
        GeoFindRouteService::sharedInstance()->flush();
    }

    QString identifier() const override { return QStringLiteral("test.routing.straightLine"); }
    double priority() const override { return 1e9; }
    bool canEvaluatePredicate(const GeoFindRoutePredicatePtr &, const QList<GeoFindRouteTransitLocationPtr> &) override
    {
        return true;
    }
    void findRouteWithRequest(const GeoFindRouteRequestPtr &request, const ProgressHandler &,
                              const CompletionHandler &completionHandler) override
    {
        fetches.append(request);
        if (mode == Mode::Hold) {
            held.append({request, completionHandler});
            return;
        }
        answer(request, mode, completionHandler);
    }
    void cancelRequest(const GeoFindRouteRequestPtr &) override {}

    void answer(const GeoFindRouteRequestPtr &request, Mode how, const CompletionHandler &completion)
    {
        if (how == Mode::Fail) {
            request->setError(error);
            request->setState(HVQueueItemStateFailed);
            completion(error);
            return;
        }
        const auto transits = request->transitLocations();
        QList<platform::Location> locations;
        if (how == Mode::OnePoint && !transits.isEmpty()) {
            const CLLocationCoordinate2D first = transits.first()->coordinate();
            request->resultSegmentTracks().append(GeoLocationTrack::trackWithLocations({at(first.latitude, first.longitude)}));
            request->setState(HVQueueItemStateFinished);
            completion(platform::Error());
            return;
        }
        for (qsizetype i = 0; i + 1 < transits.size(); ++i) {
            const CLLocationCoordinate2D from = transits[i]->coordinate();
            const CLLocationCoordinate2D to = transits[i + 1]->coordinate();
            for (int step = (i == 0 ? 0 : 1); step <= 9; ++step) {
                const double t = step / 9.0;
                locations.append(at(from.latitude + (to.latitude - from.latitude) * t,
                                    from.longitude + (to.longitude - from.longitude) * t));
            }
        }
        request->resultSegmentTracks().append(GeoLocationTrack::trackWithLocations(locations));
        request->setState(HVQueueItemStateFinished);
        completion(platform::Error());
    }
    // Answers the held fetches with straight tracks, and the later ones at once.
    void release()
    {
        mode = Mode::Answer;
        const auto pending = std::exchange(held, {});
        for (const auto &[request, completion] : pending)
            answer(request, Mode::Answer, completion);
    }

    Mode mode = Mode::Answer;
    platform::Error error;
    QList<GeoFindRouteRequestPtr> fetches;
    QList<std::pair<GeoFindRouteRequestPtr, CompletionHandler>> held;
};

// The usage events recorded while the test runs (the user agreed to usage statistics).
class RecordedUsageEvents : public HVUsageEventSink
{
public:
    void trackEvent(const QString &name, const QVariantMap &) override { names.append(name); }
    QStringList names;
};

// A track-network store with the straight-line provider answering the route finder.
class RoutingStoreFixture : public TNStoreFixture
{
protected:
    void SetUp() override
    {
        TNStoreFixture::SetUp();
        provider = StraightLineProvider::shared();
        provider->reset();
        events = std::make_shared<RecordedUsageEvents>();
        HVUsageStatistic::sharedInstance()->setEnabled(true);
        HVUsageStatistic::sharedInstance()->setEventSink(events);
    }

    void TearDown() override
    {
        provider->release();
        provider->reset();
        HVUsageStatistic::sharedInstance()->setEventSink(nullptr);
        HVUsageStatistic::sharedInstance()->setEnabled(false);
        TNStoreFixture::TearDown();
    }

    std::shared_ptr<StraightLineProvider> provider;
    std::shared_ptr<RecordedUsageEvents> events;
};

} // namespace RoutingTestSupport
