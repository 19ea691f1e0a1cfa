#pragma once

#include "CGGeometry.h"
#include "UXGraphicsContext+Drawing.h"

#include "Platform/MapKit/AnnotationView.h"

#include <QColor>
#include <QIcon>
#include <QMargins>

#include <memory>
#include <optional>

class MVLandmarkAnnotation;
class UXGraphicsContext;
class UXTextFrame;

// Draws a landmark with the cluster's badge: its colour, a white icon and the name underneath.
// Of its 66 × 74 points only the 66 × 39 of badge and label count (its alignment rectangle): the
// rest neither hits nor is weighed when overlapping landmarks are hidden.
class MVLandmarkAnnotationView : public platform::AnnotationView
{
    Q_OBJECT
public:
    static constexpr QMargins AlignmentRectInsets{0, 25, 0, 10};

    MVLandmarkAnnotationView(platform::AnnotationPtr annotation, QString reuseIdentifier, QWidget *parent = nullptr);

    std::shared_ptr<MVLandmarkAnnotation> landmarkAnnotation() const;

    QSizeF intrinsicContentSize() const override;
    void sizeToFit();

    const QIcon &image() const { return _image; }
    using platform::AnnotationView::setImage;
    void setImage(const QIcon &image);
    const QColor &color() const { return _color; }
    void setColor(const QColor &color);
    const QString &text() const { return _text; }
    void setText(const QString &text);

    // Widgets are drawn with y growing downwards, so a view is flipped unless told otherwise.
    bool isFlipped() const { return _flippedVal.value_or(true); }
    void setFlipped(bool flipped);
    const std::optional<bool> &flippedVal() const { return _flippedVal; }

    QMargins alignmentRectInsets() const { return AlignmentRectInsets; }
    // The frame less the alignment insets, in the superview's coordinates.
    CGRect alignmentRect() const;
    // The bounds less the alignment insets.
    CGRect alignmentBounds() const;

    void setHighlighted(bool highlighted) override;
    void setNeedsUpdate();
    void prepareForReuse() override;
    bool hitTest(QPointF point) const override;

    const QIcon &styledImage();
    const QIcon &imageForTextLabel();
    const UXGradient &fillGradient();
    const UXGradient &borderGradient() const;
    static const UXGradient &iconGradient();

    // Whether a cached piece is kept (tests watch what a change drops).
    bool hasStyledImage() const { return _styledImage.has_value(); }
    bool hasImageForTextLabel() const { return _imageForTextLabel.has_value(); }
    bool hasFillGradient() const { return _fillGradient.has_value(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void drawRect(const QRectF &rect);
    void drawRect(const QRectF &rect, QPointF center, UXGraphicsContext &context);
    void drawBadgeAtPoint(QPointF point, UXGraphicsContext &context);
    void drawIconAtPoint(QPointF point, UXGraphicsContext &context);
    void drawLabelAtPoint(QPointF point, UXGraphicsContext &context);

private:
    void ensureTextFrame();

    std::optional<UXGradient> _fillGradient;
    std::optional<QIcon> _styledImage;
    std::optional<QIcon> _imageForTextLabel;
    std::shared_ptr<UXTextFrame> _textFrame;
    std::optional<bool> _flippedVal;
    QIcon _image;
    QColor _color;
    QString _text;
};
