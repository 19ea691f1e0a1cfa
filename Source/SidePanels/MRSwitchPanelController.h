#pragma once

#include "MRContentViewHost.h"
#include "MRPanelController.h"
#include "MRRouteDocumentInterfaces.h"

#include "HVViewControllerMRV.h"
#include "HVWindowControllerDelegate.h"

#include <QAbstractAnimation>
#include <QPointer>

#include <limits>

class HVBackgroundView;
namespace platform {
class Document;
}
class QWidget;

// The base of the document window's switch panels: a switch bar of buttons over a content area
// that shows one of several panels at a time, chosen by a panel index. The route document pushes
// the switch panel's view as the root pane and opens it; the switch panel then opens side-panel
// editors with itself as their delegate, and they show their views in its content area.
//
// Subclasses build the view (switch bar and content area) in loadView(), and decide which panel
// belongs to which index, whether a switch is allowed and how the buttons show the current
// panel. A button of the switch bar carries the index it selects as its tag (widget property
// "tag"). Main thread only.
class MRSwitchPanelController : public HVViewControllerMRV,
                                public MRPanelController,
                                public HVWindowControllerDelegate,
                                public MRContentViewHost
{
    Q_OBJECT

public:
    // The index that asks whether the panel may leave every sub-panel.
    static constexpr unsigned long NotFound = static_cast<unsigned long>(std::numeric_limits<long>::max());
    // The view kit's edge bits of the switch bar's border: top and bottom.
    static constexpr unsigned SwitchBarBorderEdges = 40;

    explicit MRSwitchPanelController(QWidget *parent = nullptr);
    MRSwitchPanelController(const QString &nibName, platform::Bundle *nibBundle, QWidget *parent = nullptr);
    ~MRSwitchPanelController() override;

    bool isClosed() const override { return HVViewControllerMRV::isClosed(); }

    // Localises the view, then styles the switch bar.
    void viewDidLoad() override;

    // Switches to the panel of the button's tag when that is another panel and the switch is
    // allowed; in every case the buttons then show the panel that is shown.
    virtual void togglePanelView(QObject *sender);
    virtual bool canTogglePanelViewToIndex(unsigned long index);
    // Creates and opens the panel of the index; nothing here.
    virtual void installControllerForPanelIndex(unsigned long index);
    // Sets the current panel index; subclasses also update their buttons.
    virtual void updateForPanel(unsigned long index);
    // The controller of the panel; nullptr here.
    virtual QObject *viewControllerForPanelIndex(unsigned long index);

    // Shows the view alone in the content area, filling it.
    void installContentView(QWidget *view) override;
    void clearContentView();
    // Cross-fades from the old view to the new one; the old view leaves its superview at the end.
    void animateFromView(QWidget *oldView, QWidget *newView);
    bool isAnimating() const { return _animation != nullptr; }

    // Closes the switch panel (once) and tells its document.
    void closeView(QObject *sender) override;
    // Drops the document, then disposes as a view controller.
    void dispose() override;

    platform::Document *document() const { return _document; }
    virtual void setDocument(platform::Document *document) { _document = document; }
    // The document as a route document; empty without one.
    MRRouteDocumentInterfaces routeDocument() const { return MRRouteDocumentInterfaces(_document); }
    unsigned long currentPanelIndex() const { return _currentPanelIndex; }
    void setCurrentPanelIndex(unsigned long index) { _currentPanelIndex = index; }

    HVBackgroundView *switchBar() const;
    QWidget *contentArea() const { return _ibContentView; }

protected:
    // The outlets of the view, set by subclasses as they build it.
    void setSwitchBar(HVBackgroundView *switchBar);
    void setContentArea(QWidget *contentArea) { _ibContentView = contentArea; }

private:
    void animationDidEnd();

    QPointer<HVBackgroundView> _ibSwitchBar;
    QPointer<QWidget> _ibContentView;
    unsigned long _currentPanelIndex = 0;
    QPointer<QAbstractAnimation> _animation;
    QPointer<QWidget> _animatedOldView;
    // Not owned: the document owns its panels and outlives them.
    platform::Document *_document = nullptr;
};
