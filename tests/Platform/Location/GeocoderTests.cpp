/*
 * Checks what the static create() hands out: a default geocoder that reports itself unavailable
 * and answers with a network error, or the product of an installed factory. The factory outlives
 * the calls that set it, so the second test ends by clearing it.
 */
#include "Platform/Location/Geocoder.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

// Named after the file: unity builds put several test files into one translation unit.
namespace GeocoderTests {

using moraveltest::runMainLoopUntil;

TEST(GeocoderTest, TheDefaultGeocoderIsUnavailableAndSaysSoWithTheNetworkError)
{
    const auto geocoder = platform::Geocoder::create();
    EXPECT_FALSE(geocoder->isAvailable());
    // Doubles as the done flag: it stays empty until the handler runs, so the wait below works
    // whether the answer comes during the call or later from the main loop.
    std::optional<platform::Error> error;
    geocoder->geocodeAddressString(QStringLiteral("Munich"), [&](const QList<platform::Placemark> &placemarks, const platform::Error &e) {
        EXPECT_TRUE(placemarks.isEmpty());
        error = e;
    });
    // ASSERT, because the lines below dereference the optional; without an answer the test ends
    // here.
    ASSERT_TRUE(runMainLoopUntil([&] { return error.has_value(); }));
    EXPECT_EQ(error->domain(), platform::Geocoder::ErrorDomain);
    EXPECT_EQ(error->code(), platform::Geocoder::ErrorNetwork);
}

TEST(GeocoderTest, AnInstalledFactoryMakesTheGeocodersUntilRemoved)
{
    class Available final : public platform::Geocoder
    {
    public:
        bool isAvailable() const override { return true; }
        // Never calls its handler; the test reads only isAvailable(), whose true tells this class
        // from the default.
        void reverseGeocodeLocation(const platform::Location &, CompletionHandler) override {}
        void geocodeAddressString(const QString &, CompletionHandler) override {}
    };
    platform::Geocoder::setFactory([] { return std::make_shared<Available>(); });
    EXPECT_TRUE(platform::Geocoder::create()->isAvailable());
    // A factory that makes nothing leaves the default in place.
    platform::Geocoder::setFactory([] { return std::shared_ptr<platform::Geocoder>(); });
    EXPECT_FALSE(platform::Geocoder::create()->isAvailable());
    platform::Geocoder::setFactory({});
    EXPECT_FALSE(platform::Geocoder::create()->isAvailable());
}

} // namespace GeocoderTests
