/*
 * Shows, lays out, validates and runs one entry of an action bar. The bar's addItem() first sets
 * the toolbar and then calls setupView(), which takes height and tint from it and makes the label
 * and the state pictures. Afterwards the bar's layout asks for fittingSize() and answers with
 * setFrame(), while its validation passes call validate() to switch the item on or off. The
 * enabled, selected and highlight flags decide which picture is drawn, and the mouse handlers end
 * in performAction() or performPopUpMenu(). dispose() cuts the item off from its bar but does not
 * delete the widget.
 */
#include "HVActionToolbarItem.h"

#include "Font+UXFont.h"
#include "HVActionToolbar.h"
#include "HVDebug.h"
#include "Image+MRKitAdditions.h"
#include "Image+UXKit.h"
#include "Menu+HVKitAdditions.h"
#include "MenuItem+HVKitAdditions.h"

#include "Platform/AppKit/ResponderChain.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Graphics/Color.h"

#include <QAction>
#include <QComboBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace HVActionToolbarItemLayout {

constexpr double DefaultMinimumWidth = 22.0;
constexpr double LabelHeight = 16.0;
// The label's 16 points and one point of gap: in an item 49 points high, the image gets 32 points
// with a label and 48 without.
constexpr double LabelShare = 17.0;
// Without a label the image keeps one point off the item's height.
constexpr double NoLabelShare = 1.0;
constexpr double MaximumWidth = 200.0;
constexpr double LabelPadding = 10.0;
// A width that no image reaches: the enabled image is fitted to the height alone.
constexpr double UnlimitedWidth = 1.0e6;

bool hasText(const QString &text)
{
    // Only a null string means no label. An empty but non-null one still gets a label view and
    // takes its share of the height.
    return !text.isNull();
}

// Whether a menu entry's target is a menu or a pop-up control: such entries choose within the
// control and say nothing about the item.
bool isMenuTarget(const platform::ActionTarget &target)
{
    QObject *object = target.qobject();
    return object && (qobject_cast<QMenu *>(object) || qobject_cast<QComboBox *>(object));
}

} // namespace HVActionToolbarItemLayout

const QString HVActionToolbarItem::FlexibleSpaceItemIdentifier = QStringLiteral("NSToolbarFlexibleSpaceItem");
const QString HVActionToolbarItem::SpaceItemIdentifier = QStringLiteral("NSToolbarSpaceItem");
const QString HVActionToolbarItem::MenuArrowImageName = QStringLiteral("actionToolsMenuArrow");

HVActionToolbarItem::HVActionToolbarItem(const QString &identifier, QWidget *parent)
    : UXBaseView(QRectF(), parent)
    , _identifier(identifier)
    , _minimumWidth(HVActionToolbarItemLayout::DefaultMinimumWidth)
{
    // Moves therefore arrive only while a button is held, so mouseMoveEvent() follows a press and
    // does not highlight on mere hovering.
    setMouseTracking(false);
}

HVActionToolbarItem::~HVActionToolbarItem()
{
    // Cut here, while the members still exist. A menu that is a child of the item is deleted
    // later, by the base class, and its signals must not reach the lambdas then.
    if (_menuShowConnection)
        disconnect(_menuShowConnection);
    if (_menuHideConnection)
        disconnect(_menuHideConnection);
}

HVActionToolbar *HVActionToolbarItem::toolbar() const
{
    return _toolbar;
}

void HVActionToolbarItem::setToolbar(HVActionToolbar *toolbar)
{
    _toolbar = toolbar;
}

HVActionToolbarItem *HVActionToolbarItem::toolbarItemWithIdentifier(const QString &identifier)
{
    return new HVActionToolbarItem(identifier);
}

HVActionToolbarItem *HVActionToolbarItem::toolbarItemFlexible()
{
    return toolbarItemWithIdentifier(FlexibleSpaceItemIdentifier);
}

HVActionToolbarItem *HVActionToolbarItem::toolbarItemSpace()
{
    return toolbarItemWithIdentifier(SpaceItemIdentifier);
}

