/*
 * Checks how MRRouteController makes a route's default name, from initials or one whole word
 * followed by the distance in tenths of the user's unit, and how it recognises that name later.
 * Tests that build a route first hold a UnitsScope, since the number depends on the unit setting,
 * and then get a one-section route of a set length from routeOfLength. Recognition depends on the
 * route's present length and way point, so a name can stop counting as the default without being
 * edited.
 */
#include "MRRouteController.h"

#include "HVUserDefaults.h"
#include "ModelControllerFixture.h"
#include "RouteTestSupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <memory>

namespace {

using namespace routetest;

// Sets the user's unit system for one test and puts the default back afterwards.
class UnitsScope
{
public:
    explicit UnitsScope(bool metric)
    {
        HVUserDefaults::standardUserDefaults()->setObject(
            metric ? QStringLiteral("Centimeters") : QStringLiteral("Inches"), QStringLiteral("MRMeasurementUnits"));
        HVUserDefaultsResetCaches();
    }
    ~UnitsScope()
    {
        // Removes the key instead of restoring an earlier value, so an inner scope would also wipe
        // the setting of one around it.
        HVUserDefaults::standardUserDefaults()->removeObjectForKey(QStringLiteral("MRMeasurementUnits"));
        HVUserDefaultsResetCaches();
    }
};

// A route of one section from a way point with the given name, scaled to the length in metres.
MRRoutePtr routeOfLength(double metres, const QString &startName)
{
    auto start = wayPointAt(8.50, 47.30, startName);
    auto end = wayPointAt(8.51, 47.31);
    auto section = sectionBetween(start, end);
    // The factor is taken from the distance before scaling, so it gives the wanted length only
    // while the section still has a scale of 1.
    section->setScale(metres / section->distance());
    auto route = routeWith(start, {section});
    // An ASSERT would not compile here, because it returns without a value; a wrong length is
    // reported and the test goes on.
    EXPECT_NEAR(route->distance(), metres, 1e-6);
    return route;
}

TEST(MRRouteControllerDefaultNames, NamesTakeInitialsOrOneWordAndTheDistanceInTenths)
{
    UnitsScope metric(true);
    struct Case
    {
        const char *what;
        double metres;
        QString wayPointName;
        QString name;
        QString expected;
    };
    // For example, 12460 m are 124.6 tenths of a kilometre and give 125, while 40 m are 0.4 tenths
    // and give 0. The rounding cases lie just beside 1050 m, not on the tie.
    const Case cases[] = {
        {"three words of the start way point", 12460, QStringLiteral("Old Mill Road"), QString(), QStringLiteral("OMR125")},
        {"one word stays whole", 5300, QStringLiteral("Harbour"), QString(), QStringLiteral("Harbour53")},
        {"no name at all", 5300, QString(), QString(), QStringLiteral("53")},
        {"the given name wins over the way point's", 5300, QStringLiteral("Harbour"), QStringLiteral("Lake Shore"),
         QStringLiteral("LS53")},
        {"an empty given name falls back to the way point", 5300, QStringLiteral("Harbour"), QStringLiteral(""),
         QStringLiteral("Harbour53")},
        {"blanks around and between words: empty parts are skipped", 5300, QString(), QStringLiteral("  Old  Mill  "),
         QStringLiteral("OM53")},
        {"initials are upper-cased", 5300, QStringLiteral("old mill road"), QString(), QStringLiteral("OMR53")},
        {"line breaks and control characters at the ends go", 5300, QStringLiteral("\n\tHarbour\u0007\r\n"), QString(),
         QStringLiteral("Harbour53")},
        {"rounded to the nearest tenth, down", 1049, QStringLiteral("Harbour"), QString(), QStringLiteral("Harbour10")},
        {"rounded to the nearest tenth, up", 1051, QStringLiteral("Harbour"), QString(), QStringLiteral("Harbour11")},
        {"short routes", 40, QStringLiteral("Harbour"), QString(), QStringLiteral("Harbour0")},
    };
    for (const Case &c : cases) {
        const auto route = routeOfLength(c.metres, c.wayPointName);
        EXPECT_EQ(MRRouteController::defaultNameForRoute(route, c.name), c.expected) << c.what;
    }
}

// 32.93 tenths round to 33; metric units would give 53 for the same route.
TEST(MRRouteControllerDefaultNames, ImperialUnitsCountTenthsOfMiles)
{
    UnitsScope imperial(false);
    // 5.3 km are 3.293 miles.
    EXPECT_EQ(MRRouteController::defaultNameForRoute(routeOfLength(5300, QStringLiteral("Harbour")), QString()),
              QStringLiteral("Harbour33"));
}

TEST(MRRouteControllerDefaultNames, NoRouteHasNoName)
{
    // Stricter than isEmpty: an empty but non-null string would fail.
    EXPECT_TRUE(MRRouteController::defaultNameForRoute(nullptr, QStringLiteral("Harbour")).isNull());
    EXPECT_FALSE(MRRouteController::routeHasDefaultName(nullptr));
    MRRouteController::setDefaultNameForRoute(nullptr); // nothing to name
}

TEST(MRRouteControllerDefaultNames, SettingAndRecognisingTheDefaultName)
{
    UnitsScope metric(true);
    const auto route = routeOfLength(12460, QStringLiteral("Old Mill Road"));
    EXPECT_FALSE(MRRouteController::routeHasDefaultName(route));

    MRRouteController::setDefaultNameForRoute(route);
    EXPECT_EQ(route->name(), QStringLiteral("OMR125"));
    EXPECT_TRUE(MRRouteController::routeHasDefaultName(route));

    MRRouteController::setDefaultNameForRoute(route, QStringLiteral("Lake Shore"));
    EXPECT_EQ(route->name(), QStringLiteral("LS125"));
    EXPECT_FALSE(MRRouteController::routeHasDefaultName(route)) << "made from another name than the way point's";

    // A longer route no longer carries its default name.
    MRRouteController::setDefaultNameForRoute(route);
    // Doubled to 24920 m, the route would now be called OMR249, but it still carries OMR125.
    route->sections().first()->setScale(route->sections().first()->scale() * 2);
    // The scale was changed on the section directly, so values the route has cached must go before
    // its name is compared.
    route->flushCaches();
    EXPECT_FALSE(MRRouteController::routeHasDefaultName(route));
}

} // namespace
