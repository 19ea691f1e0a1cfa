#pragma once

#include "HVModelDisplayDataSource.h"

#include <QRectF>

class HVLabelGridView;

// The optional part of a label grid's delegate: told the area the rows need after a help text
// was shown or hidden in a grid that is not inside a scroll view, so that the owner can resize it.
class HVLabelGridViewDelegate : public HVModelDisplayDataSourceDelegate
{
public:
    virtual void gridViewDidChangeLayoutFrame(HVLabelGridView *gridView, const QRectF &layoutFrame) = 0;
};
