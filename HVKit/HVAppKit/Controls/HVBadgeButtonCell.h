#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>

class QPainter;

// Draws a button's title as a pill-shaped badge at the right edge of the button, in colours
// that follow the button's state and whether the application's main window is visible, in one
// of two colour schemes. Kept apart from the widget so that the sizes and colours can be asked
// without one.
class HVBadgeButtonCell
{
public:
    enum : quint64 { BadgeAppearanceStandard = 0, BadgeAppearanceRed = 1 };

    // What the colours depend on at one drawing.
    struct DrawingState
    {
        bool mainWindowVisible = true;
        bool highlighted = false;
        bool darkBackground = false;
    };

    quint64 badgeAppearance() const { return _badgeAppearance; }
    void setBadgeAppearance(quint64 appearance) { _badgeAppearance = appearance; }

    // "Helvetica-Bold" of 12 points (the kit's font lookup finds the nearest installed face).
    static QFont badgeFont();

    // Width: the larger of 12 and the title's width, plus 14, plus 10; height: the smaller of
    // the proposed height and the title's height.
    QSizeF intrinsicContentSizeWithProposedSize(const QString &title, const QSizeF &proposed) const;
    // The pill inside the frame: 5 points from its right edge, centred vertically.
    QRectF pillRectInFrame(const QString &title, const QRectF &frame) const;

    // Fills the eight colours from the table of the appearance at the first call; later changes of
    // the appearance keep them. An appearance other than 0 and 1 leaves them invalid.
    void ensureThemeColors();
    const std::array<QColor, 8> &themeColors() const { return _themeColors; }
    // The fill and text colour for the state (after ensureThemeColors()).
    std::pair<QColor, QColor> colorPairForState(const DrawingState &state) const;

    void drawInteriorWithFrame(QPainter *painter, const QRectF &frame, const QString &title, const DrawingState &state);

private:
    std::array<QColor, 8> _themeColors;
    quint64 _badgeAppearance = BadgeAppearanceStandard;
};
