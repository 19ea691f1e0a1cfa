/*
 * Opens an import panel with a delegate before each test and checks how it starts out, how it
 * closes and from which thread it may be told to finish. A small panel subclass builds its content
 * in code, and a blocking operation holds a worker so that closing meets one running and one
 * queued operation. The fixture closes the panel after each test, so where a test has closed it
 * already, close runs a second time and must bear it.
 */
#include "Platform/Dispatch/Operation.h"
#include "Platform/Dispatch/OperationQueue.h"

#include "HVWindowControllerDelegate.h"
#include "ImportExport/AbstractHistoryImportController.h"

#include "Platform/Foundation/Exception.h"

#include <QLabel>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace AbstractHistoryImportControllerTestsFile {

class TestImportPanel : public AbstractHistoryImportController
{
public:
    using AbstractHistoryImportController::AbstractHistoryImportController;
    QString windowNibName() const override { return QStringLiteral("TestImportPanel"); }

protected:
    // Builds the content in code. The label is a child of the view, so Qt deletes the two
    // together, and it serves as the progress indicator that closing has to hide.
    void loadWindow() override
    {
        auto *view = new QWidget;
        setProgressIndicator(new QLabel(QStringLiteral("working"), view));
        setCentralWidget(view);
    }
};

// An operation that holds its worker until the test lets it go.
class BlockingOperation : public platform::Operation
{
public:
    // Does not look at the cancelled flag, so cancelling alone never ends it: a test must call
    // release or the worker stays blocked.
    void main() override
    {
        std::unique_lock lock(mutex);
        started = true;
        changed.notify_all();
        // The predicate makes a release that came before this wait count, and ignores spurious
        // wake-ups.
        changed.wait(lock, [this] { return released; });
    }
    void waitUntilStarted()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return started; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool released = false;
};

// The panel's delegate; the import panels work the same without a document.
class Host : public HVWindowControllerDelegate
{
};

class AbstractHistoryImportControllerTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        panel = MRPanelEditorController::paneControllerWithDelegate<TestImportPanel>(&host);
        panel->open(nullptr);
    }
    void TearDown() override { panel->close(); }

    // Declared before the panel and therefore destroyed after it, because the panel is given a
    // pointer to it.
    Host host;
    std::shared_ptr<TestImportPanel> panel;
};

} // namespace AbstractHistoryImportControllerTestsFile

using namespace AbstractHistoryImportControllerTestsFile;

TEST_F(AbstractHistoryImportControllerTest, ANewPanelHasAnEmptyQueueAndNoOptions)
{
    ASSERT_NE(panel->importOperationQueue(), nullptr);
    EXPECT_EQ(panel->importOperationQueue()->operationCount(), 0);
    EXPECT_EQ(panel->importOptions(), 0u);
    EXPECT_FALSE(panel->ignoresItemsWithSameCourse());
    EXPECT_TRUE(panel->importDict().isEmpty());
    EXPECT_NO_THROW(panel->import(nullptr)); // nothing in the base
}

TEST_F(AbstractHistoryImportControllerTest, ClosingWithoutOperationsHidesTheIndicatorAndClosesTheBrowser)
{
    QWidget *indicator = panel->progressIndicator();
    ASSERT_NE(indicator, nullptr);
    // Shown first, so that finding it hidden afterwards is the work of close.
    indicator->show();
    panel->close();
    EXPECT_TRUE(panel->isClosed());
    EXPECT_TRUE(indicator->isHidden());
}

TEST_F(AbstractHistoryImportControllerTest, ClosingCancelsTheRunningAndTheQueuedOperations)
{
    // With room for one operation at a time, the second stays queued behind the first.
    const auto queue = platform::OperationQueue::create(QStringLiteral("test import"), 1);
    panel->setImportOperationQueue(queue);
    const auto running = std::make_shared<BlockingOperation>();
    const auto waiting = std::make_shared<BlockingOperation>();
    queue->addOperation(running);
    queue->addOperation(waiting);
    // Without this wait, close could cancel the first operation before it ran, and the running
    // case would go untested.
    running->waitUntilStarted();

    panel->close();
    EXPECT_TRUE(running->isCancelled());
    EXPECT_TRUE(waiting->isCancelled());
    running->release();
    waiting->release();
    // Polls for about a second at most (500 × 2 ms), since the worker empties the queue in its own
    // time.
    for (int i = 0; i < 500 && queue->operationCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(queue->operationCount(), 0);
    EXPECT_FALSE(waiting->started); // cancelled before it ran
}

TEST_F(AbstractHistoryImportControllerTest, ImportersReportOnTheMainThreadOnly)
{
    EXPECT_NO_THROW(panel->finalizeUpdateDataSources(nullptr));
    std::exception_ptr raised;
    std::thread worker([&] {
        // An exception that left the thread function would terminate the process, so it is caught
        // here and handed over; after the join the main thread can read it.
        try {
            panel->finalizeUpdateDataSources(nullptr);
        } catch (...) {
            raised = std::current_exception();
        }
    });
    worker.join();
    EXPECT_TRUE(raised != nullptr);

    const QVariantMap dict{{QStringLiteral("workouts"), QVariantList{}}};
    panel->setImportDict(dict);
    EXPECT_EQ(panel->importDict(), dict);
}
