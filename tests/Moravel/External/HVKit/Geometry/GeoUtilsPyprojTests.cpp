// Cross-check of the geodesy of GeoUtils against PROJ (Debian's python3-pyproj): great-circle
// distances on the sphere of radius 6378137 m, the haversine distance on the sphere of the local
// geocentric radius, planar bearings in the plate carrée plane, WGS 84 geocentric coordinates
// (EPSG:4979 → EPSG:4978) and the inverse Web Mercator (EPSG:3857).

#include "GeoUtils.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

struct Row
{
    double lon1, lat1, lon2, lat2;
};

// About 20 pairs of places around the world, a few kilometres to a hemisphere apart; the
// Mercator y of a row is lat1 / 90.
const Row rows[] = {
    {8.5417, 47.3769, 7.4474, 46.9480},       {-0.1276, 51.5072, 2.3522, 48.8566},
    {-74.0060, 40.7128, -118.2437, 34.0522},  {139.6917, 35.6895, 151.2093, -33.8688},
    {18.4241, -33.9249, 31.0218, -29.8587},   {-58.3816, -34.6037, -70.6693, -33.4489},
    {0.5, 0.5, 1.5, -0.5},                    {179.5, 10, -179.5, 10},
    {10, 89, 100, 88},                        {-45, -60, 45, -60},
    {24.9384, 60.1699, 10.7522, 59.9139},     {37.6173, 55.7558, 30.3351, 59.9343},
    {77.2090, 28.6139, 72.8777, 19.0760},     {-3.7038, 40.4168, -9.1393, 38.7223},
    {12.4964, 41.9028, 12.4964, 45.4408},     {5, 45, 6, 45},
    {-122.4194, 37.7749, -122.2711, 37.8044}, {8.0, 47.0, 8.05, 47.02},
    {100.5018, 13.7563, 103.8198, 1.3521},    {-43.1729, -22.9068, -46.6333, -23.5505},
};

// Reads "lon1 lat1 lon2 lat2" lines and writes, per line: the great-circle distance on the
// sphere of radius 6378137 m; the same on the sphere of the geocentric radius of the first
// point; the bearing from the first to the second point in the plate carrée plane (clockwise
// from north, 0 … 360); the geocentric X, Y, Z of the first point at height 0 in metres; the
// latitude of the Web Mercator y = lat1 / 90 (normalised to the world's half height).
const char *script = R"PY(
import math, sys
from pyproj import Geod, Transformer

R = 6378137.0
sphere = Geod(a=R, b=R)
geocentric = Transformer.from_crs("EPSG:4979", "EPSG:4978", always_xy=True)
plate = Transformer.from_crs("EPSG:4326", "+proj=eqc +lat_ts=0 +lon_0=0 +R=6378137 +units=m", always_xy=True)
mercator = Transformer.from_crs("EPSG:3857", "EPSG:4326", always_xy=True)

for line in open(sys.argv[1]):
    if not line.strip():
        continue
    lon1, lat1, lon2, lat2 = map(float, line.split())
    distance = sphere.inv(lon1, lat1, lon2, lat2)[2]
    x, y, z = geocentric.transform(lon1, lat1, 0.0)
    local = math.sqrt(x * x + y * y + z * z)
    localDistance = Geod(a=local, b=local).inv(lon1, lat1, lon2, lat2)[2]
    px1, py1 = plate.transform(lon1, lat1)
    px2, py2 = plate.transform(lon2, lat2)
    bearing = math.degrees(math.atan2(px2 - px1, py2 - py1)) % 360.0
    latitude = mercator.transform(0.0, lat1 / 90.0 * math.pi * R)[1]
    print(" ".join(repr(v) for v in (distance, localDistance, bearing, x, y, z, latitude)))
)PY";

struct Answer
{
    double distance, localDistance, bearing, x, y, z, latitude;
};

