#pragma once

#include "HVViewObjectFace.h"
#include "UXBaseView.h"

#include "Platform/AppKit/ActionTarget.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class HVNotificationObserver;
class HVViewStyle;

namespace platform {
class Button;
}

// A compact segmented row of equal icon buttons in one rounded frame, with thin separators
// between the buttons, in the kit's view style (theme 0). The frame's fill follows whether its
// window is the main window. The route document's zoom bar over the map is one: one icon,
// action, tag and tool tip per button.
//
// The view is flipped (origin at the top left). Buttons are added left to right; sizeToFit()
// makes the array 34 points a button by 28 points and lays them out; after another resize,
// updateLayout() spreads them over the new width.
//
// dispose() leaves the buttons inert and takes the array out of its superview; the owner keeps
// the array and deletes it afterwards (destruction disposes a live array too). Others observe
// the array and queue tasks for it through its platform-object face. Main thread only.
class HVButtonArray : public UXBaseView, protected HVViewObjectFace::Owner
{
    Q_OBJECT

public:
    explicit HVButtonArray(QWidget *parent = nullptr);
    // initWithFrame: the frame in the parent's coordinates.
    explicit HVButtonArray(const QRectF &frame, QWidget *parent = nullptr);
    ~HVButtonArray() override;

    HVViewStyle *viewStyle() const { return _viewStyle.get(); }
    // The buttons from left to right (a button deleted elsewhere answers null).
    const QList<QPointer<platform::Button>> &buttons() const { return _buttons; }
    // The number of buttons added.
    unsigned count() const { return _count; }

    // The catalogue's template icon of the number on a canvas of 22 × 16 points.
    platform::Button *addButtonWithIcon(long icon);
    // A borderless momentary-change button the size of the array's bounds with an empty title,
    // no focus ring, the image and, shown while it is pressed, the image with the selected tint.
    platform::Button *addButtonWithImage(const QIcon &image);
    // Makes the button a subview and the last of the buttons. A missing button is reported.
    void addButton(platform::Button *button);

    // Sets the four on the button. A target that does not perform the action is reported, and
    // the values are set all the same.
    void setButton(platform::Button *button, const platform::ActionTarget &target, const QString &action, int tag,
                   const QString &tooltip);
    // The first button in order with the tag, or null.
    platform::Button *buttonWithTag(int tag) const;

    // Keeps the origin; 34 points a button wide, 28 high; then updateLayout().
    void sizeToFit();
    // Without buttons nothing; otherwise equal widths side by side from x 0, each as high as the
    // bounds.
    void updateLayout();

    // Marks the view for display.
    virtual void windowDidBecomeMain();
    virtual void windowDidResignMain();

    // Clears every button's action, target, images and title, stops watching the window and
    // removes the array from its superview.
    void dispose() override;
    bool isDisposed() const { return _disposed; }

    // The view's platform object: observed for its keys and the target of its tasks.
    const std::shared_ptr<HVViewObjectFace> &face() const { return _face; }

    // The array is always flipped.
    bool isFlipped() const override { return true; }
    void setFlipped(bool) override { UXBaseView::setFlipped(true); }

    // Whether the frame is filled with the active look: the array's window is the main window.
    bool isInMainWindow() const;

protected:
    // The rounded frame (stroked, then filled over the inner half of the stroke) and a dark and a
    // white separator line between neighbouring buttons.
    void drawRect(const QRectF &dirtyRect) override;
    void viewWillMoveToWindow(QWidget *window) override;
    // Once the view is in a window: watches that window's main state and marks the view for
    // display.
    virtual void viewDidMoveToWindow();

    QVariant valueForViewKey(const QString &key) const override;
    void setValueForViewKey(const QVariant &value, const QString &key) override;
    bool isViewDisposed() const override { return _disposed; }
    QString viewClassName() const override;

private:
    void setup();
    void stopWatchingWindow();
    void clearButtons();
    QWidget *windowOfView() const;

    std::unique_ptr<HVViewStyle> _viewStyle;
    QList<QPointer<platform::Button>> _buttons;
    unsigned _count = 0;
    bool _disposed = false;
    std::shared_ptr<HVNotificationObserver> _windowObserver;
    QPointer<QWidget> _observedWindow;
    std::shared_ptr<HVViewObjectFace> _face;
};
