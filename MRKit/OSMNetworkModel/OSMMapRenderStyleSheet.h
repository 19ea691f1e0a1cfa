#pragma once

#include "OSMMapRenderStyleRule.h"
#include "OSMNetworkTypes.h"

#include <QColor>
#include <QMap>
#include <QString>

#include <cstdint>

// The road renderer's look: which ways are stroked, in which colour and how wide at which zoom
// level. The sheet is built in code once, in the constructor, and never changes: streets are
// black but never stroked (the map beneath shows them), paths and tracks brown, service ways and
// footways light grey, dirt and grass trails green, gravel grey; below zoom level 14 nothing is
// stroked.
class OSMMapRenderStyleSheet
{
public:
    OSMMapRenderStyleSheet();

    const QMap<QString, QString> &colorTable() const { return _colorTable; }
    const OSMMapRenderStyleRulePtr &styleRule() const { return _styleRule; }

    // The colour of the table's text for the name; an invalid colour, after a failed check, when
    // the name has no entry or its text does not parse.
    QColor colorForName(const QString &name) const;
    // The root rule's style for the way's tags at the zoom level; null when no rule gave one.
    OSMMapStylePtr styleForWay(const OSMWay &way, std::uint64_t zoomLevel) const;

private:
    void setupDefaultStyle();

    QMap<QString, QString> _colorTable;
    OSMMapRenderStyleRulePtr _styleRule;
};

// A new, mutable style whose line colour is parsed from the table's text for the name, or from
// the name itself when the table has no such entry. A text that does not parse is a failed
// check and leaves the colour open.
OSMMapConcreteStylePtr LineColorCreate(const QString &colorString, const QMap<QString, QString> *colorTable);
