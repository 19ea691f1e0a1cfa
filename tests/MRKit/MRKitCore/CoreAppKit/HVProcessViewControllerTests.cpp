#include "HVProcessViewController.h"

#include "HVBackgroundView.h"
#include "HVCircularProgressIndicator.h"
#include "ViewControllerTestSupport.h"

#include "TestSupport.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/KeyValueChange.h"
#include "Platform/Foundation/ObservationToken.h"
#include "ManualClockScope.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>
#include <QWidget>

#include <cstdlib>
#include <memory>

namespace HVProcessViewControllerTests {

using viewcontrollertest::capturedReports;
using State = HVProcessViewController::ProcessViewControllerState;

// The main task queue's repeating tick is timed on the clock of the test that armed it. Each
// fixture lets a tick left from before run out on the clock it was armed on, and lets its own
// queued work run out before its clock goes, so every test starts with the tick unarmed.
struct SettledTaskQueue
{
    SettledTaskQueue() { moraveltest::runMainLoopFor(20); }
};

// A solid blue view of 300 × 200 (and a second one of 120 × 90) in a shown window, on a manual
// clock that drives the main task queue.
struct Fixture
{
    Fixture()
    {
        window.resize(500, 400);
        view = makeView(QRect(10, 10, 300, 200));
        otherView = makeView(QRect(330, 10, 120, 90));
        window.show();
    }

    ~Fixture()
    {
        manual.clock->advance(5);
        moraveltest::runMainLoopFor(30);
    }

    QWidget *makeView(const QRect &geometry)
    {
        auto *v = new QWidget(&window);
        v->setGeometry(geometry);
        QPalette palette = v->palette();
        palette.setColor(QPalette::Window, Qt::blue);
        v->setPalette(palette);
        v->setAutoFillBackground(true);
        return v;
    }

    // Moves the clock on and lets the task queue's ticks run what became due. The queue arms its
    // tick on the main loop's next turn, so the loop turns once before the clock moves.
    void advance(double seconds)
    {
        moraveltest::runMainLoopFor(5);
        manual.clock->advance(seconds);
        moraveltest::runMainLoopFor(30);
    }

    // Whether the controller's overlay is shown over the view.
    static bool covers(const HVProcessViewController &controller, const QWidget *view)
    {
        const HVBackgroundView *overlay = controller.contentView();
        return overlay && overlay->parentWidget() == view && overlay->isVisible();
    }

    SettledTaskQueue settled;
    ManualClockScope manual;
    QWidget window;
    QWidget *view = nullptr;
    QWidget *otherView = nullptr;
};

QColor pixel(QWidget &widget, const QPoint &point)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    widget.render(&image);
    return image.pixelColor(point);
}

bool near(const QColor &c, int r, int g, int b)
{
    return std::abs(c.red() - r) <= 3 && std::abs(c.green() - g) <= 3 && std::abs(c.blue() - b) <= 3;
}


TEST(HVProcessViewController, StartsInStateZeroWithNothingBuilt)
{
    HVProcessViewController controller(0, 1);
    EXPECT_EQ(controller.state(), State::ProcessViewControllerStateInitialized);
    EXPECT_EQ(controller.style(), 0u);
    EXPECT_EQ(controller.controlSize(), 1u);
    EXPECT_EQ(controller.attachedView(), nullptr);
    EXPECT_EQ(controller.contentView(), nullptr);
    EXPECT_EQ(controller.progressIndicator(), nullptr);
}

