#pragma once

#include "HVGraphRowTypes.h"
#include "HVGraphChartViewDelegate.h"

#include "Platform/Foundation/Object.h"

#include <QString>

#include <memory>
#include <optional>

class HVFloatRange;
class HVGraphRow;
class HVGraphView;

// What the graph family asks its client: texts of keys (the localiser part), value strings for a
// selection, the deletion of a selection, number formats and derived display objects.
//
// Every operation is optional. A delegate that implements one of the first three says so in the
// matching respondsTo...() and only then is it asked; the graph view sends nothing else to a
// delegate that answers false. An answer of std::nullopt is the delegate's nil.
class HVGraphViewDelegate : public HVGraphChartViewDelegate
{
public:
    virtual bool respondsToStringForSelectionRange() const { return false; }
    // The value of the key path over the selection (fractions of the chart width); the legend
    // asks with the whole range 0…1 and possibly a null key path.
    virtual std::optional<QString> graphViewStringForSelectionRange(HVGraphView *graphView,
                                                                     const std::shared_ptr<HVFloatRange> &range,
                                                                     const QString &keyPath)
    {
        (void)graphView;
        (void)range;
        (void)keyPath;
        return std::nullopt;
    }

    virtual bool respondsToDeleteSelection() const { return false; }
    // The user pressed Delete or Forward Delete in the chart.
    virtual void graphViewDeleteSelection(HVGraphView *graphView, const platform::ObjectPtr &sender)
    {
        (void)graphView;
        (void)sender;
    }

    virtual bool respondsToDidSelectSelectionRange() const { return false; }
    // After the whole width was selected.
    virtual void graphViewDidSelectSelectionRange(HVGraphView *graphView, const std::shared_ptr<HVFloatRange> &range)
    {
        (void)graphView;
        (void)range;
    }

    // A row's value as text; nil lets the row fall back to its formatter.
    virtual std::optional<QString> graphRowStringForDouble(const HVGraphRow &row, double value)
    {
        (void)row;
        (void)value;
        return std::nullopt;
    }

    // The display objects of a row that shows derived values; each carries its data object under
    // "baseObject". Rows ask without checking, so a client whose rows have a display key path
    // answers it.
    virtual platform::ObjectList graphRowDisplayDataPointsForObjects(const HVGraphRow &row,
                                                                     const platform::ObjectList &objects,
                                                                     const QString &keyPath)
    {
        (void)row;
        (void)objects;
        (void)keyPath;
        return {};
    }
};
