/*
 * Decides whether the source panel may close and passes a view to the pane controller. The close
 * checks run over activePanelControllers(), which holds one panel at most, and ask it in the way
 * its type needs. The functions share _sourceController, and an empty one means that nothing
 * stands in the way of closing.
 */
#include "MyDocument.h"

#include "SidePanels/DocumentSourceController.h"
#include "SidePanels/DocumentStackedPaneController.h"
#include "SidePanels/MRPanelEditorController.h"
#include "SidePanels/MRSwitchPanelController.h"

// The side panels of the window's left column: one open at a time.

QList<std::shared_ptr<MRPanelController>> MyDocument::activePanelControllers() const
{
    QList<std::shared_ptr<MRPanelController>> panels;
    if (_sourceController)
        panels.append(_sourceController);
    return panels;
}

bool MyDocument::canClosePanelController(const std::shared_ptr<MRPanelController> &panel)
{
    if (!panel || panel->isClosed())
        return true;
    // A switch panel is asked whether it may go to NotFound, that is, to no panel at all. This
    // cast comes first, so a panel that is also an editor would be judged by this answer alone.
    if (const auto switchPanel = std::dynamic_pointer_cast<MRSwitchPanelController>(panel))
        return switchPanel->canTogglePanelViewToIndex(MRSwitchPanelController::NotFound);
    if (const auto editorPanel = std::dynamic_pointer_cast<MRPanelEditorController>(panel))
        return editorPanel->canClose();
    return true;
}

bool MyDocument::canCloseActivePanelController()
{
    for (const auto &panel : activePanelControllers()) {
        if (!canClosePanelController(panel))
            return false;
    }
    return true;
}

bool MyDocument::removePanelController(const std::shared_ptr<MRPanelController> &, const std::shared_ptr<MRPanelController> &)
{
    return false;
}

void MyDocument::removeSwitchPanelController(const std::shared_ptr<MRSwitchPanelController> &panel)
{
    // A panel other than the current source leaves the reference alone. The reset gives up only
    // the document's share of the ownership.
    if (panel && panel == _sourceController)
        _sourceController.reset();
}

void MyDocument::collectPanelControllers()
{
    _closedPanelControllers.clear();
}

void MyDocument::showEditorPane(QWidget *view)
{
    if (!_ibPaneController)
        return;
    if (view)
        _ibPaneController->pushRootPane(view, false, true);
    else
        _ibPaneController->removeAllPanes();
}

bool MyDocument::showSourcesSwitchPane()
{
    return canCloseActivePanelController();
}

void MyDocument::showInfoPane(QObject *)
{
}
