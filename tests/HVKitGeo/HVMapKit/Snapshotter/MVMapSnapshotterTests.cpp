#include "MVMapSnapshotter.h"

#include "Bundle+HVKitAdditions.h"

#include "MapSnapshotOptions+MVMapSnapshotOptions.h"
#include "OutputCapture.h"
#include "String+Crypto.h"
#include "TestSupport.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Date.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <deque>
#include <sys/stat.h>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace MVMapSnapshotterTests {

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;
using platform::MapSnapshotOptions;
using platform::MapType;

// Fills each image with one colour and notes the latitude of every area it is asked for; can
// hold its answers back (a slow renderer) or fail.
class TestRenderer : public platform::BaseMapRenderer
{
public:
    void renderMapRect(const platform::BaseMapRenderRequest &request, Completion completion) override
    {
        // The lock guards the notes and the held answers. It is released before a completion runs,
        // because a completion may lead to the next render, which would lock the same
        // non-recursive mutex and hang.
        std::unique_lock lock(_mutex);
        // Noted before the outcome is chosen, so failed and held renders count as well.
        _latitudes.push_back(platform::coordinateForMapPoint(request.mapRect.center()).latitude);
        if (fails) {
            lock.unlock();
            completion(QImage(),
                       platform::Error::withDescription(QStringLiteral("test.render"), 7, QStringLiteral("no tiles")));
            return;
        }
        QImage image(request.pixelSize, QImage::Format_RGB32);
        image.fill(color);
        if (holds) {
            // The image is captured by value, so a held render keeps the colour it had when asked,
            // even if the test changes the colour before releasing it.
            _held.push_back([completion, image] { completion(image, platform::Error()); });
            return;
        }
        lock.unlock();
        completion(image, platform::Error());
    }

    // Lets the oldest held render answer.
    void releaseOne()
    {
        // The answer is moved out under the lock but called after the inner block ends, since
        // answering can start the next render on this same object.
        std::function<void()> answer;
        {
            std::lock_guard lock(_mutex);
            ASSERT_FALSE(_held.empty());
            answer = std::move(_held.front());
            _held.pop_front();
        }
        answer();
    }

    std::vector<double> latitudes()
    {
        // Returns a copy, so the caller can walk the list while another thread adds to it.
        std::lock_guard lock(_mutex);
        return _latitudes;
    }
    std::size_t renderCount() { return latitudes().size(); }

    // These three steer the renders that follow. A failure is checked before holding, so with both
    // set the error is answered at once.
    QColor color = Qt::blue;
    bool holds = false;
    bool fails = false;

private:
    std::mutex _mutex;
    std::vector<double> _latitudes;
    std::deque<std::function<void()>> _held;
};

// Installs a fresh renderer for the length of a test and removes it afterwards, also when an
// ASSERT leaves the test early. The member is declared below the constructor but is initialised
// before the constructor's body runs, so the renderer exists when it is installed.
struct RendererScope
{
    RendererScope() { platform::MapSnapshotter::setBaseMapRenderer(renderer); }
    ~RendererScope() { platform::MapSnapshotter::setBaseMapRenderer(nullptr); }
    std::shared_ptr<TestRenderer> renderer = std::make_shared<TestRenderer>();
};

// Keeps every answer rather than the latest, so that a second, unwanted answer to one request
// shows up in the count.
struct Answers
{
    struct Answer
    {
        QImage image;
        platform::Error error;
    };
    std::vector<Answer> list;

    std::size_t count() const { return list.size(); }
};

// Every test asks for its own places, so that the cache files of one do not serve another.
MapSnapshotOptions optionsAt(double latitude, MapType mapType = MapType::Standard)
{
    MapSnapshotOptions options;
    // The latitude alone tells places apart; it is also what the renderer notes, so a test can
    // match a render to its request.
    options.setRegion({{latitude, 8.25}, {0.01, 0.01}});
    options.setSize({64, 64});
    options.setMapType(mapType);
    return options;
}

