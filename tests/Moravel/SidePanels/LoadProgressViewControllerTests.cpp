/*
 * Tests the overlay that shows how far a batch of downloads has come. A subclass takes the pending
 * count from the test, and its poll() runs one update directly, so no test waits for the
 * two-second timer. The overlay works out the batch from successive counts: a rise starts it, a
 * fall is progress and zero ends it. The last test is about ownership, which lies with the host
 * widget once the overlay is installed and with the creating pointer otherwise.
 */
#include "SidePanels/LoadProgressViewController.h"

#include "HVCircularProgressIndicator.h"

#include "Platform/Foundation/Bundle.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

namespace LoadProgressViewControllerTestsFile {

// The overlay with the download manager's pending count given by the test.
class CountedProgressView : public LoadProgressViewController
{
public:
    std::uint64_t pending = 0;
    // One poll with the given pending count.
    void poll(std::uint64_t count)
    {
        // Set before the update, which asks for the number through pendingDownloadCount().
        pending = count;
        updateDownloadsFromTimer(updateTimer());
    }

protected:
    std::uint64_t pendingDownloadCount() const override { return pending; }
};

class LoadProgressViewControllerTest : public ::testing::Test
{
public:
    LoadProgressViewControllerTest()
    {
        // The overlay's texts come from the application's tables.
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
        host.resize(200, 24);
        view->installInView(&host);
    }
    ~LoadProgressViewControllerTest() override
    {
        // Stops the timer while the host still exists; the host then deletes the view as its
        // child. The bundle name is cleared because it is shared with the tests that follow.
        view->dispose();
        platform::Bundle::setMainBundleName({});
    }

    QWidget host;
    CountedProgressView *view = new CountedProgressView; // owned by the host once installed
};

} // namespace LoadProgressViewControllerTestsFile

using namespace LoadProgressViewControllerTestsFile;

TEST_F(LoadProgressViewControllerTest, InstallingFillsTheHostAndStartsPolling)
{
    EXPECT_EQ(view->parentWidget(), &host);
    EXPECT_EQ(view->geometry(), host.rect());
    ASSERT_NE(view->progressBar(), nullptr);
    EXPECT_TRUE(view->progressBar()->isHidden());
    EXPECT_EQ(view->progressBar()->maxValue(), 1.0);
    ASSERT_NE(view->updateTimer(), nullptr);
    EXPECT_TRUE(view->updateTimer()->isActive());
    EXPECT_EQ(view->updateTimer()->interval(), 2000);
}

TEST_F(LoadProgressViewControllerTest, ABatchShowsItsProgressAndEndsWhenNothingIsPending)
{
    // Polls with nothing pending do not start a batch, however often they come.
    view->poll(0);
    view->poll(0);
    EXPECT_TRUE(view->progressBar()->isHidden());
    EXPECT_TRUE(view->textField()->text().isEmpty());

    view->poll(5); // the batch starts; nothing is finished yet
    EXPECT_EQ(view->count(), 5u);
    EXPECT_TRUE(view->progressBar()->isHidden());

    view->poll(3);
    // The batch has 5 downloads and 3 are left, so 5 - 3 = 2 are finished and the bar stands at 2
    // / 5 = 0.4.
    EXPECT_EQ(view->progress(), 2u);
    EXPECT_FALSE(view->progressBar()->isHidden());
    EXPECT_FLOAT_EQ(float(view->progressBar()->doubleValue()), 0.4f);
    EXPECT_EQ(view->textField()->text(), QStringLiteral("Loading 2 of 5"));

    // Zero pending ends the batch and puts both counters back to 0, so the next downloads are
    // counted from the start.
    view->poll(0);
    EXPECT_EQ(view->count(), 0u);
    EXPECT_EQ(view->progress(), 0u);
    EXPECT_TRUE(view->progressBar()->isHidden());
    EXPECT_TRUE(view->textField()->text().isEmpty());
}

TEST_F(LoadProgressViewControllerTest, MoreWaitingDownloadsGrowTheBatchAndStartItAgain)
{
    view->poll(2);
    // More are pending than the batch of 2 holds, so it becomes a batch of 6 with none finished.
    // With 3 left afterwards the progress is 6 - 3 = 3.
    view->poll(6);
    EXPECT_EQ(view->count(), 6u);
    EXPECT_EQ(view->progress(), 0u);
    view->poll(3);
    EXPECT_EQ(view->progress(), 3u);
}

TEST_F(LoadProgressViewControllerTest, AfterCancellingOnlyThePollsChangeTheView)
{
    view->setText(QStringLiteral("Tiles"));
    view->setProgressCount(1);
    view->setCount(4);
    view->setNeedsDisplay();
    // Only the beginning is compared; what follows "remaining" is left open.
    EXPECT_TRUE(view->textField()->text().startsWith(QStringLiteral("Tiles (step 1 of 4, remaining")));

    view->cancelProgress();
    EXPECT_TRUE(view->isCancelled());
    const QString cancelling = view->textField()->text();
    EXPECT_FALSE(cancelling.isEmpty());
    // After cancelling, a new step count and a redraw must not replace the cancelling text.
    view->setProgressCount(3);
    view->setNeedsDisplay();
    EXPECT_EQ(view->textField()->text(), cancelling);

    // Polls still count: 8 starts a batch, and 4 left means 8 - 4 = 4 finished, which brings a new
    // text.
    view->poll(8);
    view->poll(4);
    EXPECT_EQ(view->textField()->text(), QStringLiteral("Loading 4 of 8"));
}

TEST_F(LoadProgressViewControllerTest, DisposingStopsTheTimer)
{
    // The fixture's destructor calls dispose() a second time, so it has to bear being repeated.
    view->dispose();
    EXPECT_TRUE(view->isDisposed());
    EXPECT_EQ(view->updateTimer(), nullptr);
}

// The document keeps its overlay while the overlay is a widget of the document window: the
// window going first must leave nothing for the document to free again.
TEST(LoadProgressViewControllerOwnership, TheHostWindowGoingFirstLeavesTheDocumentsPointerHarmless)
{
    auto host = std::make_unique<QWidget>();
    auto overlay = LoadProgressViewController::create();
    overlay->installInView(host.get());
    EXPECT_EQ(overlay->parentWidget(), host.get());
    host.reset();
    overlay.reset();

    // Not installed, the pointer frees it.
    QPointer<LoadProgressViewController> alone = LoadProgressViewController::create().get();
    // The temporary owner is destroyed at the end of the statement above and frees the overlay.
    // The QPointer does not own it and turns null when it goes.
    EXPECT_TRUE(alone.isNull());
}
