// The landmarks controller: what its delegate hears as landmarks come, change and go, and adding
// a landmark where the network allows one.

#include "TNStoreFixture.h"

#include "OutputCapture.h"

#include "HVStringLocalizer.h"
#include "LandmarksModelController.h"
#include "TNLandmark.h"

#include <QColor>
#include <QSet>

#include <functional>

namespace LandmarksModelControllerTests {

using Landmarks = QList<std::shared_ptr<TNLandmark>>;

// Keeps what the controller reports.
class RecordingDelegate : public LandmarksModelControllerDelegate
{
public:
    // Each call adds an entry, repeats included, so the size of changed counts reports and not
    // different landmarks.
    void landmarksModelControllerDidChangeLandmark(LandmarksModelController *, const std::shared_ptr<TNLandmark> &landmark) override
    {
        changed.append(landmark);
    }
    // Keeps one list per call: the outer size is the number of removal reports, the inner one the
    // number of landmarks told of together.
    void landmarksModelControllerDidRemoveLandmarks(LandmarksModelController *, const Landmarks &landmarks) override
    {
        removed.append(landmarks);
    }
    // Drops order and repeats, for tests where only the identity of the landmarks matters. The raw
    // pointers stay valid as long as changed, which shares ownership, is not cleared.
    QSet<const TNLandmark *> changedSet() const
    {
        QSet<const TNLandmark *> set;
        for (const auto &landmark : changed)
            set.insert(landmark.get());
        return set;
    }
    // Called after the setup of a test, so that the reports for landmarks already there do not mix
    // with those under test.
    void clear()
    {
        changed.clear();
        removed.clear();
    }

    Landmarks changed;
    QList<Landmarks> removed;
};

class LandmarksModelControllerTest : public TNStoreFixture
{
protected:
    // The controller is disposed before the base class takes down the store it listens to. Some
    // tests never call configured(), hence the check, and one disposes the controller itself, so a
    // second dispose has to do no harm.
    void TearDown() override
    {
        if (controller)
            controller->dispose();
        controller.reset();
        TNStoreFixture::TearDown();
    }

    // Adds through the manager, not the controller under test. A refused coordinate is recorded as
    // a failure and answers null; ASSERT_TRUE cannot be used in a function that returns a value.
    std::shared_ptr<TNLandmark> landmarkAt(double latitude, double longitude, const QString &title)
    {
        auto landmark = manager->addLandmarkAtCoordinate({latitude, longitude});
        EXPECT_TRUE(landmark);
        if (landmark)
            landmark->setTitle(title);
        return landmark;
    }

    // The context's change report, as the end of the event would send it.
    void endOfEvent() { context->processPendingChanges(); }

    // Leaves the delegate unset, so a test can look at the controller before anyone listens. The
    // controller is kept in the fixture for TearDown to dispose.
    std::shared_ptr<LandmarksModelController> configured()
    {
        controller = std::make_shared<LandmarksModelController>();
        controller->configureWithModelManager(manager);
        return controller;
    }

