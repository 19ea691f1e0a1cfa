#include "HVProcessViewController.h"

#include "HVBackgroundView.h"
#include "HVCGGeometry.h"
#include "HVCircularProgressIndicator.h"
#include "HVDebug.h"
#include "HVTaskQueue.h"

#include <QEvent>

namespace HVProcessViewControllerFile {

const char *const delayedStartSelector = "startProgressInView:withDelay:";
const char *const actionBlockSelector = "startProgressInView:actionBlock:";
// The action block runs this long after the overlay appeared.
constexpr double actionBlockDelay = 1.0;

} // namespace HVProcessViewControllerFile

HVProcessViewController::HVProcessViewController(unsigned style, unsigned controlSize, QWidget *parent)
    : HVViewController(parent)
    , _style(style)
    , _controlSize(controlSize)
    , _face(std::make_shared<HVViewObjectFace>(static_cast<HVViewObjectFace::Owner *>(this)))
{
}

HVProcessViewController::~HVProcessViewController()
{
    HVProcessViewController::dispose();
    // The face, which a task or an observer may still hold, answers nothing from now on.
    _face->detach();
}

QSizeF HVProcessViewController::progressIndicatorSizeForControlSize(unsigned controlSize)
{
    switch (controlSize) {
    case 0:
    case 1:
        return {40, 40};
    case 2:
        return {64, 64};
    default:
        return {0, 0};
    }
}

// ---- Starting ----

void HVProcessViewController::startProgressInView(QWidget *aView, double delay)
{
    if (_state == ProcessViewControllerStateWaiting)
        return;
    HVEnsureEqualInts(_state, ProcessViewControllerStateInitialized);
    HVEnsureNotNil(aView);

    _face->changeValueForKey("state", _state, ProcessViewControllerStateWaiting);

    if (delay > 0) {
        const QString signature = QString::asprintf("%p_%s_%p", static_cast<const void *>(this),
                                                    HVProcessViewControllerFile::delayedStartSelector,
                                                    static_cast<const void *>(aView));
        QPointer<HVProcessViewController> weakSelf(this);
        QPointer<QWidget> view(aView);
        HVTaskQueue::defaultMainQueue()->dispatchTaskMain(signature, _face, delay, [weakSelf, view] {
            // Work that ended in the meantime, or a view that left its window, shows nothing.
            if (!weakSelf || weakSelf->_state != ProcessViewControllerStateWaiting)
                return;
            if (!view || !weakSelf->isVisibleView(view))
                return;
            weakSelf->startProgressInView(view.data());
        });
    } else {
        startProgressInView(aView);
    }
}

void HVProcessViewController::startProgressInView(QWidget *view)
{
    installInView(view);
    startProgress();
}

void HVProcessViewController::startProgressInView(QWidget *view, const std::function<void()> &actionBlock)
{
    startProgressInView(view, 0.0);
    const QString signature = QString::asprintf("%p_%s", static_cast<const void *>(this),
                                                HVProcessViewControllerFile::actionBlockSelector);
    QPointer<HVProcessViewController> weakSelf(this);
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(
        signature, _face, HVProcessViewControllerFile::actionBlockDelay, [weakSelf, actionBlock] {
            if (actionBlock)
                actionBlock();
            // The block may have let the controller go.
            if (weakSelf)
                weakSelf->stopProgress();
        });
}

// ---- The overlay ----

void HVProcessViewController::installInView(QWidget *aView)
{
    if (!HVEnsureNil(_attachedView)) {
        // The overlay leaves the view it covers, also when no new view takes it.
        takeContentViewOut();
        detachView();
    }
    if (!HVEnsureNotNil(aView))
        return;
    attachView(aView);
    setupViews();
    if (!_contentView)
        return;
    _contentView->setParent(aView);
    _contentView->setFrame(QRectF(aView->rect()));
    // Above every view that already covers part of the attached view.
    _contentView->raise();
    _contentView->show();
}

void HVProcessViewController::setupViews()
{
    if (_contentView)
        return;

    const QRectF frame = _attachedView ? QRectF(_attachedView->rect()) : QRectF();
    // The covered view's child while shown, the controller's otherwise (see dropContentView()).
    _contentView = new HVBackgroundView(frame);
    _contentView->setObjectName(QStringLiteral("HVProcessViewControllerOverlay"));

    const QSizeF size = progressIndicatorSizeForControlSize(_controlSize);
    const CGRect indicatorFrame = HVCGRectGetRectCenteredInRect(CGRect::fromQRectF(QRectF(QPointF(), size)),
                                                                CGRect::fromQRectF(_contentView->bounds()));
    _progressIndicator = new HVCircularProgressIndicator(indicatorFrame.toQRectF(), _contentView);
    _progressIndicator->setDrawsBackground(false);
    _progressIndicator->setIndeterminate(true);
    _progressIndicator->setUsesThreadedAnimation(false);
    _progressIndicator->setDisplayedWhenStopped(true);
    _progressIndicator->setHidden(false);

    switch (_style) {
    case 0:
        _contentView->setBackgroundColor(QColor::fromRgbF(1, 1, 1, 0.5f));
        _progressIndicator->setColor(QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3, 1));
        break;
    case 1:
    case 2:
        _contentView->setBackgroundColor(QColor::fromRgbF(0, 0, 0, 0.5f));
        _progressIndicator->setColor(Qt::white);
        break;
    default:
        _contentView->setBackgroundColor(QColor());
        break;
    }
}

