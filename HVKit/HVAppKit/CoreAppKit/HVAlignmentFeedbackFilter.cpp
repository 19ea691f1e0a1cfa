/*
 * Decides whether a dragged position has snapped and passes the result to a caller's block. The
 * process methods check the block, then ask the matching decision method for a token unless their
 * flag is set. The decisions depend only on the positions given and the fixed threshold, and keep
 * nothing between calls. The tokens are shared by all filters, so a token tells the kind of
 * movement but not which filter or drag it came from.
 */
#include "HVAlignmentFeedbackFilter.h"

#include "HVAlignmentFeedbackToken.h"
#include "HVDebug.h"
#include "HVGeometry.h"

#include "Platform/Foundation/ClassRegistry.h"

#include <cmath>

HVAlignmentFeedbackFilter::HVAlignmentFeedbackFilter(QWidget *view)
    : _view(view)
{
    // Were there a system filter, it would be made here for the view.
}

std::shared_ptr<HVAlignmentFeedbackFilter> HVAlignmentFeedbackFilter::initWithView(QWidget *view)
{
    return std::make_shared<HVAlignmentFeedbackFilter>(view);
}

bool HVAlignmentFeedbackFilter::systemImplementsFeedback()
{
    // Only a system that registers its own filter class gives haptic feedback; this one has none.
    static const bool implements = platform::ClassRegistry::classNamed(QStringLiteral("NSAlignmentFeedbackFilter")) != nullptr;
    return implements;
}

double HVAlignmentFeedbackFilter::snapThreshold()
{
    return 5.0;
}

const std::shared_ptr<HVAlignmentFeedbackToken> &HVAlignmentFeedbackFilter::movementToken()
{
    // The static local is made at the first call and lives until the process ends, so the returned
    // reference stays valid and repeated calls give the same object.
    static const auto token = std::make_shared<HVAlignmentFeedbackToken>();
    return token;
}

const std::shared_ptr<HVAlignmentFeedbackToken> &HVAlignmentFeedbackFilter::horizontalToken()
{
    static const auto token = std::make_shared<HVAlignmentFeedbackToken>();
    return token;
}

const std::shared_ptr<HVAlignmentFeedbackToken> &HVAlignmentFeedbackFilter::verticalToken()
{
    static const auto token = std::make_shared<HVAlignmentFeedbackToken>();
    return token;
}

void HVAlignmentFeedbackFilter::updateWithEvent(QEvent *)
{
    // No system filter to hand the event to.
}

std::shared_ptr<HVAlignmentFeedbackToken>
HVAlignmentFeedbackFilter::alignmentFeedbackTokenForMovementInView(QWidget *, QPointF previousPoint,
                                                                   QPointF alignedPoint, QPointF defaultPoint) const
{
    const double threshold = snapThreshold();
    const CGPoint target = CGPoint::fromQPointF(defaultPoint);
    // Both positions must be near the target, so a movement that only now comes within reach gives
    // no token yet. The view is not consulted.
    if (CGPointGetDistance(CGPoint::fromQPointF(alignedPoint), target) < threshold
        && CGPointGetDistance(CGPoint::fromQPointF(previousPoint), target) < threshold)
        return movementToken();
    return nullptr;
}

std::shared_ptr<HVAlignmentFeedbackToken>
HVAlignmentFeedbackFilter::alignmentFeedbackTokenForHorizontalMovementInView(QWidget *, double previousX,
                                                                             double alignedX, double defaultX) const
{
    const double threshold = snapThreshold();
    // The comparison is strict. With the default at 100, an aligned 103 and a previous 96 are 3
    // and 4 away and give the token; a previous 95 is exactly 5 away and gives null.
    if (std::fabs(alignedX - defaultX) < threshold && std::fabs(previousX - defaultX) < threshold)
        return horizontalToken();
    return nullptr;
}

std::shared_ptr<HVAlignmentFeedbackToken>
HVAlignmentFeedbackFilter::alignmentFeedbackTokenForVerticalMovementInView(QWidget *, double previousY,
                                                                           double alignedY, double defaultY) const
{
    const double threshold = snapThreshold();
    // The same rule on the y axis alone; a sideways offset has no influence here.
    if (std::fabs(alignedY - defaultY) < threshold && std::fabs(previousY - defaultY) < threshold)
        return verticalToken();
    return nullptr;
}

bool HVAlignmentFeedbackFilter::checkHandler(const TokenBlock &handler, const char *function, int line) const
{
    // The function and line come from the calling process method, so a report points there and not
    // at this shared helper.
    const hvdebug::CheckSite site{__FILE__, line, function, false};
    if (!handler)
        hvdebug::fail(site, "#ensure failed for handler != nil");
    if (!_view)
        hvdebug::fail(site, "#ensure failed for _view != nil");
    // Only the block decides the answer. A view that has gone is reported but does not by itself
    // stop the call, as the decisions work without it.
    return static_cast<bool>(handler);
}

void HVAlignmentFeedbackFilter::processMovementWithFilter(bool filter, QPointF previousPoint, QPointF alignedPoint,
                                                          QPointF defaultPoint, const TokenBlock &handler) const
{
    // The macros are expanded here rather than in the helper, which gives the report this method's
    // name and line.
    if (!checkHandler(handler, Q_FUNC_INFO, __LINE__))
        return;
    // A set flag skips the decision and passes null. The block is called once in either case, so
    // null can also mean that the movement did not snap.
    handler(filter ? nullptr
                   : alignmentFeedbackTokenForMovementInView(_view.data(), previousPoint, alignedPoint, defaultPoint));
}

void HVAlignmentFeedbackFilter::processHorizontalMovementWithFilter(bool filter, double previousX, double alignedX,
                                                                    double defaultX, const TokenBlock &handler) const
{
    if (!checkHandler(handler, Q_FUNC_INFO, __LINE__))
        return;
    // Only x values are taken, so vertical drift during the drag cannot prevent a horizontal snap.
    handler(filter ? nullptr
                   : alignmentFeedbackTokenForHorizontalMovementInView(_view.data(), previousX, alignedX, defaultX));
}

void HVAlignmentFeedbackFilter::processVerticalMovementWithFilter(bool filter, double previousY, double alignedY,
                                                                  double defaultY, const TokenBlock &handler) const
{
    if (!checkHandler(handler, Q_FUNC_INFO, __LINE__))
        return;
    handler(filter ? nullptr
                   : alignmentFeedbackTokenForVerticalMovementInView(_view.data(), previousY, alignedY, defaultY));
}

void HVAlignmentFeedbackFilter::performFeedback(const QList<std::shared_ptr<HVAlignmentFeedbackToken>> &,
                                                HVHapticFeedbackPerformanceTime)
{
    // No haptic feedback on this platform: nothing is performed.
}