HVActionToolbarItem *HVActionToolbarItem::toolbarItemWithCustomView(QWidget *view)
{
    // A null view still gives an item, one with an empty identifier, so callers need not check the
    // result.
    if (!HVEnsureParameterNotNil(view))
        return toolbarItemWithIdentifier(QString());
    auto *item = toolbarItemWithIdentifier(view->objectName());
    item->setCustomView(view);
    // The item becomes the view's parent and deletes it along with itself.
    view->setParent(item);
    return item;
}

// ---- Properties ----

void HVActionToolbarItem::setImage(const QIcon &image)
{
    // The cheap key comparison comes first; the second test catches distinct icons that share the
    // same underlying image. Either match spares the rebuilding of the state pictures.
    if (image.cacheKey() == _image.cacheKey())
        return;
    if (!image.isNull() && !_image.isNull()
        && MRKitAdditions::CGImage(image) == MRKitAdditions::CGImage(_image))
        return;
    _image = image;
    // Before setupView(), and after dispose(), there are no state pictures to renew, so the new
    // image is merely stored.
    if (!_enabledImage.isNull()) {
        updateStateImages();
        setNeedsDisplay();
    }
}

void HVActionToolbarItem::setTarget(const platform::ActionTarget &target)
{
    _target = target;
    // Kept where the responder chain and other items look for it, too.
    platform::ResponderChain::setItemTarget(this, target);
}

void HVActionToolbarItem::setAction(const QString &action)
{
    _action = action;
    platform::ResponderChain::setItemAction(this, action);
}

void HVActionToolbarItem::setEnabled(bool enabled)
{
    if (enabled == _enabled)
        return;
    // Only the item's own flag changes, not the enabled state of its widget, which is why the
    // mouse handlers test the flag themselves.
    _enabled = enabled;
    updateForEnabledState();
}

void HVActionToolbarItem::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    setNeedsDisplay();
}

void HVActionToolbarItem::setMenu(QMenu *menu)
{
    if (menu == _menu)
        return;
    // The former menu is not deleted here, and its signals stay connected until performPopUpMenu()
    // notices the change.
    _menu = menu;
    // A menu nobody owns lives with the item; it keeps its pop-up window flags.
    if (menu && !menu->parent())
        menu->setParent(this, menu->windowFlags());
}

// ---- Set-up ----

double HVActionToolbarItem::toolbarItemHeight() const
{
    // Without a bar the item's present height stands in, so sizes can be asked for before it is
    // added.
    return _toolbar ? _toolbar->itemHeight() : double(height());
}

double HVActionToolbarItem::toolbarHeight() const
{
    return _toolbar ? double(_toolbar->height()) : double(height());
}

QIcon HVActionToolbarItem::tintedImage() const
{
    // Only template images take the bar's tint; full-colour images, and all images on a bar
    // without a tint, are used as they are.
    if (_image.isMask() && _toolbar && _toolbar->tintColor().isValid())
        return UXKit::imageWithSize(_image, QSizeF(0, 0), _toolbar->tintColor());
    return _image;
}

void HVActionToolbarItem::makeStateImagesFrom(const QIcon &enabledImage)
{
    // The copies keep the template flag of the image they come from.
    _enabledImage = enabledImage;
    _highlightImage = UXKit::imageWithSelectedTint(_enabledImage);
    // Selected and highlighted items look alike because they share one picture.
    _selectedImage = _highlightImage;
    _disabledImage = UXKit::imageWithDisabledTint(_enabledImage);
}

