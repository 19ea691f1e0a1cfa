#pragma once

#include <QColor>
#include <QGradient>
#include <QPainterPath>
#include <QRect>
#include <QScrollBar>
#include <QString>

#include <memory>

class QPainter;

// A scroll bar that carries the appearance of a gradient scroller: gradients and colours for the
// knob slot, the knob, the arrow buttons and their outlines, each in an active and an inactive
// variant, and operations that paint the arrow buttons, a cap at the scroller's start and the
// separator between the two buttons with them.
//
// Its own drawing (the whole bar, the knob, the slot and the arrows) is the standard scroll
// bar's: paintEvent is not overridden, and the part-painting operations are called by whoever
// wants that look (they paint into the painter they are given, in the scroller's coordinates).
//
// Gradients and colours are shared objects: two properties may hold the same object
// (highlightButtonGradient is activeKnobGradient, inactiveLineColor is inactiveKnobOutlineColor).
class QViTunesScroller : public QScrollBar
{
    Q_OBJECT

public:
    // Colour stops from location 0 to 1.
    using Gradient = std::shared_ptr<const QGradientStops>;
    using Color = std::shared_ptr<const QColor>;

    // The parts of a scroller, numbered as the platform numbers them.
    enum ScrollerPart : int {
        NoPart = 0,
        DecrementPage = 1,
        Knob = 2,
        IncrementPage = 3,
        DecrementLine = 4,
        IncrementLine = 5,
        KnobSlot = 6,
    };

    // The global user default that names the arrangement of the arrow buttons.
    static inline const QString ScrollBarVariantKey = QStringLiteral("AppleScrollBarVariant");
    static inline const QString SingleVariant = QStringLiteral("Single");
    static inline const QString DoubleMaxVariant = QStringLiteral("DoubleMax");

    // How far the arrow's tip lies from the part's centre, how far its base lies behind the
    // centre and how wide the base is.
    static constexpr double ArrowTipOffset = 2.5;
    static constexpr double ArrowBaseOffset = 3.0;
    static constexpr double ArrowBaseWidth = 7.0;
    // The straight part of the cap and the distance of its arc's centre from the scroller's start.
    static constexpr double TopSectionLength = 6.0;
    static constexpr double TopSectionArcCenter = 14.0;

    explicit QViTunesScroller(QWidget *parent = nullptr);
    explicit QViTunesScroller(Qt::Orientation orientation, QWidget *parent = nullptr);
    ~QViTunesScroller() override;

    // ---- Appearance ----

    const Gradient &knobSlotGradient() const { return _knobSlotGradient; }
    void setKnobSlotGradient(const Gradient &gradient) { _knobSlotGradient = gradient; }
    const Gradient &activeKnobGradient() const { return _activeKnobGradient; }
    void setActiveKnobGradient(const Gradient &gradient) { _activeKnobGradient = gradient; }
    const Gradient &inactiveKnobGradient() const { return _inactiveKnobGradient; }
    void setInactiveKnobGradient(const Gradient &gradient) { _inactiveKnobGradient = gradient; }
    const Gradient &activeButtonGradient() const { return _activeButtonGradient; }
    void setActiveButtonGradient(const Gradient &gradient) { _activeButtonGradient = gradient; }
    const Gradient &highlightButtonGradient() const { return _highlightButtonGradient; }
    void setHighlightButtonGradient(const Gradient &gradient) { _highlightButtonGradient = gradient; }
    const Gradient &inactiveButtonGradient() const { return _inactiveButtonGradient; }
    void setInactiveButtonGradient(const Gradient &gradient) { _inactiveButtonGradient = gradient; }
    const Gradient &activeArrowGradient() const { return _activeArrowGradient; }
    void setActiveArrowGradient(const Gradient &gradient) { _activeArrowGradient = gradient; }
    const Gradient &inactiveArrowGradient() const { return _inactiveArrowGradient; }
    void setInactiveArrowGradient(const Gradient &gradient) { _inactiveArrowGradient = gradient; }
    const Color &activeKnobOutlineColor() const { return _activeKnobOutlineColor; }
    void setActiveKnobOutlineColor(const Color &color) { _activeKnobOutlineColor = color; }
    const Color &inactiveKnobOutlineColor() const { return _inactiveKnobOutlineColor; }
    void setInactiveKnobOutlineColor(const Color &color) { _inactiveKnobOutlineColor = color; }
    const Color &activeLineColor() const { return _activeLineColor; }
    void setActiveLineColor(const Color &color) { _activeLineColor = color; }
    const Color &highlightLineColor() const { return _highlightLineColor; }
    void setHighlightLineColor(const Color &color) { _highlightLineColor = color; }
    const Color &inactiveLineColor() const { return _inactiveLineColor; }
    void setInactiveLineColor(const Color &color) { _inactiveLineColor = color; }

