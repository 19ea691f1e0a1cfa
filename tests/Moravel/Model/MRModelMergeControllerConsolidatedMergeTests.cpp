#include "MRModelMergeController.h"
#include "MRModelMergeControllerUIDelegate.h"
#include "ModelControllerFixture.h"
#include "OutputCapture.h"
#include "RouteFixtures.h"
#include "TestSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace MRModelMergeControllerConsolidatedMergeTestsFile {

using Sections = QList<std::shared_ptr<MRSection>>;
using WayPoints = QList<std::shared_ptr<MRWayPoint>>;

// The lines of the captured trace that hold the text.
QStringList linesContaining(const QByteArray &output, const QString &text)
{
    QStringList lines;
    for (const QString &line : QString::fromUtf8(output).split(QLatin1Char('\n')))
        if (line.contains(text))
            lines.append(line);
    return lines;
}

// A delegate that writes down what it hears together with the passes run so far, and runs the
// action the test gives it.
class ActingDelegate : public MRModelMergeControllerUIDelegate
{
public:
    void modelMergeController(MRModelMergeController *controller, const QString &processingTask) override
    {
        heard.append({controller->lastConsolidationPasses(), processingTask});
        if (action)
            action(processingTask);
    }
    QList<std::pair<int, QString>> heard;
    std::function<void(const QString &)> action;
};

// A straight road P-Q-R running north, 1 km from one way point to the next, with a track point
// every 100 m, and the route "road" over it; a merge controller with no delegate.
class MRModelMergeControllerConsolidatedMergeTest : public modeltest::ModelControllerFixture
{
public:
    void SetUp() override
    {
        ModelControllerFixture::SetUp();
        leaveSelectionToOperations();
        P = routetest::wayPoint(0, 0, QStringLiteral("P"));
        Q = routetest::wayPoint(0, 1000, QStringLiteral("Q"));
        R = routetest::wayPoint(0, 2000, QStringLiteral("R"));
        pq = routetest::section(P, Q, {}, 9);
        qr = routetest::section(Q, R, {}, 9);
        model->addSections({pq, qr});
        road = routetest::routeWith(P, {pq, qr});
        model->addRoute(road);
        merge = MRModelMergeController::modelMergeControllerModelController(model);
        undo = model->undoManager();
        undo->setGroupsByEvent(false);
    }

    void TearDown() override
    {
        if (merge)
            merge->setUiDelegate(nullptr);
        ModelControllerFixture::TearDown();
    }

    // The route "drive" as an import brings it: from S 3 m east of P to T 3 m east of R along
    // the road, in one section with a track point every 100 m.
    MRRoutePtr addDrive()
    {
        S = routetest::wayPoint(3, 0, QStringLiteral("S"));
        T = routetest::wayPoint(3, 2000, QStringLiteral("T"));
        st = routetest::section(S, T, {}, 19);
        auto drive = routetest::routeWith(S, {st});
        model->addRoute(drive);
        return drive;
    }

    // The section X-Y comes from the west onto P-Q at 300 m, runs 3 m east of it to 700 m and
    // leaves to the east; it is added with the route "across" from X to Y over it.
    MRRoutePtr addAcross()
    {
        const auto X = routetest::wayPoint(-300, 300, QStringLiteral("X"));
        const auto Y = routetest::wayPoint(300, 700, QStringLiteral("Y"));
        xy = routetest::section(X, Y,
                                {routetest::at(-200, 300), routetest::at(-100, 300), routetest::at(3, 300),
                                 routetest::at(3, 400), routetest::at(3, 500), routetest::at(3, 600),
                                 routetest::at(3, 700), routetest::at(100, 700), routetest::at(200, 700)});
        auto across = routetest::routeWith(X, {xy});
        model->addRoute(across);
        return across;
    }

    // A way point in the network lying on no section.
    std::shared_ptr<MRWayPoint> added(double x, double y, const char *name)
    {
        auto wayPoint = routetest::wayPoint(x, y, QString::fromUtf8(name));
        model->addWayPoint(wayPoint);
        return wayPoint;
    }

