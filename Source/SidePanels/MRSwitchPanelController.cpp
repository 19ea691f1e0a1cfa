/*
 * Shows one panel at a time in a content area and keeps the index of the current one. A button
 * press enters togglePanelView(), which asks whether the switch is allowed, has the subclass
 * install the panel, and then updates the index and buttons. Installed panels hand their view to
 * installContentView(), which replaces what the area held. A cross-fade runs apart from that path,
 * and its end detaches the old view. Closing tells the document last.
 */
#include "MRSwitchPanelController.h"

#include "GeoViewPackage/MapView.h"
#include "HVActionToolbar.h"
#include "HVBackgroundView.h"
#include "HVDebug.h"
#include "HVViewStyle.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <QWidget>

MRSwitchPanelController::MRSwitchPanelController(QWidget *parent)
    : HVViewControllerMRV(parent)
{
}

MRSwitchPanelController::MRSwitchPanelController(const QString &nibName, platform::Bundle *nibBundle, QWidget *parent)
    : HVViewControllerMRV(nibName, nibBundle, parent)
{
}

MRSwitchPanelController::~MRSwitchPanelController()
{
    // Stopping here runs animationDidEnd() while the members it uses still exist; the group, a
    // child of this object, would otherwise live until the QObject base is destroyed.
    if (_animation)
        _animation->stop();
}

HVBackgroundView *MRSwitchPanelController::switchBar() const
{
    return _ibSwitchBar.data();
}

void MRSwitchPanelController::setSwitchBar(HVBackgroundView *switchBar)
{
    _ibSwitchBar = switchBar;
}

void MRSwitchPanelController::viewDidLoad()
{
    HVViewControllerMRV::viewDidLoad();
    // Styling needs the bar to be set while the view is built; a subclass without one simply goes
    // without.
    if (!_ibSwitchBar)
        return;
    _ibSwitchBar->setGradientType(1);
    _ibSwitchBar->setBorderColor(HVViewStyle::sharedDefaultStyle()->paneFrameColor());
    _ibSwitchBar->setBorderWidth(1.0);
    _ibSwitchBar->setBorderEdges(SwitchBarBorderEdges);
}

// ---- Switching ----

void MRSwitchPanelController::togglePanelView(QObject *sender)
{
    const QVariant tag = sender ? sender->property("tag") : QVariant();
    // A sender without a tag, or no sender, requests the current index, so only the buttons are
    // refreshed.
    const unsigned long requested = tag.isValid() ? tag.toULongLong() : _currentPanelIndex;
    unsigned long shown = _currentPanelIndex;
    if (requested != _currentPanelIndex && canTogglePanelViewToIndex(requested)) {
        // The current index still names the old panel during the install. Going from 0 to 2, a
        // subclass can find panel 0 through it until updateForPanel(2) runs.
        installControllerForPanelIndex(requested);
        shown = requested;
    }
    // A refused switch puts the buttons back to the panel still shown.
    updateForPanel(shown);
}

bool MRSwitchPanelController::canTogglePanelViewToIndex(unsigned long)
{
    return true;
}

void MRSwitchPanelController::installControllerForPanelIndex(unsigned long)
{
}

void MRSwitchPanelController::updateForPanel(unsigned long index)
{
    setCurrentPanelIndex(index);
}

QObject *MRSwitchPanelController::viewControllerForPanelIndex(unsigned long)
{
    return nullptr;
}

// ---- The content area ----

void MRSwitchPanelController::installContentView(QWidget *view)
{
    if (!_ibContentView) {
        hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("#ensure failed for contentView"));
        return;
    }
    // Clearing comes before the null check, so passing null empties the area.
    clearContentView();
    if (!view)
        return;
    // A layout keeps the panel filling the area when the area is laid out or resized later, as
    // it is when a panel is installed before the pane first shows.
    auto *layout = _ibContentView->layout();
    if (!layout) {
        layout = new QVBoxLayout(_ibContentView);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    view->setParent(_ibContentView);
    layout->addWidget(view);
    // The layout applies its geometry only when activated, so the view gets its full size at once.
    view->setGeometry(_ibContentView->rect());
    view->show();
}

void MRSwitchPanelController::clearContentView()
{
    if (!_ibContentView)
        return;
    // A copy: taking a view out changes the list of children.
    const QList<QWidget *> views = _ibContentView->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *subview : views) {
        subview->hide();
        // Unparenting deletes nothing: the area gives up ownership, and the view lives on for
        // whoever holds it. The layout drops its item by itself.
        subview->setParent(nullptr);
    }
}

void MRSwitchPanelController::animateFromView(QWidget *oldView, QWidget *newView)
{
    // Stopping a running fade ends it through its stateChanged handler, so its old view is
    // detached before _animatedOldView is overwritten below.
    if (_animation)
        _animation->stop();
    auto *group = new QParallelAnimationGroup(this);
    const auto fade = [group](QWidget *view, qreal from, qreal to) {
        // Either view may be null, which leaves a plain fade in or fade out.
        if (!view)
            return;
        auto *effect = new QGraphicsOpacityEffect(view);
        effect->setOpacity(from);
        view->setGraphicsEffect(effect);
        auto *animation = new QPropertyAnimation(effect, "opacity", group);
        animation->setStartValue(from);
        animation->setEndValue(to);
        group->addAnimation(animation);
    };
    fade(oldView, 1.0, 0.0);
    fade(newView, 0.0, 1.0);
    _animation = group;
    _animatedOldView = oldView;
    // A fade that runs out reaches animationDidEnd() through both signals; the second call finds
    // the pointers already null and changes nothing.
    connect(group, &QAbstractAnimation::finished, this, &MRSwitchPanelController::animationDidEnd);
    // Stopping ends the fade as finishing does.
    connect(group, &QAbstractAnimation::stateChanged, this, [this, group](QAbstractAnimation::State state) {
        if (state == QAbstractAnimation::Stopped && _animation == group)
            animationDidEnd();
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void MRSwitchPanelController::animationDidEnd()
{
    if (_animatedOldView) {
        // Removing the effect deletes it, so the view is opaque again if it is shown later.
        _animatedOldView->setGraphicsEffect(nullptr);
        _animatedOldView->hide();
        _animatedOldView->setParent(nullptr);
    }
    _animatedOldView = nullptr;
    _animation = nullptr;
}

// ---- Closing ----

void MRSwitchPanelController::closeView(QObject *sender)
{
    if (isClosed())
        return;
    // Closing disposes the panel, which drops the document.
    const MRRouteDocumentInterfaces document = routeDocument();
    HVViewControllerMRV::closeView(sender);
    if (document)
        document.window->windowControllerDidClose(this);
}

void MRSwitchPanelController::dispose()
{
    // Cleared before the base disposes, so code reached from there gets an empty routeDocument().
    _document = nullptr;
    HVViewControllerMRV::dispose();
}
