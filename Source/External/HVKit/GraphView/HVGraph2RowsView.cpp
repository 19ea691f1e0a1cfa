/*
 * Draws the graph's rows and turns mouse and key input into a highlighted row and a selection of
 * data objects. Rows ahead of the selection row are painted into a cached image, rebuilt when
 * their key or the pixel size changes; the selection row, those after it and the highlight are
 * painted on each pass. Mouse positions are flipped to y-up and matched to the nearest data
 * object, arrow keys work on indexes into the sorted data, and both end in the graph view's
 * setSelectionRange. The start object is the anchor shared by mouse and keys, so Shift with an
 * arrow extends from the last click.
 */
#include "HVGraph2RowsView.h"

#include "HVGraph2Row.h"
#include "HVGraph2View.h"

#include "Event+HVKitAdditions.h"
#include "HVDebug.h"
#include "HVViewLayout.h"
#include "View+HVKitAdditions.h"

#include "Platform/Graphics/GraphicsContext.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <limits>

HVGraph2RowsView::HVGraph2RowsView(const QRectF &frame, HVGraph2View *graphView, QWidget *parent)
    : HVGraphRowsView(frame, graphView, parent)
{
    // The diary's menu goes by the key itself.
    menu()->setTitle(QStringLiteral("selectLabel"));
    if (graphView) {
        // Virtual calls reach this class's overrides from here on; during the base constructor
        // they could not.
        updateLayout();
        update();
    }
}

HVGraph2RowsView::~HVGraph2RowsView()
{
    if (trackingRectTag() != 0)
        setMouseTracking(false);
}

HVGraph2View *HVGraph2RowsView::graphView() const
{
    // Null without a chart view or with one of another class, so callers test the result before
    // using it.
    return qobject_cast<HVGraph2View *>(chartView());
}

QString HVGraph2RowsView::viewClassName() const
{
    return QStringLiteral("HVGraph2RowsView");
}

void HVGraph2RowsView::setFrame(const QRectF &frame)
{
    // Read before the base call, which replaces the frame; the scale below needs the old size.
    const QRectF old = this->frame();
    HVGraphRowsView::setFrame(frame);
    HVGraph2View *graphView = this->graphView();
    // A pure move ends here: paths and layout depend on the size, not on the position.
    if (!graphView || old.size() == frame.size())
        return;
    // An old width or height of 0 would make the division below meaningless. Going from 400 x 200
    // to 600 x 200 gives the scale (1.5, 1).
    if (old.width() > 0 && old.height() > 0) {
        const CGSize scale = CGSizeMake(frame.width() / old.width(), frame.height() / old.height());
        for (const auto &row : graphView->rows())
            row->resizePathWithScaleSize(scale);
    }
    updateLayout();
    update();
}

void HVGraph2RowsView::resizeEvent(QResizeEvent *event)
{
    // Names HVBackgroundView on purpose to pass over HVGraphRowsView's handling, since setFrame
    // has already scaled the paths.
    HVBackgroundView::resizeEvent(event);
}

void HVGraph2RowsView::contextMenuEvent(QContextMenuEvent *event)
{
    HVGraph2View *graphView = this->graphView();
    if (!graphView || graphView->chartRows().isEmpty()) {
        // An ignored event is offered by Qt to the parent widget.
        event->ignore();
        return;
    }
    updateContextMenu();
    menu()->popup(event->globalPos());
    event->accept();
}

// ---- Drawing ----

