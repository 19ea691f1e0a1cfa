#include "GeoLocationTrack.h"

#include "Array+HVKitAdditions.h"
#include "CLLocation+CLLocationAdditions.h"
#include "GeoLocationTrackRenderer.h"
#include "HVDebug.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <vector>

// A check reported with the given text in place of the C++ expression.
#define GeoTrackEnsureText(cond, text) (static_cast<bool>(cond) || hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for " text))

namespace {

const auto trackRegistration = platform::ClassRegistration<GeoLocationTrack>(QStringLiteral("GeoLocationTrack"))
                                   .property(QStringLiteral("title"), &GeoLocationTrack::title)
                                   .property(QStringLiteral("count"), &GeoLocationTrack::count)
                                   .property(QStringLiteral("distance"), &GeoLocationTrack::distance)
                                   .property(QStringLiteral("duration"), &GeoLocationTrack::duration)
                                   .property(QStringLiteral("trackPoints"), &GeoLocationTrack::trackPoints);

const QString TrackPointsChangeKey = QStringLiteral("trackPoints");

// A comparison of two doubles reported as whole numbers, as the kit prints its range checks.
bool trackEnsureCompare(bool holds, const char *textA, const char *op, const char *textB, double a, double b,
                        const hvdebug::CheckSite &site)
{
    if (holds)
        return true;
    return hvdebug::fail(site, hvdebug::comparisonText(textA, op, textB, static_cast<long long>(a),
                                                       static_cast<long long>(b)));
}

} // namespace

#define GeoTrackEnsureCompare(a, op, b, textA, textB) \
    trackEnsureCompare((a)op(b), textA, #op, textB, (a), (b), HV_CHECK_SITE(false))

GeoLocationTrack::GeoLocationTrack() = default;

GeoLocationTrack::GeoLocationTrack(const QList<platform::Location> &locationsArray, const QString &title)
    : _locations(locationsArray)
    , _title(title)
{
    HVEnsure(!locationsArray.isEmpty());
}

GeoLocationTrack::~GeoLocationTrack()
{
    // Points may outlive the track in other hands; they must not keep pointing at it.
    if (_trackPoints)
        for (const GeoLocationTrackPointPtr &point : *_trackPoints) {
            point->_track = nullptr;
            point->_indexInTrack = NSNotFound;
        }
}

GeoLocationTrackPtr GeoLocationTrack::trackWithLocations(const QList<platform::Location> &locations,
                                                         const QString &title)
{
    HVEnsure(!locations.isEmpty());
    return std::make_shared<GeoLocationTrack>(locations, title);
}

GeoLocationTrackPtr GeoLocationTrack::clone() const
{
    GeoLocationTrackPtr track = std::make_shared<GeoLocationTrack>(_locations, _title);
    track->addPropertiesFromDictionary(_properties);
    return track;
}

void GeoLocationTrack::flush()
{
    _cachedDistance = 0;
    _cachedDuration = 0;
    _cachedRegion = GeoLocationRegionZero;
    _cachedTrackPointLocations.reset();
}

void GeoLocationTrack::dispose()
{
    if (_trackPoints)
        for (const GeoLocationTrackPointPtr &point : *_trackPoints)
            point->dispose();
    _trackPoints.reset();
    _locations.clear();
    _title = QString();
    _properties.clear();
    flush();
}

// ---- Identity and properties ----

void GeoLocationTrack::addPropertiesFromDictionary(const QVariantMap &dictionary)
{
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it)
        _properties.insert(it.key(), it.value());
}

void GeoLocationTrack::setProperty(const QVariant &value, const QString &key)
{
    if (value.isValid())
        _properties.insert(key, value);
    else
        _properties.remove(key);
}

QVariant GeoLocationTrack::propertyForKey(const QString &key) const
{
    return _properties.value(key);
}

QColor GeoLocationTrack::color() const
{
    return _properties.value(QStringLiteral("color")).value<QColor>();
}

void GeoLocationTrack::setColor(const QColor &color)
{
    setProperty(color.isValid() ? QVariant(color) : QVariant(), QStringLiteral("color"));
}

