/*
 * Checks which addresses count as placeholders and how a refused one is reported on standard
 * error. The first test runs a table of addresses through isPlaceholder, the second calls refuse
 * on several hosts and reads the captured log. The list of hosts already reported outlives a
 * single call, so the second test clears it first.
 */
#include "Platform/Net/PlaceholderAddress.h"

#include "OutputCapture.h"

#include <gtest/gtest.h>

using platform::PlaceholderAddress;

TEST(PlaceholderAddress, OnlyTheReservedExampleDomainIsAPlaceholder)
{
    // The last label of the host decides, without regard to case or a closing dot. In a mailto
    // address one matching recipient is enough, even behind an ordinary one.
    const struct
    {
        const char *url;
        bool placeholder;
    } cases[] = {
        {"https://www.moravel.example/help", true},
        {"http://WWW.Moravel.EXAMPLE./x", true},
        {"https://example/", true},
        {"mailto:feedback@moravel.example?Subject=Hi", true},
        {"mailto:someone@moravel.org,feedback@moravel.example", true},
        {"mailto:friend@example.com?Subject=Moravel", false},
        {"https://example.com/", false},
        {"https://www.example.org/", false},
        {"https://notexample/", false},
        {"https://moravel.example.org/", false},
        {"https://examples.test/", false},
        {"http://127.0.0.1:8080/", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PlaceholderAddress::isPlaceholder(QUrl(QString::fromLatin1(c.url))), c.placeholder) << c.url;
}

TEST(PlaceholderAddress, EachHostIsReportedOnceWithItsSetting)
{
    PlaceholderAddress::resetReportedHosts();
    OutputCapture capture;
    EXPECT_TRUE(PlaceholderAddress::refuse(QUrl(QStringLiteral("https://a.example/1")), QStringLiteral("ASetting")));
    EXPECT_TRUE(PlaceholderAddress::refuse(QUrl(QStringLiteral("https://A.example/2"))));
    EXPECT_TRUE(PlaceholderAddress::refuse(QUrl(QStringLiteral("https://b.example/"))));
    EXPECT_FALSE(PlaceholderAddress::refuse(QUrl(QStringLiteral("https://c.test/"))));
    const QByteArray log = capture.standardError();
    // a.example and A.example are one host, so three refusals leave two reports.
    EXPECT_EQ(log.count("not configured"), 2) << log.constData();
    EXPECT_TRUE(log.contains("The address in \"ASetting\" (a.example) is not configured; nothing is sent there."))
        << log.constData();
    EXPECT_TRUE(log.contains("The address b.example is not configured")) << log.constData();
    EXPECT_FALSE(log.contains("c.test"));
}
