/*
 * Paints a bar or pane background and keeps a padded subview inset. Setters and the numbered
 * schemes fill the colour and border fields, and drawRect() later reads them: a view with scheme 0
 * and no inset border colour goes through a cached HVShape, the others through drawClassic(),
 * which paints layer by layer with the current painter. A change shows once setNeedsDisplay() is
 * called. While the view sits in a window it watches that window's main-window notifications,
 * because the gradient gives way to a flat colour when the window is inactive. The shared face can
 * outlive the view, so destruction detaches it.
 */
#include "HVBackgroundView.h"

#include "BezierPath+MRKitCoreAppKit.h"
#include "Color+HVLabelColor.h"
#include "HVCGFunctions.h"
#include "HVDisposing.h"
#include "HVNotificationObserver.h"
#include "HVShape.h"

#include "Platform/AppKit/ViewController.h"
#include "Platform/AppKit/WindowController.h"
#include "Platform/Graphics/Color.h"

#include <QPainter>
#include <QPen>

namespace HVBackgroundViewDrawing {

QColor grey(double white)
{
    return platform::colorWithWhite(white, 1.0);
}

QColor rgb(unsigned red, unsigned green, unsigned blue)
{
    return HVLabelColor::colorWithIntegerRed(red, green, blue, 1.0);
}

// Moves all four sides inward: (0, 0, 100, 40) by 3 gives (3, 3, 94, 34). A line of width w
// stroked along a rectangle inset by w / 2 therefore lies wholly inside the original one.
QRectF inset(const QRectF &rect, double by)
{
    return rect.adjusted(by, by, -by, -by);
}

void fillPath(QPainter *painter, const QPainterPath &path, const QColor &color)
{
    painter->save();
    painter->fillPath(path, color);
    painter->restore();
}

// drawPath() also fills with the painter's current brush, so the brush is cleared to leave just
// the line. The miter join keeps rectangle corners square.
void strokePath(QPainter *painter, const QPainterPath &path, const QColor &color, double width, Qt::PenCapStyle cap)
{
    painter->save();
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(color, width, Qt::SolidLine, cap, Qt::MiterJoin));
    painter->drawPath(path);
    painter->restore();
}

// The flat cap ends the line exactly at the two points; a square or round cap would run half the
// width past them.
void strokeLine(QPainter *painter, const QPointF &from, const QPointF &to, const QColor &color, double width)
{
    painter->save();
    painter->setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter->drawLine(from, to);
    painter->restore();
}

QPainterPath rectPath(const QRectF &rect)
{
    QPainterPath path;
    path.addRect(rect);
    return path;
}

} // namespace HVBackgroundViewDrawing


// The face is held by shared pointer because tasks and observers may keep it longer than the view.
// It refers back to the view as its owner until the destructor detaches it.
HVBackgroundView::HVBackgroundView(QWidget *parent)
    : UXBaseView(parent)
    , _face(std::make_shared<HVViewObjectFace>(static_cast<HVViewObjectFace::Owner *>(this)))
{
}

HVBackgroundView::HVBackgroundView(const QRectF &frame, QWidget *parent)
    : UXBaseView(frame, parent)
    , _face(std::make_shared<HVViewObjectFace>(static_cast<HVViewObjectFace::Owner *>(this)))
{
    _borderWidth = 2.0;
}

HVBackgroundView::~HVBackgroundView()
{
    // Already null if dispose() ran before, so the watch is ended just once.
    if (_windowObserver)
        _windowObserver->dispose();
    // Tasks queued for the view end with it; the face, which a task or an observer may still
    // hold, answers nothing from now on.
    _HVDisposingDisposeControllerHandler(static_cast<const void *>(_face.get()), nullptr);
    _face->detach();
}

QVariant HVBackgroundView::valueForViewKey(const QString &key) const
{
    return HVViewObjectFace::propertyValue(this, key);
}

void HVBackgroundView::setValueForViewKey(const QVariant &value, const QString &key)
{
    HVViewObjectFace::setPropertyValue(this, value, key);
}

// Asks the meta-object at run time, so a subclass reports its own name provided it declares
// Q_OBJECT; without that it would report its nearest base that does.
QString HVBackgroundView::viewClassName() const
{
    return QString::fromLatin1(metaObject()->className());
}

void HVBackgroundView::awakeFromNib()
{
    awake();
}

// Must run after the layout file's fields are set: it reads the scheme name, and loading scheme 1
// replaces background, gradient and inactive colours set earlier.
void HVBackgroundView::awake()
{
    if (_ibGradientType == QLatin1String("HVBackgroundViewLightGreyGradientStyle"))
        setGradientType(1);
}