// Starts a snapshotter answering on the main queue; the answers land in the list.
std::shared_ptr<Answers> request(const MapSnapshotOptions &options)
{
    // The callback shares ownership of the list, so an answer that comes after the test has
    // returned still has somewhere to go. The snapshotter itself is not kept here.
    auto answers = std::make_shared<Answers>();
    MVMapSnapshotter::create(options)->startWithDispatchQueue(
        TBDispatchQueue::mainQueue(), [answers](const QImage &image, const platform::Error &error) {
            answers->list.push_back({image, error});
        });
    return answers;
}

// Reads the middle, (32, 32) for the 64-pixel images. A null image has no such pixel and gives an
// invalid colour, which equals none of the expected ones.
QColor centerColor(const QImage &image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

QByteArray pngOf(const QColor &color)
{
    return moraveltest::flatPNG(color, 64);
}

// Puts data in the cache place of the options, last changed the given days ago.
QString writeCacheFile(const MapSnapshotOptions &options, const QByteArray &data, double ageInDays)
{
    // The path comes from the snapshotter itself, so the file lies exactly where a request with
    // equal options looks. The bucket folder may not exist yet and is created first.
    const QString path = MVMapSnapshotter::cachePathForOptions(options);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
    // Written out before the date is set, or closing the file would date it now.
    file.flush();
    const QDateTime changed = platform::Date::now().addingTimeInterval(-ageInDays * 86400).toDateTime();
    EXPECT_TRUE(file.setFileTime(changed, QFileDevice::FileModificationTime));
    file.close();
    return path;
}

QByteArray readFile(const QString &path)
{
    // A missing file reads as empty, so a check for leading bytes simply fails and can be polled
    // until the file appears.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The permission bits of the file or folder.
unsigned modeOf(const QString &path)
{
    struct stat status
    {
    };
    // The mask strips the file type and keeps the nine permission bits. A path that cannot be read
    // gives 0, which matches neither 0600 nor 0700.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? unsigned(status.st_mode & 0777) : 0u;
}

double ageInDays(const QString &path)
{
    return QFileInfo(path).lastModified().secsTo(QDateTime::currentDateTimeUtc()) / 86400.0;
}

// Lets the scheduler settle: the answers are out and every write has landed.
void settle()
{
    // Used to show that something did not happen, such as a second answer or another render, which
    // no condition can be waited for. Expected events are polled for instead.
    runMainLoopFor(200);
}

TEST(MVMapSnapshotter, CachePathIsADigestInABucketOfAPrivateFolder)
{
    const MapSnapshotOptions options = optionsAt(10);
    const QString digest = MVMapSnapshotOptions::cacheDigest(options);
    const QString folder = MVMapSnapshotter::cacheFolder();
    // The remainder of the digest's hash by 100 names the bucket, so the files spread over at most
    // 100 subfolders, 0 to 99.
    EXPECT_EQ(MVMapSnapshotter::cachePathForOptions(options),
              QStringLiteral("%1/%2/%3.data").arg(folder).arg(Crypto::djb2Hash(digest) % 100).arg(digest));
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QDir(HVKitAdditions::applicationCacheFolder()).absolutePath());
    EXPECT_EQ(modeOf(folder), 0700u);
}

TEST(MVMapSnapshotter, MissingImageIsRenderedOnceThenServedFromTheFile)
{
    RendererScope scope;
    const MapSnapshotOptions options = optionsAt(11);
    const QString path = MVMapSnapshotter::cachePathForOptions(options);
    // The cache lies in a folder that can outlast a run. A file left there would be answered
    // instead of rendered.
    QFile::remove(path);

    auto first = request(options);
    ASSERT_TRUE(runMainLoopUntil([&] { return first->count() == 1; }));
    EXPECT_FALSE(first->list[0].error);
    EXPECT_EQ(centerColor(first->list[0].image), QColor(Qt::blue));
    // The file is waited for separately because the answer may come before the write has finished.
    ASSERT_TRUE(runMainLoopUntil([&] { return QFile::exists(path); }));
    EXPECT_TRUE(readFile(path).startsWith("\x89PNG"));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700u);

    // Equal options, another snapshotter: the file answers.
    scope.renderer->color = Qt::red;
    // The renderer would now paint red, so a blue answer can only come from the stored file.
    auto second = request(optionsAt(11));
    ASSERT_TRUE(runMainLoopUntil([&] { return second->count() == 1; }));
    EXPECT_EQ(centerColor(second->list[0].image), QColor(Qt::blue));
    settle();
    EXPECT_EQ(scope.renderer->renderCount(), 1u);
    EXPECT_EQ(first->count(), 1u);

    // With nothing left to render, a new request starts at once rather than after the check of
    // the render that has long finished.
    auto third = request(optionsAt(11.5));
    // The limit of 3000 milliseconds is well under the twelve seconds after which an overdue
    // render is checked, so a request that waited for that check would fail here.
    ASSERT_TRUE(runMainLoopUntil([&] { return third->count() == 1; }, 3000));
    EXPECT_EQ(centerColor(third->list[0].image), QColor(Qt::red));
}