    // The call leaves the network as it was and records nothing to undo.
    void expectNoChange(const std::function<void()> &call)
    {
        const QVariantMap before = dictionaryForm();
        const bool couldUndo = undo->canUndo();
        call();
        EXPECT_TRUE(dictionaryForm() == before);
        EXPECT_EQ(undo->canUndo(), couldUndo);
        expectInvariants();
    }

    // The delegate for the merge controller, kept by the test.
    template<typename Delegate>
    void listenWith(Delegate &delegate)
    {
        merge->setUiDelegate(std::shared_ptr<MRModelMergeControllerUIDelegate>(&delegate, [](auto *) {}));
    }

    static QStringList tasks(const ActingDelegate &delegate)
    {
        QStringList names;
        for (const auto &[passes, task] : delegate.heard)
            names.append(task);
        return names;
    }

    std::shared_ptr<MRWayPoint> P, Q, R, S, T;
    MRSectionPtr pq, qr, st, xy;
    MRRoutePtr road;
    std::shared_ptr<MRModelMergeController> merge;
    platform::UndoManager *undo = nullptr;
};

// ---- Consolidated merge of a route ----

TEST_F(MRModelMergeControllerConsolidatedMergeTest, WithoutOptionsTheNetworkStaysAndTheRouteComesBack)
{
    const auto drive = addDrive();
    expectNoChange([&] { EXPECT_EQ(merge->consolidatedMergeRoute(drive, 0), drive); });
    EXPECT_EQ(merge->snapshotLevel(), 0u);
    EXPECT_EQ(merge->lastConsolidationPasses(), 0);
    EXPECT_TRUE(merge->settledSections().isEmpty());
}

TEST_F(MRModelMergeControllerConsolidatedMergeTest, AMatchingRouteEndsTheMergeBeforeThePasses)
{
    const auto again = routetest::routeWith(P, {pq, qr});
    model->addRoute(again);
    ActingDelegate delegate;
    listenWith(delegate);
    QByteArray trace;
    expectUndoRoundTrip(
        [&] {
            OutputCapture capture;
            EXPECT_EQ(merge->consolidatedMergeRoute(again, 15), road);
            trace = capture.standardError();
        },
        [&] {
            EXPECT_FALSE(model->containsRoute(again.get()));
            EXPECT_EQ(merge->mappedRoute(again), road);
        });
    // Neither the passes nor the closing section merge ran: nothing split, nothing merged.
    EXPECT_TRUE(linesContaining(trace, QStringLiteral("Pass01")).isEmpty());
    EXPECT_EQ(linesContaining(trace, QStringLiteral("===== route: ")).size(), 1);
    EXPECT_TRUE(delegate.heard.isEmpty());
    EXPECT_EQ(merge->lastConsolidationPasses(), 0);
    EXPECT_TRUE(merge->settledSections().isEmpty());
    EXPECT_EQ(merge->snapshotLevel(), 0u);
}

TEST_F(MRModelMergeControllerConsolidatedMergeTest, WhenTheFirstPassChangesNothingItIsTheOnlyOne)
{
    // The road is merged with itself: its way points lie at its sections' ends, no section
    // matches another, nothing crosses.
    expectNoChange([&] {
        OutputCapture capture;
        EXPECT_EQ(merge->consolidatedMergeRoute(road, MRModelMergeController::MergeSplitRouteOption |
                                                          MRModelMergeController::MergeSectionsOption),
                  road);
        const QStringList passes = linesContaining(capture.standardError(), QStringLiteral("Pass01 -- route: "));
        ASSERT_EQ(passes.size(), 1);
        EXPECT_TRUE(passes.first().endsWith(QStringLiteral("loop: 0"))) << passes.first().toStdString();
    });
    EXPECT_EQ(merge->lastConsolidationPasses(), 1);
    EXPECT_TRUE(merge->settledSections().isEmpty());
}

