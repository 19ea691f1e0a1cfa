#pragma once

#include "MRModelController.h"
#include "MRModelMergeControllerUIDelegate.h"

#include "HVUndoManager.h"
#include "ModelTestSupport.h"
#include "RouteNetworkFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace modeltest {

using namespace routetest;

// A document's model controller with its three array controllers attached, over a small
// network: A-B-C-D in a row and E off to the side.
class ModelControllerFixture : public ::testing::Test
{
public:
    void SetUp() override
    {
        model = std::make_shared<MRModelController>();
        model->setUndoManager(std::make_shared<HVUndoManager>());
        model->setWayPointsController(std::make_shared<platform::ArrayController>(platform::ObjectList()));
        model->setSectionsController(std::make_shared<platform::ArrayController>(platform::ObjectList()));
        model->setRoutesController(std::make_shared<platform::ArrayController>(platform::ObjectList()));
        net.add(QStringLiteral("A"), 8.50, 47.30);
        net.add(QStringLiteral("B"), 8.51, 47.31);
        net.add(QStringLiteral("C"), 8.52, 47.30);
        net.add(QStringLiteral("D"), 8.53, 47.31);
        net.add(QStringLiteral("E"), 8.54, 47.32);
    }

    void TearDown() override
    {
        if (model)
            model->dispose();
    }

    MRSectionPtr section(const char *a, const char *b) { return net.section(QString::fromUtf8(a), QString::fromUtf8(b)); }
    std::shared_ptr<MRWayPoint> wp(const char *name) { return net.at(QString::fromUtf8(name)); }

    // The rules every mutation keeps: the elements name this controller, sections' and routes'
    // way points and routes' sections are in the model, and route identifiers are unique.
    void expectInvariants() const
    {
        const auto wayPoints = model->wayPoints();
        const auto sections = model->sections();
        const auto routes = model->routes();
        const MRModelControlling *controller = model.get();
        for (const auto &wayPoint : wayPoints)
            EXPECT_EQ(wayPoint->modelController().get(), controller) << wayPoint->name().toStdString();
        for (const auto &section : sections) {
            EXPECT_EQ(section->modelController().get(), controller);
            EXPECT_TRUE(model->containsWayPoint(section->startWayPoint().get()));
            EXPECT_TRUE(model->containsWayPoint(section->endWayPoint().get()));
        }
        QSet<QString> identifiers;
        for (const auto &route : routes) {
            EXPECT_EQ(route->modelController().get(), controller);
            EXPECT_TRUE(model->containsWayPoint(route->startWayPoint().get()));
            EXPECT_TRUE(model->containsWayPoint(route->lastWayPoint().get()));
            for (const auto &section : route->sections())
                EXPECT_TRUE(model->containsSection(section.get()));
            EXPECT_FALSE(identifiers.contains(route->identifier())) << route->identifier().toStdString();
            identifiers.insert(route->identifier());
        }
    }

    // The dictionary form of the whole network, its elements in the order of their ids: the undo
    // oracle compares it before an edit and after its undo.
    QVariantMap dictionaryForm() const
    {
        // The track points' distances are filled in when first needed; fill them now, so that
        // forms taken before and after an edit that needed them tell the same.
        for (const auto &section : model->sections())
            section->geoPointAtDistance(0);
        const auto snapshot = std::make_shared<MRModelSnapshot>();
        snapshot->setWaypoints(byID(model->wayPoints()));
        snapshot->setSections(byID(model->sections()));
        snapshot->setRoutes(byID(model->routes()));
        QVariantMap contents = snapshot->serialize().value(MRModelSnapshot::ContentsKey).toMap();
        contents.remove(MRModelSnapshot::IDKey);
        return contents;
    }

    // The undo oracle: the edit, made as one undo step, keeps the model's rules and is undone
    // to the very form the network had before it (and redone to the form after it).
    void expectUndoRoundTrip(const std::function<void()> &edit, const std::function<void()> &checkAfter)
    {
        platform::UndoManager *undo = model->undoManager();
        const QVariantMap before = dictionaryForm();
        undo->beginUndoGrouping();
        edit();
        undo->endUndoGrouping();
        expectInvariants();
        checkAfter();
        const QVariantMap after = dictionaryForm();
        EXPECT_FALSE(after == before) << "the edit changed nothing";
        ASSERT_TRUE(undo->canUndo());
        undo->undo();
        expectInvariants();
        EXPECT_TRUE(dictionaryForm() == before) << "the dictionary form after undo differs";
        ASSERT_TRUE(undo->canRedo());
        undo->redo();
        expectInvariants();
        EXPECT_TRUE(dictionaryForm() == after) << "the dictionary form after redo differs";
    }

    template<typename T>
    static QList<std::shared_ptr<T>> byID(QList<std::shared_ptr<T>> list)
    {
        std::sort(list.begin(), list.end(), [](const std::shared_ptr<T> &a, const std::shared_ptr<T> &b) {
            return a->serializedObjectID() < b->serializedObjectID();
        });
        return list;
    }

    // The array controllers neither select what is added nor fill an empty selection, so that
    // the selection is only what the operations themselves choose.
    void leaveSelectionToOperations()
    {
        for (const auto &controller : {model->wayPointsController(), model->sectionsController(), model->routesController()}) {
            controller->setSelectsInsertedObjects(false);
            controller->setAvoidsEmptySelection(false);
        }
    }

    std::shared_ptr<MRModelController> model;
    RouteNetwork net;
};

// A merge delegate that writes down the tasks it hears about.
class MergeTaskRecorder : public MRModelMergeControllerUIDelegate
{
public:
    void modelMergeController(MRModelMergeController *, const QString &processingTask) override
    {
        tasks.append(processingTask);
    }
    QStringList tasks;
};

// A merge delegate as the route document is to implement one: it writes down the tasks and lets
// the program handle its pending events, all but user input, so that no command can run while
// the merge is under way. The window system's input stays queued through
// ExcludeUserInputEvents; input events posted by the program itself pass that flag, so they are
// held here while the events are handled and posted again afterwards: they are handled once the
// merge is over and the event loop runs again.
class MergeEventPump : public MergeTaskRecorder
{
public:
    void modelMergeController(MRModelMergeController *controller, const QString &processingTask) override
    {
        MergeTaskRecorder::modelMergeController(controller, processingTask);
        InputHolder holder;
        QCoreApplication::instance()->installEventFilter(&holder);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QCoreApplication::instance()->removeEventFilter(&holder);
        holder.postHeldEvents();
    }

private:
    class InputHolder : public QObject
    {
    public:
        bool eventFilter(QObject *receiver, QEvent *event) override
        {
            if (!event->isInputEvent() && event->type() != QEvent::Shortcut)
                return false;
            _held.emplace_back(QPointer<QObject>(receiver), std::unique_ptr<QEvent>(event->clone()));
            return true;
        }
        void postHeldEvents()
        {
            for (auto &[receiver, event] : _held)
                if (receiver)
                    QCoreApplication::postEvent(receiver, event.release());
            _held.clear();
        }

    private:
        std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> _held;
    };
};

} // namespace modeltest