// Overwrites the colours of the chosen scheme, so a caller who wants a scheme with one colour of
// its own sets the scheme first and the colour after it.
void HVBackgroundView::setGradientType(unsigned type)
{
    _face->changeValueForKey("gradientType", _gradientType, type);
    // Schemes 0, 3 and 4 leave the inactive colour as it was: going from 2 to 3 keeps grey 0.82
    // for an inactive window. Schemes 1, 5 and 8 set it to their gradient colour.
    switch (type) {
    case 0:
        _gradientBackgroundColor = QColor();
        _backgroundColor = QColor();
        break;
    case 1:
        _gradientBackgroundColor = HVBackgroundViewDrawing::grey(0.91);
        _backgroundColor = HVBackgroundViewDrawing::grey(0.91);
        _inactiveBackgroundColor = _gradientBackgroundColor;
        break;
    case 2:
        _gradientBackgroundColor = HVBackgroundViewDrawing::grey(0.59);
        _backgroundColor = HVBackgroundViewDrawing::grey(0.49);
        _inactiveBackgroundColor = HVBackgroundViewDrawing::grey(0.82);
        break;
    case 3:
        _gradientBackgroundColor = HVBackgroundViewDrawing::grey(1.0);
        _backgroundColor = HVBackgroundViewDrawing::grey(0.66);
        break;
    case 4:
        _gradientBackgroundColor = HVBackgroundViewDrawing::rgb(138, 151, 172);
        _backgroundColor = HVBackgroundViewDrawing::rgb(158, 169, 186);
        break;
    case 5:
        _gradientBackgroundColor = HVBackgroundViewDrawing::rgb(146, 159, 188);
        _backgroundColor = HVBackgroundViewDrawing::rgb(112, 125, 153);
        _inactiveBackgroundColor = _gradientBackgroundColor;
        break;
    case 8:
        _gradientBackgroundColor = HVBackgroundViewDrawing::rgb(237, 237, 237);
        _backgroundColor = HVBackgroundViewDrawing::rgb(242, 242, 242);
        _inactiveBackgroundColor = _gradientBackgroundColor;
        break;
    default:
        // 6, 7 (whose drawing adds the shadow strip) and unknown numbers keep the colours.
        break;
    }
}

// The area left inside the inset border. That border is stroked half its width inside the bounds,
// so with a width of 4 it covers 0 to 4 and this rectangle starts at 4.
QRectF HVBackgroundView::contentBounds() const
{
    const QRectF rect = bounds();
    if (_insetBorderWidth == 0)
        return rect;
    return HVBackgroundViewDrawing::inset(rect, _insetBorderWidth);
}

// The frame is rounded to whole pixels. The subview is laid out here as well as in resizeEvent(),
// since Qt holds back the resize event of a hidden widget until it is shown.
void HVBackgroundView::setFrame(const QRectF &frame)
{
    setGeometry(frame.toRect());
    layoutPaddedSubview();
}

void HVBackgroundView::resizeEvent(QResizeEvent *event)
{
    UXBaseView::resizeEvent(event);
    layoutPaddedSubview();
}

// Acts only with a padding above 0 and exactly one direct child widget; with none or several, the
// children stay where they are. In bounds of 100 by 50, a padding of 8 places the child at (8, 8)
// with size 84 by 34. A new padding takes effect at the next setFrame() or resize.
void HVBackgroundView::layoutPaddedSubview()
{
    if (!(_contentPadding > 0))
        return;
    const QList<QWidget *> subviews = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    if (subviews.size() != 1)
        return;
    subviews.first()->setGeometry(HVBackgroundViewDrawing::inset(bounds(), _contentPadding).toRect());
}

void HVBackgroundView::setNeedsDisplay()
{
    _contentShape.reset();
    update();
}

void HVBackgroundView::setNeedsDisplay(bool)
{
    setNeedsDisplay();
}

HVBackgroundView *HVBackgroundView::instanceWithFrame(const QRectF &frame) const
{
    return new HVBackgroundView(frame);
}

HVBackgroundView *HVBackgroundView::copy() const
{
    HVBackgroundView *view = instanceWithFrame(QRectF(geometry()));
    // Has to come before the colour assignments below, because it loads the scheme's own colours
    // and would otherwise wipe out customised ones. It also brings in the scheme's inactive
    // colour, where the scheme has one.
    view->setGradientType(_gradientType);
    view->_borderEdges = _borderEdges;
    // Replaces the width of 2, or a subclass's own value, that the constructor called by
    // instanceWithFrame() has set.
    view->_borderWidth = _borderWidth;
    view->_cornerRadius = _cornerRadius;
    view->_gradientBackgroundColor = _gradientBackgroundColor;
    view->_borderColor = _borderColor;
    view->_backgroundColor = _backgroundColor;
    return view;
}

