/*
 * Moves the cell between the initialised and disposed states and makes and disposes the view
 * layout it owns.
 */
#include "HVGridLayoutViewCell.h"

#include <QThread>

HVGridLayoutViewCell::HVGridLayoutViewCell(const QRectF &frame, QWidget *parent)
    : UXBaseView(frame, parent)
{
    _disposingState = HVDisposingStateInitialized;
    _disposingAllocationThread = QThread::currentThread();
    flush();
    _viewLayout = std::make_shared<HVViewLayout>();
}

HVGridLayoutViewCell::~HVGridLayoutViewCell()
{
    // The layout goes first, while the cell still has its style and initialised state; dispose()
    // called from here runs this class's version, not a subclass's.
    if (_viewLayout)
        _viewLayout->dispose();
    _viewLayout.reset();
    dispose();
}

void HVGridLayoutViewCell::updateFromItem(const platform::ObjectPtr &)
{
}

void HVGridLayoutViewCell::reset()
{
    _disposingState = HVDisposingStateInitialized;
    flush();
}

void HVGridLayoutViewCell::dispose()
{
    _disposingState = HVDisposingStateDisposed;
    flush();
    _HVDisposingDisposeControllerHandler(this);
    _viewStyle = nullptr;
}
