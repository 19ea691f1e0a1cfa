#pragma once

#include "UXGraphicsContext+Drawing.h"

#include "Platform/MapKit/AnnotationView.h"

#include <QColor>
#include <QIcon>
#include <QVariant>

#include <memory>
#include <optional>

class MVClusterAnnotation;
class UXGraphicsContext;
class UXTextFrame;

// Draws a cluster: a badge in its colour with the count (or an icon) on it and the place's
// name underneath, in a 66 × 74 view whose whole area hits. The pieces of the drawing are kept
// until what they show changes, so a redraw only composes them.
class MVClusterAnnotationView : public platform::AnnotationView
{
    Q_OBJECT
public:
    MVClusterAnnotationView(platform::AnnotationPtr annotation, QString reuseIdentifier, QWidget *parent = nullptr);

    std::shared_ptr<MVClusterAnnotation> clusterAnnotation() const;

    QSizeF intrinsicContentSize() const override;
    void sizeToFit();

    const QIcon &image() const { return _image; }
    using platform::AnnotationView::setImage;
    void setImage(const QIcon &image);
    const QColor &color() const { return _color; }
    void setColor(const QColor &color);
    const QString &text() const { return _text; }
    void setText(const QString &text);
    const QVariant &countValue() const { return _countValue; }
    void setCountValue(const QVariant &countValue);

    void setHighlighted(bool highlighted) override;
    void setNeedsUpdate();
    void prepareForReuse() override;
    bool hitTest(QPointF point) const override;

    const QIcon &styledImage();
    const QIcon &imageForCountLabel();
    const QIcon &imageForTextLabel();
    const UXGradient &fillGradient();
    const UXGradient &borderGradient() const;
    static const UXGradient &iconGradient();

    // Whether a cached piece is kept (tests watch what a change drops).
    bool hasStyledImage() const { return _styledImage.has_value(); }
    bool hasImageForCountLabel() const { return _imageForCountLabel.has_value(); }
    bool hasImageForTextLabel() const { return _imageForTextLabel.has_value(); }
    bool hasFillGradient() const { return _fillGradient.has_value(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void drawRect(const QRectF &rect);
    void drawRect(const QRectF &rect, QPointF center, UXGraphicsContext &context);
    void drawBadgeAtPoint(QPointF point, UXGraphicsContext &context);
    void drawIconAtPoint(QPointF point, UXGraphicsContext &context);
    void drawCountAtPoint(QPointF point, UXGraphicsContext &context);
    void drawLabelAtPoint(QPointF point, UXGraphicsContext &context);

private:
    void ensureCountTextFrame();
    void ensureLabelTextFrame();

    std::optional<UXGradient> _fillGradient;
    std::optional<QIcon> _styledImage;
    std::optional<QIcon> _imageForTextLabel;
    std::optional<QIcon> _imageForCountLabel;
    std::shared_ptr<UXTextFrame> _labelTextFrame;
    std::shared_ptr<UXTextFrame> _countTextFrame;
    QIcon _image;
    QColor _color;
    QString _text;
    QVariant _countValue;
};