std::optional<platform::Date> GeoLocationTrack::date() const
{
    if (!HVEnsure(!_locations.isEmpty()))
        return std::nullopt;
    const double time = timeOfLocation(_locations.first());
    if (GeoLocationTrackValuesEqual(time, 0))
        return std::nullopt;
    return platform::Date(time);
}

QString GeoLocationTrack::description() const
{
    return platform::Object::description()
           + QString::asprintf(" count: %d, distance: %.3f, name: ", int(count()), distance())
           + (_title.isNull() ? QStringLiteral("(null)") : _title);
}

QImage GeoLocationTrack::debugQuickLookObject() const
{
    // The renderer lives only for this call, so it may refer to the track without owning it.
    return GeoLocationTrackRenderer::imageForTrack(std::shared_ptr<const GeoLocationTrack>(
        std::shared_ptr<const GeoLocationTrack>(), this));
}

// ---- Derived data ----

double GeoLocationTrack::timeOfLocation(const platform::Location &location)
{
    return location.timestamp() ? location.timestamp()->timeIntervalSinceReferenceDate() : 0;
}

namespace {

// The geodesic length of every step of the locations (step k from location k - 1 to k; step 0 is
// 0). Each step is an ellipsoidal inverse problem of its own and they are most of the cost of a
// long track (a synced or imported route of a thousand points is measured on the main thread),
// so a long list is shared out in chunks to the global thread pool. Each step is the same call on
// the same two locations wherever it runs, so the lengths are those of a plain loop. The calling
// thread takes chunks too and waits only for chunks another thread has begun: called from a pool
// thread, with every pool thread busy, it measures everything itself.
std::vector<double> stepDistances(const QList<platform::Location> &locations)
{
    constexpr qsizetype ChunkSteps = 128;
    const qsizetype n = locations.size();
    std::vector<double> steps(std::size_t(n), 0.0);
    const qsizetype chunks = n > 1 ? (n - 1 + ChunkSteps - 1) / ChunkSteps : 0;
    QThreadPool *pool = QThreadPool::globalInstance();
    const int helpers = int(std::min<qsizetype>(chunks - 1, std::max(0, pool->maxThreadCount() - 1)));
    if (helpers <= 0) {
        for (qsizetype k = 1; k < n; ++k)
            steps[std::size_t(k)] = locations.at(k).distanceFromLocation(locations.at(k - 1));
        return steps;
    }
    // Shared with helpers that may start after the caller has returned: they find nothing left.
    struct Work
    {
        QList<platform::Location> locations;
        std::vector<double> steps;
        qsizetype chunks = 0;
        std::atomic<qsizetype> next{0};
        std::mutex mutex;
        std::condition_variable finished;
        qsizetype done = 0;

        // Measures chunks until none is left.
        void measure()
        {
            for (qsizetype chunk = next.fetch_add(1); chunk < chunks; chunk = next.fetch_add(1)) {
                const qsizetype end = std::min(locations.size(), 1 + (chunk + 1) * ChunkSteps);
                for (qsizetype k = 1 + chunk * ChunkSteps; k < end; ++k)
                    steps[std::size_t(k)] = locations.at(k).distanceFromLocation(locations.at(k - 1));
                std::lock_guard lock(mutex);
                if (++done == chunks)
                    finished.notify_all();
            }
        }
    };
    auto work = std::make_shared<Work>();
    work->locations = locations;
    work->steps = std::move(steps);
    work->chunks = chunks;
    for (int helper = 0; helper < helpers; ++helper)
        pool->start([work] { work->measure(); });
    work->measure();
    std::unique_lock lock(work->mutex);
    work->finished.wait(lock, [&] { return work->done == work->chunks; });
    return work->steps;
}

} // namespace

