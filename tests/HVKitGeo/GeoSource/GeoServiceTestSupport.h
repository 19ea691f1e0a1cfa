#pragma once

#include "HVNetworkMonitor.h"
#include "LocalHttpServer.h"
#include "TestSupport.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Location/Geocoder.h"
#include "Platform/Net/NetworkReachability.h"

#include "MVMapSnapshotter.h"

#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

// What the tests of the geo kit's web services share: a platform geocoder whose answers the
// test sets, a reachable network and settings that point a service at the local server.
namespace geoservicetest {

// Answers each request with the placemarks and error the test set, asynchronously on the main
// queue as the platform does, and counts the requests.
class FakeGeocoder final : public platform::Geocoder
{
public:
    struct Answers
    {
        QList<platform::Placemark> placemarks;
        platform::Error error;
        int reverseRequests = 0;
        int forwardRequests = 0;
        QString lastAddressString;
    };

    explicit FakeGeocoder(std::shared_ptr<Answers> answers) : _answers(std::move(answers)) {}

    bool isAvailable() const override { return true; }
    void reverseGeocodeLocation(const platform::Location &, CompletionHandler completionHandler) override
    {
        ++_answers->reverseRequests;
        answer(std::move(completionHandler));
    }
    void geocodeAddressString(const QString &addressString, CompletionHandler completionHandler) override
    {
        ++_answers->forwardRequests;
        _answers->lastAddressString = addressString;
        answer(std::move(completionHandler));
    }

private:
    void answer(CompletionHandler completionHandler)
    {
        const auto answers = _answers;
        platform::DispatchQueue::main()->async(
            [answers, completionHandler] { completionHandler(answers->placemarks, answers->error); });
    }

    std::shared_ptr<Answers> _answers;
};

// Installs a fake geocoder for the scope's lifetime.
struct FakeGeocoderScope
{
    FakeGeocoderScope()
    {
        platform::Geocoder::setFactory([answers = answers] { return std::make_shared<FakeGeocoder>(answers); });
    }
    ~FakeGeocoderScope() { platform::Geocoder::setFactory({}); }
    std::shared_ptr<FakeGeocoder::Answers> answers = std::make_shared<FakeGeocoder::Answers>();
};

// Sets settings for the scope's lifetime and removes them at its end.
class SettingsScope
{
public:
    ~SettingsScope()
    {
        for (const QString &key : std::as_const(_keys))
            platform::UserDefaults::standard().removeObjectForKey(key);
    }
    void set(const QString &key, const QVariant &value)
    {
        platform::UserDefaults::standard().setObject(value, key);
        _keys.append(key);
    }

private:
    QStringList _keys;
};

// Tells the download manager's network monitor that the network is there.
inline void simulateReachableNetwork()
{
    platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
    ASSERT_TRUE(moraveltest::runMainLoopUntil(
        [] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateReachable; }));
}

inline LocalHttpServer::Route jsonRoute(const QByteArray &body, int status = 200)
{
    LocalHttpServer::Route route;
    route.status = status;
    route.body = body;
    route.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    return route;
}

// Answers a tile server may send with status 200 that are no tile: each must be rejected, and
// none kept. The cut PNG is a whole tile image cut after 40 bytes (signature and header chunk,
// no image data); the garbled one keeps the PNG signature before bytes of a fixed pseudo-random
// sequence, so that only the format check, not the signature, can tell it.
struct WrongTileAnswer
{
    const char *name;
    QByteArray body;
    QByteArray contentType;
};

inline QList<WrongTileAnswer> wrongTileAnswers()
{
    QByteArray garbled("\x89PNG\r\n\x1a\n", 8);
    std::uint32_t state = 12345;
    for (int i = 0; i < 4096; ++i) {
        state = state * 1103515245u + 12345u;
        garbled.append(char(state >> 24));
    }
    return {
        {"error page", "<!DOCTYPE html><html><head><title>Service Temporarily Unavailable</title></head>"
                       "<body><h1>Over quota</h1></body></html>",
         "text/html; charset=utf-8"},
        {"cut PNG", LocalHttpServer::tilePNG(QStringLiteral("cut")).left(40), "image/png"},
        {"garbled PNG", garbled, "image/png"},
        {"JSON", R"({"error": "quota exceeded"})", "application/json"},
    };
}

// Removes every snapshot the snapshotter kept on disk, so that a test renders afresh. Only the
// buckets go: the cache folder itself keeps its private mode.
inline void removeCachedSnapshots()
{
    QDir snapshots(MVMapSnapshotter::cacheFolder());
    for (const QString &bucket : snapshots.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        QDir(snapshots.filePath(bucket)).removeRecursively();
}

} // namespace geoservicetest
