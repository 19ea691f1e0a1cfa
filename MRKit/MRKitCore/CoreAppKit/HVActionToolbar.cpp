#include "HVActionToolbar.h"

#include "HVActionToolbarItem.h"
#include "HVDebug.h"
#include "HVTaskQueue.h"
#include "HVViewStyle.h"

#include "Platform/Graphics/Color.h"

#include <QCoreApplication>
#include <QEvent>
#include <QResizeEvent>

#include <algorithm>

namespace HVActionToolbarLayout {

constexpr double LeadingInset = 18.0;
// What the measuring pass keeps free beyond the leading inset: the trailing inset.
constexpr double TrailingInset = 14.0;
constexpr double SpaceWidth = 22.0;
constexpr double ItemGap = 4.0;
// How long the main task queue waits before the next automatic validation.
constexpr double ValidationDelay = 0.1;

QColor darkOverlayBackground()
{
    return QColor::fromRgbF(0.141f, 0.141f, 0.141f, 0.8f);
}

// The system's light grey: white 2/3.
QColor lightGrey()
{
    return platform::colorWithWhite(2.0 / 3.0, 1.0);
}

} // namespace HVActionToolbarLayout

const QString HVActionToolbar::ValidateToolbarItemsSelector = QStringLiteral("validateToolbarItems");

HVActionToolbar::HVActionToolbar(const QRectF &frame, QWidget *parent)
    : HVBackgroundView(frame, parent)
{
    _autoresizingMask = AutoresizingWidthSizable;
    _appearanceStyle = AppearanceStyleDark;
    _needsUpdateTheme = true;
    _itemHeight = 49.0;
    if (parent) {
        // Made inside its superview: no move to tell of, so the colours are applied now.
        followSuperview(parent);
        updateThemeIfNeeded();
    }
}

HVActionToolbar::~HVActionToolbar()
{
    // Pending validations end with the bar; the base's destruction ends the rest of its tasks.
    HVTaskQueue::defaultMainQueue()->removeTarget(face().get());
    for (const QPointer<HVActionToolbarItem> &item : std::as_const(_items)) {
        if (item)
            item->dispose();
    }
    _items.clear();
    if (_superview)
        _superview->removeEventFilter(this);
}

void HVActionToolbar::awakeFromNib()
{
    // Deliberately not the base's: a scheme named in the layout file would fight the style.
    _appearanceStyle = AppearanceStyleDark;
    _needsUpdateTheme = true;
}

QList<HVActionToolbarItem *> HVActionToolbar::items() const
{
    QList<HVActionToolbarItem *> list;
    list.reserve(_items.size());
    for (const QPointer<HVActionToolbarItem> &item : _items) {
        if (item)
            list.append(item.data());
    }
    return list;
}

// ---- Appearance ----

void HVActionToolbar::setAppearanceStyle(int style)
{
    if (style == _appearanceStyle)
        return;
    face()->changeValueForKey("appearanceStyle", _appearanceStyle, style);
    updateTheme();
}

void HVActionToolbar::updateTheme()
{
    namespace layout = HVActionToolbarLayout;
    _needsUpdateTheme = false;
    switch (_appearanceStyle) {
    case AppearanceStyleDark:
        setBackgroundColor(layout::darkOverlayBackground());
        setBorderColor(layout::lightGrey());
        setBorderEdges(BorderMaxY);
        break;
    case AppearanceStyleLight:
        // The look of current systems; the older one (scheme 1, 1.5 points) is not used.
        setBackgroundColor(platform::colorWithWhite(0.9, 1.0));
        setBorderColor(HVViewStyle::sharedDefaultStyle()->paneFrameColor());
        setBorderEdges(BorderMinY | BorderMaxY);
        setBorderWidth(1.0);
        break;
    default:
        // Other styles leave the colours to the owner.
        break;
    }
    setNeedsDisplay();
}

void HVActionToolbar::updateThemeIfNeeded()
{
    if (_needsUpdateTheme && parentWidget())
        updateTheme();
}

// ---- Superview ----

bool HVActionToolbar::event(QEvent *event)
{
    const bool handled = HVBackgroundView::event(event);
    if (event->type() == QEvent::ParentChange) {
        followSuperview(parentWidget());
        viewDidMoveToSuperview();
    }
    return handled;
}

void HVActionToolbar::viewDidMoveToSuperview()
{
    updateThemeIfNeeded();
    updateLayout();
}

void HVActionToolbar::followSuperview(QWidget *superview)
{
    if (_superview == superview)
        return;
    if (_superview)
        _superview->removeEventFilter(this);
    _superview = superview;
    if (superview) {
        _superviewSize = superview->size();
        superview->installEventFilter(this);
    }
}

