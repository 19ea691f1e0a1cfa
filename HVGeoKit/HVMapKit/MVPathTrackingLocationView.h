#pragma once

#include "MVAnnotationView.h"
#include "UXGraphicsContext+Drawing.h"

#include <cstdint>
#include <memory>
#include <optional>

class MVPathTrackingLocation;
class UXGraphicsContext;

// The round badge of a tracking location: blue with a white arrow turned along the path, or in
// the partner's colour with the partner symbol. A path drawn smaller on screen than the badge
// gets none.
class MVPathTrackingLocationView : public MVAnnotationView
{
    Q_OBJECT
public:
    static constexpr double Side = 26;

    MVPathTrackingLocationView(platform::AnnotationPtr annotation, QString reuseIdentifier,
                               std::uint64_t trackingLocationType, QWidget *parent = nullptr);

    std::shared_ptr<MVPathTrackingLocation> trackingLocation() const;
    double headingDirection() const;

    std::uint64_t trackingLocationType() const { return _trackingLocationType; }
    void setTrackingLocationType(std::uint64_t type) { _trackingLocationType = type; }

    QSizeF intrinsicContentSize() const override { return {Side, Side}; }
    // Answers whether the path is drawn large enough on screen to carry the badge.
    bool canDrawRect(const QRectF &rect) const;

    const std::optional<UXGradient> &fillGradient();
    const UXGradient &borderGradient();

    // The arrow pointing to the rectangle's smaller-y edge, filled white.
    static void drawArrowShapeInRect(const QRectF &rect, UXGraphicsContext &context);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void drawRect(const QRectF &rect);

private:
    std::optional<std::optional<UXGradient>> _fillGradient;
    std::optional<UXGradient> _borderGradient;
    std::uint64_t _trackingLocationType = 0;
};