TEST_F(MRModelMergeControllerConsolidatedMergeTest, APassCapEndsANetworkThatNeverSettles)
{
    // Whenever the road's start has taken in the last way point put beside it, the delegate puts
    // a new one 2 m from it, as a second import would: every pass then merges a way point.
    ActingDelegate delegate;
    std::shared_ptr<MRWayPoint> lastPut;
    int puts = 0;
    delegate.action = [&](const QString &task) {
        if (task != QStringLiteral("splitSelfForRoute:"))
            return;
        const auto start = merge->mappedRoute(road)->startWayPoint();
        if (lastPut && lastPut != start)
            return;
        lastPut = routetest::wayPoint(++puts % 2 ? 2 : 0, 0);
        model->addWayPoint(lastPut);
    };
    listenWith(delegate);
    const auto options = MRModelMergeController::MergeSplitRouteOption | MRModelMergeController::MergeSectionsOption;

    OutputCapture capture;
    undo->beginUndoGrouping();
    const auto result = merge->consolidatedMergeRoute(road, options);
    undo->endUndoGrouping();
    const QStringList passes = linesContaining(capture.standardError(), QStringLiteral("Pass01 -- route: "));
    EXPECT_EQ(result, road);
    EXPECT_EQ(merge->lastConsolidationPasses(), MRModelMergeController::ConsolidationPassLimit);
    ASSERT_EQ(passes.size(), 52);
    EXPECT_TRUE(passes.last().endsWith(QStringLiteral("loop: 51"))) << passes.last().toStdString();
    EXPECT_EQ(puts, 51);
    // After the last pass only the closing merge of the route's sections spoke to the delegate.
    QStringList afterPasses;
    for (const auto &[passesRun, task] : delegate.heard)
        if (passesRun == MRModelMergeController::ConsolidationPassLimit)
            afterPasses.append(task);
    EXPECT_EQ(afterPasses,
              QStringList(road->sections().size(), QStringLiteral("mergeSections:withSections:settleIntermediate:")));
    EXPECT_TRUE(merge->settledSections().isEmpty());
    expectInvariants();

    // While debugging, reaching the cap is a failure.
    const bool wasDebugging = platform::debugEnabled();
    platform::setDebugEnabled(true);
    const auto restore = qScopeGuard([&] { platform::setDebugEnabled(wasDebugging); });
    undo->beginUndoGrouping();
    EXPECT_EQ(routetest::failureText([&] { merge->consolidatedMergeRoute(road, options); }),
              QStringLiteral("#ensure failed for 0"));
    undo->endUndoGrouping();
    EXPECT_EQ(merge->snapshotLevel(), 0u);
    expectInvariants();
}

TEST_F(MRModelMergeControllerConsolidatedMergeTest, AWholeMergeUndoesStepByStep)
{
    const auto drive = addDrive();
    ActingDelegate delegate;
    // What the network had around the drive is settled on the first pass, before anything is
    // merged: the road's two sections.
    Sections settledAtFirstMerge;
    bool passesBegan = false;
    delegate.action = [&](const QString &task) {
        passesBegan = passesBegan || task == QStringLiteral("splitSelfForRoute:");
        if (passesBegan && settledAtFirstMerge.isEmpty() &&
            task == QStringLiteral("mergeSections:withSections:settleIntermediate:"))
            settledAtFirstMerge = merge->mappedSettledSections();
    };
    listenWith(delegate);
    // Without bit 4: the drive, once its ends are merged, would match the road and give way to it.
    const auto options = MRModelMergeController::MergeEdgesOption | MRModelMergeController::MergeSplitRouteOption |
                         MRModelMergeController::MergeSectionsOption;
    MRRoutePtr result;
    expectUndoRoundTrip([&] { result = merge->consolidatedMergeRoute(drive, options); },
                        [&] {
                            ASSERT_TRUE(result);
                            EXPECT_TRUE(model->containsRoute(result.get()));
                            EXPECT_TRUE(result->validateForConsistency());
                            EXPECT_TRUE(model->containsSections(result->sections()));
                            EXPECT_FALSE(model->containsSection(st.get()));
                            // The drive now runs over the road's own sections.
                            EXPECT_EQ(result->sections(), road->sections());
                        });
    EXPECT_EQ(merge->snapshotLevel(), 0u);
    EXPECT_TRUE(merge->settledSections().isEmpty());
    EXPECT_GE(merge->lastConsolidationPasses(), 1);
    EXPECT_EQ(settledAtFirstMerge.size(), 2);
    // The route splits of the merge tell the delegate by name.
    const QStringList heard = tasks(delegate);
    for (const char *task : {"splitRoute:atWayPoints:", "splitSelfForRoute:", "mergeSections:withSections:settleIntermediate:"})
        EXPECT_TRUE(heard.contains(QString::fromUtf8(task))) << task << " " << heard.join(QLatin1Char(' ')).toStdString();
}