// Every scheme and size: the overlay covers the view, the spinner sits centred with the
// scheme's colour, and the covered view shows through the half-transparent overlay.
TEST(HVProcessViewController, SchemesAndSizesOfTheOverlay)
{
    struct Case
    {
        unsigned style;
        unsigned controlSize;
        double side;
        QColor background; // invalid: none
        QColor spinner;    // invalid: the spinner's default
        QColor cornerPixel;
    };
    const QColor darkGrey = QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3);
    const std::vector<Case> cases = {
        {0, 1, 40, QColor::fromRgbF(1, 1, 1, 0.5f), darkGrey, QColor(128, 128, 255)},
        {0, 0, 40, QColor::fromRgbF(1, 1, 1, 0.5f), darkGrey, QColor(128, 128, 255)},
        {1, 2, 64, QColor::fromRgbF(0, 0, 0, 0.5f), Qt::white, QColor(0, 0, 127)},
        {2, 1, 40, QColor::fromRgbF(0, 0, 0, 0.5f), Qt::white, QColor(0, 0, 127)},
        {5, 1, 40, QColor(), QColor(), QColor(0, 0, 255)},
        {0, 3, 0, QColor::fromRgbF(1, 1, 1, 0.5f), darkGrey, QColor(128, 128, 255)},
    };
    const QColor defaultSpinner = HVCircularProgressIndicator().color();

    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << ", control size " << c.controlSize);
        Fixture f;
        HVProcessViewController controller(c.style, c.controlSize);
        controller.startProgressInView(f.view);

        EXPECT_EQ(controller.state(), State::ProcessViewControllerStateRunning);
        EXPECT_EQ(controller.attachedView(), f.view);
        ASSERT_TRUE(Fixture::covers(controller, f.view));
        EXPECT_EQ(controller.contentView()->geometry(), QRect(0, 0, 300, 200));
        HVCircularProgressIndicator *spinner = controller.progressIndicator();
        ASSERT_NE(spinner, nullptr);
        EXPECT_EQ(spinner->parentWidget(), controller.contentView());
        EXPECT_EQ(QRectF(spinner->geometry()),
                  QRectF(150 - c.side / 2, 100 - c.side / 2, c.side, c.side).toRect());
        EXPECT_TRUE(spinner->isAnimating());
        EXPECT_TRUE(spinner->isIndeterminate());
        EXPECT_FALSE(spinner->drawsBackground());
        EXPECT_FALSE(spinner->usesThreadedAnimation());
        EXPECT_EQ(controller.contentView()->backgroundColor(), c.background);
        EXPECT_EQ(spinner->color(), c.spinner.isValid() ? c.spinner : defaultSpinner);

        const QColor corner = pixel(f.window, QPoint(15, 15));
        EXPECT_TRUE(near(corner, c.cornerPixel.red(), c.cornerPixel.green(), c.cornerPixel.blue()))
            << corner.name().toStdString();

        controller.stopProgress();
        EXPECT_EQ(controller.state(), State::ProcessViewControllerStateInitialized);
        EXPECT_FALSE(spinner->isAnimating());
        EXPECT_EQ(controller.attachedView(), nullptr);
        EXPECT_EQ(controller.contentView()->parentWidget(), nullptr);
        EXPECT_TRUE(near(pixel(f.window, QPoint(15, 15)), 0, 0, 255)) << "the overlay is gone from the view";
        EXPECT_EQ(f.view->children().size(), 0) << "nothing of the overlay stays in the view";
    }
}

// The overlay follows the covered view's size; the spinner keeps the place it got when the
// overlay was built, also in a later start over a view of another size.
TEST(HVProcessViewController, OverlayFollowsTheViewAndTheSpinnerKeepsItsPlace)
{
    Fixture f;
    HVProcessViewController controller(1, 1);
    controller.startProgressInView(f.view);
    HVBackgroundView *overlay = controller.contentView();
    HVCircularProgressIndicator *spinner = controller.progressIndicator();
    const QRect spinnerFrame(130, 80, 40, 40);
    EXPECT_EQ(spinner->geometry(), spinnerFrame);

    f.view->resize(400, 260);
    EXPECT_EQ(overlay->geometry(), QRect(0, 0, 400, 260));
    EXPECT_EQ(spinner->geometry(), spinnerFrame);
    controller.stopProgress();

    // Resizing the view while nothing covers it leaves the stored overlay alone.
    f.view->resize(200, 100);
    EXPECT_EQ(overlay->size(), QSize(400, 260));

    controller.startProgressInView(f.otherView);
    EXPECT_EQ(controller.contentView(), overlay) << "built once and reused";
    EXPECT_EQ(controller.progressIndicator(), spinner);
    EXPECT_TRUE(Fixture::covers(controller, f.otherView));
    EXPECT_EQ(overlay->geometry(), QRect(0, 0, 120, 90));
    EXPECT_EQ(spinner->geometry(), spinnerFrame);
    controller.stopProgress();
}

