/*
 * Checks how tasks wait for permission to use the location, and how the annotation controller and
 * the base annotation view behave. The authorisation status belongs to the whole process and its
 * changes reach a manager through the main loop, so the location tests set it within a scope, let
 * the loop run and then read what their tasks recorded. The controller test compares the
 * controller's list with the annotations on the map.
 */
#include "MVAnnotationArrayController.h"
#include "MVAnnotationView.h"
#include "MVLocationManager.h"
#include "MVMapView.h"

#include "TestSupport.h"

#include "Platform/MapKit/PointAnnotation.h"

#include <gtest/gtest.h>

namespace {

// Sets the process's authorisation status for one test and puts the old one back.
struct AuthorizationScope
{
    // The old status is read in the initialiser list, before the body overwrites it.
    explicit AuthorizationScope(int status)
        : before(platform::LocationManager::authorizationStatus())
    {
        platform::LocationManager::setAuthorizationStatus(status);
        // Gives the main loop a turn, so that news of this change is out before the test creates
        // its manager.
        moraveltest::runMainLoopFor(5);
    }
    // The tests declare the scope before the manager, so it is destroyed after it and the restored
    // status no longer meets a live manager.
    ~AuthorizationScope()
    {
        platform::LocationManager::setAuthorizationStatus(before);
        moraveltest::runMainLoopFor(5);
    }
    int before;
};

struct TaskRecord
{
    int calls = 0;
    platform::Error error;
};

MVLocationManager::Task recorder(const std::shared_ptr<TaskRecord> &record)
{
    // The record is captured by value, so the callback shares ownership and stays valid however
    // long a manager keeps it.
    return [record](const platform::Error &error) {
        ++record->calls;
        record->error = error;
    };
}

class FortyPointView : public MVAnnotationView
{
public:
    FortyPointView()
        : MVAnnotationView(nullptr, QStringLiteral("forty"))
    {
        // Called here and not left to the base constructor, because a virtual call made there
        // would not yet reach this class's intrinsicContentSize().
        sizeToIntrinsicContent();
    }
    QSizeF intrinsicContentSize() const override { return {40, 40}; }
};

} // namespace

TEST(MVLocationManagerTests, FirstRequestWaitsWhileDeniedAndGetsTheError)
{
    AuthorizationScope denied(platform::LocationManager::Denied);
    MVLocationManager manager;
    auto first = std::make_shared<TaskRecord>();
    auto second = std::make_shared<TaskRecord>();
    manager.performWhenAuthorized(recorder(first));
    EXPECT_EQ(manager.waitingTaskCount(), 1);
    // A later request while denied is dropped without a call.
    manager.performWhenAuthorized(recorder(second));
    EXPECT_EQ(manager.waitingTaskCount(), 1);

    // Access is still refused, but the status has changed, and it is the change that makes the
    // manager answer the waiting task with an error.
    platform::LocationManager::setAuthorizationStatus(platform::LocationManager::Restricted);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return first->calls == 1; }));
    EXPECT_EQ(first->error.localizedDescription(), QStringLiteral("Cannot access location services"));
    EXPECT_EQ(second->calls, 0);
    EXPECT_EQ(manager.waitingTaskCount(), 0);
}

TEST(MVLocationManagerTests, AuthorisedRunsAtOnceUndeterminedKeepsWaiting)
{
    AuthorizationScope authorised(platform::LocationManager::Authorized);
    MVLocationManager manager;
    auto now = std::make_shared<TaskRecord>();
    manager.performWhenAuthorized(recorder(now));
    // No turn of the main loop comes before this check: with permission given the task runs inside
    // the call, with an empty error.
    EXPECT_EQ(now->calls, 1);
    EXPECT_FALSE(bool(now->error));
    EXPECT_EQ(manager.waitingTaskCount(), 0);

    platform::LocationManager::setAuthorizationStatus(platform::LocationManager::NotDetermined);
    moraveltest::runMainLoopFor(5);
    auto later = std::make_shared<TaskRecord>();
    manager.performWhenAuthorized(recorder(later));
    // Asking the manager to look again settles nothing while the status is undetermined, so the
    // task stays in the queue.
    manager.updateAfterAuthorizationHasChanged();
    EXPECT_EQ(later->calls, 0);
    EXPECT_EQ(manager.waitingTaskCount(), 1);
    platform::LocationManager::setAuthorizationStatus(platform::LocationManager::Authorized);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return later->calls == 1; }));
    EXPECT_FALSE(bool(later->error));
}

TEST(MVLocationManagerTests, DisposedManagerIgnoresChanges)
{
    AuthorizationScope undetermined(platform::LocationManager::NotDetermined);
    MVLocationManager manager;
    auto task = std::make_shared<TaskRecord>();
    manager.performWhenAuthorized(recorder(task));
    manager.dispose();
    platform::LocationManager::setAuthorizationStatus(platform::LocationManager::Authorized);
    // That something does not happen cannot be awaited by a condition, so the loop simply runs for
    // a fixed time.
    moraveltest::runMainLoopFor(20);
    EXPECT_EQ(task->calls, 0);
}

TEST(MVAnnotationArrayControllerTests, KeepsTheMapViewInStep)
{
    MVMapView view;
    auto controller = MVAnnotationArrayController::annotationArrayControllerWithMapView(&view);
    auto a = std::make_shared<platform::PointAnnotation>(platform::LocationCoordinate2D{1, 1});
    auto b = std::make_shared<platform::PointAnnotation>(platform::LocationCoordinate2D{2, 2});
    controller->addAnnotation(a);
    // Adding the same annotation again leaves one entry in the controller and one on the map.
    controller->addAnnotation(a);
    EXPECT_EQ(controller->arrangedAnnotations(), QList<platform::AnnotationPtr>({a}));
    EXPECT_EQ(view.annotations(), QList<platform::AnnotationPtr>({a}));
    view.addAnnotation(b);
    // This one was put on the map directly, so the controller does not hold it and leaves it
    // there.
    controller->removeAnnotation(b);
    EXPECT_EQ(view.annotations().size(), 2);
    controller->removeAllAnnotations();
    EXPECT_TRUE(controller->arrangedAnnotations().isEmpty());
    // Emptying the controller clears its own list; both annotations are still on the map.
    EXPECT_EQ(view.annotations().size(), 2);
}

TEST(MVAnnotationViewTests, StartsWithItsIntrinsicSizeAtTheOrigin)
{
    FortyPointView view;
    EXPECT_EQ(view.geometry(), QRect(0, 0, 40, 40));
}