TEST_F(MRModelMergeControllerConsolidatedMergeTest, AFailureInTheMiddleRestoresTheLevelAndReachesTheCaller)
{
    const auto drive = addDrive();
    ActingDelegate delegate;
    delegate.action = [](const QString &task) {
        if (task == QStringLiteral("splitSelfForRoute:"))
            throw platform::InternalInconsistencyException(QStringLiteral("the document went away"));
    };
    listenWith(delegate);
    const QVariantMap before = dictionaryForm();
    QString failure;
    QByteArray trace;
    undo->beginUndoGrouping();
    {
        OutputCapture capture;
        failure = routetest::failureText([&] { merge->consolidatedMergeRoute(drive, 11); });
        trace = capture.standardError();
    }
    undo->endUndoGrouping();
    EXPECT_EQ(failure, QStringLiteral("the document went away"));
    EXPECT_EQ(merge->snapshotLevel(), 0u);
    // The route's part of the network was saved and traced on the way out.
    const QStringList saved = linesContaining(trace, QStringLiteral("saveSnapshot.savedSerializedState 0x"));
    EXPECT_EQ(saved.size(), 1) << trace.toStdString();
    // The steps made before the failure stay, and undo like any others.
    expectInvariants();
    EXPECT_FALSE(dictionaryForm() == before);
    undo->undo();
    expectInvariants();
    EXPECT_TRUE(dictionaryForm() == before);
}

TEST_F(MRModelMergeControllerConsolidatedMergeTest, BrokenExpectationsOfTheRouteMerge)
{
    const auto outside = routetest::routeWith(P, {pq});
    // A route of no sections has no track to place it.
    const auto bare = routetest::routeWith(P, {});
    model->addRoute(bare);
    const struct
    {
        std::function<void()> call;
        QString failure;
    } cases[] = {
        {[&] { merge->consolidatedMergeRoute(nullptr, 15); }, QStringLiteral("#ensure failed for route")},
        {[&] { merge->consolidatedMergeRoute(outside, 15); },
         QStringLiteral("#ensure failed for [_modelController containsRoute:route]")},
        {[&] { merge->consolidatedMergeRoute(bare, 15); }, QStringLiteral("#ensure failed for [route hasCoordinates]")},
        {[&] { merge->splitRoute(nullptr, WayPoints{P}); }, QStringLiteral("#ensure failed for route")},
        {[&] { merge->splitRoute(outside, WayPoints{P}); },
         QStringLiteral("#ensure failed for [_modelController containsRoute:route]")},
        {[&] { merge->splitRoute(outside, Sections{pq}); },
         QStringLiteral("#ensure failed for [_modelController containsRoute:route]")},
        {[&] { merge->splitRoute(road, Sections{routetest::section(P, R)}); },
         QStringLiteral("#ensure failed for [_modelController containsSections:sections]")},
        {[&] { merge->splitSelfForRoute(nullptr); }, QStringLiteral("#ensure failed for route")},
        {[&] { merge->consolidatedMergeWayPoint(nullptr); }, QStringLiteral("#ensure failed for wayPoint")},
        {[&] { merge->consolidatedMergeSection(nullptr); }, QStringLiteral("#ensure failed for section")},
        {[&] { merge->consolidatedMergeSection(routetest::section(P, R)); },
         QStringLiteral("#ensure failed for [_modelController containsSection:section]")},
    };
    for (const auto &c : cases) {
        expectNoChange([&] { EXPECT_EQ(routetest::failureText(c.call), c.failure); });
        EXPECT_EQ(merge->snapshotLevel(), 0u);
    }
}

