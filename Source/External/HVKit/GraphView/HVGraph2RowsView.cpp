#include "HVGraph2RowsView.h"

#include "HVGraph2Row.h"
#include "HVGraph2View.h"

#include "Event+HVKitAdditions.h"
#include "HVApplicationLocalizer.h"
#include "HVDebug.h"
#include "HVGraphHiddenRows.h"
#include "HVViewLayout.h"
#include "HVViewStyle.h"
#include "View+HVKitAdditions.h"

#include "Platform/Graphics/GraphicsContext.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

const QString HVGraph2RowsView::HiddenRowsFamily = QStringLiteral("HVGraph2View");

HVGraph2RowsView::HVGraph2RowsView(const QRectF &frame, HVGraph2View *graphView, QWidget *parent)
    : UXBaseView(parent), _graphView(graphView)
{
    setFocusPolicy(Qt::StrongFocus);
    setFrame(frame);
    updateContextMenu();
}

HVGraph2RowsView::~HVGraph2RowsView()
{
    if (_trackingRectTag != 0)
        setMouseTracking(false);
}

HVGraph2View *HVGraph2RowsView::graphView() const
{
    return _graphView;
}

bool HVGraph2RowsView::isOpaque() const
{
    return _viewStyle && _viewStyle->viewBackgroundOpaque();
}

void HVGraph2RowsView::setFrame(const QRectF &frame)
{
    const QRectF old = _frame;
    _frame = frame;
    HVViewLayout::setFrameOfView(this, CGRectMake(frame.x(), frame.y(), frame.width(), frame.height()));
    if (!_graphView || old.size() == frame.size())
        return;
    if (old.width() > 0 && old.height() > 0) {
        const CGSize scale = CGSizeMake(frame.width() / old.width(), frame.height() / old.height());
        for (const auto &row : _graphView->rows())
            row->resizePathWithScaleSize(scale);
    }
    updateLayout();
    update();
}

void HVGraph2RowsView::viewDidEndLiveResize()
{
    updateLayout();
    update();
}

void HVGraph2RowsView::viewDidUpdateScrollTracking()
{
    if (!_graphView)
        return;
    _graphView->updateSelectionLabelContent();
    _graphView->setNeedsDisplay();
}

// ---- Layout ----

void HVGraph2RowsView::updateLayout()
{
    HVGraph2View *graphView = _graphView;
    if (!graphView)
        return;
    updateHiddenRows();
    updateContextMenu();
    const double strip = (graphView->rowWithType(HVGraph2RowTypeHorizontalScaleArithmetic)
                          || graphView->rowWithType(HVGraph2RowTypeHorizontalScaleData))
                             ? ScaleStripHeight
                             : 0;
    const CGRect bounds = CGRectMake(0, 0, width(), height());
    const double H = bounds.size.height - TopSpace - strip;
    double available = H;
    double offset = 0;
    qsizetype n = graphView->countOfLayoutRows();
    // Rows beyond the counted ones share what is left rather than a division by a count that
    // has run out.
    const auto share = [&] { return n > 0 ? available / double(n) : available; };
    CGRect R = bounds;
    const QList<std::shared_ptr<HVGraph2Row>> rows = graphView->rows();
    for (const auto &row : rows) {
        if (!row->isVisible() || !row->hasData())
            continue;
        row->setNeedsDisplay();
        const int type = row->type();
        if (type == HVGraph2RowTypeSelection || type == HVGraph2RowTypeHorizontalGrid) {
            R = bounds;
        } else if (row->hasBaseRow()) {
            const auto base = row->baseRow();
            R = base ? base->drawRect() : CGRectZero;
        } else if (row->verticalExtendRule() == HVGraph2VerticalExtentFullHeight) {
            R = bounds;
        } else if (row->verticalAlignType() == HVGraph2VerticalAlignMinimum) {
            const double rowShare = share();
            R = bounds;
            R.size.height = std::min(row->screenHeightForRect(bounds), rowShare);
            offset = rowShare;
            available -= rowShare;
            n = std::max<qsizetype>(0, n - 1);
        } else if (row->verticalAlignType() == HVGraph2VerticalAlignRange) {
            R.origin.y = strip + offset;
            const double h = row->verticalExtendRule() != HVGraph2VerticalExtentFit ? row->verticalExtendValue() * H
                                                                                       : share();
            R.size.height = h;
            offset += h;
            available -= h;
            n = std::max<qsizetype>(0, n - 1);
        }
        row->setDrawRect(R);
    }
    if (_trackingRectTag == 0) {
        setMouseTracking(true);
        _trackingRectTag = 1;
    }
}

// ---- Hidden rows ----

