/*
 * Shows download progress by polling, and can also show step text set through the properties. A
 * timer started on installation calls updateDownloadsFromTimer, which turns the pending count into
 * a batch size in _count and a finished number in _progress, then updates the indicator and the
 * label. setNeedsDisplay is the second way to the same widgets and draws from the same two fields.
 * An indicator value of 1.0 doubles as the mark of a view at rest, so the polls both set it and
 * test it. dispose ends the polling.
 */
#include "LoadProgressViewController.h"

#include "Services/MRStringWithFormat.h"
#include "DurationFormatter.h"
#include "HVCircularProgressIndicator.h"
#include "HVDownloadManager3.h"
#include "HVStringLocalizer.h"
#include "UXLocalizer.h"
#include "View+HVKitViewCommon.h"

#include "Platform/Graphics/Color.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

LoadProgressViewController::LoadProgressViewController()
    : HVViewControllerMRV(NibName, nullptr)
{
    _disposingState = HVDisposingStateInitialized;
    _disposingAllocationThread = QThread::currentThread();
    flush();
}

LoadProgressViewController::~LoadProgressViewController()
{
    if (_disposingState != HVDisposingStateDisposed)
        dispose();
}

std::shared_ptr<LoadProgressViewController> LoadProgressViewController::create()
{
    auto *controller = new LoadProgressViewController;
    // The guard turns null when the host's widget tree deletes the overlay first, and deleting
    // null does nothing. A plain deleter would delete the widget a second time.
    const QPointer<LoadProgressViewController> guard(controller);
    return std::shared_ptr<LoadProgressViewController>(controller, [guard](LoadProgressViewController *) {
        delete guard.data();
    });
}

void LoadProgressViewController::loadView()
{
    HVViewControllerMRV::loadView();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(6);
    _ibProgressBar = new HVCircularProgressIndicator(QRectF(0, 0, 18, 18), this);
    _ibProgressBar->setFixedSize(18, 18);
    row->addWidget(_ibProgressBar);
    _ibTextField = new QLabel(this);
    _ibTextField->setObjectName(QStringLiteral("progressTextField"));
    row->addWidget(_ibTextField, 1);
    _ibCancelButton = new QPushButton(localizedStringForKey(QStringLiteral("cancel")), this);
    _ibCancelButton->setObjectName(QStringLiteral("cancelButton"));
    _ibCancelButton->hide();
    QObject::connect(_ibCancelButton.data(), &QPushButton::clicked, this, [this] { cancelProgress(); });
    row->addWidget(_ibCancelButton);
    _ibDetailsView = new QTextEdit(this);
    _ibDetailsView->setReadOnly(true);
    _ibDetailsView->hide();
}

void LoadProgressViewController::installInView(QWidget *hostView)
{
    if (!hostView)
        return;
    QWidget *view = this->view();
    setParent(hostView);
    setGeometry(hostView->rect());
    // The indicator is the first one found depth first, whatever the layout holds around it.
    if (auto *indicator = HVKitViewCommon::anySubviewOfClass<HVCircularProgressIndicator>(view ? view : this))
        _ibProgressBar = indicator;
    if (_ibProgressBar) {
        _ibProgressBar->setBackgroundColor(Qt::white);
        _ibProgressBar->setDrawsBackground(true);
        _ibProgressBar->setColor(platform::alternateSelectedControlColor());
        _ibProgressBar->hide();
    }
    if (_ibTextField)
        _ibTextField->setText(QString());
    // Above the host's other views.
    raise();
    // setParent hides a widget, even one that was visible before, so it has to be shown again
    // here.
    show();
    reset();
    if (_ibProgressBar)
        _ibProgressBar->setMaxValue(1.0);
    // A second installation reuses the timer. Another one would add a second connection and poll
    // twice per interval.
    if (!_updateTimer) {
        _updateTimer = new QTimer(this);
        QObject::connect(_updateTimer.data(), &QTimer::timeout, this, [this] { updateDownloadsFromTimer(_updateTimer); });
    }
    _updateTimer->start(PollInterval);
}

void LoadProgressViewController::setProgress(double progress)
{
    // Negative values and NaN become 0 and fractions are cut off, so 2.7 is stored as 2.
    _progress = std::uint64_t(std::max(0.0, progress));
}

void LoadProgressViewController::remove()
{
    setParent(nullptr);
}

