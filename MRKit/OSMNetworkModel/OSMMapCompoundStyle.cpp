/*
 * Answers colour and width from the front style first and falls back to the parent, so nested
 * compounds form a chain that is walked until one part has a value.
 */
#include "OSMMapCompoundStyle.h"

OSMMapCompoundStyle::OSMMapCompoundStyle(OSMMapStylePtr style, OSMMapStylePtr parentStyle)
    : _style(std::move(style))
    , _parentStyle(std::move(parentStyle))
{
}

QColor OSMMapCompoundStyle::lineColor() const
{
    if (_style) {
        const QColor color = _style->lineColor();
        // An invalid colour means unset, and colour falls through separately from width: a style
        // with only a width still shows the parent's colour.
        if (color.isValid())
            return color;
    }
    return _parentStyle ? _parentStyle->lineColor() : QColor();
}

std::optional<double> OSMMapCompoundStyle::lineWidth() const
{
    if (_style) {
        if (const auto width = _style->lineWidth())
            return width;
    }
    return _parentStyle ? _parentStyle->lineWidth() : std::nullopt;
}

bool OSMMapCompoundStyle::isImmutable() const
{
    return (!_style || _style->isImmutable()) && (!_parentStyle || _parentStyle->isImmutable());
}

OSMMapStylePtr OSMMapCompoundStyle::copy() const
{
    if (isImmutable())
        return std::const_pointer_cast<OSMMapStyle>(shared_from_this());
    return std::make_shared<OSMMapCompoundStyle>(_style ? _style->copy() : nullptr,
                                                 _parentStyle ? _parentStyle->copy() : nullptr);
}
