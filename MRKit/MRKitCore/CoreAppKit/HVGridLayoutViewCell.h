#pragma once

#include "HVDisposing.h"
#include "HVModelDisplayItemViewCell.h"
#include "HVViewLayout.h"
#include "UXBaseView.h"

#include "Platform/Foundation/Object.h"

#include <memory>

class HVViewStyle;

// A plain cell view for the rows of model display items: it lays its content out with its own
// view layout, draws with a view style and has a width. Subclasses fill updateLayout() and
// updateFromItem(). It has no awake state.
class HVGridLayoutViewCell : public UXBaseView, public HVViewLayoutView, public HVModelDisplayItemViewCell, public HVDisposing
{
    Q_OBJECT

public:
    explicit HVGridLayoutViewCell(const QRectF &frame, QWidget *parent = nullptr);
    ~HVGridLayoutViewCell() override;

    void updateLayout() override {}
    // The model display item the cell shows.
    void updateFromItem(const platform::ObjectPtr &item) override;
    // Out of its superview, owned by the caller from then on.
    void removeFromSuperview() override { setParent(nullptr); }

    bool isDisposed() const override { return HVDisposing::isDisposed(); }
    void flush() override {}
    // Back to the initialised state.
    void reset();
    // Disposed once: flushed, delayed work given up, the style dropped.
    void dispose() override;

    const std::shared_ptr<HVViewLayout> &viewLayout() const { return _viewLayout; }
    // The style is shared (usually the default style); the cell does not own it.
    HVViewStyle *viewStyle() const { return _viewStyle; }
    void setViewStyle(HVViewStyle *viewStyle) { _viewStyle = viewStyle; }
    double cellWidth() const { return _width; }
    void setCellWidth(double width) { _width = width; }

private:
    std::shared_ptr<HVViewLayout> _viewLayout;
    HVViewStyle *_viewStyle = nullptr;
    double _width = 0;
};