    std::shared_ptr<LandmarksModelController> controller;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(LandmarksModelControllerTest, delegateHearsOfEveryLandmarkOnceWhenSet)
{
    const auto first = landmarkAt(47.1, 8.1, QStringLiteral("Trail head"));
    const auto second = landmarkAt(47.2, 8.2, QStringLiteral("Spring"));
    ASSERT_TRUE(context->save());
    configured();
    EXPECT_EQ(controller->modelManager(), manager);
    // The landmarks are listed as soon as configuring returns; no turn of the event loop is
    // needed.
    EXPECT_EQ(controller->fetchedObjects().size(), 2);

    // Nothing is told before there is a delegate.
    controller->updateWithDelegate(delegate);
    EXPECT_EQ(controller->delegate(), delegate);
    // Two entries together with the set of two different landmarks below mean that each was told
    // exactly once.
    ASSERT_EQ(delegate->changed.size(), 2);
    EXPECT_EQ(delegate->changedSet(), (QSet<const TNLandmark *>{first.get(), second.get()}));
    // Landmark order, as the list arranges it.
    EXPECT_EQ(delegate->changed, controller->fetchedObjects());

    delegate->clear();
    // Setting the same delegate again is no new start: it already knows the landmarks, so it hears
    // nothing.
    controller->updateWithDelegate(delegate);
    EXPECT_TRUE(delegate->changed.isEmpty());

    // Another delegate hears of them all again.
    auto other = std::make_shared<RecordingDelegate>();
    controller->updateWithDelegate(other);
    EXPECT_EQ(other->changed.size(), 2);
    EXPECT_TRUE(delegate->changed.isEmpty());
}

TEST_F(LandmarksModelControllerTest, landmarksLeavingInOneChangeAreReportedTogether)
{
    const auto kept = landmarkAt(47.1, 8.1, QStringLiteral("Kept"));
    const auto a = landmarkAt(47.2, 8.2, QStringLiteral("A"));
    const auto b = landmarkAt(47.3, 8.3, QStringLiteral("B"));
    endOfEvent();
    configured();
    controller->updateWithDelegate(delegate);
    delegate->clear();

    // Neither deletion is followed by its own endOfEvent, so both fall into one change report of
    // the context, and one call with two landmarks is expected instead of two calls with one each.
    manager->deleteLandmark(a);
    manager->deleteLandmark(b);
    endOfEvent();
    ASSERT_EQ(delegate->removed.size(), 1);
    // A reference into the delegate's list, so the delegate must not be cleared while gone is in
    // use.
    const Landmarks &gone = delegate->removed.first();
    // Compared as sets because the order within a report is not promised. value() gives a null
    // pointer for a missing index, so a list that is too short fails the comparison instead of
    // reading past its end. The parentheses keep the commas in the braces from splitting the
    // macro's arguments.
    EXPECT_EQ(QSet<const TNLandmark *>({gone.value(0).get(), gone.value(1).get()}),
              (QSet<const TNLandmark *>{a.get(), b.get()}));
    EXPECT_EQ(controller->fetchedObjects(), Landmarks{kept});

    // A change that removes nothing reports no removal.
    kept->setTitle(QStringLiteral("Still here"));
    endOfEvent();
    // The delegate was not cleared, so the 1 is still the report of A and B; a second entry, even
    // an empty list, would make it 2.
    EXPECT_EQ(delegate->removed.size(), 1);
}

TEST_F(LandmarksModelControllerTest, onlyTheKeysOfTheLookAreReported)
{
    const auto landmark = landmarkAt(47.1, 8.1, QStringLiteral("Trail head"));
    endOfEvent();
    configured();
    controller->updateWithDelegate(delegate);
    delegate->clear();

    struct Case
    {
        // The key only names the row in a failure message; change does the work.
        const char *key;
        std::function<void(TNLandmark &)> change;
        bool reported;
    };
    // The first four rows change how a landmark is drawn in the list or on the map and must be
    // told; the last three change only its details and must not be.
    const Case cases[] = {
        {"title", [](TNLandmark &l) { l.setTitle(QStringLiteral("Hut")); }, true},
        {"flagged", [](TNLandmark &l) { l.setValueForKey(true, QStringLiteral("flagged")); }, true},
        {"color", [](TNLandmark &l) { l.setValueForKey(QColor(200, 30, 30), QStringLiteral("color")); }, true},
        {"type", [](TNLandmark &l) { l.setType(5); }, true},
        {"comment", [](TNLandmark &l) { l.setComment(QStringLiteral("Open in summer")); }, false},
        {"toponym", [](TNLandmark &l) { l.setToponym(QStringLiteral("Grindelwald")); }, false},
        {"rating", [](TNLandmark &l) { l.setRating(4); }, false},
    };
    for (const Case &c : cases) {
        delegate->clear();
        // There is no endOfEvent in this loop: the report has to come while the setter runs, and
        // the count is read right after it. Clearing at the start of each pass keeps one row's
        // report out of the next.
        c.change(*landmark);
        EXPECT_EQ(delegate->changed.size(), c.reported ? 1 : 0) << c.key;
        // The size check above does not stop the test, so the list may be empty here, and first()
        // must not be called on an empty list.
        if (c.reported && !delegate->changed.isEmpty()) {
            EXPECT_EQ(delegate->changed.first(), landmark) << c.key;
        }
    }

    // Moving the landmark changes its location.
    delegate->clear();
    // How many reports one move causes is left open, since a coordinate has more than one part.
    // The checks ask for at least one, and for no landmark other than the moved one.
    landmark->setCoordinate({47.15, 8.15});
    EXPECT_FALSE(delegate->changed.isEmpty());
    EXPECT_EQ(delegate->changedSet(), QSet<const TNLandmark *>{landmark.get()});
}

TEST_F(LandmarksModelControllerTest, newLandmarksAreReportedAndAReplacementInOneChangeIsNotMissed)
{
    const auto old = landmarkAt(47.1, 8.1, QStringLiteral("Old"));
    endOfEvent();
    configured();
    controller->updateWithDelegate(delegate);
    delegate->clear();

    // Added after the controller was configured, so it becomes known through the context's change
    // report and not through the first fetch.
    const auto added = landmarkAt(47.2, 8.2, QStringLiteral("New"));
    endOfEvent();
    EXPECT_EQ(delegate->changedSet(), QSet<const TNLandmark *>{added.get()});
    EXPECT_TRUE(delegate->removed.isEmpty());

    // One landmark goes and another comes in the same change: the count stays 2, but both are told.
    delegate->clear();
    // Deletion and insertion share one endOfEvent. A controller that only compared the number of
    // landmarks before and after would see 2 and 2 and tell nothing.
    manager->deleteLandmark(old);
    const auto replacement = landmarkAt(47.3, 8.3, QStringLiteral("Replacement"));
    endOfEvent();
    EXPECT_EQ(delegate->changedSet(), QSet<const TNLandmark *>{replacement.get()});
    ASSERT_EQ(delegate->removed.size(), 1);
    EXPECT_EQ(delegate->removed.first(), Landmarks{old});
    EXPECT_EQ(controller->fetchedObjects().size(), 2);
}

TEST_F(LandmarksModelControllerTest, disposedControllerReportsNothing)
{
    const auto landmark = landmarkAt(47.1, 8.1, QStringLiteral("Trail head"));
    endOfEvent();
    configured();
    controller->updateWithDelegate(delegate);
    delegate->clear();

    // What follows tries each source of a report: a changed key, which is otherwise told at once,
    // and a removal and an addition, which are told with the context's change report.
    controller->dispose();
    landmark->setTitle(QStringLiteral("Renamed"));
    manager->deleteLandmark(landmark);
    landmarkAt(47.2, 8.2, QStringLiteral("New"));
    endOfEvent();
    EXPECT_TRUE(delegate->changed.isEmpty());
    EXPECT_TRUE(delegate->removed.isEmpty());
}

TEST_F(LandmarksModelControllerTest, configuringWithoutManagerOrContextIsReportedAndHarmless)
{
    // Covers both configure calls below, so one reading of the output holds both reports.
    OutputCapture capture;
    auto without = std::make_shared<LandmarksModelController>();
    without->configureWithModelManager(nullptr);
    EXPECT_FALSE(without->modelManager());
    EXPECT_TRUE(without->fetchedObjects().isEmpty());
    without->updateWithDelegate(delegate);
    EXPECT_TRUE(delegate->changed.isEmpty());

    // A manager that exists but has no context passes the first check and reaches the second,
    // which a null manager cannot show by itself.
    auto contextless = std::make_shared<TrackNetworkModelManager>();
    auto other = std::make_shared<LandmarksModelController>();
    other->configureWithModelManager(contextless);
    EXPECT_TRUE(other->fetchedObjects().isEmpty());
    const QByteArray output = capture.standardError();
    EXPECT_TRUE(output.contains("#ensure failed for modelManager != nil")) << output.toStdString();
    EXPECT_TRUE(output.contains("#ensure failed for modelManager.managedObjectContext != nil")) << output.toStdString();
    // These controllers are locals that TearDown does not know of. Disposing them also shows that
    // a controller that was never properly configured can be let go.
    without->dispose();
    other->dispose();
    contextless->dispose();
}

TEST_F(LandmarksModelControllerTest, addingALandmarkWhereOneIsRefusedAnswersErrorCode1)
{
    platform::Error error;
    // The second argument decides the flag of the new landmark: true here, false for the plain one
    // below at another spot.
    const auto added = LandmarksModelController::addLandmarkAtCoordinate({46.9, 7.9}, true, manager, &error);
    ASSERT_TRUE(added);
    EXPECT_TRUE(error.isNull());
    EXPECT_TRUE(added->isFlagged());
    EXPECT_TRUE(added->isEqualToCoordinate({46.9, 7.9}));
    const auto plain = LandmarksModelController::addLandmarkAtCoordinate({46.8, 7.8}, false, manager, &error);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->isFlagged());

