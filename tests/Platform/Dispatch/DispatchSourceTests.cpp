/*
 * Drives timer and file-system sources through their life: set handlers, resume, cause events,
 * cancel. Timer tests that need firings run on a manual clock, so a timer fires only when the test
 * advances it, and the short real sleeps just give an unwanted call time to show up. Handlers
 * mostly run on queue threads and record what they saw under a lock or in atomics, which the test
 * thread polls. File tests work in a temporary folder and mostly compare the union of the
 * delivered flags, so they do not depend on how changes are split into calls.
 */
#include "DispatchTestSupport.h"
#include "TestSupport.h"

#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/DispatchSource.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace platform;
using dispatchtest::eventually;

namespace {

// In nanoseconds, the unit of timer intervals here; second / 10 is a tenth of a second.
constexpr std::int64_t second = 1'000'000'000;

// A source's handler calls with the data each call saw.
struct Deliveries
{
    // Guards data, which the handler appends to on a queue thread while the test thread reads it.
    std::mutex mutex;
    std::vector<unsigned long> data;
    std::atomic<int> cancels{0};
    std::atomic<bool> eventAfterCancel{false};

    void attach(const DispatchSourcePtr &source)
    {
        // The handler keeps a raw pointer because an owning one, stored inside the source's own
        // handler, would keep the source alive in a cycle. The handlers also capture this, so the
        // object must outlive the last handler call.
        DispatchSource *raw = source.get();
        source->setEventHandler([this, raw] {
            if (cancels.load())
                eventAfterCancel = true;
            std::lock_guard lock(mutex);
            // For a timer this is the number of firings merged into the call, for a file source
            // the flags of the changes.
            data.push_back(raw->data());
        });
        source->setCancelHandler([this] { ++cancels; });
    }
    // Cancels the source and waits for its cancel handler, the last call that touches this.
    void cancel(const DispatchSourcePtr &source)
    {
        // Waiting for the old count plus one ties the wait to this cancel. A failed ASSERT_TRUE
        // leaves only this helper, not the test that called it.
        const int before = cancels.load();
        source->cancel();
        ASSERT_TRUE(eventually([&] { return cancels.load() == before + 1; }));
    }
    std::vector<unsigned long> seen()
    {
        std::lock_guard lock(mutex);
        return data;
    }
    // Joins the flags of the calls so far, so that a change gives the same result in one call or
    // in several: 2 and then 4 gives 6.
    unsigned long mergedFlags()
    {
        std::lock_guard lock(mutex);
        unsigned long flags = 0;
        for (unsigned long d : data)
            flags |= d;
        return flags;
    }
};

} // namespace

TEST(DispatchSource, TimerFiresOnTheManualClockAndMergesMissedFirings)
{
    dispatchtest::ManualClockScope manual;
    auto queue = DispatchQueue::createSerial(QStringLiteral("test.timer"));
    auto source = DispatchSource::createTimer(queue);
    Deliveries deliveries;
    deliveries.attach(source);
    // Firings are due at 1 s, 2 s, 3 s and so on, counted from the start of the manual clock.
    source->setTimer(DispatchTime::afterSeconds(1), second);
    source->resume();

    // One interval at a time: one call per firing, each seeing one firing.
    for (int i = 1; i <= 3; ++i) {
        manual.clock->advance(1.0);
        // Waiting for the call before the next advance keeps two firings from merging.
        ASSERT_TRUE(eventually([&] { return deliveries.seen().size() == size_t(i); }));
    }
    EXPECT_EQ(deliveries.seen(), (std::vector<unsigned long>{1, 1, 1}));

    // Three intervals at once: one call that sees the three firings merged.
    manual.clock->advance(3.0);
    // The firings due at 4, 5 and 6 s were passed in one step, so they add one call with the value
    // 3 to the three calls before.
    ASSERT_TRUE(eventually([&] { return deliveries.seen().size() == 4; }));
    EXPECT_EQ(deliveries.seen().back(), 3u);

    // The rhythm is kept: the next firing is one interval after the last one, not after the
    // moment the merged firings were delivered.
    manual.clock->advance(0.5);
    // The last firing was due at 6 s, so the clock at 6.5 s brings nothing and at 7 s exactly one
    // firing.
    manual.clock->advance(0.5);
    ASSERT_TRUE(eventually([&] { return deliveries.seen().size() == 5; }));
    EXPECT_EQ(deliveries.seen().back(), 1u);
    deliveries.cancel(source);
}

