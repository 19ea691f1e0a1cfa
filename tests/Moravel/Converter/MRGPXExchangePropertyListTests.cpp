// A route written as old-style property-list text, read back by the platform's reader.

#include "MRGPXExchange.h"
#include "MRRoute.h"
#include "MRTrackPoint.h"
#include "MRWorkout.h"
#include "MRWorkoutPoint.h"

#include "Platform/Foundation/PropertyList.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <clocale>

namespace propertylisttest {

using platform::PropertyList;

MRGPXExchange &converter()
{
    return MRGPXExchange::sharedInstance();
}

// Starting from HVZeroGeoPoint gives the fields that are not set here a defined value as well.
GeoPoint position(double lat, double lon, double alt, double time)
{
    GeoPoint p = HVZeroGeoPoint;
    p.lat = lat;
    p.lon = lon;
    p.alt = alt;
    p.time = time;
    return p;
}

// The two points lie 0.001 degrees of latitude apart, about 111 m, which is the cumulative
// distance expected of the second one. One altitude is negative so that the sign is tested too.
std::shared_ptr<MRRoute> routeNamed(const QString &name)
{
    auto route = MRRoute::routeWithTrackPoints({
        MRTrackPoint::trackPointWithGeoPosition(position(47.123456, 8.5, 412.25, 700000000.5)),
        MRTrackPoint::trackPointWithGeoPosition(position(47.124456, 8.5, -12.75, 700000060.25)),
    });
    route->setName(name);
    return route;
}

// The text in the user's locale of the test, then parsed; fails when it is not the old text form.
QVariantMap writtenAndRead(const std::shared_ptr<MRRoute> &route, const char *locale = "de_DE.UTF-8")
{
    // Copied into a string because the next call of setlocale may overwrite the text its result
    // points to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // German writes a comma as decimal mark. Numbers formatted by the locale would come out as
    // 47,123456 and no longer fit the expected form.
    std::setlocale(LC_ALL, locale);
    const QString text = converter().getPlistForRoute(route);
    std::setlocale(LC_ALL, previous.c_str());

    platform::Error error;
    // Starts as Xml, so that the OpenStep expected below can come only from the reader.
    PropertyList::Format format = PropertyList::Format::Xml;
    const QVariant value = PropertyList::read(text.toUtf8(), &error, &format);
    EXPECT_TRUE(value.isValid()) << error.localizedDescription().toStdString() << "\n" << text.toStdString();
    EXPECT_EQ(format, PropertyList::Format::OpenStep);
    return value.toMap();
}

QVariantList pointsOf(const QVariantMap &plist)
{
    return plist.value(QStringLiteral("trackPoints")).toList();
}

TEST(MRGPXExchangePropertyList, AnyNameReadsBackAsItWas)
{
    // Each name strains the quoting in its own way: markup, quotes and the delimiters of the
    // format, backslashes at the end that could swallow the closing quote, characters beyond
    // Latin-1 and one outside the 16-bit range, line breaks, a placeholder and comment marks, and
    // control characters.
    const QStringList names = {
        QStringLiteral("Fish & Chips <b>"),
        QStringLiteral("say \"hi\"; = ( ) { }"),
        QStringLiteral("C:\\tracks\\"),
        QStringLiteral("\\\""),
        QStringLiteral("Zürich – 東京 🚲"),
        QStringLiteral("tab\there\nand a line\r"),
        QStringLiteral("%1 @author@ /* not a comment */ // nor this"),
        QString(QChar(0x01)) + QChar(0x7F),
        QStringLiteral("plain"),
    };
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(writtenAndRead(routeNamed(name)).value(QStringLiteral("name")).toString(), name);
    }
}