    // A second landmark on the same spot is refused.
    const auto refused = LandmarksModelController::addLandmarkAtCoordinate({46.9, 7.9}, false, manager, &error);
    EXPECT_FALSE(refused);
    EXPECT_EQ(error.domain(), QStringLiteral("LandmarksModelController"));
    EXPECT_EQ(error.code(), 1);
    // If the key had no text, both sides of the later comparison could be the bare key and still
    // agree; the check that the text differs from the key rules that out.
    const QString text = HVStringLocalizer::localize(QStringLiteral("landmarkExistingAtLocationError"), nullptr);
    EXPECT_NE(text, QStringLiteral("landmarkExistingAtLocationError")) << "the text is in a strings table";
    EXPECT_EQ(error.localizedDescription(), text);
    // The flagged and the plain landmark make 2; the refused one left nothing behind. The count is
    // taken before the last call, whose effect on it is left open.
    EXPECT_EQ(manager->countOfLandmarks(), 2);

    // A coordinate that is no place is reported (and the manager has the last word).
    OutputCapture capture;
    // The answer is ignored on purpose: only the report on standard error is fixed here, not
    // whether a landmark results.
    LandmarksModelController::addLandmarkAtCoordinate({0, 0}, false, manager, &error);
    EXPECT_TRUE(capture.standardError().contains("GeoLocationCoordinate2DIsValid(coordinate)"));
}

} // namespace LandmarksModelControllerTests
