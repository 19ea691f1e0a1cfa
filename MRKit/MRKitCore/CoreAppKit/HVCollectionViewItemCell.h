#pragma once

#include "UXBaseView.h"

#include <QPointer>

class HVCollectionView;
namespace platform {
class ViewController;
}

// The view of one collection-view item. It knows whether its item is selected and whether its
// collection view has keyboard focus, so that subclasses draw the selection in the focused or
// the unfocused style (updateView()), and it shows the collection view's context menu anywhere
// over its content.
class HVCollectionViewItemCell : public UXBaseView
{
    Q_OBJECT

public:
    explicit HVCollectionViewItemCell(QWidget *parent = nullptr);

    bool isSelected() const { return _selected; }
    // Both restyle the cell when the value changes.
    void setSelected(bool selected);
    bool isFirstResponder() const { return _firstResponder; }
    void setFirstResponder(bool firstResponder);

    // Restyles the cell from isSelected() and isFirstResponder(); nothing in the base.
    virtual void updateView() {}

    // The nearest collection view around the cell; nullptr outside one.
    HVCollectionView *enclosingCollectionView() const;

    // Free for subclasses.
    platform::ViewController *viewController() const;
    void setViewController(platform::ViewController *controller);

    void dispose() override {}

    // Drops the cell's menu, then leaves the superview.
    void removeFromSuperview();

protected:
    // Takes the new superview's context menu and lays a transparent view over the content that
    // shows it, so that the menu opens wherever the cell is clicked.
    virtual void viewDidMoveToSuperview();

    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    bool _selected = false;
    bool _firstResponder = false;
    QPointer<platform::ViewController> _viewController;
};