void GeoLocationTrack::buildTrackPoints() const
{
    QList<GeoLocationTrackPointPtr> points;
    const qsizetype n = _locations.size();
    const std::vector<double> steps = stepDistances(_locations);
    points.reserve(n);
    if (n > 0) {
        auto *self = const_cast<GeoLocationTrack *>(this);
        const double firstTime = timeOfLocation(_locations.first());
        double previousTime = firstTime;
        double courseDistance = 0;
        GeoLocationTrackPointPtr first = GeoLocationTrackPoint::trackPointWithTrack(self, _locations.first(), 0);
        first->_indexInTrack = 0;
        points.append(std::move(first));
        for (qsizetype k = 1; k < n; ++k) {
            const platform::Location &location = _locations.at(k);
            const double step = steps[std::size_t(k)];
            courseDistance += step;
            GeoLocationTrackPointPtr point = GeoLocationTrackPoint::trackPointWithTrack(self, location, courseDistance);
            // Fresh points have no observers: their fields are set directly.
            const double time = timeOfLocation(location);
            point->_duration = time - firstTime;
            const double timeStep = time - previousTime;
            point->_speed = timeStep > kInfinitesimalDouble ? step / timeStep : GeoLocationTrackPointSpeedUnknown;
            point->_indexInTrack = std::size_t(k);
            previousTime = time;
            points.append(std::move(point));
        }
        if (n > 1)
            points.first()->_speed = points.at(1)->_speed;
    }
    _trackPoints = std::move(points);
}

const QList<GeoLocationTrackPointPtr> &GeoLocationTrack::trackPoints() const
{
    if (!_trackPoints)
        buildTrackPoints();
    return *_trackPoints;
}

const QList<platform::Location> &GeoLocationTrack::trackPointLocations() const
{
    if (!_cachedTrackPointLocations) {
        const QList<GeoLocationTrackPointPtr> &points = trackPoints();
        QList<platform::Location> locations;
        locations.reserve(points.size());
        const double firstTime = _locations.isEmpty() ? 0 : timeOfLocation(_locations.first());
        for (const GeoLocationTrackPointPtr &point : points)
            locations.append(CLLocationAdditions::locationWithCoordinate2D(
                point->location().coordinate(), point->altitude(), platform::Date(firstTime + point->duration())));
        _cachedTrackPointLocations = std::move(locations);
    }
    return *_cachedTrackPointLocations;
}

GeoLocationTrackPointPtr GeoLocationTrack::trackPointAtIndex(std::size_t index) const
{
    const QList<GeoLocationTrackPointPtr> &points = trackPoints();
    if (!HVEnsureLess(index, std::size_t(points.size())))
        return nullptr;
    return points.at(qsizetype(index));
}

double GeoLocationTrack::distanceAtTrackpointIndex(std::size_t index) const
{
    const GeoLocationTrackPointPtr point = trackPointAtIndex(index);
    return point ? point->distance() : GeoLocationUndefinedValue;
}

double GeoLocationTrack::distance() const
{
    if (_cachedDistance > 0)
        return _cachedDistance;
    const QList<GeoLocationTrackPointPtr> &points = trackPoints();
    if (points.isEmpty())
        return 0;
    const double total = points.last()->distance() - points.first()->distance();
    if (total > 0)
        _cachedDistance = total;
    return total;
}

double GeoLocationTrack::duration() const
{
    if (_cachedDuration > 0)
        return _cachedDuration;
    const QList<GeoLocationTrackPointPtr> &points = trackPoints();
    if (points.isEmpty())
        return 0;
    const double total = points.last()->duration() - points.first()->duration();
    if (total > 0)
        _cachedDuration = total;
    return total;
}

GeoLocationRegion GeoLocationTrack::region() const
{
    if (!GeoLocationRegionEquals(_cachedRegion, GeoLocationRegionZero))
        return _cachedRegion;
    const GeoLocationRegion region = GeoLocationRegionMakeWithLocations(_locations);
    if (!GeoLocationRegionEquals(region, GeoLocationRegionZero))
        _cachedRegion = region;
    return region;
}

bool GeoLocationTrack::hasTiming() const
{
    // 0/0 is NaN, which fails both tests and so counts as timed.
    const double ratio = distance() / duration();
    return !(ratio < 0.1 || ratio > 1000);
}

