#pragma once

#include "HVObject.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QVariantMap>

#include <memory>

class HVDisplayAnimation;

// Stands for one item of a display animation: the item itself (weakly), the animation that
// drives it (weakly), and the item's origin, size and opacity at the start and at the end. The
// caller fills the values in the animation's configuration block; at every tick its block reads
// the current values here and moves the item. The attribute dictionaries carry further values
// for the caller's block and are not interpolated.
//
// A proxy whose item or animation has gone still answers from its stored values.
class HVDisplayAnimationProxy : public HVObject
{
public:
    HVDisplayAnimationProxy() = default;

    // The animation's value shaped by its curve; 0 (reported) without an animation.
    double currentProgress() const;
    QPointF currentOrigin() const { return originForAnimationProgress(currentProgress()); }
    QSizeF currentSize() const { return sizeForAnimationProgress(currentProgress()); }
    QRectF currentFrame() const { return frameForAnimationProgress(currentProgress()); }
    double currentAlpha() const { return alphaForAnimationProgress(currentProgress()); }

    // Start + p · (end − start); a progress outside 0…1 is reported and still computed.
    double alphaForAnimationProgress(double progress) const;
    QPointF originForAnimationProgress(double progress) const;
    QSizeF sizeForAnimationProgress(double progress) const;
    QRectF frameForAnimationProgress(double progress) const;

    // Whether origin or size change at all, or the opacity by more than 0.01 (a change below
    // that cannot be seen).
    bool hasChanges() const;

    // Also lets go of the item.
    void dispose() override;

    QObject *target() const { return _target.data(); }
    void setTarget(QObject *target) { _target = target; }
    std::shared_ptr<HVDisplayAnimation> animation() const { return _animation.lock(); }
    void setAnimation(const std::shared_ptr<HVDisplayAnimation> &animation) { _animation = animation; }
    QPointF startOrigin() const { return _startOrigin; }
    void setStartOrigin(QPointF origin) { _startOrigin = origin; }
    QPointF endOrigin() const { return _endOrigin; }
    void setEndOrigin(QPointF origin) { _endOrigin = origin; }
    QSizeF startSize() const { return _startSize; }
    void setStartSize(QSizeF size) { _startSize = size; }
    QSizeF endSize() const { return _endSize; }
    void setEndSize(QSizeF size) { _endSize = size; }
    double startAlpha() const { return _startAlpha; }
    void setStartAlpha(double alpha) { _startAlpha = alpha; }
    double endAlpha() const { return _endAlpha; }
    void setEndAlpha(double alpha) { _endAlpha = alpha; }
    const QVariantMap &startAttributes() const { return _startAttributes; }
    void setStartAttributes(const QVariantMap &attributes) { _startAttributes = attributes; }
    const QVariantMap &endAttributes() const { return _endAttributes; }
    void setEndAttributes(const QVariantMap &attributes) { _endAttributes = attributes; }

private:
    QPointer<QObject> _target;
    std::weak_ptr<HVDisplayAnimation> _animation;
    QPointF _startOrigin;
    QPointF _endOrigin;
    QSizeF _startSize{0, 0};
    QSizeF _endSize{0, 0};
    double _startAlpha = 0;
    double _endAlpha = 0;
    QVariantMap _startAttributes;
    QVariantMap _endAttributes;
};