TEST(DispatchSource, FiringsWhileTheQueueIsBusyAreMergedIntoOneCall)
{
    dispatchtest::ManualClockScope manual;
    auto queue = DispatchQueue::createSerial(QStringLiteral("test.timer.busy"));
    auto source = DispatchSource::createTimer(queue);
    Deliveries deliveries;
    deliveries.attach(source);
    source->setTimer(DispatchTime::afterSeconds(1), second);
    source->resume();

    auto gate = DispatchSemaphore::create(0);
    std::atomic<bool> blocking{false};
    queue->async([&] {
        blocking = true;
        gate->wait();
    });
    // The queue must be occupied before time moves. Otherwise the first firing could be delivered
    // alone and the later ones would merge to 3 instead of 4.
    ASSERT_TRUE(eventually([&] { return blocking.load(); }));
    // Four firings, one interval apart, while the queue cannot run the handler. A delayed
    // block due with each firing, and kept after it, tells when the firing has been taken.
    for (int i = 1; i <= 4; ++i) {
        // The delayed block refers to this local, so the iteration has to wait for it before the
        // flag goes out of scope.
        std::atomic<bool> passed{false};
        // The manual clock starts at 0, so i * second is the absolute time of firing i.
        DispatchQueue::global()->after(DispatchTime::fromNanoseconds(i * second, false), [&] { passed = true; });
        manual.clock->advance(1.0);
        ASSERT_TRUE(eventually([&] { return passed.load(); }));
    }
    gate->signal();
    ASSERT_TRUE(eventually([&] { return !deliveries.seen().empty(); }));
    // The wait above ends at the first call; the pause lets a wrong second call arrive before the
    // exact comparison.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(deliveries.seen(), (std::vector<unsigned long>{4}));
    deliveries.cancel(source);
}

