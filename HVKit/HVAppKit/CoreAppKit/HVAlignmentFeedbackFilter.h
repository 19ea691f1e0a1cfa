#pragma once

#include "Platform/Foundation/Object.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class HVAlignmentFeedbackToken;
class QEvent;

// When during a haptic feedback the system performs it (the platform's performance times).
enum HVHapticFeedbackPerformanceTime : long {
    HVHapticFeedbackPerformanceTimeDefault = 0,
    HVHapticFeedbackPerformanceTimeNow = 1,
    HVHapticFeedbackPerformanceTimeDrawCompleted = 2,
};

// One interface for the haptic feedback of alignment while the user drags objects in a view:
// it answers whether a movement has snapped to an alignment position, and performs the
// feedback for the snaps it answered.
//
// Where the system offers an alignment feedback filter, it forwards to it. This platform has no
// haptic trackpad feedback, so the decisions are taken here with a fixed snap distance and no
// feedback is performed: a movement snaps when both the aligned and the previous position lie
// closer than snapThreshold() to the default position.
//
// Main thread, as the view's event handling.
class HVAlignmentFeedbackFilter : public platform::Object
{
public:
    using TokenBlock = std::function<void(const std::shared_ptr<HVAlignmentFeedbackToken> &token)>;

    // A filter needs its view, which it keeps weakly.
    explicit HVAlignmentFeedbackFilter(QWidget *view);
    static std::shared_ptr<HVAlignmentFeedbackFilter> initWithView(QWidget *view);

    // Whether the system offers alignment feedback; decided once per process.
    static bool systemImplementsFeedback();
    // 5.0 points.
    static double snapThreshold();
    // The shared tokens, each made once.
    static const std::shared_ptr<HVAlignmentFeedbackToken> &movementToken();
    static const std::shared_ptr<HVAlignmentFeedbackToken> &horizontalToken();
    static const std::shared_ptr<HVAlignmentFeedbackToken> &verticalToken();

    // Hands the event to the system's filter; without one nothing happens.
    void updateWithEvent(QEvent *event);

    // The shared token of the movement when it snapped, else null.
    std::shared_ptr<HVAlignmentFeedbackToken> alignmentFeedbackTokenForMovementInView(QWidget *view,
                                                                                    QPointF previousPoint,
                                                                                    QPointF alignedPoint,
                                                                                    QPointF defaultPoint) const;
    std::shared_ptr<HVAlignmentFeedbackToken> alignmentFeedbackTokenForHorizontalMovementInView(QWidget *view,
                                                                                              double previousX,
                                                                                              double alignedX,
                                                                                              double defaultX) const;
    std::shared_ptr<HVAlignmentFeedbackToken> alignmentFeedbackTokenForVerticalMovementInView(QWidget *view,
                                                                                            double previousY,
                                                                                            double alignedY,
                                                                                            double defaultY) const;

    // Calls the block with the token of the movement in the kept view, or with null when the
    // flag says the movement is not to be filtered. A missing block or a view that has gone is
    // reported; without a block nothing is called.
    void processMovementWithFilter(bool filter, QPointF previousPoint, QPointF alignedPoint, QPointF defaultPoint,
                                   const TokenBlock &handler) const;
    void processHorizontalMovementWithFilter(bool filter, double previousX, double alignedX, double defaultX,
                                             const TokenBlock &handler) const;
    void processVerticalMovementWithFilter(bool filter, double previousY, double alignedY, double defaultY,
                                           const TokenBlock &handler) const;

    // Hands the tokens to the system's filter to perform; without one nothing is performed.
    void performFeedback(const QList<std::shared_ptr<HVAlignmentFeedbackToken>> &tokens,
                         HVHapticFeedbackPerformanceTime performanceTime);

    QWidget *view() const { return _view.data(); }

private:
    // Reports a missing block or a view that has gone; answers whether the block can be called.
    bool checkHandler(const TokenBlock &handler, const char *function, int line) const;

    QPointer<QWidget> _view;
};
