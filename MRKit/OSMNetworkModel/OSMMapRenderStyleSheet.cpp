/*
 * Builds the rule tree for roads and asks it for a way's style. The constructor fills the colour
 * table first, then the rules that read it, and hangs them under a root that matches every way.
 * Rules pair a colour with widths by zoom level, or borrow both from another rule by identifier.
 * Because the last match decides, the order of the rules and of their widths is part of the look.
 */
#include "OSMMapRenderStyleSheet.h"

#include "OSMWay.h"

#include "Color+StringDecoding.h"
#include "HVDebug.h"

namespace OSMMapRenderStyleSheetBuilding {

// A rule that applies from the zoom level on and only sets the line width.
OSMMapRenderStyleRulePtr widthFromZoomLevel(std::uint64_t zoomLevel, double lineWidth)
{
    // Without a key the rule matches whatever way its parent matched, and without a colour it lets
    // the parent's colour show.
    auto style = std::make_shared<OSMMapConcreteStyle>();
    style->setLineWidth(lineWidth);
    auto rule = StyleRuleCreate(QString(), QString(), {}, std::move(style), {});
    rule->setZoomLevel(zoomLevel);
    return rule;
}

// The widths of paths, tracks, trails and gravel ways.
std::vector<OSMMapRenderStyleRulePtr> trailWidths()
{
    // Keep these in ascending order: at level 17 the rules for 14 and 16 both match, and the later
    // one gives 4.0. From level 20 on the width stays 10.0.
    return {widthFromZoomLevel(14, 2.0), widthFromZoomLevel(16, 4.0), widthFromZoomLevel(18, 8.0),
            widthFromZoomLevel(20, 10.0)};
}

// A rule that looks like the root's rule of the source identifier.
OSMMapRenderStyleRulePtr borrowing(const QString &key, const QStringList &values, const QString &sourceIdentifier)
{
    // Style and sub-rules stay empty because the source rule's take their place. If the identifier
    // is not found directly under the root, the rule contributes nothing.
    auto rule = StyleRuleCreate(QString(), key, values, nullptr, {});
    rule->setSourceIdentifier(sourceIdentifier);
    return rule;
}

} // namespace OSMMapRenderStyleSheetBuilding

OSMMapConcreteStylePtr LineColorCreate(const QString &colorString, const QMap<QString, QString> *colorTable)
{
    auto style = std::make_shared<OSMMapConcreteStyle>();
    // Each failure returns a style with its colour unset rather than null, so an earlier rule's
    // colour can show through.
    if (colorString.isNull()) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for colorString");
        return style;
    }
    if (!colorTable) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for colorTable");
        return style;
    }
    // With the name as its own default, a caller can also pass colour text: "street" becomes
    // "white(0.0)", while "#663300" has no entry and stays as it is.
    const QString text = colorTable->value(colorString, colorString);
    platform::Error error;
    const QColor result = StringDecoding::colorWithStringRepresentation(text, &error);
    if (error) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for error");
        return style;
    }
    if (!HVEnsure(result.isValid()))
        return style;
    const QColor &color = result;
    style->setLineColor(color);
    return style;
}

OSMMapRenderStyleSheet::OSMMapRenderStyleSheet()
{
    setupDefaultStyle();
}

void OSMMapRenderStyleSheet::setupDefaultStyle()
{
    using namespace OSMMapRenderStyleSheetBuilding;
    _colorTable = {
        {QStringLiteral("trail"), QStringLiteral("#009900")},   {QStringLiteral("path"), QStringLiteral("#663300")},
        {QStringLiteral("cycleway"), QStringLiteral("#2971B3")}, {QStringLiteral("service"), QStringLiteral("white(0.6)")},
        {QStringLiteral("gravel"), QStringLiteral("white(0.5)")}, {QStringLiteral("street"), QStringLiteral("white(0.0)")},
    };
    const QString highway = QStringLiteral("highway");
    const QString tracktype = QStringLiteral("tracktype");
    const QString surface = QStringLiteral("surface");
    // A highway=track way with tracktype=grade2 matches the path rule and then the one borrowing
    // service, so at level 16 it is light grey and 7.0 wide; surface=gravel on top brings the
    // width to 4.0. The street width of 0.0 likewise holds only until a later rule sets one.
    std::vector<OSMMapRenderStyleRulePtr> rules{
        StyleRuleCreate(QStringLiteral("street"), highway,
                        {QStringLiteral("secondary"), QStringLiteral("residential"), QStringLiteral("primary")},
                        LineColorCreate(QStringLiteral("street"), &_colorTable), {widthFromZoomLevel(14, 0.0)}),
        StyleRuleCreate(QStringLiteral("path"), highway, {QStringLiteral("path"), QStringLiteral("track")},
                        LineColorCreate(QStringLiteral("path"), &_colorTable), trailWidths()),
        borrowing(tracktype, {QStringLiteral("grade4"), QStringLiteral("grade5")}, QStringLiteral("path")),
        StyleRuleCreate(QStringLiteral("service"), highway, {QStringLiteral("service"), QStringLiteral("footway")},
                        LineColorCreate(QStringLiteral("service"), &_colorTable),
                        {widthFromZoomLevel(14, 2.0), widthFromZoomLevel(16, 7.0), widthFromZoomLevel(18, 10.0),
                         widthFromZoomLevel(20, 12.0)}),
        borrowing(tracktype, {QStringLiteral("grade1"), QStringLiteral("grade2"), QStringLiteral("grade3")},
                  QStringLiteral("service")),
        StyleRuleCreate(QStringLiteral("trail"), surface,
                        {QStringLiteral("dirt"), QStringLiteral("grass"), QStringLiteral("ground;grass"),
                         QStringLiteral("ground")},
                        LineColorCreate(QStringLiteral("trail"), &_colorTable), trailWidths()),
        borrowing(QStringLiteral("smoothness"),
                  {QStringLiteral("horrible"), QStringLiteral("very_horrible"), QStringLiteral("impassable")},
                  QStringLiteral("trail")),
        // Gravel ways are drawn in the service colour; the table's own gravel grey is unused.
        StyleRuleCreate(QStringLiteral("gravel"), surface,
                        {QStringLiteral("gravel"), QStringLiteral("ground;gravel"), QStringLiteral("wood"),
                         QStringLiteral("unpaved"), QStringLiteral("fine_gravel")},
                        LineColorCreate(QStringLiteral("service"), &_colorTable), trailWidths()),
    };
    // The root has no style of its own, so a way that none of the rules matches gets null.
    _styleRule = StyleRuleCreate(QString(), QString(), {}, nullptr, std::move(rules));
}

QColor OSMMapRenderStyleSheet::colorForName(const QString &name) const
{
    platform::Error error;
    const QColor color = StringDecoding::colorWithStringRepresentation(_colorTable.value(name), &error);
    if (!HVEnsureNil(error))
        return {};
    return color;
}

OSMMapStylePtr OSMMapRenderStyleSheet::styleForWay(const OSMWay &way, std::uint64_t zoomLevel) const
{
    static const OSMTags noTags;
    const OSMTags &tags = way.tags() ? *way.tags() : noTags;
    OSMTags remainingTags = tags;
    return _styleRule->resolvedStyleForTags(tags, zoomLevel, &remainingTags);
}