// ---- Route splits ----

TEST_F(MRModelMergeControllerConsolidatedMergeTest, SplitARouteAtWayPoints)
{
    const auto far = added(500, 500, "W");
    expectNoChange([&] {
        EXPECT_FALSE(merge->splitRoute(road, WayPoints{}));
        // A way point no section passes splits nothing.
        EXPECT_FALSE(merge->splitRoute(road, WayPoints{far, P, R}));
    });
    const auto M = added(0, 1500, "M");
    const auto N = added(2, 400, "N");
    modeltest::MergeTaskRecorder recorder;
    listenWith(recorder);
    expectUndoRoundTrip([&] { EXPECT_TRUE(merge->splitRoute(road, WayPoints{far, M, N})); },
                        [&] {
                            EXPECT_EQ(routetest::RouteNetwork::walk(*road), (QStringList{"P", "N", "Q", "M", "R"}));
                            EXPECT_FALSE(model->containsSection(pq.get()));
                            EXPECT_FALSE(model->containsSection(qr.get()));
                        });
    // Each split tells the delegate, and so does each merge of the pieces that follows it.
    EXPECT_EQ(recorder.tasks.count(QStringLiteral("splitRoute:atWayPoints:")), 2) << recorder.tasks.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(recorder.tasks.count(QStringLiteral("mergeSections:withSections:settleIntermediate:")), 4);
}

TEST_F(MRModelMergeControllerConsolidatedMergeTest, SplitARouteWithSections)
{
    const auto across = addAcross();
    expectNoChange([&] {
        EXPECT_FALSE(merge->splitRoute(across, Sections{}));
        // A route section does not split with itself, nor with a section it does not overlap.
        EXPECT_FALSE(merge->splitRoute(road, Sections{pq, qr}));
    });
    // Settled sections of the route stay as they are.
    merge->setSettledSections({xy});
    expectNoChange([&] { EXPECT_FALSE(merge->splitRoute(across, Sections{pq})); });
    merge->setSettledSections({});

    ActingDelegate delegate;
    listenWith(delegate);
    expectUndoRoundTrip([&] { EXPECT_TRUE(merge->splitRoute(across, Sections{pq})); },
                        [&] {
                            EXPECT_FALSE(model->containsSection(pq.get()));
                            EXPECT_FALSE(model->containsSection(xy.get()));
                            // Both routes now pass the two places where the overlap begins and ends.
                            const auto acrossStops = across->arrangedWayPoints();
                            const auto roadStops = road->arrangedWayPoints();
                            ASSERT_EQ(acrossStops.size(), 4);
                            EXPECT_TRUE(roadStops.contains(acrossStops.at(1)));
                            EXPECT_TRUE(roadStops.contains(acrossStops.at(2)));
                        });
    EXPECT_EQ(tasks(delegate).first(), QStringLiteral("splitRoute:withSections:"));
    EXPECT_EQ(merge->snapshotLevel(), 0u);
}

