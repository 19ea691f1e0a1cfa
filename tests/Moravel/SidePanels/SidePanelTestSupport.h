#pragma once

#include "Document/MyDocument.h"
#include "Document/MRDocumentMap.h"
#include "Document/SidePanelDoubles.h"
#include "GeoViewPackage/MapView.h"
#include "HVActionToolbar.h"
#include "HVActionToolbarItem.h"
#include "HVBackgroundView.h"
#include "HVTaskQueue.h"
#include "ManualClockScope.h"
#include "MRRoute.h"
#include "RouteFixtures.h"
#include "SidePanels/MRContentViewHost.h"
#include "SidePanels/MREditorControllerRemoving.h"
#include "SidePanels/MRPanelEditorController.h"
#include "SidePanels/MRSwitchPanelController.h"

#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

// Panels, hosts and a document for the side-panel tests.
namespace sidepaneltest {

// A route of one straight section, 100 m long.
inline std::shared_ptr<MRRoute> straightRoute(double offset = 0)
{
    return MRRoute::routeWithSection(
        routetest::section(routetest::wayPoint(offset, 0), routetest::wayPoint(offset + 100, 0)));
}

// An editor panel with a content view built in code: a label over a view, and one toolbar item.
class TestPanel : public MRPanelEditorController
{
public:
    using MRPanelEditorController::MRPanelEditorController;

    QString windowNibName() const override { return QStringLiteral("TestPanel"); }
    void reloadActionToolbar(HVActionToolbar *toolbar) override
    {
        ++toolbarReloads;
        toolbar->addItem(new HVActionToolbarItem(QStringLiteral("testItem")));
    }

    // Open for the tests.
    using MRPanelEditorController::registerAction;

    QLabel *label = nullptr;
    QWidget *below = nullptr;
    int toolbarReloads = 0;
    bool installsToolbar = false;

protected:
    void loadWindow() override
    {
        auto *view = new QWidget;
        view->resize(200, 300);
        label = new QLabel(view);
        label->setWordWrap(true);
        label->setGeometry(10, 10, 120, 20);
        below = new QWidget(view);
        below->setGeometry(10, 40, 120, 200);
        setCentralWidget(view);
    }
    void setupViews() override
    {
        if (installsToolbar)
            installActionToolbar();
    }
};

// A switch panel with a switch bar of two buttons (tags 0 and 1) over its content area, that
// records what the switching asks of it.
class TestSwitch : public MRSwitchPanelController
{
public:
    void loadView() override
    {
        auto *view = new QWidget;
        auto *layout = new QVBoxLayout(view);
        auto *bar = new HVBackgroundView(QRectF(0, 0, 200, 30));
        for (int tag : {0, 1}) {
            auto *button = new QPushButton(QString::number(tag), bar);
            button->setProperty("tag", tag);
            buttons.append(button);
        }
        auto *content = new QWidget;
        content->setFixedSize(200, 300);
        layout->addWidget(bar);
        layout->addWidget(content);
        setSwitchBar(bar);
        setContentArea(content);
        setView(view);
    }
    bool canTogglePanelViewToIndex(unsigned long index) override
    {
        log << QStringLiteral("can %1").arg(index);
        return allowsSwitch;
    }
    void installControllerForPanelIndex(unsigned long index) override { log << QStringLiteral("install %1").arg(index); }
    void updateForPanel(unsigned long index) override
    {
        log << QStringLiteral("update %1").arg(index);
        MRSwitchPanelController::updateForPanel(index);
    }

    QList<QPushButton *> buttons;
    QStringList log;
    bool allowsSwitch = true;
};

// A delegate of editor panels other than the document: it shows views in a content area of its
// own and records what the panels tell it.
class RecordingHost : public HVWindowControllerDelegate, public MRContentViewHost, public MREditorControllerRemoving
{
public:
    void windowControllerWillClose(HVWindowController *) override { log << QStringLiteral("willClose"); }
    void windowControllerDidClose(HVWindowController *) override { log << QStringLiteral("didClose"); }
    void installContentView(QWidget *view) override
    {
        log << QStringLiteral("installContentView");
        installed = view;
    }
    void removeEditorController(MRPanelEditorController *) override { log << QStringLiteral("removeEditorController"); }

    QStringList log;
    QWidget *installed = nullptr;
};

// The route document with presented errors recorded instead of shown.
class PanelDocument : public MyDocument
{
public:
    static std::shared_ptr<PanelDocument> make()
    {
        auto document = std::make_shared<PanelDocument>();
        document->init();
        return document;
    }

    bool presentError(const platform::Error &error) override
    {
        errors << error.code();
        presented << error;
        return answer;
    }

    QList<qint64> errors;
    // The errors themselves, for the options they offer.
    QList<platform::Error> presented;
    bool answer = false;
};

// A document with a map view and the left column's pane stack, and deferred work on the test
// clock.
class DocumentFixture
{
public:
    DocumentFixture()
    {
        document->panelHost().setPaneController(stack);
        map.resize(400, 300);
        document->setMapView(&map);
    }
    ~DocumentFixture()
    {
        document->map().setPreviewRoute(nullptr);
        document->setMapView(nullptr);
        document->dispose();
    }

    // Advances the test clock and lets the main task queue run what is due.
    void advance(double seconds)
    {
        clock.advanceSeconds(seconds);
        HVTaskQueue::defaultMainQueue()->updateFromTimer();
    }

    ManualClockScope clock;
    MapView map;
    std::shared_ptr<sidepaneldoubles::PaneStackDouble> stack = std::make_shared<sidepaneldoubles::PaneStackDouble>();
    std::shared_ptr<PanelDocument> document = PanelDocument::make();
};

} // namespace sidepaneltest