void HVBackgroundView::dispose()
{
    _contentShape.reset();
    _backgroundColor = QColor();
    _gradientBackgroundColor = QColor();
    _inactiveBackgroundColor = QColor();
    _borderColor = QColor();
    _insetBorderColor = QColor();
    if (_windowObserver)
        _windowObserver->dispose();
    _windowObserver.reset();
    _observedWindow = nullptr;
    _disposed = true;
    // What was queued for the view or observed with its face as the target ends too.
    _HVDisposingDisposeControllerHandler(static_cast<const void *>(_face.get()), nullptr);
}


// QWidget::window() returns the widget itself when it has no parent, so its result counts as a
// window only after the view is known to be in one.
QWidget *HVBackgroundView::windowOfView() const
{
    return platform::ViewController::viewHasWindow(this) ? window() : nullptr;
}

// Ends the watch on the old window before a new one starts. With a null window, the call at the
// end finds no window and the view stays unwatched.
void HVBackgroundView::viewWillMoveToWindow(QWidget *newWindow)
{
    UXBaseView::viewWillMoveToWindow(newWindow);
    if (_windowObserver && newWindow != _observedWindow) {
        _windowObserver->dispose();
        _windowObserver.reset();
        _observedWindow = nullptr;
    }
    // Qt tells of a move once it has happened.
    viewDidMoveToWindow();
}

void HVBackgroundView::viewDidMoveToWindow()
{
    QWidget *newWindow = windowOfView();
    // A second call for the same window neither doubles the watch nor redraws. The observed window
    // is a QPointer, which turns null when the window is destroyed, so a new window at the same
    // address is not taken for the old one.
    if (!newWindow || (_windowObserver && _observedWindow == newWindow))
        return;
    if (_windowObserver)
        _windowObserver->dispose();
    _observedWindow = newWindow;
    _windowObserver = HVNotificationObserver::observerWithObject(static_cast<const void *>(newWindow));
    // A notification may arrive after the view is gone; the weak pointer then reads null and the
    // block does nothing.
    QPointer<HVBackgroundView> weakSelf(this);
    const QStringList names = {platform::WindowController::WindowDidBecomeMainNotification,
                               platform::WindowController::WindowDidResignMainNotification};
    _windowObserver->observeNames(names, [weakSelf](const platform::Notification &) {
        if (weakSelf)
            weakSelf->setNeedsDisplay();
    });
    // The new window may differ from the old one in being active, which decides the fill colour.
    setNeedsDisplay();
}

// An inset border width without a valid colour does not lead to the classic path. On the plain
// path the gradient and inactive colours play no part.
void HVBackgroundView::drawRect(const QRectF &)
{
    if (!_insetBorderColor.isValid() && _gradientType == 0)
        drawPlain();
    else
        drawClassic();
}

void HVBackgroundView::drawPlain()
{
    if (!_contentShape)
        _contentShape = HVShape::shapeWithType(HVShape::HVShapeTypeRectangle);
    // Every property is passed to the shape at each draw, so setters need not know about the
    // cached shape.
    _contentShape->setCornerRadius(_cornerRadius);
    _contentShape->setStrokeEdgeMask(_borderEdges);
    _contentShape->setStrokeWidth(_borderWidth);
    _contentShape->setStrokeColor(_borderColor);
    _contentShape->setFillColor(_backgroundColor);
    _contentShape->setFrame(bounds());
    _contentShape->draw();
}