TEST(MVMapSnapshotter, FreshFileIsAnsweredAloneAndStaleFileIsAnsweredThenRenewed)
{
    RendererScope scope;
    scope.renderer->color = Qt::green;

    const MapSnapshotOptions fresh = optionsAt(12);
    // Three days count as fresh. Yellow stands for the file and green for the renderer throughout
    // this test.
    const QString freshPath = writeCacheFile(fresh, pngOf(Qt::yellow), 3);
    auto freshAnswers = request(fresh);
    ASSERT_TRUE(runMainLoopUntil([&] { return freshAnswers->count() == 1; }));
    EXPECT_EQ(centerColor(freshAnswers->list[0].image), QColor(Qt::yellow));
    settle();
    EXPECT_EQ(scope.renderer->renderCount(), 0u);
    // The unchanged age shows that answering from a file neither rewrites it nor renews its date.
    EXPECT_NEAR(ageInDays(freshPath), 3, 0.01);

    const MapSnapshotOptions stale = optionsAt(13);
    // Eight days count as stale: the caller gets the yellow image at once, and the later green one
    // goes to the file only.
    const QString stalePath = writeCacheFile(stale, pngOf(Qt::yellow), 8);
    auto staleAnswers = request(stale);
    ASSERT_TRUE(runMainLoopUntil([&] { return staleAnswers->count() == 1; }));
    EXPECT_EQ(centerColor(staleAnswers->list[0].image), QColor(Qt::yellow));
    // Rendered anew in the background; the caller hears nothing more.
    ASSERT_TRUE(runMainLoopUntil([&] { return ageInDays(stalePath) < 0.01; }));
    EXPECT_EQ(centerColor(QImage::fromData(readFile(stalePath))), QColor(Qt::green));
    settle();
    EXPECT_EQ(staleAnswers->count(), 1u);
    EXPECT_EQ(scope.renderer->renderCount(), 1u);
}

TEST(MVMapSnapshotter, UndecodableFileIsRemovedAndTheImageRendered)
{
    RendererScope scope;
    scope.renderer->color = Qt::cyan;
    const MapSnapshotOptions options = optionsAt(14);
    // The data starts like a PNG but cannot be decoded. At one day old it would count as fresh, so
    // the render below is due to its content and not to its age.
    const QString path = writeCacheFile(options, QByteArray("\x89PNG but cut off"), 1);

    auto answers = request(options);
    ASSERT_TRUE(runMainLoopUntil([&] { return answers->count() == 1; }));
    EXPECT_FALSE(answers->list[0].error);
    EXPECT_EQ(centerColor(answers->list[0].image), QColor(Qt::cyan));
    // Waits until the file decodes, not merely until it exists, as a file with the broken content
    // was there from the start.
    ASSERT_TRUE(runMainLoopUntil([&] { return !QImage::fromData(readFile(path)).isNull(); }));
    settle();
    EXPECT_EQ(answers->count(), 1u);
    EXPECT_EQ(scope.renderer->renderCount(), 1u);
}