void HVActionToolbarItem::setupView()
{
    namespace layout = HVActionToolbarItemLayout;
    // The label view doubles as the sign that set-up has run. An item without a label passes this
    // test again and has its pictures made anew on a further call.
    if (_labelView || isFlexibleSpace() || isSpace())
        return;
    hvdebug::checkNil(_toolbar.data(), false, "self.toolbar", "", HV_CHECK_SITE(false));
    double width = _minimumWidth;
    const double height = toolbarItemHeight();
    double labelShare = layout::NoLabelShare;
    if (layout::hasText(_label)) {
        _labelView = new QLabel(this);
        _labelView->setGeometry(0, 0, int(layout::MaximumWidth), int(layout::LabelHeight));
        _labelView->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        _labelView->setAutoFillBackground(false);
        _labelView->setTextInteractionFlags(Qt::NoTextInteraction);
        _labelView->setFont(UXFont::labelFontOfSize(UXFont::systemFontSizeForControlSize(1)));
        _labelView->setText(_label);
        // Clicks on the label are the item's.
        _labelView->setAttribute(Qt::WA_TransparentForMouseEvents);
        labelShare = layout::LabelShare;
    }
    if (_customView) {
        const double intrinsic = _customView->sizeHint().width();
        // The minimum width counts only when the hint is 22 or less: a hint of 60 gives 60 even
        // with a minimum of 80, and a hint of 300 is cut to 200. This is just the first frame; the
        // bar's layout later uses fittingSize(), which applies the minimum and has no upper limit.
        const double needed = intrinsic > layout::DefaultMinimumWidth ? intrinsic : _minimumWidth;
        width = std::min(std::max(double(_customView->width()), needed), layout::MaximumWidth);
    } else if (!_image.isNull()) {
        QIcon base = tintedImage();
        const double imageHeight = height - labelShare;
        if (_wantsMenuImageArrow) {
            // Asked for at the size of the unscaled image, because the two are laid over each
            // other before they are scaled.
            QIcon arrow = UXKit::imageNamed(MenuArrowImageName, &platform::Bundle::named(QStringLiteral("MRKit")),
                                            UXKit::imageSize(_image));
            // The arrow belongs to the picture: on a tinted template image it takes the same
            // tint, or it would vanish on the dark bar.
            if (_image.isMask() && _toolbar && _toolbar->tintColor().isValid())
                arrow = UXKit::imageWithSize(arrow, QSizeF(0, 0), _toolbar->tintColor());
            // The arrow is laid on only if a menu is already there, so the menu has to be set
            // before the item is added to the bar.
            if (_menu)
                base = MRKitAdditions::imageWithOverlayImage(base, arrow, 1.0);
        }
        // Scaling comes after the overlay, so arrow and picture shrink together and the
        // highlighted and disabled copies carry the arrow too.
        makeStateImagesFrom(UXKit::imageScaledToFitSize(base, QSizeF(layout::UnlimitedWidth, imageHeight)));
    }
    // Follows the making of the label and the pictures, because a changed size runs
    // updateLayout(), which places the label. An item taller than the bar starts at 0 instead of
    // above the bar's top edge.
    setFrame(QRectF(0, std::max(0.0, toolbarHeight() - height), width, height));
    // Called directly, since setEnabled() returns early when the flag does not change and a new
    // label would then keep its default colour.
    updateForEnabledState();
}

void HVActionToolbarItem::updateStateImages()
{
    // Read before the old picture is replaced: the new one is fitted to the size of the old,
    // without working out the bar's height again.
    const QSizeF size = UXKit::imageSize(_enabledImage);
    makeStateImagesFrom(UXKit::imageScaledToFitSize(tintedImage(), size));
}

// ---- Sizes and layout ----

double HVActionToolbarItem::labelTextWidth() const
{
    // Before the label view exists, the same font that setupView() will give it is measured, so
    // the width does not jump at set-up. Rounding up, 31.2 to 32 for example, keeps the last
    // letter whole.
    const QFont font = _labelView ? _labelView->font()
                                  : UXFont::labelFontOfSize(UXFont::systemFontSizeForControlSize(1));
    return std::ceil(QFontMetricsF(font).horizontalAdvance(_label));
}

QSizeF HVActionToolbarItem::intrinsicContentSize() const
{
    namespace layout = HVActionToolbarItemLayout;
    // The widest part wins, not the sum: a text 45 wide asks for 55 with its padding, and an image
    // 32 wide beside it changes nothing. With no label, image or custom view it stays at 22. The
    // image counts with its original width, not its scaled one.
    double width = layout::DefaultMinimumWidth;
    if (layout::hasText(_label))
        width = std::max(layout::DefaultMinimumWidth, labelTextWidth() + layout::LabelPadding);
    if (!_image.isNull())
        width = std::max(width, UXKit::imageSize(_image).width());
    if (_customView)
        width = std::max(width, double(_customView->sizeHint().width()));
    return {width, toolbarItemHeight()};
}