bool GeoLocationTrack::hasHistogramForSpeed() const
{
    const QList<GeoLocationTrackPointPtr> &points = trackPoints();
    const std::size_t limit = std::min<std::size_t>(std::size_t(points.size()) / 3, 32);
    double sum = 0;
    std::size_t visited = 0;
    std::optional<double> previous;
    HVKitAdditions::enumerateObjectsInBinaryOrderUsingBlock<GeoLocationTrackPointPtr>(
        points, [&](const GeoLocationTrackPointPtr &point, std::size_t, bool *stop) {
            const double speed = point->speed();
            if (!GeoLocationTrackValuesEqual(speed, GeoLocationTrackPointSpeedUnknown)) {
                if (previous)
                    sum += std::fabs(speed - *previous);
                previous = speed;
            }
            if (++visited > limit)
                *stop = true;
        });
    return sum >= kInfinitesimalDouble;
}

// ---- Lookups along the course ----

template<typename Value>
std::size_t GeoLocationTrack::indexBefore(double target, double total, Value value) const
{
    const QList<GeoLocationTrackPointPtr> &points = trackPoints();
    const std::size_t n = std::size_t(points.size());
    if (n == 0 || target == 0)
        return 0;
    if (target >= total)
        return n - 1;
    std::size_t start = 0;
    std::size_t length = n;
    for (;;) {
        const std::size_t mid = start + length / 2;
        if (length == 1)
            return mid;
        const double v = value(*points.at(qsizetype(mid)));
        if (v == target)
            return mid;
        if (target > v) {
            length = start + length - mid;
            start = mid;
        } else if (target < v) {
            length = mid - start;
        } else {
            // A NaN on either side orders nowhere; stopping here keeps the bisection finite.
            return mid;
        }
    }
}

std::size_t GeoLocationTrack::indexBeforeCourseDistance(double courseDistance) const
{
    const QList<GeoLocationTrackPointPtr> &points = trackPoints();
    if (points.isEmpty())
        return 0;
    const double origin = points.first()->distance();
    return indexBefore(courseDistance, distance(),
                       [origin](const GeoLocationTrackPoint &point) { return point.distance() - origin; });
}

std::size_t GeoLocationTrack::indexBeforeCourseDuration(double courseDuration) const
{
    return indexBefore(courseDuration, duration(), [](const GeoLocationTrackPoint &point) { return point.duration(); });
}

GeoLocationTrackPointPtr GeoLocationTrack::trackPointAtDistance(double courseDistance) const
{
    const QList<GeoLocationTrackPointPtr> &points = trackPoints();
    const std::size_t n = std::size_t(points.size());
    if (n == 0)
        return nullptr;
    const std::size_t index = indexBeforeCourseDistance(courseDistance);
    if (index == n - 1)
        return points.last();
    const std::size_t nextIndex = index + 1;
    if (!GeoTrackEnsureText(n > nextIndex, "self.trackPoints.count > nextIndex"))
        return points.last();
    const GeoLocationTrackPoint &a = *points.at(qsizetype(index));
    const GeoLocationTrackPoint &b = *points.at(qsizetype(nextIndex));
    const double span = b.distance() - a.distance();
    const double f = GeoLocationTrackValuesEqual(span, 0) ? 0 : (courseDistance - a.distance()) / span;
    if (std::fabs(f) < kInfinitesimalDouble)
        return points.at(qsizetype(index));
    if (std::fabs(f - 1) < kInfinitesimalDouble)
        return points.at(qsizetype(nextIndex));

    const CLLocationCoordinate2D ca = a.location().coordinate();
    const CLLocationCoordinate2D cb = b.location().coordinate();
    const CLLocationCoordinate2D coordinate{ca.latitude + f * (cb.latitude - ca.latitude),
                                            ca.longitude + f * (cb.longitude - ca.longitude)};
    const double ta = timeOfLocation(a.location());
    const double tb = timeOfLocation(b.location());
    const auto interpolated = [f](double x, double y) { return x + f * (y - x); };
    const auto undefined = [](double x) { return GeoLocationTrackValuesEqual(x, GeoLocationUndefinedValue); };
    const auto unknownSpeed = [](double x) { return GeoLocationTrackValuesEqual(x, GeoLocationTrackPointSpeedUnknown); };

    const double courseValue = undefined(a.distance()) || undefined(b.distance())
                                   ? GeoLocationUndefinedValue
                                   : interpolated(a.distance(), b.distance());
    GeoLocationTrackPointPtr point = GeoLocationTrackPoint::trackPointWithLocation(
        CLLocationAdditions::locationWithCoordinate2D(coordinate, platform::Date(interpolated(ta, tb))), courseValue);
    const bool timed = !GeoLocationTrackValuesEqual(a.duration(), 0) && !GeoLocationTrackValuesEqual(b.duration(), 0);
    point->setDuration(timed ? interpolated(a.duration(), b.duration()) : 0);
    point->setSpeed(unknownSpeed(a.speed()) || unknownSpeed(b.speed()) ? GeoLocationTrackPointSpeedUnknown
                                                                        : interpolated(a.speed(), b.speed()));
    const bool noAltitude = !a.hasAltitude() || !b.hasAltitude();
    point->setAltitude(noAltitude ? GeoLocationUndefinedValue : interpolated(a.altitude(), b.altitude()));
    if (noAltitude)
        interpolateAltitudeForTrackPoint(*point, long(index));
    return point;
}

