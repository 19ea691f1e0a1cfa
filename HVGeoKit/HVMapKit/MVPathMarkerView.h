#pragma once

#include "MVAnnotationView.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>

class UXGraphicsContext;
class UXTextFrame;

// The balloon of a distance marker: a grey or orange (or any colour's) rounded box with a
// pointer whose tip marks the coordinate, and the label inside the box. The image is rebuilt
// lazily, at the next request for the intrinsic size after an invalidation; it never grows with
// the text.
class MVPathMarkerView : public MVAnnotationView
{
    Q_OBJECT
public:
    static constexpr double ImageWidth = 28;
    static constexpr double ImageHeight = 22;
    enum : std::uint64_t { MarkerColorGray = 0, MarkerColorOrange = 1 };

    MVPathMarkerView(platform::AnnotationPtr annotation, QString reuseIdentifier, QWidget *parent = nullptr);
    ~MVPathMarkerView() override;

    bool needsUpdateImage() const { return _needsUpdateImage; }
    const QString &text() const { return _text; }
    void setText(const QString &text);
    std::uint64_t markerColor() const { return _markerColor; }
    void setMarkerColor(std::uint64_t markerColor);
    const QColor &color() const { return _color; }
    void setColor(const QColor &color);
    std::uint64_t displayStyle() const { return _displayStyle; }
    void setDisplayStyle(std::uint64_t displayStyle) { _displayStyle = displayStyle; }
    // Hiding or showing rebuilds the image at the next request.
    void setVisible(bool visible) override;
    void setFrame(const QRect &frame);

    void invalidateImage();
    void updateImageIfNeeded();
    // The balloon image as last built (null before the first build).
    const QIcon &markerImage() const { return _markerImage; }
    QSizeF intrinsicContentSize() const override;
    void sizeToFit();
    bool isFlipped() const { return true; }
    bool isOpaque() const { return false; }

    QColor strokeColor() const;
    QIcon imageForPathMarkerWithColor(const QColor &color) const;
    QIcon imageForPathMarkerColorOrange() const;
    QIcon imageForPathMarkerColorGray() const;
    void drawTextInRect(const QRectF &rect, const QColor &textColor, UXGraphicsContext &context);
    void ensureTextFrame();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<UXTextFrame> _textFrame;
    bool _needsUpdateImage = true;
    QString _text;
    std::uint64_t _markerColor = MarkerColorGray;
    QColor _color;
    std::uint64_t _displayStyle = 0;
    QIcon _markerImage;
    // The balloon as last painted, kept because the map repaints every mark on each frame of a
    // pan and laying out the label is the dear part; rebuilt with the image or a new size.
    QImage _paintedImage;
    bool _needsPaintedImage = true;
};