QSizeF HVActionToolbarItem::fittingSize() const
{
    // Adds what intrinsicContentSize() leaves out, the minimum width and the custom view's present
    // width: a view 120 wide with a hint of 60 asks for 120. The bar advances its items by widths
    // that start from this value.
    double width = std::max(_minimumWidth, intrinsicContentSize().width());
    if (_customView)
        width = std::max(width, double(_customView->width()));
    return {width, toolbarItemHeight()};
}

void HVActionToolbarItem::setFrame(const QRectF &frame)
{
    const QSize oldSize = size();
    setGeometry(frame.toRect());
    // A mere move needs no new layout, because label, picture and custom view are placed relative
    // to the item.
    if (size() != oldSize)
        updateLayout();
}

void HVActionToolbarItem::setFrameSize(const QSizeF &newSize)
{
    setFrame(QRectF(QPointF(pos()), newSize));
}

void HVActionToolbarItem::updateLayout()
{
    namespace layout = HVActionToolbarItemLayout;
    hvdebug::checkNil(_toolbar.data(), false, "self.toolbar", "", HV_CHECK_SITE(false));
    if (isFlexibleSpace() || isSpace())
        return;
    const double width = std::max(_minimumWidth, intrinsicContentSize().width());
    double labelShare = 0;
    if (layout::hasText(_label)) {
        // The text can be set while there is no label view; the label's space is then still
        // reserved below, but nothing is placed.
        if (hvdebug::checkNil(_labelView.data(), false, "[_labelView layoutManager]", "", HV_CHECK_SITE(false))) {
            // Uses resize() and not setFrame(), which would call this method again. For a text 230
            // wide the item becomes 240 wide, while the label itself stops at 200.
            resize(int(std::ceil(std::max(width, labelTextWidth()))), height());
            const double labelWidth = std::min(layout::MaximumWidth, double(this->width()));
            // y-up: the label lies along the bottom edge.
            _labelView->setGeometry(0, height() - int(layout::LabelHeight), int(labelWidth), int(layout::LabelHeight));
        }
        labelShare = layout::LabelShare;
    }
    // This step only widens the item; a narrower image leaves the width reached so far.
    if (!_image.isNull())
        resize(std::max(int(std::ceil(UXKit::imageSize(_image).width())), this->width()), height());
    if (_customView) {
        // The view keeps its own height, so it must have been sized before; only its width and
        // place are set here.
        const double viewHeight = _customView->height();
        // Measured from the bottom edge. Without a label the view is centred in the bar, not in
        // the item: in a bar of 60, a view of 23 gets 18.5 below it. With a label it stands
        // directly on the label's 17 points.
        const double y = layout::hasText(_label) ? labelShare : (toolbarHeight() - viewHeight) / 2;
        _customView->setGeometry(QRectF(0, height() - y - viewHeight, width, viewHeight).toRect());
    }
}

// ---- State ----

void HVActionToolbarItem::updateForEnabledState()
{
    if (_labelView) {
        QPalette palette = _labelView->palette();
        palette.setColor(QPalette::WindowText, _enabled ? enabledLabelColor() : platform::disabledControlTextColor());
        _labelView->setPalette(palette);
    }
    if (_customView) {
        // Unlike the item itself, the hosted view is really disabled, so it ignores clicks and
        // draws itself greyed.
        _customView->setEnabled(_enabled);
        _customView->update();
    }
    setNeedsDisplay();
}

QColor HVActionToolbarItem::enabledLabelColor() const
{
    // White reads on the dark bar; on the light pane bar it would vanish, so the label takes
    // the text colour there.
    if (_toolbar && _toolbar->appearanceStyle() == 1)
        return platform::textColor();
    return QColor(Qt::white);
}

void HVActionToolbarItem::updateDisplay(bool)
{
    setNeedsDisplay();
}