void HVBackgroundView::drawClassic()
{
    namespace drawing = HVBackgroundViewDrawing;
    QPainter *painter = HVCGContextGetCurrent();
    if (!painter)
        return;
    const QRectF rect = bounds();
    QPainterPath outline;
    bool hasOutline = false;
    // With a radius, this rounded path over the full bounds serves all fills below. Without one,
    // the outline stays unset and each fill picks its own rectangle: the full bounds, the shadow
    // strip or the content bounds.
    if (_cornerRadius > 0) {
        outline = MRKitCoreAppKit::bezierPathWithRoundedRect(rect, _cornerRadius);
        hasOutline = true;
    }
    // The solid fill and the gradient fill further down exclude each other: one needs the gradient
    // colour invalid, the other valid.
    if (_backgroundColor.isValid() && !_gradientBackgroundColor.isValid())
        drawing::fillPath(painter, hasOutline ? outline : drawing::rectPath(rect), _backgroundColor);
    if (_gradientType == 7) {
        // A shadow along the max-y edge, darkest at the edge.
        const QRectF strip(rect.left(), rect.bottom() - 8, rect.width(), 8);
        if (!hasOutline) {
            outline = drawing::rectPath(strip);
            hasOutline = true;
        }
        MRKitCoreAppKit::fillRectUsingLinearGradientWithStartColor(outline, QColor(0, 0, 0, 0),
                                                                   QColor::fromRgbF(0, 0, 0, 0.2f));
    }
    if (_backgroundColor.isValid() && _gradientBackgroundColor.isValid() && _gradientType != 7) {
        if (!hasOutline) {
            outline = drawing::rectPath(contentBounds());
            hasOutline = true;
        }
        QWidget *ownWindow = windowOfView();
        // A view without a window counts as inactive. The inactive colour replaces the gradient
        // only; a solid background looks the same either way.
        const bool keyWindow = ownWindow && ownWindow->isActiveWindow();
        if (!keyWindow && _inactiveBackgroundColor.isValid())
            drawing::fillPath(painter, outline, _inactiveBackgroundColor);
        else
            MRKitCoreAppKit::fillRectUsingLinearGradientWithStartColor(outline, _backgroundColor,
                                                                       _gradientBackgroundColor);
    }
    // No edge bits means a full outline; any bit means single lines instead. The square outline is
    // centred on the bounds, so half its width falls outside them: 1 of a width of 2.
    if (_borderColor.isValid() && _borderEdges == 0) {
        if (_cornerRadius > 0) {
            // Centred half the width inside the bounds, so that the whole line shows. The
            // whole-number corners of the pixel-aligned path would put a thin line on the
            // bounds, half cut off along the sides but not in the corners.
            const QPainterPath rounded = HVRoundedRectPath(drawing::inset(rect, _borderWidth * 0.5), _cornerRadius);
            drawing::strokePath(painter, rounded, _borderColor, _borderWidth, Qt::RoundCap);
        } else {
            drawing::strokePath(painter, drawing::rectPath(rect), _borderColor, _borderWidth, Qt::FlatCap);
        }
    }
    if (_borderColor.isValid()) {
        // Each edge line is moved in by half its width to lie fully inside. With bounds from 0 to
        // 100 and a width of 2, the min-x line is centred on 1 and covers 0 to 2, the max-x line
        // is centred on 99 and covers 98 to 100.
        const QRectF inner = drawing::inset(rect, _borderWidth * 0.5);
        const double width = _borderWidth;
        if (_borderEdges & BorderMinX)
            drawing::strokeLine(painter, {inner.left(), rect.top()}, {inner.left(), rect.bottom()}, _borderColor, width);
        if (_borderEdges & BorderMaxX)
            drawing::strokeLine(painter, {inner.right(), rect.top()}, {inner.right(), rect.bottom()}, _borderColor, width);
        if (_borderEdges & BorderMinY)
            drawing::strokeLine(painter, {rect.left(), inner.top()}, {rect.right(), inner.top()}, _borderColor, width);
        if (_borderEdges & BorderMaxY)
            drawing::strokeLine(painter, {rect.left(), inner.bottom()}, {rect.right(), inner.bottom()}, _borderColor, width);
    }
    // Drawn last, so it lies over the fills and the border lines.
    if (_insetBorderColor.isValid()) {
        const QRectF frame = drawing::inset(rect, _insetBorderWidth * 0.5);
        drawing::strokePath(painter, drawing::rectPath(frame), _insetBorderColor, _insetBorderWidth, Qt::FlatCap);
    }
}

// Leaves scheme 0 and the inset border colour unset, so this look is drawn by drawPlain() with the
// edge bits 8 + 32 = 40.
HVBackgroundViewActionAreaGradient::HVBackgroundViewActionAreaGradient(const QRectF &frame, QWidget *parent)
    : HVBackgroundView(frame, parent)
{
    // The look of current systems; the older one (scheme 1 with the pane frame colour, 1.5
    // points) is not used.
    setBackgroundColor(HVBackgroundViewDrawing::grey(0.9));
    setBorderEdges(BorderMinY | BorderMaxY);
    setBorderColor(HVBackgroundViewDrawing::grey(0.81));
    setBorderWidth(1.0);
}

// Lets copy() produce this class; a further subclass without its own override would be copied as
// this one.
HVBackgroundView *HVBackgroundViewActionAreaGradient::instanceWithFrame(const QRectF &frame) const
{
    return new HVBackgroundViewActionAreaGradient(frame);
}