// The delayed start: short work shows nothing; longer work shows the overlay once the delay is
// over; a second request while one waits changes nothing.
TEST(HVProcessViewController, DelayedStartShowsTheOverlayOnlyForLongWork)
{
    {
        SCOPED_TRACE("stopped after 0.2 s of a 0.5 s delay");
        Fixture f;
        HVProcessViewController controller(0, 1);
        controller.startProgressInView(f.view, 0.5);
        EXPECT_EQ(controller.state(), State::ProcessViewControllerStateWaiting);
        EXPECT_EQ(controller.contentView(), nullptr);
        f.advance(0.2);
        controller.stopProgress();
        EXPECT_EQ(controller.state(), State::ProcessViewControllerStateInitialized);
        f.advance(0.5);
        f.advance(0.5);
        EXPECT_EQ(controller.state(), State::ProcessViewControllerStateInitialized);
        EXPECT_EQ(controller.contentView(), nullptr) << "the overlay was never built";
        EXPECT_EQ(controller.attachedView(), nullptr);
    }
    {
        SCOPED_TRACE("work that outlasts the delay");
        Fixture f;
        HVProcessViewController controller(0, 1);
        QString reports = capturedReports([&] {
            controller.startProgressInView(f.view, 0.5);
            f.advance(0.2);
            // A second request while the first waits: ignored, also for another view.
            controller.startProgressInView(f.otherView, 0.1);
            f.advance(0.2);
        });
        EXPECT_EQ(reports, QString());
        EXPECT_EQ(controller.state(), State::ProcessViewControllerStateWaiting);
        EXPECT_EQ(controller.contentView(), nullptr);

        f.advance(0.15); // 0.55 s: the first request's delay is over
        EXPECT_EQ(controller.state(), State::ProcessViewControllerStateRunning);
        EXPECT_TRUE(Fixture::covers(controller, f.view));
        EXPECT_TRUE(controller.progressIndicator()->isAnimating());
        EXPECT_EQ(f.otherView->children().size(), 0);

        controller.stopProgress();
        EXPECT_EQ(controller.state(), State::ProcessViewControllerStateInitialized);
        EXPECT_EQ(controller.contentView()->parentWidget(), nullptr);
    }
}

// Observers of the face hear the state go 0 → 1 → 2 → 0 through a delayed run.
TEST(HVProcessViewController, FaceTellsOfTheState)
{
    Fixture f;
    HVProcessViewController controller(0, 1);
    const std::shared_ptr<HVViewObjectFace> face = controller.face();
    QList<unsigned> heard;
    auto token = face->observe(QStringLiteral("state"), 0,
                               [&](platform::Object *object, const platform::KeyValueChange &) {
                                   heard.append(object->valueForKey(QStringLiteral("state")).toUInt());
                               });
    controller.startProgressInView(f.view, 0.3);
    f.advance(0.45);
    controller.stopProgress();
    EXPECT_EQ(heard, (QList<unsigned>{1, 2, 0}));

    face->setValueForKey(2u, QStringLiteral("style"));
    EXPECT_EQ(controller.style(), 2u);
    EXPECT_EQ(face->valueForKey(QStringLiteral("controlSize")).toUInt(), 1u);
}

// A view that leaves its window before the delay is over gets no overlay: the controller waits
// on until it is stopped.
TEST(HVProcessViewController, ViewThatLeftItsWindowKeepsTheControllerWaiting)
{
    Fixture f;
    HVProcessViewController controller(0, 1);
    controller.startProgressInView(f.view, 0.5);
    f.advance(0.2);
    std::unique_ptr<QWidget> detached(f.view);
    detached->setParent(nullptr);

    f.advance(0.5);
    EXPECT_EQ(controller.state(), State::ProcessViewControllerStateWaiting);
    EXPECT_EQ(controller.contentView(), nullptr);
    EXPECT_EQ(detached->children().size(), 0);

    controller.stopProgress();
    EXPECT_EQ(controller.state(), State::ProcessViewControllerStateInitialized);
    // And a new start works as the first.
    controller.startProgressInView(f.otherView, 0.3);
    f.advance(0.45);
    EXPECT_EQ(controller.state(), State::ProcessViewControllerStateRunning);
    EXPECT_TRUE(Fixture::covers(controller, f.otherView));
    controller.stopProgress();
}

// The action block runs about a second after the overlay appeared, then the overlay goes.
TEST(HVProcessViewController, ActionBlockRunsAfterOneSecondThenTheOverlayGoes)
{
    Fixture f;
    HVProcessViewController controller(1, 1);
    int runs = 0;
    bool coveredWhileRunning = false;
    controller.startProgressInView(f.view, [&] {
        ++runs;
        coveredWhileRunning = Fixture::covers(controller, f.view);
    });
    EXPECT_EQ(controller.state(), State::ProcessViewControllerStateRunning);
    EXPECT_TRUE(Fixture::covers(controller, f.view));

    f.advance(0.9);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(Fixture::covers(controller, f.view));

    f.advance(0.25);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(coveredWhileRunning);
    EXPECT_EQ(controller.state(), State::ProcessViewControllerStateInitialized);
    EXPECT_EQ(f.view->children().size(), 0);
    f.advance(2);
    EXPECT_EQ(runs, 1);
}

// Disposing (or destroying) the controller cancels its delayed start and its action block.
TEST(HVProcessViewController, DisposeCancelsQueuedWork)
{
    Fixture f;
    int runs = 0;
    {
        HVProcessViewController controller(0, 1);
        controller.startProgressInView(f.view, [&] { ++runs; });
        controller.dispose();
        EXPECT_EQ(controller.state(), State::ProcessViewControllerStateInitialized);
        EXPECT_EQ(controller.contentView(), nullptr) << "the overlay is dropped";
        EXPECT_EQ(f.view->children().size(), 0);
        EXPECT_TRUE(controller.face()->isDisposed());
        f.advance(1.5);
        EXPECT_EQ(runs, 0);
    }
    {
        auto controller = std::make_unique<HVProcessViewController>(0, 1);
        controller->startProgressInView(f.view, 0.5);
        controller.reset(); // destroys the controller
        f.advance(1.0);
        EXPECT_EQ(f.view->children().size(), 0);
    }
}