void LoadProgressViewController::reset()
{
    _progress = 0;
    _count = 0;
    _duration = 0;
    _text = QStringLiteral("");
    _details = QStringLiteral("");
}

void LoadProgressViewController::cancelProgress()
{
    // From here on setNeedsDisplay returns early, which keeps it from replacing the cancelling
    // text.
    _progressCancelled = true;
    if (_ibTextField) {
        _ibTextField->setText(UXLocalizer::sharedInstance().localizedStringForKey(QStringLiteral("cancelling")));
        _ibTextField->update();
    }
}

void LoadProgressViewController::setNeedsDisplay()
{
    if (_progressCancelled)
        return;
    // The count is raised to the progress, so the fraction never exceeds 1. Progress 3 with count
    // 2 gives count 3 and a full indicator.
    _count = std::max(_count, _progress);
    if (_ibProgressBar) {
        _ibProgressBar->setDoubleValue(_count == 0 ? 0.0 : double(float(_progress) / float(_count)));
        _ibProgressBar->update();
    }
    if (!_ibTextField)
        return;
    if (_count == 0)
        _ibTextField->setText(localizedStringForKey(QStringLiteral("initializing")));
    else
        _ibTextField->setText(QStringLiteral("%1 (step %2 of %3, remaining %4)")
                                  .arg(_text)
                                  .arg(qlonglong(_progress))
                                  .arg(qlonglong(_count))
                                  .arg(DurationFormatter::stringForSeconds(_duration)));
    _ibTextField->update();
}

std::uint64_t LoadProgressViewController::pendingDownloadCount() const
{
    return HVDownloadManager3::mainManager()->count_lazy();
}

void LoadProgressViewController::updateDownloadsFromTimer(QTimer *)
{
    const std::uint64_t pending = pendingDownloadCount();
    std::uint64_t newProgress = 0;
    // A first poll with 5 pending sets the batch to 5 with progress 0. With 3 pending next,
    // progress is 5 - 3 = 2 and the indicator shows 0.4. If 7 are then pending, the batch becomes
    // 7 and progress returns to 0.
    const bool newBatch = pending == 0 || pending > _count || _count == 0;
    if (newBatch)
        _count = pending;
    else if (pending < _count)
        newProgress = _count - pending;
    // A view at rest (its indicator full, as after a reset) stays at rest while a batch begins.
    if (pending >= _count && _ibProgressBar && _ibProgressBar->doubleValue() >= 1.0) {
        _count = pending;
        // newProgress is 0 here, because pending equals the batch size. A hidden indicator
        // therefore stays hidden until the first download of the batch is done.
        if (newProgress == _progress)
            return;
    }
    _progress = newProgress;
    if (_count == 0) {
        reset();
        if (_ibTextField)
            _ibTextField->setText(QString());
        if (_ibProgressBar) {
            _ibProgressBar->stopAnimation(this);
            // The full value marks the view as at rest for the test above. Without it, the next
            // batch would not be recognised as starting from rest.
            _ibProgressBar->setDoubleValue(1.0);
            _ibProgressBar->hide();
        }
    } else if (_progress != 0) {
        if (_ibProgressBar) {
            _ibProgressBar->startAnimation(this);
            _ibProgressBar->show();
            _ibProgressBar->setDoubleValue(double(float(_progress) / float(_count)));
        }
        if (_ibTextField)
            _ibTextField->setText(MRStringWithFormat(localizedStringForKey(QStringLiteral("loadingElements_2")),
                                                     {qulonglong(_progress), qulonglong(_count)}));
    }
}

QString LoadProgressViewController::localizedStringForKey(const QString &key)
{
    // A lookup that returns the key itself counts as not found, and so does an entry whose text
    // equals its key.
    const QString text = HVViewControllerMRV::localizedStringForKey(key);
    if (text != key)
        return text;
    return HVStringLocalizer::localize(key, StringsTable, nullptr);
}

void LoadProgressViewController::dispose()
{
    // The state is set first, and the destructor reads it so that dispose does not run a second
    // time.
    _disposingState = HVDisposingStateDisposed;
    flush();
    _HVDisposingDisposeControllerHandler(static_cast<const void *>(this), nullptr);
    if (_updateTimer) {
        _updateTimer->stop();
        delete _updateTimer.data();
    }
    _updateTimer = nullptr;
}
