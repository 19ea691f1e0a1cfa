#pragma once

#include "UXBaseView.h"

#include <QColor>

// A self-drawn progress view. Indeterminate, it shows a ring of twelve fins whose brightness
// runs round the ring while it animates; determinate, a circle with a pie slice that fills
// clockwise from twelve o'clock as the value grows towards the maximum.
//
// It animates from a repeating 0.05 s timer of the main run loop (timed on the platform clock),
// and only while it is in a window; whether it is meant to animate survives a move out of its
// window and back. The threaded-animation flag is kept for callers that set it, but the view
// always animates from the timer: a view may only draw on the main thread.
class HVCircularProgressIndicator : public UXBaseView
{
    Q_OBJECT

public:
    explicit HVCircularProgressIndicator(QWidget *parent = nullptr);
    explicit HVCircularProgressIndicator(const QRectF &frame, QWidget *parent = nullptr);
    ~HVCircularProgressIndicator() override;

    // Sets the starting values once (a second call does nothing).
    void awake();
    void awakeFromNib() { awake(); }

    // Starts the fins turning; only while indeterminate and not yet animating. Shows a view that
    // hides while stopped.
    void startAnimation(QObject *sender = nullptr);
    // Stops the fins; hides the view when it hides while stopped.
    void stopAnimation(QObject *sender = nullptr);
    // One animation step: the brightest fin moves on by one, clockwise.
    void updateFrame(QObject *sender = nullptr);

    bool isAnimating() const { return _animating; }
    // The index of the brightest fin; it counts down (11, 10, ..., 0, 11, ...).
    int position() const { return _position; }
    int finCount() const { return _finCount; }

    const QColor &color() const { return _color; }
    void setColor(const QColor &color);
    // The colour painted behind the indicator while it draws its background: around the fins a
    // rectangle 2 points beyond the bounds, behind the pie a circle.
    void setBackgroundColor(const QColor &color) override;
    bool drawsBackground() const { return _drawsBackground; }
    void setDrawsBackground(bool drawsBackground);
    bool displayWhenStopped() const { return _displayWhenStopped; }
    void setDisplayedWhenStopped(bool displayWhenStopped);
    bool isIndeterminate() const { return _indeterminate; }
    // Switching to determinate while animating stops the animation.
    void setIndeterminate(bool indeterminate);
    double doubleValue() const { return _doubleValue; }
    // Makes the indicator determinate first.
    void setDoubleValue(double value);
    double maxValue() const { return _maxValue; }
    void setMaxValue(double maxValue);
    bool usesThreadedAnimation() const { return _usesThreadedAnimation; }
    void setUsesThreadedAnimation(bool usesThreadedAnimation);
    float progress() const { return float(doubleValue()); }
    void setProgress(float progress) { setDoubleValue(progress); }
    // Accepted for the platform indicator's sake; there is one style.
    void setStyle(long style);

    bool isOpaque() const { return false; }

protected:
    void drawRect(const QRectF &dirtyRect) override;
    void viewWillMoveToWindow(QWidget *window) override;

private:
    void actuallyStartAnimation();
    void actuallyStopAnimation();
    void scheduleNextFrame();
    bool isInWindow() const;

    bool _initialised = false;
    int _position = 0;
    int _finCount = 12;
    bool _animating = false;
    // Whether the timer runs, and when it fires next (monotonic seconds of the platform clock).
    bool _timerRunning = false;
    double _nextFrameTime = 0;
    QColor _color;
    bool _drawsBackground = false;
    bool _displayWhenStopped = true;
    bool _indeterminate = true;
    double _doubleValue = 0;
    double _maxValue = 100.0;
    bool _usesThreadedAnimation = false;
};