void GeoLocationTrack::interpolateAltitudeForTrackPoint(GeoLocationTrackPoint &trackPoint, long index) const
{
    const QList<GeoLocationTrackPointPtr> &points = trackPoints();
    const long n = long(points.size());
    if (index <= 0 || index >= n - 1)
        return;
    const GeoLocationTrackPoint *lower = nullptr;
    for (long k = index; k >= 1 && !lower; --k)
        if (points.at(k)->hasAltitude())
            lower = points.at(k).get();
    const GeoLocationTrackPoint *upper = nullptr;
    for (long k = index + 1; k < n && !upper; ++k)
        if (points.at(k)->hasAltitude())
            upper = points.at(k).get();
    if (!lower || !upper)
        return;
    const double span = upper->distance() - lower->distance();
    const double f = GeoLocationTrackValuesEqual(span, 0) ? 0 : (trackPoint.distance() - lower->distance()) / span;
    trackPoint.setAltitude(lower->altitude() + f * (upper->altitude() - lower->altitude()));
}

CLLocationCoordinate2D GeoLocationTrack::coordinateAtCourseDistance(double courseDistance) const
{
    const GeoLocationTrackPointPtr point = trackPointAtDistance(courseDistance);
    return point ? point->location().coordinate() : GeoLocationCoordinate2DZero;
}

CLLocationCoordinate2D GeoLocationTrack::coordinateAtCourseFraction(double fraction) const
{
    GeoTrackEnsureCompare(fraction, >=, 0.0, "fraction", "0");
    GeoTrackEnsureCompare(fraction, <=, 1.0, "fraction", "1.0");
    return coordinateAtCourseDistance(fraction * distance());
}

