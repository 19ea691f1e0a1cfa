#pragma once

#include "UIGestureRecognizer.h"
#include "UXBaseView.h"
#include "UXGesture.h"

#include <QCursor>
#include <QList>

#include <memory>
#include <optional>
#include <typeinfo>

class HVDispatchTimer;
class UXGestureRecognizerHandler;

// A view that hosts gesture recognizers, as shared view code expects of the handheld platform.
//
// Recognition is decided by polling: at a mouse-down every recognizer is restarted (unless a
// recognition is under way) and takes the event; each pass asks every active recognizer whether
// it matches now or may match later, keeps those as candidates, and recognizes one only when it
// is the single candidate left and matches now. While several remain, or one that may only match
// later, the pass is repeated every 0.1 s. A long press that matches drops the candidates that
// cannot match any more; a drag movement cancels every recognizer but the drags.
//
// Click counts come from the UI layer's gesture handler, which counts presses within the
// desktop's double-click interval and distance; time comes from the platform clock. The mouse
// entries below (mouseDown, mouseDragged, mouseUp) take the UI layer's gesture records and may be
// overridden; subclasses call the base. Main thread only.
class NSViewUIKit : public UXBaseView, public UXGestureRecognizerView
{
    Q_OBJECT

public:
    explicit NSViewUIKit(QWidget *parent = nullptr);
    ~NSViewUIKit() override;

    // ---- Recognizers ----

    // The same recognizer may be added twice; none of these changes the recognizers' state.
    void addGestureRecognizer(const UIGestureRecognizerPtr &recognizer);
    void removeGestureRecognizer(const UIGestureRecognizerPtr &recognizer);
    void removeAllGestureRecognizers();
    const QList<UIGestureRecognizerPtr> &gestureRecognizers() const { return _gestureRecognizers; }
    void cancelAllRecognizers();

    // The active recognizers of the class or a subclass, in list order.
    template <typename T> QList<std::shared_ptr<T>> activeRecognizersForClass() const
    {
        QList<std::shared_ptr<T>> found;
        for (const UIGestureRecognizerPtr &recognizer : _gestureRecognizers) {
            if (recognizer && recognizer->isActive())
                if (auto kind = std::dynamic_pointer_cast<T>(recognizer))
                    found.append(kind);
        }
        return found;
    }
    bool containsActiveLongPressRecognizer() const;
    bool containsActiveDragRecognizer() const;

    bool monitorGesturesEnabled() const { return _monitorGesturesEnabled; }
    void setMonitorGesturesEnabled(bool enabled) { _monitorGesturesEnabled = enabled; }
    bool isDuringGestureRecognition() const { return _duringGestureRecognition; }
    // Whether a delayed detection pass is waiting.
    bool hasPendingDetectionPass() const { return static_cast<bool>(_delayedDetection); }

    // ---- Mouse ----

    virtual void mouseDown(const UXGesture &event);
    virtual void mouseDragged(const UXGesture &event);
    virtual void mouseUp(const UXGesture &event);

    // One detection pass, with an event or without (a re-examination).
    void be_detectGesturesWithEvent(const UXGesture *event);
    // With a drag present, a drag must begin before a long press could fire.
    void configureRecognizerTimeoutDependencies();

    // ---- Cursor ----

    // A cursor other than the active one becomes the view's cursor at once; the same one changes
    // nothing.
    void setCursor(const QCursor &cursor);
    const std::optional<QCursor> &activeCursor() const { return _activeCursor; }
    // How often the view's cursor area was set up again.
    int cursorRectResets() const { return _cursorRectResets; }

    // A hook for subclasses.
    virtual void layoutSubviews() {}
    // Removes every recognizer. Destruction disposes.
    void dispose() override;

    // The UI layer's gestures of the view: down, drag and up go to the mouse entries above.
    bool interactionWithGesture(UXGesture gesture) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void cancelDelayedDetection();
    void scheduleDelayedDetection();
    void trace(const char *name, const QList<UIGestureRecognizerPtr> &list) const;

    QList<UIGestureRecognizerPtr> _gestureRecognizers;
    bool _monitorGesturesEnabled = false;
    bool _duringGestureRecognition = false;
    std::optional<QCursor> _activeCursor;
    int _cursorRectResets = 0;
    std::shared_ptr<UXGestureRecognizerHandler> _gestureHandler;
    std::shared_ptr<HVDispatchTimer> _delayedDetection;
    std::optional<quint64> _lastLeftPressTimestamp;
};