void HVGraph2RowsView::drawRect(const QRectF &dirtyRect)
{
    UXBaseView::drawRect(dirtyRect);
    HVGraph2View *graphView = this->graphView();
    QPainter *painter = platform::GraphicsContext::current().painter;
    if (!graphView || graphView->chartRows().isEmpty() || !painter)
        return;
    const CGRect dirty = CGRectMake(dirtyRect.x(), dirtyRect.y(), dirtyRect.width(), dirtyRect.height());
    const QList<std::shared_ptr<HVGraph2Row>> rows = graphView->rows();
    // The rows before the selection row come from the kept image while none of them changed.
    qsizetype kept = 0;
    // Counts the rows ahead of the first selection row: with the selection at index 2, kept is 2;
    // without a selection row it is the full count and every row goes into the image.
    while (kept < rows.size() && rows.at(kept)->type() != HVGraph2RowTypeSelection)
        ++kept;
    // One entry per kept row, in drawing order, so adding, removing, reordering, hiding or
    // changing a row makes the key differ. The address serves for comparison only and is not
    // dereferenced.
    std::vector<std::pair<const void *, std::pair<unsigned, bool>>> key;
    key.reserve(std::size_t(kept));
    for (qsizetype i = 0; i < kept; ++i) {
        const auto &row = rows.at(i);
        key.push_back({row.get(), {row->displayGeneration(), !row->isDisposed() && row->isVisible()}});
    }
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // Device pixels, so the image stays sharp on dense screens: 300 x 200 at a ratio of 2 gives
    // 600 x 400.
    const QSize pixels = (QSizeF(width(), height()) * ratio).toSize();
    if (key != _rowsImageKey || _rowsImage.size() != pixels) {
        _rowsImage = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // With the ratio set, painting into the image uses view units, which is why height() fits
        // in the translation below.
        _rowsImage.setDevicePixelRatio(ratio);
        _rowsImage.fill(Qt::transparent);
        QPainter imagePainter(&_rowsImage);
        // Flips the image's space to y-up, as the rows expect: y = 0 lands on the bottom edge and
        // y = height() on the top one.
        imagePainter.translate(0, height());
        imagePainter.scale(1, -1);
        // Rows draw into the current graphics context, so this redirects them to the image. The
        // scope closes with the block, before the image itself is drawn with the outer painter.
        platform::GraphicsContext::Scope scope({&imagePainter, false, false});
        // The whole view rather than the dirty rectangle, because later passes with other dirty
        // rectangles reuse this image.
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
        // The key computed before drawing could lag behind the rows' counters and would then force
        // another rebuild on the next pass.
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
    // Starting at kept preserves the row order: the selection row and its successors lie over the
    // image.
    for (qsizetype i = kept; i < rows.size(); ++i) {
        const auto &row = rows.at(i);
        if (row->isDisposed() || !row->isVisible())
            continue;
        row->setContainer(this);
        row->drawInRect(dirty);
    }
    // The highlighted row is one of this view's rows, all of them the diary's.
    if (const auto &row = hiliteRow(); row && !row->isDisposed() && row->isVisible())
        static_cast<HVGraph2Row &>(*row).drawHiliteInRect(dirty);
}

// ---- Hit testing ----

CGPoint HVGraph2RowsView::pointForPosition(const QPointF &position) const
{
    // In a view 200 high, an event at y = 30 becomes y = 170.
    return {position.x(), height() - position.y()};
}

platform::ObjectPtr HVGraph2RowsView::dataObjectForPoint(CGPoint point)
{
    HVGraph2View *graphView = this->graphView();
    // Points exactly on an edge still count as inside; anything beyond finds no object.
    if (!graphView || point.x < 0 || point.y < 0 || point.x > width() || point.y > height())
        return nullptr;
    if (graphView->dataPointsAsArray().isEmpty())
        return nullptr;
    platform::ObjectPtr best;
    bool bestFromOwnData = false;
    double bestDistance = HVGraph2UnsetValue;
    // The kit's rows answer the hit test: no list of the diary's rows is made at every move.
    for (const auto &row : graphView->chartRows()) {
        if (!row->isPrimaryType())
            continue;
        double distance = HVGraph2UnsetValue;
        const platform::ObjectPtr object = row->dataPointForViewPoint(point, &distance);
        // The comparison is strict, so on equal distances the earlier row wins, and the negated
        // form also drops a NaN distance.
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
    HVGraph2View *graphView = this->graphView();
    if (!graphView || graphView->dataPointsAsArray().isEmpty())
        return nullptr;
    std::shared_ptr<HVGraphRow> bestRow;
    double bestDistance = HVGraph2UnsetValue;
    for (const auto &row : graphView->chartRows()) {
        // A row whose primary grid range is 0 has no value grid to highlight and must not hide a
        // more distant row that has one.
        if (!row->isPrimaryType() || row->primaryGridRange() == 0)
            continue;
        double distance = HVGraph2UnsetValue;
        if (row->dataPointForViewPoint(point, &distance) && distance < bestDistance) {
            bestDistance = distance;
            bestRow = row;
        }
    }
    // Every row of the diary's graph view is one of its own.
    return std::static_pointer_cast<HVGraph2Row>(bestRow);
}

// ---- Mouse ----

void HVGraph2RowsView::mouseDown(QMouseEvent *event)
{
    HVGraph2View *graphView = this->graphView();
    if (!graphView || !graphView->hasData())
        return;
    setMouseTracking(true);
    setFocus(Qt::MouseFocusReason);
    // Set even when nothing was hit: a null start makes the drag that follows clear the selection
    // instead of extending from an older anchor.
    _selectionTrackingStartObject = dataObjectForEvent(event);
    _selectionTrackingLastObject = _selectionTrackingStartObject;
    // The object is passed twice because a row's setSelectionRange treats a list of one as no
    // selection; the pair [a, a] selects a alone.
    if (_selectionTrackingStartObject)
        graphView->setSelectionRange({_selectionTrackingStartObject, _selectionTrackingStartObject});
    else
        graphView->setSelectionRange({});
    update();
}

void HVGraph2RowsView::trackForMouse(const QPointF &position)
{
    HVGraph2View *graphView = this->graphView();
    if (!graphView)
        return;
    const platform::ObjectPtr object = dataObjectForPoint(pointForPosition(position));
    // Away from any object, for instance when a drag leaves the view, the selection stays as it
    // last was.
    if (!object)
        return;
    _selectionTrackingLastObject = object;
    // The pair is in drag order and is not sorted here: dragging to the left passes the later
    // object first.
    if (_selectionTrackingStartObject)
        graphView->setSelectionRange({_selectionTrackingStartObject, _selectionTrackingLastObject});
    else
        graphView->setSelectionRange({});
}

void HVGraph2RowsView::mouseDragged(QMouseEvent *event)
{
    trackForMouse(event->position());
}

void HVGraph2RowsView::mouseUp(QMouseEvent *event)
{
    trackForMouse(event->position());
    updateHiliteRow(event->position());
}

void HVGraph2RowsView::mouseMoved(QMouseEvent *event)
{
    updateHiliteRow(event->position());
}

void HVGraph2RowsView::mouseEntered(QEnterEvent *event)
{
    (void)event;
}

void HVGraph2RowsView::mouseExited(QEvent *event)
{
    (void)event;
    update();
}

void HVGraph2RowsView::updateHiliteRow(const QPointF &position)
{
    // A release outside the view leaves the current highlight alone.
    if (!rect().contains(position.toPoint()))
        return;
    const std::shared_ptr<HVGraph2Row> row = trackingRowForScreenPoint(pointForPosition(position));
    // Redraws only when the row changes, so moving along one row costs no repaint; a null row
    // removes the highlight.
    if (row != hiliteRow()) {
        setHiliteRow(row);
        update();
    }
}

// ---- Keys ----

bool HVGraph2RowsView::isKeyResponder() const
{
    // Focus on an enclosing view is enough for the arrow keys to work here.
    return hasFocus() || HVKitViewAdditions::anySuperViewIsFirstResponder(this);
}

qsizetype HVGraph2RowsView::moveStep() const
{
    const QInputEvent *event = currentEvent();
    // Without a current event, as in a direct call from code, the step is 1.
    return event && HVKitAdditions::modifiersDown(event, HVKitAdditions::HVEventModifierFlagOption) ? 10 : 1;
}

bool HVGraph2RowsView::moveExtends() const
{
    const QInputEvent *event = currentEvent();
    return event && (HVKitAdditions::modifierFlags(event) & HVKitAdditions::HVEventModifierFlagShift) != 0;
}

qsizetype HVGraph2RowsView::indexOfSelectionObject(int which)
{
    HVGraph2View *graphView = this->graphView();
    const platform::ObjectList range = graphView ? graphView->selectionRange() : platform::ObjectList();
    // Gives -1 both for an empty range and, through indexOf, for an object that is no longer in
    // the sorted data.
    if (range.size() <= which)
        return -1;
    return graphView->sortedDataPoints().indexOf(range.at(which));
}

void HVGraph2RowsView::moveLeft()
{
    const qsizetype i = indexOfSelectionObject(0);
    // A range that already begins at the first object is left as it is, even a wide one.
    if (i == 0)
        return;
    // Without a selection no index is found, and the move selects the last data object.
    const qsizetype target = i < 0 ? std::numeric_limits<qsizetype>::max() : std::max<qsizetype>(0, i - moveStep());
    selectDataObjectAtIndex(target, moveExtends());
}

void HVGraph2RowsView::moveRight()
{
    const qsizetype i = indexOfSelectionObject(1);
    // Counts from the range's second object and may overshoot: with 20 objects, index 15 and a
    // step of 10 give 25, which selectDataObjectAtIndex cuts to 19. The step is not added to the
    // maximum, which would overflow.
    const qsizetype target = i < 0 ? std::numeric_limits<qsizetype>::max() : i + moveStep();
    selectDataObjectAtIndex(target, moveExtends());
}

void HVGraph2RowsView::selectDataObjectAtIndex(qsizetype index, bool extendSelection)
{
    HVGraph2View *graphView = this->graphView();
    if (!graphView)
        return;
    const platform::ObjectList sorted = graphView->sortedDataPoints();
    // Also protects the clamp below, whose upper bound would be -1 for an empty list.
    if (sorted.isEmpty())
        return;
    const qsizetype last = sorted.size() - 1;
    const platform::ObjectPtr object = sorted.at(std::clamp<qsizetype>(index, 0, last));
    _selectionTrackingLastObject = object;
    // Extending keeps the anchor and moves only the last object: anchor 5 and target 6 select 5 to
    // 6. A plain move, or an extending one without an anchor, puts both on the target.
    if (!extendSelection || !_selectionTrackingStartObject)
        _selectionTrackingStartObject = object;
    graphView->setSelectionRange({_selectionTrackingStartObject, _selectionTrackingLastObject});
}