CLLocationCoordinate2D GeoLocationTrack::coordinateAtCourseDuration(double courseDuration) const
{
    const QList<GeoLocationTrackPointPtr> &points = trackPoints();
    const std::size_t n = std::size_t(points.size());
    if (n == 0)
        return GeoLocationCoordinate2DZero;
    if (courseDuration == 0)
        return points.first()->location().coordinate();
    if (courseDuration >= duration())
        return points.last()->location().coordinate();

    CLLocationCoordinate2D result = GeoLocationCoordinate2DZero;
    double checkDuration = GeoLocationUndefinedValue;
    const std::size_t index = indexBeforeCourseDuration(courseDuration);
    if (index < n) {
        const GeoLocationTrackPoint *previous = points.at(qsizetype(index)).get();
        for (std::size_t k = index + 1; k < n; ++k) {
            const GeoLocationTrackPoint *next = points.at(qsizetype(k)).get();
            if (next->duration() > courseDuration) {
                const double span = next->duration() - previous->duration();
                const double f =
                    GeoLocationTrackValuesEqual(span, 0) ? 0 : (courseDuration - previous->duration()) / span;
                const CLLocationCoordinate2D a = previous->location().coordinate();
                const CLLocationCoordinate2D b = next->location().coordinate();
                result = {a.latitude + f * (b.latitude - a.latitude), a.longitude + f * (b.longitude - a.longitude)};
                checkDuration = previous->duration() + f * span;
                break;
            }
            previous = next;
        }
    }
    GeoTrackEnsureText(!(GeoLocationCoordinate2DEquals(result, GeoLocationCoordinate2DZero)),
                 "!(GeoLocationCoordinate2DEquals(result, GeoLocationCoordinate2DZero))");
    if (platform::debugEnabled() && checkDuration != GeoLocationUndefinedValue
        && std::fabs(checkDuration - courseDuration) > 0.1)
        HVDebugBreak(QString::asprintf("%s ?(%s) %s (%.3f ?= %.3f)", "checkDuration", "targetDuration", "0.1",
                                       checkDuration, courseDuration));
    return result;
}

platform::Location GeoLocationTrack::locationBeforeCourseDuration(double courseDuration) const
{
    if (_locations.isEmpty())
        return platform::Location();
    const std::size_t index = std::min(indexBeforeCourseDuration(courseDuration), count() - 1);
    return _locations.at(qsizetype(index));
}

std::optional<QList<platform::Location>> GeoLocationTrack::locationsBetweenIndexes(std::size_t a, std::size_t b) const
{
    if (_locations.isEmpty())
        return std::nullopt;
    const std::size_t first = std::min({a, b, count() - 1});
    const std::size_t last = std::min(std::max(a, b), count() - 1);
    QList<platform::Location> locations = _locations.mid(qsizetype(first), qsizetype(last - first + 1));
    if (locations.isEmpty())
        return std::nullopt;
    return locations;
}

std::optional<QList<platform::Location>> GeoLocationTrack::locationsBetweenCourseDistance(double start,
                                                                                          double end) const
{
    return locationsBetweenIndexes(indexBeforeCourseDistance(start), indexBeforeCourseDistance(end));
}

std::optional<QList<platform::Location>> GeoLocationTrack::locationsBetweenCourseDuration(double start,
                                                                                          double end) const
{
    return locationsBetweenIndexes(indexBeforeCourseDuration(start), indexBeforeCourseDuration(end));
}

// ---- Lookups by coordinate ----

std::optional<HVIndexSet> GeoLocationTrack::indexesAtCoordinate(CLLocationCoordinate2D coordinate,
                                                                double accuracy) const
{
    HVIndexSet indexes;
    for (qsizetype k = 0; k < _locations.size(); ++k)
        if (GeoLocationCoordinate2DDistance(_locations.at(k).coordinate(), coordinate) <= accuracy)
            indexes.insert(indexes.end(), std::size_t(k));
    if (indexes.empty())
        return std::nullopt;
    return indexes;
}

std::size_t GeoLocationTrack::indexNearCoordinate(CLLocationCoordinate2D coordinate, std::size_t fromIndex,
                                                  double accuracy) const
{
    const std::size_t n = count();
    if (fromIndex == NSNotFound || fromIndex >= n)
        return NSNotFound;
    std::size_t result = NSNotFound;
    double best = GeoLocationFarValue;
    for (std::size_t k = fromIndex; k < n; ++k) {
        const double d = GeoLocationCoordinate2DDistance(_locations.at(qsizetype(k)).coordinate(), coordinate);
        if (d < accuracy && d < best) {
            result = k;
            best = d;
        } else if (d > accuracy && result != NSNotFound) {
            break;
        }
    }
    return result;
}