std::optional<QStringList> HVGraph2RowsView::readHiddenRows() const
{
    if (!_graphView)
        return std::nullopt;
    return HVGraphHiddenRows::readHiddenRows(_graphView->autosaveName(), HiddenRowsFamily);
}

void HVGraph2RowsView::writeHiddenRows()
{
    HVGraph2View *graphView = _graphView;
    if (!graphView)
        return;
    // The rows the user switched off: a row hidden for the moment by its data (a flat series,
    // a selection row without selection) is not the user's choice and would otherwise stay
    // hidden for the next data as well. With every row shown an empty list is stored: with none
    // stored, the next layout would hide a row that starts hidden again at once, and the user
    // could never keep it shown.
    QStringList hidden;
    for (const auto &row : graphView->rows()) {
        if (!row->visibleFlag() && !row->identifier().isEmpty())
            hidden.append(row->identifier());
    }
    HVGraphHiddenRows::writeHiddenRows(graphView->autosaveName(), hidden, HiddenRowsFamily);
}

void HVGraph2RowsView::updateHiddenRows()
{
    HVGraph2View *graphView = _graphView;
    if (!graphView || graphView->rows().isEmpty())
        return;
    if (!HVGraphHiddenRows::applyHiddenRows(graphView->rows(), readHiddenRows()))
        writeHiddenRows();
}

// ---- Context menu ----

QMenu *HVGraph2RowsView::menu() const
{
    return _menu.data();
}

void HVGraph2RowsView::updateContextMenu()
{
    HVGraph2View *graphView = _graphView;
    if (!graphView || graphView->rows().isEmpty())
        return;
    if (_menu)
        _menu->deleteLater();
    auto *contextMenu = new QMenu(QStringLiteral("selectLabel"), this);
    const std::optional<QStringList> stored = readHiddenRows();
    const QList<std::shared_ptr<HVGraph2Row>> rows = graphView->rows();
    for (qsizetype k = 0; k < rows.size(); ++k) {
        const auto &row = rows.at(k);
        if (!row->isOptional())
            continue;
        auto *item = new QAction(HVApplicationLocalizer::localize(row->labelTitle()), contextMenu);
        item->setData(QVariant::fromValue(qint64(k)));
        item->setCheckable(true);
        if (stored && !stored->isEmpty() && stored->contains(row->identifier()))
            row->setVisible(false);
        item->setChecked(row->isVisible());
        connect(item, &QAction::triggered, this, [this, item] { menuAction(item); });
        contextMenu->addAction(item);
    }
    _menu = contextMenu;
}

void HVGraph2RowsView::menuAction(QAction *item)
{
    HVGraph2View *graphView = _graphView;
    if (!graphView || !item)
        return;
    const qint64 k = item->data().toLongLong();
    const QList<std::shared_ptr<HVGraph2Row>> rows = graphView->rows();
    if (k < 0 || k >= rows.size())
        return;
    // The row's own state says whether the item was on: Qt has already toggled the item.
    const auto &row = rows.at(k);
    const bool wasOn = row->isVisible();
    row->setVisible(!wasOn);
    item->setChecked(!wasOn);
    writeHiddenRows();
    graphView->updateData();
    update();
}

// ---- Drawing ----