TEST(DispatchSource, SingleShotTimerFiresOnceWithOneFiring)
{
    dispatchtest::ManualClockScope manual;
    // Both values must mean no repetition; an interval of 0 must not become an endless series of
    // firings.
    for (std::int64_t interval : {DispatchSource::onceInterval, std::int64_t(0)}) {
        auto source = DispatchSource::createTimer(DispatchQueue::createSerial(QStringLiteral("test.once")));
        Deliveries deliveries;
        deliveries.attach(source);
        source->setTimer(DispatchTime::afterSeconds(0.5, true), interval);
        source->resume();
        // Far beyond the deadline at 0.5 s, which is on the wall clock this time. A timer that
        // repeated would fire again during this step or the next one.
        manual.clock->advance(100.0);
        ASSERT_TRUE(eventually([&] { return deliveries.seen().size() == 1; }));
        manual.clock->advance(100.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(deliveries.seen(), (std::vector<unsigned long>{1}));
        deliveries.cancel(source);
    }
}

TEST(DispatchSource, SourceStartsSuspendedAndDeliversMergedFiringsOnResume)
{
    dispatchtest::ManualClockScope manual;
    auto source = DispatchSource::createTimer(DispatchQueue::createSerial(QStringLiteral("test.suspended")));
    Deliveries deliveries;
    deliveries.attach(source);
    // A new source counts as suspended once, so handlers and timer can be set up before the one
    // resume that starts delivery.
    EXPECT_EQ(source->suspendCount(), 1);
    source->setTimer(DispatchTime::afterSeconds(1), second);
    // The firings at 1 s and 2 s fall into the suspension. They are kept and arrive as one call
    // with the value 2 after resume.
    manual.clock->advance(2.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(deliveries.seen().empty());
    source->resume();
    ASSERT_TRUE(eventually([&] { return deliveries.seen().size() == 1; }));
    EXPECT_EQ(deliveries.seen().front(), 2u);

    source->suspend();
    // The firing at 3 s is held back in the same way when a running source is suspended again.
    manual.clock->advance(1.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(deliveries.seen().size(), 1u);
    source->resume();
    ASSERT_TRUE(eventually([&] { return deliveries.seen().size() == 2; }));
    deliveries.cancel(source);
}

TEST(DispatchSource, CancelHandlerRunsOnceAfterTheLastEvent)
{
    dispatchtest::ManualClockScope manual;
    // A concurrent queue is free to run two blocks side by side, so the source itself has to keep
    // the cancel handler behind the running event handler. A serial queue would give that order
    // anyway and prove nothing.
    auto queue = DispatchQueue::createConcurrent(QStringLiteral("test.cancel"));
    auto source = DispatchSource::createTimer(queue);
    auto gate = DispatchSemaphore::create(0);
    std::atomic<int> events{0};
    std::atomic<bool> handlerRunning{false};
    std::atomic<bool> cancelDuringEvent{false};
    std::atomic<int> cancels{0};
    source->setEventHandler([&] {
        handlerRunning = true;
        ++events;
        // Holds the handler inside its call, so that the cancel below surely happens while an
        // event is being handled.
        gate->wait();
        handlerRunning = false;
    });
    source->setCancelHandler([&] {
        if (handlerRunning.load())
            cancelDuringEvent = true;
        ++cancels;
    });
    source->setTimer(DispatchTime::afterSeconds(1), second);
    source->resume();
    manual.clock->advance(1.0);
    ASSERT_TRUE(eventually([&] { return handlerRunning.load(); }));
    source->cancel();
    // A second cancel must not lead to a second run of the cancel handler.
    source->cancel();
    EXPECT_TRUE(source->isCancelled());
    // Five more firings would be due by now; after the cancel none of them may reach the event
    // handler, so events stays at 1.
    manual.clock->advance(5.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(cancels.load(), 0) << "the event handler is still running";
    gate->signal();
    ASSERT_TRUE(eventually([&] { return cancels.load() == 1; }));
    // Time for a second cancel handler or a late event to show up before the final counts.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(events.load(), 1);
    EXPECT_EQ(cancels.load(), 1);
    EXPECT_FALSE(cancelDuringEvent.load());
}

TEST(DispatchSource, CancelledSuspendedSourceRunsItsCancelHandlerOnResume)
{
    auto source = DispatchSource::createTimer(DispatchQueue::createSerial(QStringLiteral("test.cancel.suspended")));
    std::atomic<int> cancels{0};
    source->setCancelHandler([&] { ++cancels; });
    source->cancel();
    // Cancelling does not lift the initial suspension, so the cancel handler has to stay pending
    // through this pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(cancels.load(), 0);
    source->resume();
    EXPECT_TRUE(eventually([&] { return cancels.load() == 1; }));
}

TEST(DispatchSource, ExceptionInAnEventHandlerReachesTheHandlerAndTheTimerGoesOn)
{
    dispatchtest::ManualClockScope manual;
    dispatchtest::CaughtExceptions caught;
    auto source = DispatchSource::createTimer(DispatchQueue::createSerial(QStringLiteral("test.timer.throw")));
    std::atomic<int> calls{0};
    source->setEventHandler([&] {
        ++calls;
        throw std::runtime_error("handler failed");
    });
    source->setTimer(DispatchTime::afterSeconds(1), second);
    source->resume();
    manual.clock->advance(1.0);
    ASSERT_TRUE(eventually([&] { return calls.load() == 1; }));
    manual.clock->advance(1.0);
    ASSERT_TRUE(eventually([&] { return calls.load() == 2; }));
    // The handler raises calls before it throws, so the text can reach the collector a moment
    // later than the count. That needs a wait of its own.
    EXPECT_TRUE(eventually([&] { return caught.texts().size() == 2; }));
    EXPECT_EQ(caught.texts().front(), QStringLiteral("handler failed"));
    source->cancel();
}

TEST(DispatchSource, MainQueueTimerRunsItsHandlerOnTheMainThread)
{
    dispatchtest::ManualClockScope manual;
    auto source = DispatchSource::createTimer(DispatchQueue::main());
    // Plain variables are enough because the handler should run on the thread that also reads
    // them.
    bool onMain = false;
    int calls = 0;
    source->setEventHandler([&] {
        onMain = DispatchQueue::isMainThread();
        ++calls;
    });
    source->setTimer(DispatchTime::afterSeconds(0.1), second / 10);
    source->resume();
    manual.clock->advance(0.1);
    // The main loop has to be run here. The helper eventually only sleeps between checks, so on
    // this thread it would keep the main queue's blocks from running.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return calls == 1; }));
    EXPECT_TRUE(onMain);
    source->cancel();
}

// Gives each test a temporary folder with one small file in it. The recorder is a member, so it
// outlives the sources that are local to a test body.
class DispatchFileSource : public ::testing::Test
{
public:
    // Tests with a loop call this again by hand. WriteOnly creates or truncates the file, so path
    // holds just the five bytes of "start" again, even after the earlier file was deleted or
    // renamed.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("watched.txt"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("start");
    }

    // Passes on null when no source could be made, so the caller has to check. The handlers are
    // attached before resume so that no event finds the source without them. The recorder must
    // outlive the source's last handler call.
    DispatchSourcePtr watch(unsigned long mask, Deliveries &to)
    {
        auto source = DispatchSource::createFileSystem(path, mask, DispatchQueue::createSerial(QStringLiteral("test.file")));
        if (source) {
            to.attach(source);
            source->resume();
        }
        return source;
    }

    // The file is closed when the local goes out of scope, so the bytes have left Qt's buffer when
    // this returns.
    void append(const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(bytes);
    }

    QTemporaryDir dir;
    QString path;
    Deliveries deliveries;
};

TEST_F(DispatchFileSource, ReportsARenameOfTheFile)
{
    auto source = watch(DispatchSource::VnodeRename, deliveries);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(QFile::rename(path, dir.filePath(QStringLiteral("renamed.txt"))));
    ASSERT_TRUE(eventually([&] { return !deliveries.seen().empty(); }));
    // The mask holds a single flag, so the literal pins that flag's numeric value, which a
    // comparison with the constant would not do.
    EXPECT_EQ(deliveries.seen().front(), 0x20u);
    source->cancel();
    // The cancel handler writes to the fixture's recorder, so the test waits for it before the
    // fixture is destroyed.
    EXPECT_TRUE(eventually([&] { return deliveries.cancels.load() == 1; }));
}

TEST_F(DispatchFileSource, ReportsOnlyTheChangesInItsMask)
{
    // One change to the file and the union of flags it must give. A mask can hold more than is
    // expected, to show that the extra flags stay away: the append case also watches for a rename
    // but must not see one.
    struct Case
    {
        const char *name;
        unsigned long mask;
        std::function<void(DispatchFileSource &)> change;
        unsigned long expected;
    };
    const Case cases[] = {
        {"append: write and extend", DispatchSource::VnodeWrite | DispatchSource::VnodeExtend | DispatchSource::VnodeRename,
         [](DispatchFileSource &t) { t.append("more"); }, DispatchSource::VnodeWrite | DispatchSource::VnodeExtend},
        {"write without growth", DispatchSource::VnodeWrite | DispatchSource::VnodeExtend,
         [](DispatchFileSource &t) {
             QFile file(t.path);
             // ReadWrite does not truncate, so one byte replaces the "s" of "start". The size
             // stays at 5 and the extend flag must not appear.
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.write("S");
         },
         DispatchSource::VnodeWrite},
        {"permissions", DispatchSource::VnodeAttrib | DispatchSource::VnodeWrite,
         [](DispatchFileSource &t) { ASSERT_TRUE(QFile::setPermissions(t.path, QFile::ReadOwner)); },
         DispatchSource::VnodeAttrib},
        {"delete", DispatchSource::VnodeDelete | DispatchSource::VnodeLink | DispatchSource::VnodeRename,
         [](DispatchFileSource &t) { ASSERT_TRUE(QFile::remove(t.path)); },
         DispatchSource::VnodeDelete | DispatchSource::VnodeLink},
        {"hard link", DispatchSource::VnodeLink | DispatchSource::VnodeAttrib,
         [](DispatchFileSource &t) {
             // A second name raises the file's link count, which is part of its metadata, so the
             // link and attribute flags are both due although the content is untouched.
             ASSERT_EQ(::link(QFile::encodeName(t.path).constData(), QFile::encodeName(t.path + "2").constData()), 0);
         },
         DispatchSource::VnodeLink | DispatchSource::VnodeAttrib},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have changed or deleted the file, so the next one starts from a new
        // "start".
        SetUp();
        // A recorder per case keeps the flags of earlier cases out of the union.
        Deliveries seen;
        auto source = watch(c.mask, seen);
        ASSERT_NE(source, nullptr);
        c.change(*this);
        ASSERT_TRUE(eventually([&] { return seen.mergedFlags() == c.expected; })) << "seen " << seen.mergedFlags();
        // The expected union may be reached before a further flag arrives; the pause and the
        // second check catch such an extra one.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(seen.mergedFlags(), c.expected);
        seen.cancel(source);
        // Removes the second name that the hard link case leaves in the folder.
        QFile::remove(path + "2");
        // The permissions case leaves the file read-only, and SetUp must be able to open it for
        // writing again. After the delete case there is no file and the call changes nothing.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }
}

TEST_F(DispatchFileSource, FolderReportsAWriteWhenItsEntriesChange)
{
    // Built by hand because watch() observes the file at path, not the folder.
    auto source = DispatchSource::createFileSystem(dir.path(), DispatchSource::VnodeWrite,
                                                   DispatchQueue::createSerial(QStringLiteral("test.folder")));
    ASSERT_NE(source, nullptr);
    deliveries.attach(source);
    source->resume();
    append("inside"); // a change inside a file of the folder is not a change of the folder
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(deliveries.seen().empty());
    // Creating a file adds an entry to the folder, which changes the folder itself.
    QFile created(dir.filePath(QStringLiteral("new.txt")));
    ASSERT_TRUE(created.open(QIODevice::WriteOnly));
    ASSERT_TRUE(eventually([&] { return deliveries.mergedFlags() == DispatchSource::VnodeWrite; }));
    deliveries.cancel(source);
}

TEST_F(DispatchFileSource, WatchesAnOpenDescriptorAndLeavesItOpen)
{
    // A descriptor opened for reading, and one opened for events only.
    for (int flags : {O_RDONLY, O_PATH}) {
        SCOPED_TRACE(flags == O_PATH ? "events only" : "read");
        // The first pass renames the file away, so it has to be created again.
        SetUp();
        // The close-on-exec flag set here is what the check after the block expects to read back.
        const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        {
            // This block ends the source's life before the descriptor is tested, so a source that
            // closed it on cancel or destruction would be noticed.
            Deliveries seen;
            auto source = DispatchSource::createFileSystem(fd, DispatchSource::VnodeWrite | DispatchSource::VnodeRename,
                                                           DispatchQueue::createSerial(QStringLiteral("test.fd")));
            ASSERT_NE(source, nullptr);
            EXPECT_EQ(source->handle(), fd);
            seen.attach(source);
            source->resume();
            append("x");
            ASSERT_TRUE(eventually([&] { return seen.mergedFlags() & DispatchSource::VnodeWrite; }));
            // QFile::rename does not replace an existing file, so the open flags go into the new
            // name to make it differ between the passes.
            ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".moved%1").arg(flags)));
            ASSERT_TRUE(eventually([&] { return seen.mergedFlags() & DispatchSource::VnodeRename; }));
            seen.cancel(source);
        }
        // On a closed descriptor fcntl returns -1, which cannot equal the expected flag.
        EXPECT_EQ(::fcntl(fd, F_GETFD), FD_CLOEXEC) << "the caller's descriptor was closed";
        ::close(fd);
    }
}

TEST_F(DispatchFileSource, MissingPathGivesNoSource)
{
    // A missing path and a negative descriptor both give null rather than an exception, so callers
    // have to test the result.
    EXPECT_EQ(DispatchSource::createFileSystem(dir.filePath(QStringLiteral("missing")), DispatchSource::VnodeWrite,
                                               DispatchQueue::global()),
              nullptr);
    EXPECT_EQ(DispatchSource::createFileSystem(-1, DispatchSource::VnodeWrite, DispatchQueue::global()), nullptr);
}