    // ---- Derived ----

    // Whether the application is active.
    virtual bool isActive() const;
    bool isVertical() const { return orientation() == Qt::Vertical; }
    // The direction of the fills in degrees: 0 across a vertical scroller (left to right), 90
    // across a horizontal one (bottom to top).
    double fillAngle() const { return isVertical() ? 0.0 : 90.0; }
    // 1 for an arrow button at each end, 0 for both buttons together: the user default
    // "AppleScrollBarVariant" ("Single" or "DoubleMax") when it names one, else where the style
    // puts the two line parts.
    int arrowsSetting() const;

    // ---- The standard scroll bar's drawing ----

    // The rectangle of a part as the style lays it out, in the scroller's coordinates.
    QRect rectForPart(ScrollerPart part) const;
    // The whole bar, the knob, the slot and one arrow, each as the style draws it.
    void drawRect(QPainter &painter) const;
    void drawKnob(QPainter &painter) const;
    void drawKnobSlotInRect(QPainter &painter, const QRect &slotRect, bool highlight) const;
    void drawArrow(QPainter &painter, ScrollerPart arrow, bool highlight) const;

    // ---- Part painting ----

    void drawIncrementButtonWithHighight(QPainter &painter, bool highlight) const;
    void drawDecrementButtonWithHighlight(QPainter &painter, bool highlight) const;
    void drawTopSection(QPainter &painter) const;
    void drawButtonSeparatorWithHighlight(QPainter &painter, bool highlight) const;

    // The outlines the painting uses, for the part's rectangle.
    QPainterPath buttonPathForPart(ScrollerPart part) const;
    QPainterPath arrowPathForPart(ScrollerPart part) const;
    QPainterPath topSectionPath() const;

protected:
    // Gives every property its initial value.
    void initValues();

private:
    double breadth() const { return isVertical() ? width() : height(); }
    // Whether the part gets the arc that faces the knob slot.
    bool hasArcForPart(ScrollerPart part) const;
    // The line of a button: the edge that faces the content, continued along the arc.
    QPainterPath buttonLinePathForPart(ScrollerPart part) const;
    const QColor &buttonLineColor(bool highlight) const;
    void drawButtonForPart(QPainter &painter, ScrollerPart part, bool highlight) const;
    // Fills the path with the gradient across the path's bounds at fillAngle.
    void fillPathWithGradient(QPainter &painter, const QPainterPath &path, const Gradient &gradient) const;

    Gradient _knobSlotGradient;
    Gradient _activeKnobGradient;
    Gradient _inactiveKnobGradient;
    Gradient _activeButtonGradient;
    Gradient _highlightButtonGradient;
    Gradient _inactiveButtonGradient;
    Gradient _activeArrowGradient;
    Gradient _inactiveArrowGradient;
    Color _activeKnobOutlineColor;
    Color _inactiveKnobOutlineColor;
    Color _activeLineColor;
    Color _highlightLineColor;
    Color _inactiveLineColor;
};