void HVProcessViewController::startProgress()
{
    if (!HVEnsureNotNil(_attachedView)) {
        // Nothing to cover: nothing runs, and the next start is not mistaken for a pending one.
        if (_progressIndicator)
            _progressIndicator->stopAnimation();
        _face->changeValueForKey("state", _state, ProcessViewControllerStateInitialized);
        return;
    }
    if (_progressIndicator)
        _progressIndicator->startAnimation();
    _face->changeValueForKey("state", _state, ProcessViewControllerStateRunning);
}

void HVProcessViewController::stopProgress()
{
    if (_state == ProcessViewControllerStateRunning) {
        if (_progressIndicator)
            _progressIndicator->stopAnimation();
        removeFromView();
    }
    _face->changeValueForKey("state", _state, ProcessViewControllerStateInitialized);
}

void HVProcessViewController::removeFromView()
{
    HVEnsureNotNil(_attachedView);
    if (HVEnsureNotNil(_contentView))
        takeContentViewOut();
    detachView();
}

void HVProcessViewController::takeContentViewOut()
{
    if (!_contentView || !_contentView->parentWidget())
        return;
    _contentView->hide();
    _contentView->setParent(nullptr);
}

void HVProcessViewController::reset()
{
    if (_state != ProcessViewControllerStateInitialized)
        stopProgress();
}

void HVProcessViewController::dispose()
{
    if (HVDisposing::isDisposed())
        return;
    reset();
    if (!HVEnsureNil(_attachedView))
        detachView();
    dropContentView();
    // Delayed starts and action blocks end here.
    _HVDisposingDisposeControllerHandler(static_cast<const void *>(_face.get()), nullptr);
    HVViewController::dispose();
}

void HVProcessViewController::dropContentView()
{
    // Deleting the overlay also takes it out of a view it still covers.
    delete _contentView.data();
    _contentView = nullptr;
    _progressIndicator = nullptr;
}

// ---- The covered view ----

void HVProcessViewController::attachView(QWidget *view)
{
    _attachedView = view;
    view->installEventFilter(this);
    _attachedViewDestroyedConnection =
        connect(view, &QObject::destroyed, this, &HVProcessViewController::attachedViewDestroyed);
}

void HVProcessViewController::detachView()
{
    if (_attachedView)
        _attachedView->removeEventFilter(this);
    disconnect(_attachedViewDestroyedConnection);
    _attachedView = nullptr;
}

void HVProcessViewController::attachedViewDestroyed()
{
    // The overlay, the covered view's child, went with it (the next start builds a new one); the
    // work it showed is no longer shown, and no stop will find a view to leave.
    disconnect(_attachedViewDestroyedConnection);
    _attachedView = nullptr;
    if (_state == ProcessViewControllerStateRunning)
        _face->changeValueForKey("state", _state, ProcessViewControllerStateInitialized);
}

bool HVProcessViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The overlay's width and height follow the covered view.
    if (event->type() == QEvent::Resize && watched == _attachedView && _contentView
        && _contentView->parentWidget() == _attachedView)
        _contentView->setFrame(QRectF(_attachedView->rect()));
    return HVViewController::eventFilter(watched, event);
}

// ---- Keys ----

QVariant HVProcessViewController::valueForViewKey(const QString &key) const
{
    if (key == QLatin1String("style"))
        return _style;
    if (key == QLatin1String("controlSize"))
        return _controlSize;
    if (key == QLatin1String("state"))
        return unsigned(_state);
    return HVViewObjectFace::propertyValue(this, key);
}

void HVProcessViewController::setValueForViewKey(const QVariant &value, const QString &key)
{
    if (key == QLatin1String("style"))
        _style = value.toUInt();
    else if (key == QLatin1String("controlSize"))
        _controlSize = value.toUInt();
    else
        HVViewObjectFace::setPropertyValue(this, value, key);
}

QString HVProcessViewController::viewClassName() const
{
    return QString::fromLatin1(metaObject()->className());
}