void HVActionToolbarItem::validate()
{
    namespace layout = HVActionToolbarItemLayout;
    // The first source present decides alone: the block, then the menu, then the receiver of the
    // action. A block therefore also keeps the menu's entries from being validated here.
    if (_isEnabledBlock) {
        // Starts as false, so the item ends up disabled if the guarded call returns without the
        // block having given an answer.
        bool enabled = false;
        platform::runGuarded([&] { enabled = _isEnabledBlock(); });
        setEnabled(enabled);
        return;
    }
    if (_menu) {
        // The item is enabled when at least one counted entry is. An empty menu, or one with only
        // separators and entries that do not count, disables it.
        bool anyEnabled = false;
        const QList<QAction *> entries = _menu->actions();
        for (QAction *entry : entries) {
            if (entry->isSeparator())
                continue;
            // An entry for which no block, own action or receiver speaks stays disabled.
            bool enabled = false;
            bool counts = true;
            platform::runGuarded([&] {
                const QString entryAction = platform::ResponderChain::itemAction(entry);
                // An entry that runs its own block is its own target and performs the action.
                const bool performsItself = platform::ResponderChain::itemPerformsItself(entry);
                const platform::ActionTarget explicitTarget = platform::ResponderChain::itemTarget(entry);
                const platform::ActionTarget entryTarget =
                    performsItself ? platform::ActionTarget()
                                   : platform::ResponderChain::targetForAction(entryAction, explicitTarget, this);
                // Entries of a pop-up control choose within it, whether or not it performs them.
                if (layout::isMenuTarget(explicitTarget) || layout::isMenuTarget(entryTarget)) {
                    // Such an entry keeps its enabled state and has no say in the item's.
                    counts = false;
                    return;
                }
                // An entry's validation block outranks everything else, so it can disable even an
                // entry that performs itself.
                if (const HVMenuItemFlagBlock block = HVKitAdditions::validationBlock(entry))
                    enabled = block(entry, entry->data());
                else if (performsItself)
                    enabled = true;
                else if (entryTarget)
                    enabled = entryTarget.validateItem(entry);
            });
            if (!counts)
                continue;
            if (entry->isEnabled() != enabled)
                entry->setEnabled(enabled);
            // The loop goes on after the first enabled entry, because the state of each remaining
            // entry still has to be set.
            anyEnabled = anyEnabled || enabled;
        }
        setEnabled(anyEnabled);
        return;
    }
    // Starts as true, the opposite of the block and menu cases: with neither a receiver nor a
    // delegate the item is enabled.
    bool enabled = true;
    platform::runGuarded([&] {
        const platform::ActionTarget receiver = platform::ResponderChain::targetForAction(_action, _target, this);
        // The delegate is asked only when no receiver is found; a receiver's refusal is final.
        if (receiver)
            enabled = receiver.validateItem(this);
        else if (_toolbar && _toolbar->delegate())
            enabled = _toolbar->delegate()->validateUserInterfaceItem(this);
    });
    setEnabled(enabled);
}

void HVActionToolbarItem::performAction(QObject *)
{
    if (_actionBlock) {
        // A copy: the block may replace the item's blocks while it runs.
        const ActionBlock block = _actionBlock;
        platform::runGuarded(block);
        return;
    }
    // Both a target and an action name are needed, otherwise the click has no effect. The item
    // passes itself as the sender.
    if (_target && !_action.isEmpty())
        platform::ResponderChain::sendAction(_action, _target, this);
}

void HVActionToolbarItem::connectMenu()
{
    // Remembers which menu the two connections belong to, so that performPopUpMenu() can tell when
    // it has been replaced.
    _poppedMenu = _menu;
    _menuShowConnection = connect(_menu, &QMenu::aboutToShow, this, [this] { menuWillOpen(_poppedMenu); });
    _menuHideConnection = connect(_menu, &QMenu::aboutToHide, this, [this] { menuDidClose(_poppedMenu); });
}

void HVActionToolbarItem::performPopUpMenu()
{
    // After a change of menu, the old one must no longer highlight this item. On the first call
    // the connections are still empty and disconnecting them does nothing.
    if (_poppedMenu != _menu) {
        disconnect(_menuShowConnection);
        disconnect(_menuHideConnection);
        _poppedMenu = nullptr;
    }
    // An empty menu has nothing to show.
    if (!_menu || _menu->actions().isEmpty())
        return;
    // Connected once per menu; connecting at each opening would run the handlers once more every
    // time.
    if (!_poppedMenu)
        connectMenu();
    // Pulled down from the item's bottom left, as a pull-down button shows its menu; a QMenu
    // shows every entry, so no title entry is put in front.
    _menu->popup(mapToGlobal(QPoint(0, height())));
}