void HVGraph2RowsView::drawRect(const QRectF &dirtyRect)
{
    UXBaseView::drawRect(dirtyRect);
    HVGraph2View *graphView = _graphView;
    QPainter *painter = platform::GraphicsContext::current().painter;
    if (!graphView || graphView->rows().isEmpty() || !painter)
        return;
    const CGRect dirty = CGRectMake(dirtyRect.x(), dirtyRect.y(), dirtyRect.width(), dirtyRect.height());
    const QList<std::shared_ptr<HVGraph2Row>> rows = graphView->rows();
    // The rows before the selection row come from the kept image while none of them changed.
    qsizetype kept = 0;
    while (kept < rows.size() && rows.at(kept)->type() != HVGraph2RowTypeSelection)
        ++kept;
    std::vector<std::pair<const void *, std::pair<unsigned, bool>>> key;
    key.reserve(std::size_t(kept));
    for (qsizetype i = 0; i < kept; ++i) {
        const auto &row = rows.at(i);
        key.push_back({row.get(), {row->displayGeneration(), !row->isDisposed() && row->isVisible()}});
    }
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (QSizeF(width(), height()) * ratio).toSize();
    if (key != _rowsImageKey || _rowsImage.size() != pixels) {
        _rowsImage = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        _rowsImage.setDevicePixelRatio(ratio);
        _rowsImage.fill(Qt::transparent);
        QPainter imagePainter(&_rowsImage);
        imagePainter.translate(0, height());
        imagePainter.scale(1, -1);
        platform::GraphicsContext::Scope scope({&imagePainter, false, false});
        const CGRect all = CGRectMake(0, 0, width(), height());
        for (qsizetype i = 0; i < kept; ++i) {
            const auto &row = rows.at(i);
            if (row->isDisposed() || !row->isVisible())
                continue;
            row->setContainer(this);
            row->drawInRect(all);
        }
        // Drawing may have built paths and attributes; the key is what the image shows.
        _rowsImageKey.clear();
        for (qsizetype i = 0; i < kept; ++i) {
            const auto &row = rows.at(i);
            _rowsImageKey.push_back({row.get(), {row->displayGeneration(), !row->isDisposed() && row->isVisible()}});
        }
    }
    painter->save();
    // The image is upright; the painter's user space is y-up.
    painter->translate(0, height());
    painter->scale(1, -1);
    painter->drawImage(QPointF(0, 0), _rowsImage);
    painter->restore();
    for (qsizetype i = kept; i < rows.size(); ++i) {
        const auto &row = rows.at(i);
        if (row->isDisposed() || !row->isVisible())
            continue;
        row->setContainer(this);
        row->drawInRect(dirty);
    }
    if (_hiliteRow && !_hiliteRow->isDisposed() && _hiliteRow->isVisible())
        _hiliteRow->drawHiliteInRect(dirty);
}

// ---- Hit testing ----

CGPoint HVGraph2RowsView::pointForPosition(const QPointF &position) const
{
    return {position.x(), height() - position.y()};
}

platform::ObjectPtr HVGraph2RowsView::dataObjectForPoint(CGPoint point)
{
    HVGraph2View *graphView = _graphView;
    if (!graphView || point.x < 0 || point.y < 0 || point.x > width() || point.y > height())
        return nullptr;
    if (graphView->dataPointsAsArray().isEmpty())
        return nullptr;
    platform::ObjectPtr best;
    bool bestFromOwnData = false;
    double bestDistance = HVGraph2UnsetValue;
    for (const auto &row : graphView->rows()) {
        if (!row->isPrimaryType())
            continue;
        double distance = HVGraph2UnsetValue;
        const platform::ObjectPtr object = row->dataPointForScreenPoint(point, &distance);
        if (!object || !(distance < bestDistance))
            continue;
        // Objects of rows that show the graph's own data are the graph's by construction; only
        // rows with data of their own need the search through the data objects.
        const bool ownData = !row->dataPoints().isEmpty();
        if (ownData && !graphView->dataPointsAsArray().contains(object))
            continue;
        best = object;
        bestDistance = distance;
        bestFromOwnData = ownData;
    }
    if (best && bestFromOwnData && !graphView->dataPointsAsArray().contains(best))
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [[_graphView dataPointsAsArray] containsObject:bestObject]");
    return best;
}

platform::ObjectPtr HVGraph2RowsView::dataObjectForEvent(const QMouseEvent *event)
{
    return event ? dataObjectForPoint(pointForPosition(event->position())) : nullptr;
}

std::shared_ptr<HVGraph2Row> HVGraph2RowsView::trackingRowForScreenPoint(CGPoint point)
{
    HVGraph2View *graphView = _graphView;
    if (!graphView || graphView->dataPointsAsArray().isEmpty())
        return nullptr;
    std::shared_ptr<HVGraph2Row> bestRow;
    double bestDistance = HVGraph2UnsetValue;
    for (const auto &row : graphView->rows()) {
        if (!row->isPrimaryType() || row->primaryGridRange() == 0)
            continue;
        double distance = HVGraph2UnsetValue;
        if (row->dataPointForScreenPoint(point, &distance) && distance < bestDistance) {
            bestDistance = distance;
            bestRow = row;
        }
    }
    return bestRow;
}

// ---- Mouse ----

void HVGraph2RowsView::mousePressEvent(QMouseEvent *event)
{
    HVGraph2View *graphView = _graphView;
    if (event->button() != Qt::LeftButton || !graphView || !graphView->hasData()) {
        UXBaseView::mousePressEvent(event);
        return;
    }
    setMouseTracking(true);
    setFocus(Qt::MouseFocusReason);
    _selectionTrackingStartObject = dataObjectForEvent(event);
    _selectionTrackingLastObject = _selectionTrackingStartObject;
    if (_selectionTrackingStartObject)
        graphView->setSelectionRange({_selectionTrackingStartObject, _selectionTrackingStartObject});
    else
        graphView->setSelectionRange({});
    update();
    event->accept();
}