TEST(MVMapSnapshotter, FailedRenderAnswersItsErrorAndStoresNothing)
{
    RendererScope scope;
    scope.renderer->fails = true;
    const MapSnapshotOptions options = optionsAt(15);
    const QString path = MVMapSnapshotter::cachePathForOptions(options);
    QFile::remove(path);

    auto answers = request(options);
    ASSERT_TRUE(runMainLoopUntil([&] { return answers->count() == 1; }));
    EXPECT_TRUE(answers->list[0].image.isNull());
    EXPECT_EQ(answers->list[0].error.domain(), QStringLiteral("test.render"));
    EXPECT_EQ(answers->list[0].error.code(), 7);
    // Gives a wrongly started write time to land before the file's absence is checked.
    settle();
    EXPECT_FALSE(QFile::exists(path));

    // The next request tries again.
    scope.renderer->fails = false;
    auto again = request(options);
    ASSERT_TRUE(runMainLoopUntil([&] { return again->count() == 1; }));
    EXPECT_FALSE(again->list[0].image.isNull());
    // One failed render and one successful one: the failure was not remembered as an answer for
    // these options.
    EXPECT_EQ(scope.renderer->renderCount(), 2u);
}

TEST(MVMapSnapshotter, WithoutRendererTheCallerGetsThePlatformError)
{
    // No RendererScope here, and the earlier ones removed their renderers on leaving, so the
    // platform has none to use.
    const MapSnapshotOptions options = optionsAt(16);
    QFile::remove(MVMapSnapshotter::cachePathForOptions(options));
    auto answers = request(options);
    ASSERT_TRUE(runMainLoopUntil([&] { return answers->count() == 1; }));
    EXPECT_TRUE(answers->list[0].image.isNull());
    EXPECT_EQ(answers->list[0].error.code(), platform::MapSnapshotter::ErrorServerFailure);
}

TEST(MVMapSnapshotter, OneRenderAtATimeMissingBeforeStaleOldestStaleFirst)
{
    RendererScope scope;
    scope.renderer->holds = true;
    for (double latitude : {20.0, 21.0, 24.0})
        QFile::remove(MVMapSnapshotter::cachePathForOptions(optionsAt(latitude)));

    // This render is held and occupies the only place, so the four requests below have to queue
    // and their order can be observed.
    auto running = request(optionsAt(20));
    ASSERT_TRUE(runMainLoopUntil([&] { return scope.renderer->renderCount() == 1; }));

    // Latitude 22 is 8 days old and 23 is 30 days old, and they are asked for in that order, so
    // rendering 23 first shows that age decides and not the order of requests.
    writeCacheFile(optionsAt(22), pngOf(Qt::yellow), 8);
    writeCacheFile(optionsAt(23), pngOf(Qt::yellow), 30);
    auto staleNewer = request(optionsAt(22));
    auto missing = request(optionsAt(21));
    auto staleOlder = request(optionsAt(23));
    auto missingLater = request(optionsAt(24));
    // Stale images are answered at once although nothing renders for them yet.
    ASSERT_TRUE(runMainLoopUntil([&] { return staleNewer->count() == 1 && staleOlder->count() == 1; }));
    settle();
    EXPECT_EQ(scope.renderer->renderCount(), 1u);
    EXPECT_EQ(missing->count(), 0u);

    // Each release ends one render and lets exactly one more begin: the first frees 20 and starts
    // 21. The pause and second count would expose two starting together. The fifth render is
    // released after the loop.
    for (std::size_t started = 2; started <= 5; ++started) {
        scope.renderer->releaseOne();
        ASSERT_TRUE(runMainLoopUntil([&] { return scope.renderer->renderCount() == started; })) << started;
        settle();
        EXPECT_EQ(scope.renderer->renderCount(), started);
    }
    scope.renderer->releaseOne();
    const std::vector<double> order = scope.renderer->latitudes();
    ASSERT_EQ(order.size(), 5u);
    // 20 was already running; 21 and 24 have no file and go in the order asked; then the stale
    // ones follow, 23 before 22.
    const std::vector<double> expected = {20, 21, 24, 23, 22};
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_NEAR(order[i], expected[i], 0.01) << i;
    ASSERT_TRUE(runMainLoopUntil([&] { return missingLater->count() == 1; }));
    // The stale requests were answered from their files, so their finished renders must not add a
    // second answer.
    for (const auto &answers : {running, missing, staleNewer, staleOlder, missingLater})
        EXPECT_EQ(answers->count(), 1u);
    settle();
}