bool HVActionToolbar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _superview && event->type() == QEvent::Resize) {
        const QSize newSize = _superview->size();
        const int widthChange = newSize.width() - _superviewSize.width();
        _superviewSize = newSize;
        // The width follows the superview's, as the autoresizing mask asks.
        if ((_autoresizingMask & AutoresizingWidthSizable) && widthChange != 0) {
            QRectF frame(geometry());
            frame.setWidth(std::max(0.0, frame.width() + widthChange));
            setFrame(frame);
        }
    }
    return HVBackgroundView::eventFilter(watched, event);
}

void HVActionToolbar::setFrame(const QRectF &frame)
{
    HVBackgroundView::setFrame(frame);
    updateLayout();
}

void HVActionToolbar::resizeEvent(QResizeEvent *event)
{
    HVBackgroundView::resizeEvent(event);
    updateLayout();
}

void HVActionToolbar::setNeedsDisplay()
{
    validateToolbarItems();
    HVBackgroundView::setNeedsDisplay();
}

// ---- Items ----

void HVActionToolbar::addItem(HVActionToolbarItem *item)
{
    if (!HVEnsureParameterNotNil(item))
        return;
    hvdebug::checkNil(item->toolbar(), true, "item.toolbar", "", HV_CHECK_SITE(false));
    // An item lives in one bar: the one it came from forgets it.
    if (HVActionToolbar *previous = item->toolbar(); previous && previous != this)
        previous->_items.removeAll(QPointer<HVActionToolbarItem>(item));
    if (!_items.contains(QPointer<HVActionToolbarItem>(item)))
        _items.append(item);
    item->setToolbar(this);
    item->setEnabled(false);
    item->setupView();
    if (item->parentWidget() != this) {
        item->setParent(this);
        item->show();
    }
}

void HVActionToolbar::removeAllToolbarItems()
{
    for (const QPointer<HVActionToolbarItem> &item : std::as_const(_items)) {
        if (item)
            item->dispose();
    }
    const QList<QWidget *> subviews = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *subview : subviews) {
        subview->hide();
        subview->setParent(nullptr);
        // Deleted once the current event is over (an item's own click may have asked for the
        // reload), unless someone took it back in the meantime.
        QPointer<QWidget> removed(subview);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [removed] {
                if (removed && !removed->parent())
                    delete removed.data();
            },
            Qt::QueuedConnection);
    }
    _items.clear();
}

void HVActionToolbar::reloadData()
{
    removeAllToolbarItems();
    if (_delegate)
        _delegate->reloadActionToolbar(this);
    updateLayout();
    setNeedsDisplay();
    queueValidation();
}

void HVActionToolbar::updateLayout()
{
    namespace layout = HVActionToolbarLayout;
    if (!parentWidget() || height() == 0)
        return;
    double fixedWidth = layout::LeadingInset;
    int flexibleItems = 0;
    const QList<HVActionToolbarItem *> list = items();
    for (HVActionToolbarItem *item : list) {
        if (item->isFlexibleSpace())
            ++flexibleItems;
        else if (item->isSpace())
            fixedWidth += layout::SpaceWidth;
        else
            fixedWidth += item->fittingSize().width() + layout::ItemGap;
    }
    const double flexibleWidth =
        flexibleItems > 0 ? (width() - (fixedWidth + layout::TrailingInset)) / flexibleItems : 0.0;
    double x = layout::LeadingInset;
    for (HVActionToolbarItem *item : list) {
        const double itemWidth = item->fittingSize().width();
        // y-up: the items stand on the bar's bottom edge.
        item->setFrame(QRectF(x, height() - _itemHeight, itemWidth, _itemHeight));
        if (item->isFlexibleSpace())
            x += flexibleWidth;
        else if (item->isSpace())
            x += layout::SpaceWidth;
        else
            x += item->width() + layout::ItemGap;
    }
}

void HVActionToolbar::validateToolbarItems()
{
    const QList<HVActionToolbarItem *> list = items();
    for (HVActionToolbarItem *item : list)
        item->validate();
    if (!_validatesAutomatically || isDisposed())
        return;
    queueValidation();
}

void HVActionToolbar::queueValidation()
{
    // One signature per bar, so that repeated requests fold into one; the face as the target,
    // so that dispose and destruction end the pending pass.
    const QString signature = QString::asprintf("%p_", static_cast<const void *>(face().get()))
                              + ValidateToolbarItemsSelector;
    QPointer<HVActionToolbar> weakSelf(this);
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(signature, face(), HVActionToolbarLayout::ValidationDelay,
                                                      [weakSelf] {
                                                          if (weakSelf)
                                                              weakSelf->validateToolbarItems();
                                                      });
}