// A covered view that is destroyed takes the overlay with it; the controller stops and builds a
// new overlay for the next start.
TEST(HVProcessViewController, DestroyedCoveredViewEndsTheRun)
{
    Fixture f;
    HVProcessViewController controller(0, 1);
    controller.startProgressInView(f.view);
    const QString reports = capturedReports([&] {
        delete f.view;
        f.view = nullptr;
        EXPECT_EQ(controller.state(), State::ProcessViewControllerStateInitialized);
        EXPECT_EQ(controller.attachedView(), nullptr);
        EXPECT_EQ(controller.contentView(), nullptr);
        controller.stopProgress();
        controller.startProgressInView(f.otherView);
    });
    EXPECT_EQ(reports, QString());
    EXPECT_TRUE(Fixture::covers(controller, f.otherView));
    controller.stopProgress();
}

// Misuse is reported through the assertion hook with the names of the checks, and the
// controller goes on.
TEST(HVProcessViewController, MisuseIsReportedAndTheControllerGoesOn)
{
    Fixture f;
    HVProcessViewController controller(0, 1);

    // A second start while running: reported, then the overlay moves into the new view.
    controller.startProgressInView(f.view);
    QString reports = capturedReports([&] { controller.startProgressInView(f.otherView, 0.0); });
    EXPECT_TRUE(reports.contains("_state == ProcessViewControllerStateInitialized (2 == 0)")) << reports.toStdString();
    EXPECT_TRUE(reports.contains("#ensure failed for _attachedView == nil")) << reports.toStdString();
    EXPECT_EQ(controller.state(), State::ProcessViewControllerStateRunning);
    EXPECT_TRUE(Fixture::covers(controller, f.otherView));
    EXPECT_EQ(f.view->children().size(), 0);
    f.view->resize(50, 50);
    EXPECT_EQ(controller.contentView()->size(), QSize(120, 90)) << "the old view is no longer watched";
    controller.stopProgress();

    // No view: reported; nothing runs, and the next start is not taken for a pending one.
    reports = capturedReports([&] { controller.startProgressInView(nullptr); });
    EXPECT_TRUE(reports.contains("#ensure failed for aView != nil")) << reports.toStdString();
    EXPECT_TRUE(reports.contains("#ensure failed for _attachedView != nil")) << reports.toStdString();
    EXPECT_EQ(controller.state(), State::ProcessViewControllerStateInitialized);
    reports = capturedReports([&] { controller.startProgressInView(nullptr, 0.0); });
    EXPECT_TRUE(reports.contains("#ensure failed for aView != nil")) << reports.toStdString();
    EXPECT_EQ(controller.state(), State::ProcessViewControllerStateInitialized);
    controller.startProgressInView(f.view);
    EXPECT_TRUE(Fixture::covers(controller, f.view));
    controller.stopProgress();

    // No view while running: the overlay leaves the view it covered, and nothing runs.
    controller.startProgressInView(f.view);
    reports = capturedReports([&] { controller.startProgressInView(nullptr, 0.0); });
    EXPECT_TRUE(reports.contains("#ensure failed for aView != nil")) << reports.toStdString();
    EXPECT_EQ(controller.state(), State::ProcessViewControllerStateInitialized);
    EXPECT_EQ(f.view->children().size(), 0);
    EXPECT_FALSE(controller.progressIndicator()->isAnimating());

    // Removing what is not there.
    reports = capturedReports([&] { controller.removeFromView(); });
    EXPECT_TRUE(reports.contains("#ensure failed for _attachedView != nil")) << reports.toStdString();
    HVProcessViewController fresh(0, 1);
    reports = capturedReports([&] { fresh.removeFromView(); });
    EXPECT_TRUE(reports.contains("#ensure failed for _contentView != nil")) << reports.toStdString();

    // Disposing while a view is still attached: reported, and the overlay leaves it.
    fresh.installInView(f.otherView);
    EXPECT_EQ(fresh.state(), State::ProcessViewControllerStateInitialized);
    reports = capturedReports([&] { fresh.dispose(); });
    EXPECT_TRUE(reports.contains("#ensure failed for _attachedView == nil")) << reports.toStdString();
    EXPECT_EQ(fresh.attachedView(), nullptr);
    EXPECT_EQ(f.otherView->children().size(), 0);
}

} // namespace HVProcessViewControllerTests
