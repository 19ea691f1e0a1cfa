#pragma once

#include "HVBackgroundView.h"

// The background of the detail tab area: the pane title bars' light grey gradient with a line
// of the pane frame colour along its right, bottom and top edges.
class HVBackgroundViewDetailTabAreaGradient : public HVBackgroundView
{
    Q_OBJECT

public:
    static constexpr unsigned BorderEdges = BorderMaxX | BorderMinY | BorderMaxY;

    explicit HVBackgroundViewDetailTabAreaGradient(const QRectF &frame, QWidget *parent = nullptr);

protected:
    HVBackgroundView *instanceWithFrame(const QRectF &frame) const override;
};