TEST(MVMapSnapshotter, RenderThatDoesNotAnswerStopsHoldingOthersBackAfterTheCheck)
{
    RendererScope scope;
    scope.renderer->holds = true;
    struct ClockScope
    {
        ClockScope() { platform::Clock::install(clock); }
        ~ClockScope() { platform::Clock::install(nullptr); }
        // Member initialisers run before the constructor's body, so the start time is read from
        // the clock in force before the manual one replaces it.
        std::shared_ptr<platform::ManualClock> clock
            = std::make_shared<platform::ManualClock>(platform::Clock::current().wallNanoseconds());
    } manual;
    const auto &clock = manual.clock;
    for (double latitude : {30.0, 31.0})
        QFile::remove(MVMapSnapshotter::cachePathForOptions(optionsAt(latitude)));

    // Starts ahead of the first request, so the timeout message is caught whenever it is written.
    OutputCapture capture;
    auto slow = request(optionsAt(30));
    ASSERT_TRUE(runMainLoopUntil([&] { return scope.renderer->renderCount() == 1; }));
    auto waiting = request(optionsAt(31));
    // Nine seconds is short of the twelve-second check, so the second request still waits.
    clock->advance(9);
    settle();
    EXPECT_EQ(scope.renderer->renderCount(), 1u);
    // The check twelve seconds after the start finds the render overdue and starts the next.
    clock->advance(3.5);
    // 9 + 3.5 = 12.5 seconds have passed, the figure the message carries. A count of 2 is reached
    // although the first render has not answered.
    ASSERT_TRUE(runMainLoopUntil([&] { return scope.renderer->renderCount() == 2; }));
    const QByteArray trace = capture.standardErrorSoFar();
    EXPECT_TRUE(trace.contains("timeout for snapShotRenderer 12.50, resheduling")) << trace.toStdString();

    // Both answer in the end, each once; the slow one's image is still stored.
    scope.renderer->releaseOne();
    scope.renderer->releaseOne();
    ASSERT_TRUE(runMainLoopUntil([&] { return slow->count() == 1 && waiting->count() == 1; }));
    ASSERT_TRUE(runMainLoopUntil([&] { return QFile::exists(MVMapSnapshotter::cachePathForOptions(optionsAt(30))); }));
    settle();
}

TEST(MVMapSnapshotter, SatelliteImagesAreStoredAsJPEGStandardOnesAsPNG)
{
    RendererScope scope;
    struct Case
    {
        MapType mapType;
        // The leading bytes expected in the stored file; empty means that no file may be stored.
        QByteArray start;
    };
    const std::vector<Case> cases = {
        {MapType::Satellite, QByteArray("\xFF\xD8")},
        {MapType::HybridFlyover, QByteArray("\xFF\xD8")},
        {MapType::MutedStandard, QByteArray("\x89PNG")},
        {MapType(9), QByteArray()},
    };
    double latitude = 40;
    for (const Case &c : cases) {
        // Every case moves one degree on, so no case can be answered from the file of another.
        const MapSnapshotOptions options = optionsAt(latitude++, c.mapType);
        const QString path = MVMapSnapshotter::cachePathForOptions(options);
        QFile::remove(path);
        auto answers = request(options);
        ASSERT_TRUE(runMainLoopUntil([&] { return answers->count() == 1; }));
        EXPECT_FALSE(answers->list[0].image.isNull());
        // The image is stored off the main thread, after the answer: on a busy machine later
        // than any fixed pause.
        if (c.start.isEmpty()) {
            // For map type 9 the caller still receives an image, but nothing is written. Absence
            // cannot be polled for, so a fixed pause has to do.
            settle();
            EXPECT_FALSE(QFile::exists(path)) << int(c.mapType);
        } else {
            EXPECT_TRUE(runMainLoopUntil([&] { return readFile(path).startsWith(c.start); })) << int(c.mapType);
        }
    }
}

} // namespace MVMapSnapshotterTests