bool GeoLocationTrack::getDistanceAtCoordinate(CLLocationCoordinate2D coordinate, double accuracy,
                                               double *resultDistance, NSRange *resultRange) const
{
    const std::size_t n = count();
    if (n == 0)
        return false;
    const auto answer = [&](double courseDistance, NSRange range) {
        if (resultDistance)
            *resultDistance = courseDistance;
        if (resultRange)
            *resultRange = range;
        return true;
    };
    if (GeoLocationCoordinate2DDistance(coordinate, _locations.first().coordinate()) < kInfinitesimalDouble)
        return answer(0, NSMakeRange(0, 2));
    if (GeoLocationCoordinate2DDistance(coordinate, _locations.last().coordinate()) < kInfinitesimalDouble)
        return answer(distance(), NSMakeRange(n - 2, 2));
    if (n < 2)
        return false;
    double sum = 0;
    for (std::size_t k = 1; k < n; ++k) {
        const CLLocationCoordinate2D a = _locations.at(qsizetype(k - 1)).coordinate();
        const CLLocationCoordinate2D b = _locations.at(qsizetype(k)).coordinate();
        if (GeoLocationCoordinate2DDistanceToLine(coordinate, a, b) < accuracy)
            return answer(sum + GeoLocationCoordinate2DDistance(a, coordinate), NSMakeRange(k - 1, 2));
        sum += GeoLocationCoordinate2DStepDistance(a, b);
    }
    return false;
}

double GeoLocationTrack::distanceToCoordinate(CLLocationCoordinate2D coordinate) const
{
    const std::size_t n = count();
    double best = GeoLocationFarValue;
    if (n < 2)
        return best;
    for (std::size_t k = 1; k < n; ++k) {
        const CLLocationCoordinate2D a = _locations.at(qsizetype(k - 1)).coordinate();
        const CLLocationCoordinate2D b = _locations.at(qsizetype(k)).coordinate();
        best = std::min({best, GeoLocationCoordinate2DDistanceToLine(coordinate, a, b),
                         GeoLocationCoordinate2DDistance(a, coordinate), GeoLocationCoordinate2DDistance(b, coordinate)});
    }
    return best;
}

// ---- Altitude and timing ----

void GeoLocationTrack::checkStretch(double startDistance, double endDistance) const
{
    GeoTrackEnsureCompare(startDistance, >=, 0.0, "startDistance", ".0");
    const double total = distance();
    GeoTrackEnsureCompare(endDistance - kInfinitesimalDouble, <=, total, "endDistance-kInfinitesimalDouble",
                          "self.distance");
}

double GeoLocationTrack::ascentFromDistance(double startDistance, double endDistance, double threshold) const
{
    checkStretch(startDistance, endDistance);
    const QList<GeoLocationTrackPointPtr> &points = trackPoints();
    if (points.isEmpty())
        return GeoLocationUndefinedValue;
    const GeoLocationTrackPointPtr first = trackPointAtDistance(startDistance);
    const GeoLocationTrackPointPtr last = trackPointAtDistance(endDistance);
    const std::size_t i0 = indexBeforeCourseDistance(startDistance);
    const std::size_t i1 = indexBeforeCourseDistance(endDistance);
    const long step = i0 <= i1 ? 1 : -1;

    double reference = first->altitude();
    std::size_t compared = 0;
    double ascent = 0;
    const GeoLocationTrackPoint *lastVisited = nullptr;
    for (long k = long(i0);; k += step) {
        const GeoLocationTrackPoint *point = points.at(k).get();
        lastVisited = point;
        if (point != first.get()) {
            if (GeoLocationTrackValuesEqual(reference, GeoLocationUndefinedValue)) {
                reference = point->altitude();
            } else if (point->hasAltitude()) {
                ++compared;
                const double diff = point->altitude() - reference;
                if (std::fabs(diff) >= threshold) {
                    reference = point->altitude();
                    if (diff >= 0)
                        ascent += diff;
                }
            }
        }
        if (k == long(i1))
            break;
    }
    if (last.get() != lastVisited && last->hasAltitude()
        && !GeoLocationTrackValuesEqual(reference, GeoLocationUndefinedValue)) {
        const double diff = last->altitude() - reference;
        if (std::fabs(diff) >= threshold && diff >= 0)
            ascent += diff;
    }
    return compared == 0 ? GeoLocationUndefinedValue : ascent;
}

