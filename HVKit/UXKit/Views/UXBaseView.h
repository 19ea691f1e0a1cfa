#pragma once

#include "UXViewBackgroundColorable.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class UXViewController;

// The plain view from which the kit's own views derive: a background colour, a flip flag and
// the view controller that owns it, which it tells when it moves into a window or out of one.
//
// Its user space is y-up (origin at the bottom left) unless it is flipped: paintEvent() sets the
// painter's transform once and makes the painter the current graphics port (with the view's
// flip state) for drawRect(), so drawing code works in the view's own space and text drawn
// through the kit stays upright.
class UXBaseView : public QWidget, public UXViewBackgroundColorable
{
    Q_OBJECT
    Q_PROPERTY(bool flipped READ isFlipped WRITE setFlipped)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)

public:
    explicit UXBaseView(QWidget *parent = nullptr);
    UXBaseView(const QRectF &frame, QWidget *parent = nullptr);
    ~UXBaseView() override;

    bool isFlipped() const override { return _flipped; }
    void setFlipped(bool flipped) override { _flipped = flipped; }
    // An invalid colour draws no background. Setting it does not redraw the view.
    const QColor &backgroundColor() const override { return _backgroundColor; }
    void setBackgroundColor(const QColor &color) override { _backgroundColor = color; }
    UXViewController *viewDelegate() const;
    void setViewDelegate(UXViewController *delegate);

    void setNeedsDisplay() { update(); }
    virtual void dispose() {}

    // The class, the address and the frame as "<Class: 0x…> {{x, y}, {w, h}}".
    QString description() const;

    // The view's bounds in its own space.
    QRectF bounds() const { return QRectF(0, 0, width(), height()); }

protected:
    // Draws the view into the current graphics port; the rectangle is the part to redraw, in
    // the view's space. The base fills the bounds with the background colour when there is one.
    virtual void drawRect(const QRectF &dirtyRect);
    // Called when the view is about to be seen in a window (a window) or leaves it (nullptr).
    virtual void viewWillMoveToWindow(QWidget *window);

    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void setup();

    bool _flipped = false;
    QColor _backgroundColor;
    QPointer<UXViewController> _viewDelegate;
    QPointer<QWidget> _announcedWindow;
};
