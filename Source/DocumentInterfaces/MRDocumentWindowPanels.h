#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class ASActivity;
class MRPanelController;
class MRRoute;
class QObject;
class QWidget;

// What a side panel, an import or the diary asks of the route document's window: the window
// itself, the side panels it shows one at a time and the source list above them, and the
// commands that hand a route or a course to another window or program. The route document
// implements it.
class MRDocumentWindowPanels
{
public:
    virtual ~MRDocumentWindowPanels() = default;

    virtual QWidget *documentWindow() const = 0;

    // ---- The side panels ----
    // Pushes the view on the pane stack of the open panel.
    virtual void pushEditorPane(QWidget *view) = 0;
    // A panel tells the document that it closed, so that the document lets it go.
    virtual void windowControllerDidClose(MRPanelController *panel) = 0;
    virtual void showInfoPane(QObject *sender) = 0;
    virtual void showDocumentSettings(QObject *sender) = 0;
    virtual void showMapModelMergePanelController(QObject *sender) = 0;
    // The route editor for the selected route.
    virtual void editRoute(QObject *sender) = 0;
    // (The workout import panes: MRDocumentWorkoutImportPanes, in ImportExport/.)

    // ---- The source list (the pane itself: MRDocumentSourcePane, in Diary/) ----
    virtual void updateSelectedToolbarItemForSourceController() = 0;
    virtual void showRouteInSourceView(const std::shared_ptr<MRRoute> &route) = 0;
    virtual void showActivityInBrowser(const std::shared_ptr<ASActivity> &activity) = 0;

    // ---- Other windows and programs ----
    virtual void showDiaryWindow(QObject *sender) = 0;
    // The save sheet for exported data; the completion runs once the data is written.
    virtual void exportWithSaveFileName(const QString &name, const QByteArray &data, const QString &type,
                                        const std::function<void()> &completion) = 0;
    // Starts the helper program the user chose for reading GPS units.
    virtual void launchHelperApplication(QObject *sender) = 0;
    virtual void sendRouteToGoogleEarth(const std::shared_ptr<MRRoute> &route) = 0;
    virtual void sendCourseToGoogleEarth(QObject *sender) = 0;
    virtual void sendKMLToGoogleEarth(QObject *sender) = 0;
    virtual void sendGPXToGPSUnit(QObject *sender) = 0;
    virtual void showRoutesBrowser(QObject *sender) = 0;
    // The mode: 1 export to a file, 2 send to a GPS unit.
    virtual void showExportRoutesPane(unsigned long mode) = 0;
};