double GeoLocationTrack::altitudeFromDistance(double startDistance, double endDistance) const
{
    checkStretch(startDistance, endDistance);
    const GeoLocationTrackPointPtr first = trackPointAtDistance(startDistance);
    const GeoLocationTrackPointPtr last = trackPointAtDistance(endDistance);
    if (!first || !last || !first->hasAltitude() || !last->hasAltitude())
        return GeoLocationUndefinedValue;
    return last->altitude() - first->altitude();
}

void GeoLocationTrack::updateDurationFromDistance(double startDistance, double endDistance, double speed)
{
    if (endDistance == 0)
        return;
    const auto ensureGreater = [](bool holds, const char *textA, const char *textB, double a, double b,
                                  const hvdebug::CheckSite &site) {
        return trackEnsureCompare(holds, textA, ">", textB, a, b, site);
    };
    ensureGreater(endDistance > startDistance, "endDistance", "startDistance", endDistance, startDistance,
                  HV_CHECK_SITE(false));
    const bool validSpeed = ensureGreater(speed > 0, "speed", "0", speed, 0, HV_CHECK_SITE(false));
    const QList<GeoLocationTrackPointPtr> &points = trackPoints();
    // A speed of 0 would write infinite times into every point of the stretch.
    if (points.isEmpty() || !validSpeed)
        return;
    const std::size_t n = std::size_t(points.size());
    const std::size_t first = indexBeforeCourseDistance(startDistance);
    const std::size_t last = std::min(indexBeforeCourseDistance(endDistance) + 1, n - 1);
    double previousDistance = startDistance;
    double previousDuration = points.at(qsizetype(first))->duration();
    for (std::size_t k = first; k <= last; ++k) {
        GeoLocationTrackPoint &point = *points.at(qsizetype(k));
        point.setDuration((point.distance() - previousDistance) / speed + previousDuration);
        point.setSpeed(speed);
        previousDistance = point.distance();
        previousDuration = point.duration();
    }
    _cachedDuration = 0;
    _cachedTrackPointLocations.reset();
    GeoTrackEnsureText(!(hasHistogramForSpeed()), "!([self hasHistogramForSpeed])");
}

// ---- Change relay ----

std::size_t GeoLocationTrack::indexOfTrackPoint(const GeoLocationTrackPoint *trackPoint) const
{
    if (!_trackPoints || !trackPoint)
        return NSNotFound;
    const QList<GeoLocationTrackPointPtr> &points = *_trackPoints;
    const std::size_t hint = trackPoint->_indexInTrack;
    if (hint < std::size_t(points.size()) && points.at(qsizetype(hint)).get() == trackPoint)
        return hint;
    return NSNotFound;
}

void GeoLocationTrack::willChangeValueForTrackPoint(const GeoLocationTrackPoint *trackPoint, const QString &)
{
    const std::size_t index = indexOfTrackPoint(trackPoint);
    if (index == NSNotFound) {
        if (platform::debugEnabled())
            HVDebugBreak(hvdebug::comparisonText("index", "!=", "NSNotFound", -1, -1));
        return;
    }
    willChange(platform::KeyValueChangeKind::Replacement, {qsizetype(index)}, TrackPointsChangeKey);
}

void GeoLocationTrack::didChangeValueForTrackPoint(const GeoLocationTrackPoint *trackPoint, const QString &)
{
    const std::size_t index = indexOfTrackPoint(trackPoint);
    if (index == NSNotFound) {
        if (platform::debugEnabled())
            HVDebugBreak(hvdebug::comparisonText("index", "!=", "NSNotFound", -1, -1));
        return;
    }
    const platform::IndexList indexes{qsizetype(index)};
    didChange(platform::KeyValueChangeKind::Replacement, indexes, TrackPointsChangeKey);
    platform::NotificationCenter::defaultCenter().post(TrackPointsChangeKey, static_cast<const void *>(this),
                                                       {{QStringLiteral("indexes"), QVariant::fromValue(indexes)}});
}

#undef GeoTrackEnsureText
#undef GeoTrackEnsureCompare