void HVActionToolbarItem::menuWillOpen(QMenu *menu)
{
    // The popup() call returns at once, so the highlight has to last until the menu's closing
    // signal takes it back in menuDidClose().
    _highlight = true;
    if (menu)
        HVKitAdditions::menuWillOpen(menu);
    setNeedsDisplay();
}

void HVActionToolbarItem::menuDidClose(QMenu *)
{
    _highlight = false;
    setNeedsDisplay();
}

void HVActionToolbarItem::dispose()
{
    // With the enabled picture empty, a later setImage() no longer builds or draws anything.
    _enabledImage = QIcon();
    _highlightImage = QIcon();
    _disabledImage = QIcon();
    _toolbar = nullptr;
    // Also releases whatever the block had captured.
    _isEnabledBlock = nullptr;
}

bool HVActionToolbarItem::isOpaque() const
{
    if (!_toolbar)
        return false;
    const int style = _toolbar->appearanceStyle();
    return style != 0 && style != 1;
}

QString HVActionToolbarItem::description() const
{
    return UXBaseView::description()
           + QStringLiteral("\n identifier: %1").arg(_identifier)
           + QStringLiteral("\n label: %1").arg(_label.isNull() ? QStringLiteral("(null)") : _label)
           + QStringLiteral("\n selector: %1").arg(_action.isEmpty() ? QStringLiteral("(null)") : _action);
}

// ---- Drawing ----

void HVActionToolbarItem::drawRect(const QRectF &dirtyRect)
{
    // The base only fills a background colour; the image goes over it.
    UXBaseView::drawRect(dirtyRect);
    if (!_image.isNull())
        drawImageInRect(dirtyRect);
}

void HVActionToolbarItem::drawImageInRect(const QRectF &)
{
    QIcon picture;
    double opacity = 1.0;
    if (_enabled) {
        // Selection comes before the highlight, and a disabled item shows neither.
        picture = _selected ? _selectedImage : (_highlight ? _highlightImage : _enabledImage);
    } else {
        picture = _disabledImage;
        // The disabled picture is already tinted; half opacity fades it further.
        opacity = 0.5;
    }
    // The state pictures are still empty when the item is drawn before setupView(), even though
    // the image is set.
    if (picture.isNull())
        return;
    const QSizeF size = UXKit::imageSize(picture);
    // With a label the picture starts above the label's 17 points. Without one it is centred over
    // the bar's height: 48 points in a bar of 49 start at 0.5.
    const double y = HVActionToolbarItemLayout::hasText(_label) ? HVActionToolbarItemLayout::LabelShare
                                                                : (toolbarHeight() - size.height()) / 2;
    const double x = bounds().width() / 2 - size.width() / 2;
    UXKit::drawInRect(picture, QRectF(x, y, size.width(), size.height()), 0, opacity);
}

// ---- Mouse ----

void HVActionToolbarItem::mousePressEvent(QMouseEvent *event)
{
    // A custom view handles its own clicks. Ignoring the event passes it on to the parent, so a
    // press on a disabled item is not swallowed.
    if (_customView || !_enabled) {
        event->ignore();
        return;
    }
    event->accept();
    // A menu opens on the press already; the release then performs no action.
    if (_menu) {
        performPopUpMenu();
        return;
    }
    _highlight = true;
    setNeedsDisplay();
}

void HVActionToolbarItem::mouseMoveEvent(QMouseEvent *event)
{
    if (_customView || !_enabled) {
        event->ignore();
        return;
    }
    event->accept();
    // Dragging off the item removes the highlight and dragging back restores it, showing whether a
    // release would count.
    _highlight = rect().contains(event->position().toPoint());
    setNeedsDisplay();
}

void HVActionToolbarItem::mouseReleaseEvent(QMouseEvent *event)
{
    if (_customView || !_enabled) {
        event->ignore();
        return;
    }
    event->accept();
    _highlight = false;
    setNeedsDisplay();
    // A release outside cancels the click. The action comes last because it may reload the bar,
    // which disposes of this item; nothing here touches the item afterwards.
    if (!_menu && rect().contains(event->position().toPoint()))
        performAction(nullptr);
}
