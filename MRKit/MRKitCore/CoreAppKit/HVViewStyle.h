#pragma once

#include "UXViewStyle.h"

#include <QColor>
#include <QFont>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;

// The colours, fonts and ready-made label fields of the kit's views and the application's
// panels. One setting, the style theme, switches a group of views between the light look
// (themes 0 and 2, which answer alike) and the dark translucent look (theme 1); any other theme
// answers no colour (an invalid QColor) but the pane frame colour. The style keeps nothing but
// its theme: every answer is worked out when asked, so a theme change shows in the next answer.
//
// Size classes of the font and control operations are the kit's own: 0 small, 1 regular,
// 2 large.
class HVViewStyle : public UXViewStyle
{
public:
    HVViewStyle() = default;

    // The process's shared style, theme 0 unless someone changed it.
    static HVViewStyle *sharedDefaultStyle();

    unsigned styleTheme() const { return _styleTheme; }
    void setStyleTheme(unsigned theme) { _styleTheme = theme; }

    bool viewBackgroundOpaque() const { return false; }
    QColor viewBackgroundColor() const;
    QColor viewBackgroundInactiveColor() const;
    QColor labelTextColor() const;
    QColor controlTextColor() const;
    QColor disabledControlTextColor() const;
    QColor controlFrameColor() const;
    QColor controlBackgroundColor() const;
    QColor controlBackgroundColorStyleSource() const;
    QColor alternateSelectedControlColor() const;
    QColor alternateSelectedControlFrameColor() const;
    // Grey 184 of 255 in every theme.
    QColor paneFrameColor() const;

    // The dark theme's background gradient into both colours, which must be given; the light
    // themes have none yet, report that and leave both as they were, as do other themes.
    void viewBackgroundGetGradientColorFrom(QColor *from, QColor *to) const;

    QFont labelFontOfPointSize(double pointSize) const;
    // Small: the system font size of the small control size; regular 13 points; large 18
    // points. Another class is reported and answers no font.
    std::optional<QFont> labelFontOfControlSize(unsigned sizeClass) const;

    // New controls for the caller to place and size. The fields take the theme only through
    // their text colour, fixed when they are made.
    // A read-only, borderless label at 0,0 300×80, enabled.
    std::unique_ptr<QLabel> labelViewForControlSize(unsigned sizeClass) const;
    // The same, disabled; class 0 takes the small control size.
    std::unique_ptr<QLabel> textFieldForControlSize(unsigned sizeClass) const;
    // A disabled label of 18 points with centred text that grows with its superview, for
    // empty-content messages.
    std::unique_ptr<QLabel> centeredLargeMessageTextField() const;
    // A bordered momentary push button with an empty frame; classes 1 and 2 the regular control
    // size, 0 the small one, others the default.
    std::unique_ptr<QPushButton> buttonForForControlSize(unsigned sizeClass) const;

private:
    bool isLightTheme() const { return _styleTheme == 0 || _styleTheme == 2; }
    bool isDarkTheme() const { return _styleTheme == 1; }
    std::unique_ptr<QLabel> makeField(std::optional<QFont> font) const;

    unsigned _styleTheme = 0;
};
