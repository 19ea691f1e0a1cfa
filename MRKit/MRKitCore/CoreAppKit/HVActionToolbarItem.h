#pragma once

#include "UXBaseView.h"

#include "Platform/AppKit/ActionTarget.h"

#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <functional>

class HVActionToolbar;
class QMouseEvent;

// One item of an action toolbar: an image with an optional label under it, or a hosted control
// (the custom view). Clicked, it runs its action block or sends its action to its target, or
// pops up its menu when it has one; it works out for itself whether it is enabled. Fixed and
// flexible spaces are items with the space identifiers.
//
// The toolbar sets an item up once it is added (setupView) and places it; coordinates are y-up,
// so the label sits at the bottom and the image 17 points up. Main thread only.
class HVActionToolbarItem : public UXBaseView
{
    Q_OBJECT

public:
    using ActionBlock = std::function<void()>;
    using EnabledBlock = std::function<bool()>;

    static const QString FlexibleSpaceItemIdentifier; // "NSToolbarFlexibleSpaceItem"
    static const QString SpaceItemIdentifier;         // "NSToolbarSpaceItem"
    // The picture laid over the image of an item with a menu, from the kit's resources.
    static const QString MenuArrowImageName;          // "actionToolsMenuArrow"

    // initWithItemIdentifier: a zero frame, the identifier, a minimum width of 22.
    explicit HVActionToolbarItem(const QString &identifier, QWidget *parent = nullptr);
    ~HVActionToolbarItem() override;

    static HVActionToolbarItem *toolbarItemWithIdentifier(const QString &identifier);
    static HVActionToolbarItem *toolbarItemFlexible();
    static HVActionToolbarItem *toolbarItemSpace();
    // The view's identifier (its object name) as the item's; the view becomes the item's custom
    // view and subview.
    static HVActionToolbarItem *toolbarItemWithCustomView(QWidget *view);

    // ---- Properties ----

    const QString &identifier() const { return _identifier; }
    void setIdentifier(const QString &identifier) { _identifier = identifier; }
    bool isFlexibleSpace() const { return _identifier == FlexibleSpaceItemIdentifier; }
    bool isSpace() const { return _identifier == SpaceItemIdentifier; }
    // A null text means no label. Set after setupView, the item is not rebuilt.
    const QString &label() const { return _label; }
    void setLabel(const QString &label) { _label = label; }
    const QIcon &image() const { return _image; }
    // A different image rebuilds the state images once they exist, and redraws.
    void setImage(const QIcon &image);
    // The receiver of the action: a QObject is held weakly, a platform object strongly.
    const platform::ActionTarget &target() const { return _target; }
    void setTarget(const platform::ActionTarget &target);
    // The action's name ("zoomIn:"); the item is its argument.
    const QString &action() const { return _action; }
    void setAction(const QString &action);
    const ActionBlock &actionBlock() const { return _actionBlock; }
    void setActionBlock(ActionBlock block) { _actionBlock = std::move(block); }
    const EnabledBlock &isEnabledBlock() const { return _isEnabledBlock; }
    void setIsEnabledBlock(EnabledBlock block) { _isEnabledBlock = std::move(block); }
    QWidget *customView() const { return _customView; }
    void setCustomView(QWidget *view) { _customView = view; }
    double minimumWidth() const { return _minimumWidth; }
    void setMinimumWidth(double width) { _minimumWidth = width; }
    bool wantsMenuImageArrow() const { return _wantsMenuImageArrow; }
    void setWantsMenuImageArrow(bool wants) { _wantsMenuImageArrow = wants; }
    // The item's own enabled state (the widget itself stays enabled, so that a disabled item
    // still sees and ignores its clicks).
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool enabled);
    bool isSelected() const { return _selected; }
    void setSelected(bool selected);
    bool highlight() const { return _highlight; }
    void setHighlight(bool highlight) { _highlight = highlight; }
    // Out of line: the guarded pointer needs the toolbar's whole class.
    HVActionToolbar *toolbar() const;
    void setToolbar(HVActionToolbar *toolbar);
    // The menu popped up on a click instead of the action. A menu without a parent becomes the
    // item's own.
    QMenu *menu() const { return _menu; }
    void setMenu(QMenu *menu);

    // The label view, the four state images (null until set up or after dispose).
    QLabel *labelView() const { return _labelView; }
    const QIcon &enabledImage() const { return _enabledImage; }
    const QIcon &highlightImage() const { return _highlightImage; }
    const QIcon &selectedImage() const { return _selectedImage; }
    const QIcon &disabledImage() const { return _disabledImage; }

    // ---- Set-up, sizes and layout ----

    // Builds the label view and the state images and gives the item its first frame; the
    // toolbar calls it once, from addItem().
    virtual void setupView();
    virtual void updateLayout();
    virtual QSizeF intrinsicContentSize() const;
    virtual QSizeF fittingSize() const;
    // Moves and sizes the item (Qt geometry in its toolbar); a new size lays it out again.
    void setFrame(const QRectF &frame);
    void setFrameSize(const QSizeF &size);

    // ---- State ----

    // Decides the enabled state from the enabled block, the menu's entries or the target of
    // the action (else the toolbar's delegate).
    virtual void validate();
    virtual void updateForEnabledState();
    void updateDisplay(bool flag);
    // Runs the action block, else sends the action to the target when both are set.
    virtual void performAction(QObject *sender = nullptr);
    void performPopUpMenu();
    virtual void menuWillOpen(QMenu *menu);
    virtual void menuDidClose(QMenu *menu);
    // Drops the state images, the toolbar and the enabled block; the toolbar calls it when it
    // removes its items.
    void dispose() override;

    bool isOpaque() const;
    QString description() const;

protected:
    void drawRect(const QRectF &dirtyRect) override;
    // The picture for the state, drawn at its own size, centred horizontally.
    void drawImageInRect(const QRectF &rect);
    // Rebuilds the state images from the image at the current size (no menu arrow is added).
    void updateStateImages();

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double toolbarItemHeight() const;
    double toolbarHeight() const;
    // The image, tinted with the toolbar's tint colour when it is a template image.
    QIcon tintedImage() const;
    void makeStateImagesFrom(const QIcon &enabledImage);
    double labelTextWidth() const;
    QColor enabledLabelColor() const;
    void connectMenu();

    QString _identifier;
    QString _label;
    QIcon _image;
    platform::ActionTarget _target;
    QString _action;
    ActionBlock _actionBlock;
    EnabledBlock _isEnabledBlock;
    QPointer<QWidget> _customView;
    double _minimumWidth = 22.0;
    bool _wantsMenuImageArrow = false;
    bool _enabled = false;
    bool _selected = false;
    bool _highlight = false;
    QPointer<HVActionToolbar> _toolbar;
    QPointer<QMenu> _menu;

    QPointer<QLabel> _labelView;
    QIcon _enabledImage;
    QIcon _highlightImage;
    QIcon _selectedImage;
    QIcon _disabledImage;
    // The menu the item pops up and listens to (what a kept pop-up cell stands for).
    QPointer<QMenu> _poppedMenu;
    QMetaObject::Connection _menuShowConnection;
    QMetaObject::Connection _menuHideConnection;
};
