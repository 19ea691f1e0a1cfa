/*
 * Works out colours, fonts and ready-made widgets from a single stored number, the theme. The
 * themed colours test for the light look, then the dark one, and otherwise answer an invalid
 * QColor, which makeField() takes as a sign to leave the palette alone. The label factories turn a
 * size class into a font, let makeField() build the common label and then adjust it. A widget made
 * earlier keeps the colour it was built with, so after a theme change it has to be made anew.
 */
#include "HVViewStyle.h"

#include "Color+HVLabelColor.h"
#include "Color+UXSystemColors.h"
#include "Font+UXFont.h"

#include "HVDebug.h"

#include "Platform/Graphics/Color.h"

#include <QLabel>
#include <QPalette>
#include <QPushButton>

namespace HVViewStyleColors {

QColor white(double alpha)
{
    return HVLabelColor::colorWithRGBWhite(1.0, alpha);
}

QColor black(double alpha)
{
    return HVLabelColor::colorWithRGBWhite(0.0, alpha);
}

QColor clear()
{
    return HVLabelColor::colorWithRGBWhite(0.0, 0.0);
}

// The platform's small control size, which the size classes map to their own numbers.
constexpr unsigned PlatformSmallControlSize = 1;

// Qt's counterpart of the platform's control sizes: the styles that know control sizes read
// these attributes, the others ignore them.
void setSmallControlSize(QWidget *widget, bool small)
{
    widget->setAttribute(small ? Qt::WA_MacSmallSize : Qt::WA_MacNormalSize);
}

} // namespace HVViewStyleColors

HVViewStyle *HVViewStyle::sharedDefaultStyle()
{
    auto *style = dynamic_cast<HVViewStyle *>(sharedDefaultStyleOfClass<HVViewStyle>());
    if (HVEnsureNotNil(style))
        return style;
    // The shared instance was made by a caller asking for the plain base class. Callers of the
    // kit still need a view style, so they share one of their own.
    static HVViewStyle fallback;
    // Built on first need and kept until the process ends, so callers must not delete it. Its
    // theme is its own: setting a theme here does not reach the shared instance that failed the
    // cast.
    return &fallback;
}

QColor HVViewStyle::viewBackgroundColor() const
{
    using namespace HVViewStyleColors;
    // Theme 0 or 2 gives opaque white, theme 1 black at alpha 0.7, and theme 3 an invalid QColor
    // that callers can detect with isValid().
    return isLightTheme() ? white(1.0) : isDarkTheme() ? black(0.7) : QColor();
}

QColor HVViewStyle::viewBackgroundInactiveColor() const
{
    using namespace HVViewStyleColors;
    // Differs from the active background in the dark theme alone: alpha 0.5 instead of 0.7 lets
    // more of what lies behind show through.
    return isLightTheme() ? white(1.0) : isDarkTheme() ? black(0.5) : QColor();
}

QColor HVViewStyle::labelTextColor() const
{
    using namespace HVViewStyleColors;
    return isLightTheme() ? black(0.7) : isDarkTheme() ? white(0.7) : QColor();
}

QColor HVViewStyle::controlTextColor() const
{
    using namespace HVViewStyleColors;
    return isLightTheme() ? platform::textColor() : isDarkTheme() ? white(0.99) : QColor();
}

QColor HVViewStyle::disabledControlTextColor() const
{
    // The || binds tighter than the ?:, so themes 0, 1 and 2 share the platform's colour and other
    // themes get the invalid one.
    return isLightTheme() || isDarkTheme() ? platform::disabledControlTextColor() : QColor();
}

QColor HVViewStyle::controlFrameColor() const
{
    using namespace HVViewStyleColors;
    return isLightTheme() ? platform::controlShadowColor() : isDarkTheme() ? white(0.99) : QColor();
}

QColor HVViewStyle::controlBackgroundColor() const
{
    using namespace HVViewStyleColors;
    // clear() is a real colour with alpha 0, which says "paint nothing"; the QColor() of an
    // unknown theme says "no answer". Callers should keep the two apart.
    return isLightTheme() ? platform::controlBackgroundColor() : isDarkTheme() ? clear() : QColor();
}

QColor HVViewStyle::controlBackgroundColorStyleSource() const
{
    using namespace HVViewStyleColors;
    return isLightTheme() ? HVLabelColor::colorWithIntegerRed(229, 236, 248, 1.0) : isDarkTheme() ? clear() : QColor();
}

QColor HVViewStyle::alternateSelectedControlColor() const
{
    return isLightTheme() || isDarkTheme() ? platform::alternateSelectedControlColor() : QColor();
}

