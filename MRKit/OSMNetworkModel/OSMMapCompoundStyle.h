#pragma once

#include "OSMMapStyle.h"

// A style over another: each value is the style's own when it has one, else the parent's. The
// style sheet stacks one per matching rule, so the rule that matched last decides and the
// earlier ones fill in what it leaves open.
class OSMMapCompoundStyle : public OSMMapStyle
{
public:
    OSMMapCompoundStyle(OSMMapStylePtr style, OSMMapStylePtr parentStyle);

    const OSMMapStylePtr &style() const { return _style; }
    const OSMMapStylePtr &parentStyle() const { return _parentStyle; }

    QColor lineColor() const override;
    std::optional<double> lineWidth() const override;
    // Whether each part is missing or immutable.
    bool isImmutable() const override;
    // Itself when immutable, else a compound over copies of both parts.
    OSMMapStylePtr copy() const override;

private:
    OSMMapStylePtr _style;
    OSMMapStylePtr _parentStyle;
};
