#pragma once

#include "HVBackgroundView.h"
#include "HVRange.h"

// A background view meant to hold one pane of a split view, with a size range its owner keeps on
// it (the view itself does nothing with the range).
class HVSplitViewContainerView : public HVBackgroundView
{
    Q_OBJECT

public:
    using HVBackgroundView::HVBackgroundView;

    // The same frame again leaves the view and its padded subview alone.
    void setFrame(const QRectF &frame);

    const NSRange &constraintDimension() const { return _constraintDimension; }
    void setConstraintDimension(const NSRange &range) { _constraintDimension = range; }

private:
    NSRange _constraintDimension;
};
