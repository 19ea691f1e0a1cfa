#pragma once

#include <QPointF>
#include <QRectF>
#include <QScrollArea>
#include <QSize>

// A scroll view whose document can be magnified, in the role of the platform's magnifying
// scroll view: a magnification within a minimum and a maximum, set directly, centred on a point
// or to fit a rectangle, and changed by the pinch and smart-zoom gestures of a trackpad.
//
// The document is shown at its own size times the magnification and finds the magnification in
// its property "magnification" to draw by. Points and rectangles are in the document's own,
// unmagnified coordinates.
//
// Every magnification runs between the view's begin and end steps (and a gesture between its
// gesture steps); the kit's magnification controller hears of each (see ScrollView+Magnify.h).
class HVMagnifyingScrollView : public QScrollArea
{
    Q_OBJECT

public:
    explicit HVMagnifyingScrollView(QWidget *parent = nullptr);
    ~HVMagnifyingScrollView() override;

    // The document, shown from its current size on as magnification 1.
    void setDocumentView(QWidget *documentView);

    double magnification() const { return _magnification; }
    // Within the limits; keeps the document's point at the centre of the clip view in place.
    void setMagnification(double magnification);
    // Keeps the document's point where it is on screen.
    void setMagnificationCenteredAtPoint(double magnification, const QPointF &point);
    double minMagnification() const { return _minMagnification; }
    void setMinMagnification(double minimum) { _minMagnification = minimum; }
    double maxMagnification() const { return _maxMagnification; }
    void setMaxMagnification(double maximum) { _maxMagnification = maximum; }

    // The magnification that shows the whole rectangle, with the rectangle centred.
    void magnifyToFitRect(const QRectF &rect);
    // The platform's smart magnification: back to 1 when magnified, else to fit the rectangle.
    void smartMagnifyToRect(const QRectF &rect, const QPointF &center, bool animate);

    // The steps around every magnification and every magnify gesture.
    void beginMagnifying();
    void endMagnifying();
    void beginMagnifyGesture();
    void endMagnifyGesture();

protected:
    bool event(QEvent *event) override;

private:
    QSize _documentSize;
    double _magnification = 1.0;
    double _minMagnification = 0.25;
    double _maxMagnification = 4.0;
    bool _magnifyGesture = false;
};
