#pragma once

#include "MRPanelEditorController.h"

#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QTableView>

#include <memory>

class HVExtendedArrayController;
class HVKeyValueObserver;
class HVKeyValueObserverChange;
class MRRoute;

namespace platform {
class ArrayControllerTableModel;
}

// A nested picker pane that lists routes and hands the chosen one back to the editor that opened
// it (the local network route editor picks a route to append with it). The editor is its
// delegate: it shows the pane (MREditorPaneHost), takes it away again when the pane closes
// (MREditorControllerRemoving) and receives the choice (MREditorControllerCommitting); a delegate
// lacking one of them is a failed check when the pane's views are set up. Each selection change
// previews the selected route on the document's map. Main thread only.
class RouteSelectionController : public MRPanelEditorController
{
    Q_OBJECT

public:
    static inline const QString NibName = QStringLiteral("RouteSelection");
    static inline const QString ChooseSelectionAction = QStringLiteral("chooseSelection:");

    explicit RouteSelectionController(HVWindowControllerDelegate *delegate = nullptr);
    ~RouteSelectionController() override;

    QString windowNibName() const override;

    // The routes to choose from, as the list shows them.
    const QList<std::shared_ptr<MRRoute>> &contentRoutes() const { return _contentRoutes; }
    void setContentRoutes(const QList<std::shared_ptr<MRRoute>> &routes);

    // The last selected route of the list, or nullptr.
    std::shared_ptr<MRRoute> selectedRoute() const;
    // Previews the selected route on the document's map (none when nothing is selected).
    void updateForRouteSelectionChange(const std::shared_ptr<HVKeyValueObserverChange> &change);
    // Hands the selected route (null when none) to the delegate, then closes the pane.
    void chooseSelection(QObject *sender);

    HVExtendedArrayController *routesArrayController() const { return ibRoutesArrayController.get(); }
    QTableView *routesTableView() const { return _routesTableView; }
    QPushButton *chooseButton() const { return _chooseButton; }
    QPushButton *cancelButton() const { return _cancelButton; }

protected:
    void loadWindow() override;
    void setupViews() override;
    void setupBindings() override;
    void teardownBindings() override;

private:
    void disposeObserver();

    std::shared_ptr<HVExtendedArrayController> ibRoutesArrayController;
    QList<std::shared_ptr<MRRoute>> _contentRoutes;
    std::shared_ptr<HVKeyValueObserver> _routesControllerObserver;
    QPointer<QTableView> _routesTableView;
    QPointer<platform::ArrayControllerTableModel> _routesTableModel;
    QPointer<QPushButton> _chooseButton;
    QPointer<QPushButton> _cancelButton;
};
