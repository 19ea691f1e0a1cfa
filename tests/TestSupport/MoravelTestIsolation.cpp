// The application's part of keeping tests apart (see TestIsolation.h), linked into the
// application's test executables.

#include "GeoServiceSettings.h"
#include "GeoWeatherService.h"

#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace MoravelTestIsolation {

// A workout that joins a diary has its weather looked up in the background. Before every test
// the weather services point at a port of this machine that nothing listens on, so that no
// test reaches the internet; a test of the weather names a server of its own.
class WeatherServicesOffline : public testing::EmptyTestEventListener
{
public:
    void OnTestStart(const testing::TestInfo &) override
    {
        // The shipped addresses first, so that they do not overwrite these later.
        GeoServiceSettings::registerDefaults();
        const QString nowhere = QStringLiteral("http://127.0.0.1:9");
        platform::UserDefaults::standard().registerDefaults({
            {GeoWeatherService::GeoNamesBaseAddressKey, nowhere},
            {GeoWeatherService::CurrentObservationBaseAddressKey, nowhere},
            {GeoWeatherService::DailyHistoryBaseAddressKey, nowhere},
        });
    }
};

const bool registered = [] {
    // GoogleTest owns and deletes the listener.
    testing::UnitTest::GetInstance()->listeners().Append(new WeatherServicesOffline);
    return true;
}();

} // namespace MoravelTestIsolation
