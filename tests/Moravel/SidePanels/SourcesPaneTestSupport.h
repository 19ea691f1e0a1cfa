#pragma once

#include "SidePanelTestSupport.h"

#include "ASActivity.h"
#include "HVExtendedArrayController.h"
#include "MRModelController.h"
#include "RouteNetworkFixture.h"
#include "Diary/DiaryBrowserController.h"
#include "Diary/DocumentSourceController.h"
#include "SidePanels/MapModelMergeEditorController.h"
#include "ImportExport/MRSidePanelFactory.h"
#include "SidePanels/RoutesBrowserController.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QWidget>

#include <memory>

// The sources pane of a document with real routes, and stand-ins for the browsers that other
// subsystems make: the diary browser and the tracks editor.
namespace sourcespanetest {

// An activity recorded on the route of the identifier.
class RouteActivity : public ASActivity
{
public:
    explicit RouteActivity(QString routeIdentifier)
        : _routeIdentifier(std::move(routeIdentifier))
    {
    }
    QString storedRouteIdentifier() const override { return _routeIdentifier; }

private:
    QString _routeIdentifier;
};

// The diary browser: the activity the test selected, and the selections asked of it.
class DiaryPanel : public DiaryBrowserController
{
public:
    using DiaryBrowserController::DiaryBrowserController;

    QString windowNibName() const override { return QStringLiteral("DiaryPanel"); }
    void setSelectedActivity(const std::shared_ptr<ASActivity> &selected) override
    {
        activity = selected;
        ++selections;
    }
    bool isVisible() const override { return true; }
    std::shared_ptr<ASActivity> selectedActivity() const override { return activity; }
    std::shared_ptr<MRWorkout> selectedWorkout() const override { return nullptr; }
    bool canDeleteSelection() const override { return false; }
    void deleteSelection(QObject *) override {}

    // Opening and editing as any panel: no store, no filters, no undo of the diary.
    void open(QObject *sender) override { MRPanelEditorController::open(sender); }
    void startEditing() override { MRPanelEditorController::startEditing(); }
    void finalizeEditing() override { MRPanelEditorController::finalizeEditing(); }
    void close() override { MRPanelEditorController::close(); }

    std::shared_ptr<ASActivity> activity;
    int selections = 0;

protected:
    // The real panel's views and bindings are not wanted here: only what the pane asks.
    void loadWindow() override { setCentralWidget(new QWidget); }
    void setupViews() override { MRPanelEditorController::setupViews(); }
    void setupLocalisation() override { MRPanelEditorController::setupLocalisation(); }
    void setupBindings() override { MRPanelEditorController::setupBindings(); }
    void teardownBindings() override { MRPanelEditorController::teardownBindings(); }
};

// The tracks editor, which, as the network-merge panel does, starts with a selection of its
// own: opening clears the model's selected section and way point.
class MergePanel : public MRPanelEditorController, public MapModelMergeEditorController
{
public:
    using MRPanelEditorController::MRPanelEditorController;

    QString windowNibName() const override { return QStringLiteral("MergePanel"); }
    std::shared_ptr<MRSection> selectedSection() const override { return nullptr; }
    void open(QObject *sender) override
    {
        MRPanelEditorController::open(sender);
        if (const auto model = modelController()) {
            model->setSelectedSection(nullptr);
            model->setSelectedWayPoint(nullptr);
        }
    }

protected:
    void loadWindow() override { setCentralWidget(new QWidget); }
};

// Makes the real sources pane and the stand-ins; remembers the browsers it made without
// keeping them alive. The next diary browser starts with nextActivity selected.
class SourcesFactory : public MRSidePanelFactory
{
public:
    std::shared_ptr<DocumentSourceController> documentSourceControllerWithNibName(const QString &) override
    {
        return std::make_shared<DocumentSourceController>();
    }
    std::shared_ptr<MRPanelEditorController> diaryBrowserWithDelegate(HVWindowControllerDelegate *delegate) override
    {
        auto made = MRPanelEditorController::paneControllerWithDelegate<DiaryPanel>(delegate);
        made->activity = nextActivity;
        ++diariesMade;
        diary = made;
        return made;
    }
    std::shared_ptr<MRPanelEditorController> mapModelMergeEditorWithDelegate(HVWindowControllerDelegate *delegate) override
    {
        auto made = MRPanelEditorController::paneControllerWithDelegate<MergePanel>(delegate);
        merge = made;
        return made;
    }

    std::shared_ptr<ASActivity> nextActivity;
    int diariesMade = 0;
    std::weak_ptr<DiaryPanel> diary;
    std::weak_ptr<MergePanel> merge;
};

// A document with the sources factory installed, the stored panel index cleared, and a network
// of four way points A to D in a row with the routes "AB" (A-B) and "ABC" (A-B-C) in its model.
class SourcesFixture : public sidepaneltest::DocumentFixture
{
public:
    SourcesFixture()
    {
        platform::UserDefaults::standard().removeObjectForKey(DocumentSourceController::IndexOfDefaultViewKey);
        MRSidePanelFactory::setFactory(factory);
        for (const auto &controller : {document->wayPointsController(), document->sectionsController(),
                                       document->routesController()}) {
            controller->setSelectsInsertedObjects(false);
            controller->setAvoidsEmptySelection(false);
        }
        model = document->modelController();
        net.add(QStringLiteral("A"), 8.50, 47.30);
        net.add(QStringLiteral("B"), 8.51, 47.30);
        net.add(QStringLiteral("C"), 8.52, 47.30);
        net.add(QStringLiteral("D"), 8.53, 47.30);
        ab = net.addRoute(*model, {QStringLiteral("A"), QStringLiteral("B")});
        ab->setName(QStringLiteral("AB"));
        abc = net.addRoute(*model, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        abc->setName(QStringLiteral("ABC"));
    }
    ~SourcesFixture()
    {
        // Closed as the document's own close does, so that no browser goes away open.
        document->panelHost().closePanelControllers(document->panelHost().activePanelControllers());
        MRSidePanelFactory::setFactory(nullptr);
        platform::UserDefaults::standard().removeObjectForKey(DocumentSourceController::IndexOfDefaultViewKey);
    }

    // The sources pane as the document opens it in its left column.
    std::shared_ptr<DocumentSourceController> openSources()
    {
        document->panelHost().showSourcesSwitchPane();
        return document->panelHost().sourceController();
    }

    std::shared_ptr<SourcesFactory> factory = std::make_shared<SourcesFactory>();
    std::shared_ptr<MRModelController> model;
    routetest::RouteNetwork net;
    MRRoutePtr ab;
    MRRoutePtr abc;
};

} // namespace sourcespanetest