TEST_F(MRModelMergeControllerConsolidatedMergeTest, SplitTheSelfCrossingsOfARoute)
{
    // From U north to 400 m, back south 3 m east of the way out to 100 m, then away east to V.
    const auto U = routetest::wayPoint(3000, 0, QStringLiteral("U"));
    const auto V = routetest::wayPoint(3300, 100, QStringLiteral("V"));
    const auto outAndBack = routetest::section(
        U,
        V,
        {routetest::at(3000, 100), routetest::at(3000, 200), routetest::at(3000, 300), routetest::at(3000, 400),
         routetest::at(3003, 300), routetest::at(3003, 200), routetest::at(3003, 100), routetest::at(3100, 100),
         routetest::at(3200, 100)});
    const auto loop = routetest::routeWith(U, {outAndBack});
    model->addRoute(loop);
    expectNoChange([&] { EXPECT_FALSE(merge->splitSelfForRoute(road)); });
    modeltest::MergeTaskRecorder recorder;
    listenWith(recorder);
    expectUndoRoundTrip([&] { EXPECT_TRUE(merge->splitSelfForRoute(loop)); },
                        [&] {
                            EXPECT_FALSE(model->containsSection(outAndBack.get()));
                            EXPECT_EQ(loop->startWayPoint(), U);
                            EXPECT_EQ(loop->lastWayPoint(), V);
                            EXPECT_GE(loop->sections().size(), 3);
                        });
    // The section and each of its pieces were examined.
    EXPECT_GE(recorder.tasks.count(QStringLiteral("splitSelfForRoute:")), 4) << recorder.tasks.join(QLatin1Char(' ')).toStdString();
    expectNoChange([&] { EXPECT_FALSE(merge->splitSelfForRoute(loop)); });
}

// ---- Single way points and sections ----

TEST_F(MRModelMergeControllerConsolidatedMergeTest, MergeSingleWayPoints)
{
    EXPECT_TRUE(merge->consolidatedMergeWayPoints({}).isEmpty());
    // N lies beside P-Q and splits it; O lies beside Q and takes its place.
    const auto N = added(2, 400, "N");
    const auto O = added(3, 1000, "O");
    WayPoints result;
    expectUndoRoundTrip([&] { result = merge->consolidatedMergeWayPoints({N, O}); },
                        [&] {
                            EXPECT_EQ(result, (WayPoints{N, O}));
                            EXPECT_FALSE(model->containsWayPoint(Q.get()));
                            EXPECT_EQ(routetest::RouteNetwork::walk(*road), (QStringList{"P", "N", "O", "R"}));
                        });
}

TEST_F(MRModelMergeControllerConsolidatedMergeTest, MergeASingleSectionThroughATemporaryRoute)
{
    EXPECT_TRUE(merge->consolidatedMergeSections({}).isEmpty());
    // The section of the drive, without its route.
    addDrive();
    undo->disableUndoRegistration();
    model->removeRoute(model->routes().last());
    undo->enableUndoRegistration();
    ASSERT_TRUE(model->containsSection(st.get()));
    const auto routes = model->routes();
    MRSectionPtr result;
    expectUndoRoundTrip([&] { result = merge->consolidatedMergeSection(st); },
                        [&] {
                            ASSERT_TRUE(result);
                            EXPECT_TRUE(model->containsSection(result.get()));
                            EXPECT_EQ(model->routes(), routes);
                            EXPECT_FALSE(model->containsSection(st.get()));
                        });
    EXPECT_EQ(merge->snapshotLevel(), 0u);
}

TEST_F(MRModelMergeControllerConsolidatedMergeTest, MergingSectionsSkipsThoseThatVanishedOnTheWay)
{
    // Merging P-Q (taken first) cuts X-Y where the two overlap: X-Y is gone by its turn.
    addAcross();
    const Sections given{xy, pq};
    Sections result;
    expectUndoRoundTrip([&] { result = merge->consolidatedMergeSections(given); },
                        [&] {
                            EXPECT_FALSE(model->containsSection(xy.get()));
                            EXPECT_EQ(merge->mappedSection(xy), nullptr);
                            EXPECT_EQ(result, merge->mappedSections(given));
                            EXPECT_TRUE(model->containsSections(result));
                        });
}

// ---- Lifecycle and settings ----

