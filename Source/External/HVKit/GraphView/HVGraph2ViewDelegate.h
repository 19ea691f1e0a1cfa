#pragma once

#include "HVGraphChartViewDelegate.h"

#include "Platform/Foundation/Object.h"

#include <QString>

#include <optional>

class HVGraph2Row;
class HVGraph2View;

// What the diary's graph view asks of the controller that owns it. Every operation is optional:
// the default answers that it did not answer (std::nullopt, or false), and the view then goes on
// as without a delegate. A null QString inside an answer is the delegate's nil.
class HVGraph2ViewDelegate : public HVGraphChartViewDelegate
{
public:
    // The display objects standing for the sorted data objects of a row with a display key path,
    // each pointing at its data object under "baseObject", as many as the objects.
    virtual std::optional<platform::ObjectList> graphRowDisplayDataPointsForObjects(HVGraph2Row &row,
                                                                                    const platform::ObjectList &objects,
                                                                                    const QString &keyPath)
    {
        (void)row;
        (void)objects;
        (void)keyPath;
        return std::nullopt;
    }

    // A grid, marker or scale label of the row; nothing (or nil) lets the row use its formatter.
    virtual std::optional<QString> graphRowStringForDouble(HVGraph2Row &row, double value)
    {
        (void)row;
        (void)value;
        return std::nullopt;
    }

    // The text of the key path over the data objects (a selection, or a row's objects for the
    // legend); an answer may be nil.
    virtual std::optional<QString> graphViewStringForObjectsRange(HVGraph2View *graphView,
                                                                  const platform::ObjectList &objects,
                                                                  const QString &keyPath)
    {
        (void)graphView;
        (void)objects;
        (void)keyPath;
        return std::nullopt;
    }

    // After a selection change; answers whether the delegate took note.
    virtual bool graphViewDidSelectRange(HVGraph2View *graphView, const platform::ObjectList &objects)
    {
        (void)graphView;
        (void)objects;
        return false;
    }

    // A delete key in the graph: the delegate deletes what its own model has selected. The
    // selection argument is always nil. Answers whether the delegate did anything with it.
    virtual bool graphViewDeleteSelection(HVGraph2View *graphView, const platform::ObjectPtr &selection)
    {
        (void)graphView;
        (void)selection;
        return false;
    }
};
