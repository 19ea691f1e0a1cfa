// Browsing and resolving services of the local network, over the in-process registry and over
// the DNS-SD library on a machine without its daemon.

#include "Platform/Net/DNSServiceDiscovery.h"
#include "Platform/Net/NetService.h"
#include "Platform/Net/NetServiceBrowser.h"
#include "NetServiceRegistry.h"

#include "TestSupport.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>

#include <gtest/gtest.h>

namespace NetServiceBrowserTests {

using platform::NetService;
using platform::NetServiceBrowser;
using platform::NetServicesError;

// Records what a browser and the services it resolves report.
class Recorder : public platform::NetServiceBrowserDelegate, public platform::NetServiceDelegate
{
public:
    void netServiceBrowserDidFindService(NetServiceBrowser &, const std::shared_ptr<NetService> &service, bool moreComing) override
    {
        // The name serves for comparisons, while the list of shared pointers keeps the found
        // services alive as long as the recorder.
        found << service->name();
        services.push_back(service);
        lastMoreComing = moreComing;
    }
    void netServiceBrowserDidRemoveService(NetServiceBrowser &, const std::shared_ptr<NetService> &service, bool) override
    {
        removed << service->name();
    }
    void netServiceBrowserDidNotSearch(NetServiceBrowser &, const QVariantMap &errorDictionary) override
    {
        searchErrors << errorDictionary;
    }
    // Joined as host and port, so one string checks both; the host keeps its trailing dot, as in
    // "phone.local.:8080".
    void netServiceDidResolveAddress(NetService &sender) override { resolved << QStringLiteral("%1:%2").arg(sender.hostName()).arg(sender.port()); }
    void netServiceDidNotResolve(NetService &, const QVariantMap &errorDictionary) override { resolveErrors << errorDictionary; }

    QStringList found;
    QStringList removed;
    // Starts as true, so a test that expects false passes only if a found service really was
    // reported as the last of its batch.
    bool lastMoreComing = true;
    std::vector<std::shared_ptr<NetService>> services;
    QList<QVariantMap> searchErrors;
    QStringList resolved;
    QList<QVariantMap> resolveErrors;
};

class NetServiceBrowserTest : public ::testing::Test
{
protected:
    // The current discovery is shared by all browsers and services, so each test puts its own
    // registry in place and TearDown() takes it out again.
    void SetUp() override { platform::NetServiceDiscovery::setCurrent(registry); }
    void TearDown() override { platform::NetServiceDiscovery::setCurrent(nullptr); }

    std::shared_ptr<platform::NetServiceRegistry> registry = std::make_shared<platform::NetServiceRegistry>();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(NetServiceBrowserTest, aSearchFindsTheServicesOfItsTypeAndDomainBeforeAndWhileItRuns)
{
    registry->publish({QStringLiteral("trails"), QStringLiteral("_http._tcp."), QStringLiteral("local."), QStringLiteral("phone.local."), 8080});
    registry->publish({QStringLiteral("printer"), QStringLiteral("_ipp._tcp."), QStringLiteral("local."), QStringLiteral("p.local."), 631});
    // Written without the trailing dots, unlike the others. The search below mixes both forms, and
    // both must count as the same type and domain.
    registry->publish({QStringLiteral("desk"), QStringLiteral("_http._tcp"), QStringLiteral("local"), QStringLiteral("desk.local."), 80});
    auto browser = std::make_shared<NetServiceBrowser>();
    browser->setDelegate(recorder);
    browser->searchForServicesOfType(QStringLiteral("_http._tcp."), QStringLiteral("local"));
    // Nothing is told before the search call returned.
    EXPECT_TRUE(recorder->found.isEmpty());
    // Two of the three are expected: the printer has another type. They are reported in the order
    // they were published.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return recorder->found.size() == 2; }));
    EXPECT_EQ(recorder->found, QStringList({QStringLiteral("trails"), QStringLiteral("desk")}));
    EXPECT_FALSE(recorder->lastMoreComing);

    registry->publish({QStringLiteral("later"), QStringLiteral("_http._tcp."), QStringLiteral("local."), QStringLiteral("l.local."), 81});
    // Comes after the publishing of "later", so once the removal is told the new service must have
    // been told too, and one wait covers both.
    registry->unpublish(QStringLiteral("desk"), QStringLiteral("_http._tcp."), QStringLiteral("local."));
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return recorder->removed.size() == 1; }));
    EXPECT_EQ(recorder->found.last(), QStringLiteral("later"));

    browser->stop();
    registry->publish({QStringLiteral("unheard"), QStringLiteral("_http._tcp."), QStringLiteral("local."), QStringLiteral("u.local."), 82});
    // An absence can't be waited for, so the loop runs for a while to let a wrong report come
    // through.
    moraveltest::runMainLoopFor(50);
    EXPECT_FALSE(recorder->found.contains(QStringLiteral("unheard")));
}