TEST_F(MRModelMergeControllerConsolidatedMergeTest, DisposingLetsGoOfTheDelegateAndTheModel)
{
    auto delegate = std::make_shared<modeltest::MergeTaskRecorder>();
    const std::weak_ptr<modeltest::MergeTaskRecorder> watched = delegate;
    merge->setUiDelegate(delegate);
    delegate.reset();
    const long modelUses = model.use_count();
    merge->dispose();
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(merge->modelController(), nullptr);
    EXPECT_EQ(model.use_count(), modelUses - 1);
    EXPECT_EQ(merge->mappedRoute(road), nullptr);

    // Going away disposes first.
    auto other = MRModelMergeController::modelMergeControllerModelController(model);
    auto second = std::make_shared<modeltest::MergeTaskRecorder>();
    const std::weak_ptr<modeltest::MergeTaskRecorder> watchedSecond = second;
    other->setUiDelegate(second);
    second.reset();
    other.reset();
    EXPECT_TRUE(watchedSecond.expired());
    EXPECT_EQ(model.use_count(), modelUses - 1);
}

TEST(MRModelMergeControllerDefaults, TheMergeModeDefaultsToOne)
{
    EXPECT_EQ(MRMergeOptionsPreferencesKey, QStringLiteral("MRMergeOptions"));
    auto &defaults = platform::UserDefaults::standard();
    defaults.removeObjectForKey(MRMergeOptionsPreferencesKey);
    MRModelMergeController::registerDefaults();
    EXPECT_EQ(defaults.integerForKey(MRMergeOptionsPreferencesKey), 1);
    // The user's choice stands over the registered default.
    defaults.setInteger(3, MRMergeOptionsPreferencesKey);
    MRModelMergeController::registerDefaults();
    EXPECT_EQ(defaults.integerForKey(MRMergeOptionsPreferencesKey), 3);
    defaults.removeObjectForKey(MRMergeOptionsPreferencesKey);
    EXPECT_EQ(defaults.integerForKey(MRMergeOptionsPreferencesKey), 1);
}

// ---- Events during a merge ----

class KeyCountingWidget : public QWidget
{
public:
    int keyPresses = 0;
    int clicks = 0;

protected:
    void keyPressEvent(QKeyEvent *) override { ++keyPresses; }
    void mousePressEvent(QMouseEvent *) override { ++clicks; }
};

TEST_F(MRModelMergeControllerConsolidatedMergeTest, DuringAMergeOnlyEventsThatAreNotUserInputAreHandled)
{
    KeyCountingWidget widget;
    widget.show();
    const auto M = added(0, 1500, "M");
    modeltest::MergeEventPump pump;
    listenWith(pump);
    bool queuedCallRan = false;
    bool timerFired = false;
    bool inputWaitedDuringMerge = false;
    QCoreApplication::postEvent(&widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier));
    QCoreApplication::postEvent(&widget, new QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5),
                                                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QMetaObject::invokeMethod(
        qApp, [&] { queuedCallRan = true; }, Qt::QueuedConnection);
    QTimer::singleShot(0, qApp, [&] {
        timerFired = true;
        inputWaitedDuringMerge = widget.keyPresses == 0 && widget.clicks == 0;
    });

    undo->beginUndoGrouping();
    EXPECT_TRUE(merge->splitRoute(road, WayPoints{M}));
    undo->endUndoGrouping();
    EXPECT_EQ(pump.tasks.first(), QStringLiteral("splitRoute:atWayPoints:"));
    EXPECT_TRUE(queuedCallRan);
    EXPECT_TRUE(timerFired);
    EXPECT_TRUE(inputWaitedDuringMerge);
    EXPECT_EQ(widget.keyPresses, 0);
    EXPECT_EQ(widget.clicks, 0);
    expectInvariants();

    // Once the merge is over, the input is handled.
    merge->setUiDelegate(nullptr);
    EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return widget.keyPresses == 1 && widget.clicks == 1; }, 5000));
}

} // namespace MRModelMergeControllerConsolidatedMergeTestsFile
