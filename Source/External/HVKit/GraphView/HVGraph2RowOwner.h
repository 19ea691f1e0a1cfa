#pragma once

#include "HVGraphRowOwner.h"

#include <QPointer>

class HVGraph2View;

// What the kit's graph row asks of its chart, answered by the diary's graph view: its sorted
// data, its delegate's texts and display points, its style and focus. The view's own selection
// is a range of data objects kept by the selection row, so the range of fractions the kit's rows
// may ask for is always empty here. Made and owned by the view; its rows point at it.
class HVGraph2RowOwner : public HVGraphRowOwner
{
public:
    explicit HVGraph2RowOwner(HVGraph2View *view);

    double scaledValue(double value) const override;
    platform::ObjectList cachedSortedDataPoints() override;
    bool hasData() override;
    bool hasSelection() const override;
    bool hasSingleSelection() const override;
    std::shared_ptr<HVFloatRange> selectionRange() const override;
    int selectionViewDisplayOrientation() const override;
    bool isFirstResponder() const override;
    HVViewStyle *viewStyle() override;
    double uiScale() const override;
    // The delegate's text; a nil answer counts as none.
    std::optional<QString> graphRowStringForDouble(const HVGraphRow &row, double value) override;
    // The delegate's display points, which must carry x, y and "baseObject" and be as many as the
    // objects; a failed expectation raises.
    platform::ObjectList graphRowDisplayDataPoints(const HVGraphRow &row, const platform::ObjectList &objects,
                                                   const QString &keyPath) override;

private:
    QPointer<HVGraph2View> _view;
};