QColor HVViewStyle::alternateSelectedControlFrameColor() const
{
    // The same colour as the selection's fill, so a frame drawn with it does not stand out from
    // the selected area.
    return isLightTheme() || isDarkTheme() ? platform::alternateSelectedControlColor() : QColor();
}

QColor HVViewStyle::paneFrameColor() const
{
    return UXSystemColors::color255White(184, 1.0);
}

void HVViewStyle::viewBackgroundGetGradientColorFrom(QColor *from, QColor *to) const
{
    // Both pointers are checked before either is written, so one missing pointer leaves the other
    // colour untouched.
    if (!HVEnsureParameterNotNil(from) || !HVEnsureParameterNotNil(to))
        return;
    // The dark branch is the one that writes the colours; under another theme the caller gets back
    // what it put in, so it should give both a start value.
    if (isDarkTheme()) {
        *from = HVLabelColor::colorWithRGBWhite(1.0 / 3.0, 0.8); // the platform's dark grey
        *to = HVViewStyleColors::black(0.8);
    } else if (isLightTheme()) {
        HVDebugBreak(QStringLiteral("NOT YET IMPLEMENTED"));
    }
}

QFont HVViewStyle::labelFontOfPointSize(double pointSize) const
{
    return UXFont::labelFontOfSize(pointSize);
}

std::optional<QFont> HVViewStyle::labelFontOfControlSize(unsigned sizeClass) const
{
    switch (sizeClass) {
    case 0:
        // The kit counts small as 0 and the platform counts it as 1, so the class is translated
        // here; passing sizeClass on would ask for a different control size.
        return labelFontOfPointSize(UXFont::systemFontSizeForControlSize(HVViewStyleColors::PlatformSmallControlSize));
    case 1:
        return labelFontOfPointSize(13);
    case 2:
        return labelFontOfPointSize(18);
    default:
        HVDebugBreak(QStringLiteral("invalid index"));
        // makeField() accepts the missing font and leaves the label with Qt's default one, so an
        // unknown class still yields a usable label.
        return std::nullopt;
    }
}

std::unique_ptr<QLabel> HVViewStyle::makeField(std::optional<QFont> font) const
{
    // The label has no parent and the unique_ptr owns it. A caller that puts it under a Qt parent
    // must release the pointer, or the label could be deleted twice.
    auto field = std::make_unique<QLabel>();
    field->setGeometry(0, 0, 300, 80);
    if (font)
        field->setFont(*font);
    // The text colour is set for every state, so that a disabled field keeps it as the
    // platform's text fields do; a theme without a text colour keeps the palette's.
    const QColor textColor = controlTextColor();
    if (textColor.isValid()) {
        // The palette is changed in a copy and takes effect only with setPalette(); starting from
        // the label's own palette keeps its other colour roles.
        QPalette palette = field->palette();
        palette.setColor(QPalette::All, QPalette::WindowText, textColor);
        palette.setColor(QPalette::All, QPalette::Text, textColor);
        field->setPalette(palette);
    }
    field->setAutoFillBackground(false);
    field->setFrameShape(QFrame::NoFrame);
    field->setTextInteractionFlags(Qt::NoTextInteraction);
    return field;
}

std::unique_ptr<QLabel> HVViewStyle::labelViewForControlSize(unsigned sizeClass) const
{
    auto field = makeField(labelFontOfControlSize(sizeClass));
    field->setEnabled(true);
    return field;
}

std::unique_ptr<QLabel> HVViewStyle::textFieldForControlSize(unsigned sizeClass) const
{
    auto field = makeField(labelFontOfControlSize(sizeClass));
    field->setEnabled(false);
    // Classes 1 and 2 leave the control size attributes alone and differ from each other in the
    // font only.
    if (sizeClass == 0)
        HVViewStyleColors::setSmallControlSize(field.get(), true);
    return field;
}

std::unique_ptr<QLabel> HVViewStyle::centeredLargeMessageTextField() const
{
    auto field = makeField(labelFontOfControlSize(2));
    field->setAlignment(Qt::AlignCenter);
    // Width, height and all four margins follow the superview: the field grows with it.
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    field->setEnabled(false);
    return field;
}

std::unique_ptr<QPushButton> HVViewStyle::buttonForForControlSize(unsigned sizeClass) const
{
    auto button = std::make_unique<QPushButton>();
    // The empty frame means the button shows nothing until the caller or a layout gives it a size.
    button->setGeometry(0, 0, 0, 0);
    button->setFlat(false);
    button->setCheckable(false);
    // A class such as 3 sets neither attribute and, unlike the font lookup, is not reported.
    if (sizeClass == 1 || sizeClass == 2)
        HVViewStyleColors::setSmallControlSize(button.get(), false);
    else if (sizeClass == 0)
        HVViewStyleColors::setSmallControlSize(button.get(), true);
    return button;
}
