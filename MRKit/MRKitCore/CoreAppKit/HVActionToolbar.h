#pragma once

#include "HVActionToolbarDelegate.h"
#include "HVBackgroundView.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSize>

#include <memory>

class HVActionToolbarItem;

// A horizontal bar of action items over a background view: it lays its items out from left to
// right with fixed and flexible spaces, paints itself in one of two appearance styles (0 the
// dark overlay, 1 the light pane) and keeps its items' enabled states up to date by asking each
// to validate itself: whenever it is marked for display, after a reload, and, with
// validatesAutomatically, about every 0.1 s through the main task queue. A delegate fills it.
//
// A typical owner makes it with a zero frame, sets itself as the delegate, puts it into its
// view and calls reloadData(). The toolbar owns its items. Main thread only.
class HVActionToolbar : public HVBackgroundView
{
    Q_OBJECT
    Q_PROPERTY(int appearanceStyle READ appearanceStyle WRITE setAppearanceStyle)
    Q_PROPERTY(QColor tintColor READ tintColor WRITE setTintColor)
    Q_PROPERTY(double itemHeight READ itemHeight WRITE setItemHeight)
    Q_PROPERTY(bool validatesAutomatically READ validatesAutomatically WRITE setValidatesAutomatically)

public:
    enum AppearanceStyle : int { AppearanceStyleDark = 0, AppearanceStyleLight = 1 };
    // The platform's autoresizing bits the bar and its items use.
    enum : unsigned { AutoresizingWidthSizable = 2, AutoresizingMaxXMargin = 4 };

    // initWithFrame: border width 2, no items, the width following the superview, style 0 (its
    // colours applied once the bar has a superview), items 49 points high.
    explicit HVActionToolbar(const QRectF &frame = QRectF(), QWidget *parent = nullptr);
    ~HVActionToolbar() override;

    // Style 0, applied once the bar has a superview; a scheme named in a layout file is ignored.
    void awakeFromNib() override;

    QList<HVActionToolbarItem *> items() const;
    const std::shared_ptr<HVActionToolbarDelegate> &delegate() const { return _delegate; }
    void setDelegate(const std::shared_ptr<HVActionToolbarDelegate> &delegate) { _delegate = delegate; }
    int appearanceStyle() const { return _appearanceStyle; }
    // A new style is applied at once; the current one changes nothing.
    void setAppearanceStyle(int style);
    // Tint of the items' template images; set after the items, it does not rebuild them.
    const QColor &tintColor() const { return _tintColor; }
    void setTintColor(const QColor &color) { face()->changeValueForKey("tintColor", _tintColor, color); }
    double itemHeight() const { return _itemHeight; }
    void setItemHeight(double height) { face()->changeValueForKey("itemHeight", _itemHeight, height); }
    bool validatesAutomatically() const { return _validatesAutomatically; }
    void setValidatesAutomatically(bool flag)
    {
        face()->changeValueForKey("validatesAutomatically", _validatesAutomatically, flag);
    }
    bool needsUpdateTheme() const { return _needsUpdateTheme; }
    unsigned autoresizingMask() const { return _autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { _autoresizingMask = mask; }

    // Applies the style's colours and redraws.
    void updateTheme();
    void updateThemeIfNeeded();

    // Sets the item up and adds it at the end.
    void addItem(HVActionToolbarItem *item);
    // Disposes of every item and removes every subview, items or not.
    void removeAllToolbarItems();
    // Removes the items, lets the delegate add new ones, lays them out, redraws and queues a
    // validation.
    void reloadData();
    // Places the items from left to right (nothing without a superview or height).
    void updateLayout();
    // Asks every item to validate itself; with validatesAutomatically, queues the next pass.
    void validateToolbarItems();

    void setFrame(const QRectF &frame);
    using HVBackgroundView::setNeedsDisplay;
    // Validates the items, then redraws.
    void setNeedsDisplay() override;
    bool isOpaque() const { return false; }

    static const QString ValidateToolbarItemsSelector; // "validateToolbarItems"

protected:
    // Applies the style once there is a superview, then lays the items out.
    virtual void viewDidMoveToSuperview();
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void followSuperview(QWidget *superview);
    // Asks the main task queue for a validation pass in 0.1 s.
    void queueValidation();

    QList<QPointer<HVActionToolbarItem>> _items;
    std::shared_ptr<HVActionToolbarDelegate> _delegate;
    int _appearanceStyle = 0;
    QColor _tintColor;
    double _itemHeight = 49.0;
    bool _validatesAutomatically = false;
    bool _needsUpdateTheme = true;
    unsigned _autoresizingMask = AutoresizingWidthSizable;
    QPointer<QWidget> _superview;
    QSize _superviewSize;
};