TEST_F(NetServiceBrowserTest, aServiceResolvesToItsHostAndPortOrFailsWithACode)
{
    registry->publish({QStringLiteral("trails"), QStringLiteral("_http._tcp."), QStringLiteral("local."), QStringLiteral("phone.local."), 8080});
    // Published without host or port, this service exists but has no address to give, so resolving
    // it ends by its timeout.
    registry->publish({QStringLiteral("mute"), QStringLiteral("_http._tcp."), QStringLiteral("local."), QString(), 0});

    auto service = std::make_shared<NetService>(QStringLiteral("local."), QStringLiteral("_http._tcp."), QStringLiteral("trails"));
    service->setDelegate(recorder);
    service->resolveWithTimeout(5);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !recorder->resolved.isEmpty(); }));
    EXPECT_EQ(recorder->resolved, QStringList{QStringLiteral("phone.local.:8080")});
    EXPECT_EQ(service->port(), 8080);

    // A service that never answers runs out of its time; one nobody published is not found.
    auto mute = std::make_shared<NetService>(QStringLiteral("local."), QStringLiteral("_http._tcp."), QStringLiteral("mute"));
    mute->setDelegate(recorder);
    // The short timeout keeps the test quick; the missing service below gets a long one, so that
    // its failure comes from not being found and not from time running out.
    mute->resolveWithTimeout(0.05);
    auto missing = std::make_shared<NetService>(QStringLiteral("local."), QStringLiteral("_http._tcp."), QStringLiteral("gone"));
    missing->setDelegate(recorder);
    missing->resolveWithTimeout(5);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return recorder->resolveErrors.size() == 2; }));
    QList<qint64> codes;
    for (const QVariantMap &error : recorder->resolveErrors)
        codes << error.value(NetServicesError::ErrorCodeKey).toLongLong();
    // The two failures may arrive in either order, so the codes are compared sorted; the expected
    // list has the smaller code first.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, QList<qint64>({NetServicesError::TimeoutError, NetServicesError::NotFoundError}));
    // Runs well past the short timeout to show that each service reports its failure once.
    moraveltest::runMainLoopFor(100);
    EXPECT_EQ(recorder->resolveErrors.size(), 2);
}

TEST_F(NetServiceBrowserTest, aSearchThatCannotStartSaysSo)
{
    // Set before the search starts. The call itself returns as usual, and the failure reaches the
    // delegate only through the main loop.
    registry->setSearchFailure(NetServicesError::UnknownError);
    auto browser = std::make_shared<NetServiceBrowser>();
    browser->setDelegate(recorder);
    browser->searchForServicesOfType(QStringLiteral("_http._tcp."), QStringLiteral("local"));
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !recorder->searchErrors.isEmpty(); }));
    EXPECT_EQ(recorder->searchErrors.first().value(NetServicesError::ErrorCodeKey).toLongLong(), NetServicesError::UnknownError);
    EXPECT_FALSE(browser->isSearching());
}

TEST(DNSServiceDiscovery, withoutTheDaemonTheSearchCannotStart)
{
    // Where the daemon's socket exists the search could start, and the failure this test expects
    // wouldn't come.
    if (QFileInfo::exists(QStringLiteral("/run/avahi-daemon/socket")))
        GTEST_SKIP() << "an Avahi daemon runs here";
    // This test has no fixture, so it sets the discovery itself and clears it at the end.
    platform::NetServiceDiscovery::setCurrent(std::make_shared<platform::DNSServiceDiscovery>());
    auto recorder = std::make_shared<Recorder>();
    auto browser = std::make_shared<NetServiceBrowser>();
    browser->setDelegate(recorder);
    browser->searchForServicesOfType(QStringLiteral("_http._tcp."), QStringLiteral("local"));
    // As with the registry, nothing may be told before the search call has returned, even a
    // failure known at once.
    EXPECT_TRUE(recorder->searchErrors.isEmpty());
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !recorder->searchErrors.isEmpty(); }));
    const QVariantMap error = recorder->searchErrors.first();
    EXPECT_EQ(error.value(NetServicesError::ErrorCodeKey).toLongLong(), NetServicesError::UnknownError);
    // Besides the general code, the error carries the DNS-SD library's own, which is 0 only for
    // success.
    EXPECT_NE(error.value(NetServicesError::DNSServiceErrorKey).toLongLong(), 0);
    EXPECT_TRUE(recorder->found.isEmpty());

    // Resolving must fail through the delegate as well, although no browser found this service: it
    // is built from its name alone.
    auto service = std::make_shared<NetService>(QStringLiteral("local."), QStringLiteral("_http._tcp."), QStringLiteral("trails"));
    service->setDelegate(recorder);
    service->resolveWithTimeout(5);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !recorder->resolveErrors.isEmpty(); }));
    EXPECT_TRUE(recorder->resolved.isEmpty());
    platform::NetServiceDiscovery::setCurrent(nullptr);
}

} // namespace NetServiceBrowserTests
