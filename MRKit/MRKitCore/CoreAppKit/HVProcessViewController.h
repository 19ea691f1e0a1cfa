#pragma once

#include "HVBackgroundView.h"
#include "HVCircularProgressIndicator.h"
#include "HVViewController.h"
#include "HVViewObjectFace.h"

#include <QPointer>
#include <QSizeF>

#include <functional>
#include <memory>

// Lays a busy overlay over another view while some work runs: a translucent background view
// that covers the view, with a spinning circular progress indicator in its middle. The overlay
// can appear at once or only after a delay, so that short work shows no spinner at all, and it
// can wrap a block that runs a second later and then removes the overlay.
//
// The overlay and its spinner are built on the first start and reused by later starts. The
// overlay follows the covered view's size; the spinner is centred once, when the overlay is
// built, and keeps that position.
//
// Delayed starts and action blocks go through the main task queue with the controller's face as
// their target: dispose() and destruction cancel them. Misuse (a second start while running, a
// missing view or attachment) is reported through the assertion hook and the controller goes on.
// Main thread only.
class HVProcessViewController : public HVViewController, protected HVViewObjectFace::Owner
{
    Q_OBJECT

public:
    enum ProcessViewControllerState : unsigned {
        ProcessViewControllerStateInitialized = 0,
        // A delayed start is queued.
        ProcessViewControllerStateWaiting = 1,
        ProcessViewControllerStateRunning = 2,
    };

    // Overlay schemes: 0 half-transparent white with a dark grey spinner, 1 and 2 half-transparent
    // black with a white spinner, others no background and the spinner's own colour. Control
    // sizes 0 and 1 give a 40-point spinner, 2 a 64-point one, others a zero size.
    HVProcessViewController(unsigned style, unsigned controlSize, QWidget *parent = nullptr);
    ~HVProcessViewController() override;

    // Starts after the delay (seconds): the overlay then appears only if the controller still
    // waits and the view is still in a window. A delay of 0 or less starts at once. Ignored while
    // a delayed start is pending.
    void startProgressInView(QWidget *view, double delay);
    // installInView(), then startProgress().
    void startProgressInView(QWidget *view);
    // Starts at once, runs the block 1.0 s later on the main task queue, then stops.
    void startProgressInView(QWidget *view, const std::function<void()> &actionBlock);

    // Attaches the overlay to the view, covering its bounds.
    void installInView(QWidget *view);
    // Builds the overlay and its spinner once.
    void setupViews();
    // Starts the spinner; the controller is running.
    void startProgress();
    // When running, stops the spinner and removes the overlay; always back to state 0, so that a
    // pending delayed start does nothing.
    void stopProgress();
    // Takes the overlay out of the covered view and forgets the view.
    void removeFromView();
    // stopProgress() unless the controller is in state 0.
    void reset();
    // reset(), then drops the overlay and the pending tasks before the base's dispose.
    void dispose() override;

    unsigned style() const { return _style; }
    void setStyle(unsigned style) { _face->changeValueForKey("style", _style, style); }
    unsigned controlSize() const { return _controlSize; }
    void setControlSize(unsigned controlSize)
    {
        _face->changeValueForKey("controlSize", _controlSize, controlSize);
    }
    ProcessViewControllerState state() const { return _state; }
    QWidget *attachedView() const { return _attachedView; }
    HVBackgroundView *contentView() const { return _contentView; }
    HVCircularProgressIndicator *progressIndicator() const { return _progressIndicator; }

    // The target of the controller's queued tasks.
    const std::shared_ptr<HVViewObjectFace> &face() const { return _face; }

    // The spinner's size for a control size.
    static QSizeF progressIndicatorSizeForControlSize(unsigned controlSize);

protected:
    // Keeps the overlay the covered view's size.
    bool eventFilter(QObject *watched, QEvent *event) override;

    QVariant valueForViewKey(const QString &key) const override;
    void setValueForViewKey(const QVariant &value, const QString &key) override;
    bool isViewDisposed() const override { return HVDisposing::isDisposed(); }
    QString viewClassName() const override;

private:
    void attachView(QWidget *view);
    void detachView();
    void attachedViewDestroyed();
    void takeContentViewOut();
    void dropContentView();

    unsigned _style = 0;
    unsigned _controlSize = 0;
    ProcessViewControllerState _state = ProcessViewControllerStateInitialized;
    QPointer<QWidget> _attachedView;
    QMetaObject::Connection _attachedViewDestroyedConnection;
    // Owned by the controller while it covers no view; a child of the covered view while it does.
    QPointer<HVBackgroundView> _contentView;
    QPointer<HVCircularProgressIndicator> _progressIndicator;
    std::shared_ptr<HVViewObjectFace> _face;
};
