#pragma once

#include <QRectF>
#include <QWidget>

class QPainter;

namespace platform {

// The platform's level indicator: a value between a minimum and a maximum, drawn as a bar or
// (the rating style) as a row of stars, one per unit of the maximum. An editable indicator
// takes its value from clicks and drags (the star under the pointer, or none left of the first)
// and from the arrow keys, and tells valueEditedByUser() each time the user changes it.
//
// Sizes follow the control size: a rating star takes 17 by 15 points (regular), 13 by 11
// (small) or 10 by 9 (mini); a bezeled indicator adds 4 points left and right and 2 above and
// below. Qt's coordinates are used; the drawing is symmetric, so nothing needs flipping.
class LevelIndicator : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double doubleValue READ doubleValue WRITE setDoubleValue USER true)

public:
    enum LevelIndicatorStyle : unsigned {
        RelevancyLevelIndicatorStyle = 0,
        ContinuousCapacityLevelIndicatorStyle = 1,
        DiscreteCapacityLevelIndicatorStyle = 2,
        RatingLevelIndicatorStyle = 3,
    };
    enum ControlSize : unsigned { RegularControlSize = 0, SmallControlSize = 1, MiniControlSize = 2 };

    explicit LevelIndicator(QWidget *parent = nullptr);
    ~LevelIndicator() override;

    // Kept within the minimum and maximum; a changed value redraws.
    double doubleValue() const { return _value; }
    void setDoubleValue(double value);
    double minValue() const { return _minValue; }
    void setMinValue(double value);
    double maxValue() const { return _maxValue; }
    void setMaxValue(double value);

    LevelIndicatorStyle levelIndicatorStyle() const { return _style; }
    void setLevelIndicatorStyle(LevelIndicatorStyle style);
    bool isEditable() const { return _editable; }
    void setEditable(bool editable);
    bool isBezeled() const { return _bezeled; }
    void setBezeled(bool bezeled);
    ControlSize controlSize() const { return _controlSize; }
    virtual void setControlSize(ControlSize size);

    // The size the indicator needs; sizeToFit() takes it.
    QSize sizeHint() const override;
    virtual void sizeToFit();
    QRectF bounds() const { return QRectF(0, 0, width(), height()); }

    // The size of one rating star at the control size.
    QSizeF ratingStarSize() const;
    // The value a click at x (in the rect the cell is drawn in) sets.
    double valueAtX(double x, const QRectF &cellRect) const;

    // The indicator without its bezel, drawn into the rect (the rating's stars from its left,
    // centred vertically).
    void drawCell(QPainter &painter, const QRectF &rect) const;

signals:
    void valueEditedByUser(double value);

protected:
    // Draws the whole view: the bezel (when bezeled) and the cell inside it. Subclasses draw
    // their own bezel here.
    virtual void drawRect(QPainter &painter, const QRectF &dirtyRect);
    // The rect the cell is drawn in: the bounds inset by the bezel when bezeled.
    virtual QRectF cellRect() const;

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void userSetsValue(double value);

    double _value = 0.0;
    double _minValue = 0.0;
    double _maxValue = 2.0;
    LevelIndicatorStyle _style = RelevancyLevelIndicatorStyle;
    bool _editable = false;
    bool _bezeled = false;
    ControlSize _controlSize = RegularControlSize;
};

} // namespace platform