// Runs Debian's own interpreter, which has python3-pyproj, on the rows.
bool askProj(QList<Answer> *answers, QString *problem)
{
    QTemporaryDir folder;
    if (!folder.isValid()) {
        *problem = QStringLiteral("no temporary folder");
        return false;
    }
    QFile input(folder.filePath(QStringLiteral("points.txt")));
    if (!input.open(QIODevice::WriteOnly | QIODevice::Text)) {
        *problem = input.errorString();
        return false;
    }
    QTextStream out(&input);
    for (const Row &row : rows) {
        out << QString::number(row.lon1, 'g', 17) << ' ' << QString::number(row.lat1, 'g', 17) << ' '
            << QString::number(row.lon2, 'g', 17) << ' ' << QString::number(row.lat2, 'g', 17) << '\n';
    }
    out.flush();
    input.close();

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), input.fileName()});
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        *problem = QStringLiteral("python3 with pyproj failed (scripts/setup installs python3-pyproj): %1 %2")
                       .arg(python.errorString(), QString::fromUtf8(python.readAllStandardError()));
        return false;
    }
    const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QStringList fields = line.split(QLatin1Char(' '));
        if (fields.size() != 7) {
            *problem = QStringLiteral("unexpected answer: ") + line;
            return false;
        }
        answers->append({fields[0].toDouble(), fields[1].toDouble(), fields[2].toDouble(), fields[3].toDouble(),
                         fields[4].toDouble(), fields[5].toDouble(), fields[6].toDouble()});
    }
    if (answers->size() != qsizetype(std::size(rows))) {
        *problem = QStringLiteral("%1 answers for %2 rows").arg(answers->size()).arg(std::size(rows));
        return false;
    }
    return true;
}

// Agreement within 1e-6 relative to the larger of the expected value and the scale given.
void expectClose(double actual, double expected, double scale, const char *what)
{
    EXPECT_NEAR(actual, expected, 1e-6 * std::max(std::fabs(expected), scale)) << what;
}

} // namespace

TEST(GeoUtilsPyproj, DistancesBearingsAndProjectionsAgreeWithProj)
{
    QList<Answer> answers;
    QString problem;
    ASSERT_TRUE(askProj(&answers, &problem)) << problem.toStdString();

    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row &row = rows[i];
        const Answer &expected = answers.at(qsizetype(i));
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << row.lon1 << ", " << row.lat1 << " → " << row.lon2
                                        << ", " << row.lat2);
        const GeoPoint a = HVMakeGeoPoint(0, 0, row.lon1, row.lat1);
        const GeoPoint b = HVMakeGeoPoint(0, 0, row.lon2, row.lat2);

        expectClose(GeoUtils::distanceBetweenGeoPoint(a, b), expected.distance, 1, "great-circle distance");
        expectClose(GeoUtils::distanceWithWGS84ProjectionFor({row.lon1, row.lat1}, {row.lon2, row.lat2}),
                    expected.distance, 1, "great-circle distance of plain points");
        expectClose(GeoUtils::new_distanceWithWGS84ProjectionFor({row.lon1, row.lat1}, {row.lon2, row.lat2}),
                    expected.localDistance, 1, "haversine distance with the local radius");
        expectClose(GeoUtils::angleToNorthBetweenGeoPoint(a, b), expected.bearing, 1, "planar bearing");

        // Kilometres, with the geocentric X in the lat field and Y in the lon field.
        const GeoPoint geocentric = GeoUtils::transformGeoPointToRectangularProjection(a);
        const double radius = std::sqrt(expected.x * expected.x + expected.y * expected.y + expected.z * expected.z);
        expectClose(geocentric.lat * 1000, expected.x, radius, "geocentric X");
        expectClose(geocentric.lon * 1000, expected.y, radius, "geocentric Y");
        expectClose(geocentric.alt * 1000, expected.z, radius, "geocentric Z");

        expectClose(GeoUtils::transverseToLatitude(row.lat1 / 90), expected.latitude, 1, "inverse Mercator");
    }
}