void HVGraph2RowsView::trackForMouse(const QPointF &position)
{
    HVGraph2View *graphView = _graphView;
    if (!graphView)
        return;
    const platform::ObjectPtr object = dataObjectForPoint(pointForPosition(position));
    if (!object)
        return;
    _selectionTrackingLastObject = object;
    if (_selectionTrackingStartObject)
        graphView->setSelectionRange({_selectionTrackingStartObject, _selectionTrackingLastObject});
    else
        graphView->setSelectionRange({});
}

void HVGraph2RowsView::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        trackForMouse(event->position());
    else
        updateHiliteRow(event->position());
}

void HVGraph2RowsView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        UXBaseView::mouseReleaseEvent(event);
        return;
    }
    trackForMouse(event->position());
    updateHiliteRow(event->position());
}

void HVGraph2RowsView::updateHiliteRow(const QPointF &position)
{
    if (!rect().contains(position.toPoint()))
        return;
    const std::shared_ptr<HVGraph2Row> row = trackingRowForScreenPoint(pointForPosition(position));
    if (row != _hiliteRow) {
        _hiliteRow = row;
        update();
    }
}

void HVGraph2RowsView::leaveEvent(QEvent *event)
{
    UXBaseView::leaveEvent(event);
    update();
}

void HVGraph2RowsView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!_menu) {
        UXBaseView::contextMenuEvent(event);
        return;
    }
    updateContextMenu();
    _menu->popup(event->globalPos());
}

// ---- Keys ----

void HVGraph2RowsView::keyPressEvent(QKeyEvent *event)
{
    if (performKeyEquivalent(event)) {
        event->accept();
        return;
    }
    UXBaseView::keyPressEvent(event);
}

bool HVGraph2RowsView::performKeyEquivalent(QKeyEvent *event)
{
    HVGraph2View *graphView = _graphView;
    if (!graphView || !(hasFocus() || HVKitViewAdditions::anySuperViewIsFirstResponder(this)))
        return false;
    if (event->type() != QEvent::KeyPress)
        return false;
    using namespace HVKitAdditions;
    const int key = event->key();
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        graphView->deleteBackward();
        return true;
    }
    if (keyDown(event, 'a', HVEventModifierFlagCommand)) {
        graphView->selectAll();
        return true;
    }
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        _currentEvent = event;
        if (key == Qt::Key_Left)
            moveLeft();
        else
            moveRight();
        _currentEvent = nullptr;
        return true;
    }
    return false;
}

qsizetype HVGraph2RowsView::moveStep() const
{
    return _currentEvent && HVKitAdditions::modifiersDown(_currentEvent, HVKitAdditions::HVEventModifierFlagOption) ? 10
                                                                                                                  : 1;
}

bool HVGraph2RowsView::moveExtends() const
{
    return _currentEvent
           && (HVKitAdditions::modifierFlags(_currentEvent) & HVKitAdditions::HVEventModifierFlagShift) != 0;
}

qsizetype HVGraph2RowsView::indexOfSelectionObject(int which)
{
    const platform::ObjectList range = _graphView ? _graphView->selectionRange() : platform::ObjectList();
    if (range.size() <= which)
        return -1;
    return _graphView->sortedDataPoints().indexOf(range.at(which));
}

void HVGraph2RowsView::moveLeft()
{
    const qsizetype i = indexOfSelectionObject(0);
    if (i == 0)
        return;
    // Without a selection no index is found, and the move selects the last data object.
    const qsizetype target = i < 0 ? std::numeric_limits<qsizetype>::max() : std::max<qsizetype>(0, i - moveStep());
    selectDataObjectAtIndex(target, moveExtends());
}

void HVGraph2RowsView::moveRight()
{
    const qsizetype i = indexOfSelectionObject(1);
    const qsizetype target = i < 0 ? std::numeric_limits<qsizetype>::max() : i + moveStep();
    selectDataObjectAtIndex(target, moveExtends());
}

void HVGraph2RowsView::selectDataObjectAtIndex(qsizetype index, bool extendSelection)
{
    HVGraph2View *graphView = _graphView;
    if (!graphView)
        return;
    const platform::ObjectList sorted = graphView->sortedDataPoints();
    if (sorted.isEmpty())
        return;
    const qsizetype last = sorted.size() - 1;
    const platform::ObjectPtr object = sorted.at(std::clamp<qsizetype>(index, 0, last));
    _selectionTrackingLastObject = object;
    if (!extendSelection || !_selectionTrackingStartObject)
        _selectionTrackingStartObject = object;
    graphView->setSelectionRange({_selectionTrackingStartObject, _selectionTrackingLastObject});
}