TEST(MRGPXExchangePropertyList, RoutePointsHaveSixDecimalsInTheCLocale)
{
    const auto route = routeNamed(QStringLiteral("Loop"));
    // The raw text is needed here, because the layout and number of decimals are compared;
    // writtenAndRead() returns only the parsed values.
    const QString text = [&] {
        const std::string previous = std::setlocale(LC_ALL, nullptr);
        std::setlocale(LC_ALL, "de_DE.UTF-8");
        const QString written = converter().getPlistForRoute(route);
        std::setlocale(LC_ALL, previous.c_str());
        return written;
    }();
    // The route's own points are timed by the route's speed.
    const QRegularExpression form(QStringLiteral(
        "^\\{\n\t name = \"Loop\";\n\t trackPoints = \\(\n"
        "\t\t \\{\n\t\t\t lat = 47\\.123456;\n\t\t\t lon = 8\\.500000;\n\t\t\t alt = 412\\.250000;\n"
        "\t\t\t time = \\d+\\.\\d{6};\n\t\t\t cumulativeDistance = 0\\.000000;\n\t\t \\},\n"
        "\t\t \\{\n\t\t\t lat = 47\\.124456;\n\t\t\t lon = 8\\.500000;\n\t\t\t alt = -12\\.750000;\n"
        "\t\t\t time = \\d+\\.\\d{6};\n\t\t\t cumulativeDistance = 111\\.\\d{6};\n\t\t \\},\n"
        "\t \\);\n\\}\n$"));
    EXPECT_TRUE(form.match(text).hasMatch()) << text.toStdString();

    const QVariantList points = pointsOf(writtenAndRead(route));
    ASSERT_EQ(points.size(), 2);
    const QVariantMap second = points[1].toMap();
    // Old-style property lists have no number type, so the values come back as strings and keep
    // all six decimals.
    EXPECT_EQ(second.value(QStringLiteral("alt")).toString(), QStringLiteral("-12.750000"));
    EXPECT_FALSE(second.contains(QStringLiteral("heartRate")));
}

TEST(MRGPXExchangePropertyList, ARouteWithoutNameIsNamedByItsIdentifier)
{
    const auto route = routeNamed(QString());
    // The name is null, so the identifier takes its place; its quotes need the same escaping as
    // those of a name.
    route->setIdentifier(QStringLiteral("route \"7\""));
    EXPECT_EQ(writtenAndRead(route).value(QStringLiteral("name")).toString(), QStringLiteral("route \"7\""));
    route->setName(QStringLiteral(""));
    EXPECT_EQ(writtenAndRead(route).value(QStringLiteral("name")).toString(), QStringLiteral("route \"7\""));
}

TEST(MRGPXExchangePropertyList, AWorkoutsSamplesCarryTheirValuesZeroIncluded)
{
    MRTrack::TrackPoints samples;
    for (int i = 0; i < 3; ++i) {
        auto sample = MRWorkoutPoint::workoutPointWithGeoPoint(position(46.0 + 0.001 * i, 7.0, 500, 700000000 + 10.0 * i));
        // Each value is zero in at least one sample: the heart rate and calories in the first, the
        // cadence in the second.
        sample->setHeartRate(i == 0 ? 0 : 140 + i);
        sample->setCadence(i == 1 ? 0 : 85);
        sample->setCalories(std::uint64_t(i) * 3);
        samples.append(sample);
    }
    const auto workout = MRWorkout::workoutWithWorkoutPoints(samples);
    auto route = routeNamed(QStringLiteral("Morning"));
    // With a workout set, its samples are written instead of the route's own points: three come
    // back, while routeNamed() made two.
    route->setWorkout(workout);

    const QVariantList points = pointsOf(writtenAndRead(route));
    ASSERT_EQ(points.size(), 3);
    // A key left out would read as an empty string and give " 85 " instead of "0 85 0", so a zero
    // that is not written fails the comparison.
    const QStringList expected = {QStringLiteral("0 85 0"), QStringLiteral("141 0 3"), QStringLiteral("142 85 6")};
    for (int i = 0; i < 3; ++i) {
        const QVariantMap point = points[i].toMap();
        EXPECT_EQ(point.value(QStringLiteral("lat")).toString(), QString::asprintf("%f", 46.0 + 0.001 * i));
        EXPECT_EQ(QStringList({point.value(QStringLiteral("heartRate")).toString(),
                               point.value(QStringLiteral("cadence")).toString(),
                               point.value(QStringLiteral("calories")).toString()})
                      .join(u' '),
                  expected[i]);
    }
}

TEST(MRGPXExchangePropertyList, ARouteWithoutPointsIsAnEmptyArray)
{
    auto route = MRRoute::route();
    route->setName(QStringLiteral("Empty"));
    EXPECT_EQ(converter().getPlistForRoute(route),
              QStringLiteral("{\n\t name = \"Empty\";\n\t trackPoints = (\n\t );\n}\n"));
    EXPECT_TRUE(pointsOf(writtenAndRead(route)).isEmpty());
    // No route gives a null string, which differs from the text of a route without points above.
    EXPECT_TRUE(converter().getPlistForRoute(nullptr).isNull());
}

} // namespace propertylisttest
