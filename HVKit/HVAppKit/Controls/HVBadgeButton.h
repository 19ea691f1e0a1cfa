#pragma once

#include "HVBadgeButtonCell.h"

#include <QPushButton>

// A borderless button that shows its title as a badge (HVBadgeButtonCell) at its right edge.
// It redraws when its window becomes the active (main) window or stops being it.
class HVBadgeButton : public QPushButton
{
    Q_OBJECT

public:
    explicit HVBadgeButton(QWidget *parent = nullptr);
    HVBadgeButton(const QString &title, QWidget *parent = nullptr);

    // The class of the button's cell, which draws it.
    using cellClass = HVBadgeButtonCell;

    HVBadgeButtonCell &cell() { return _cell; }
    const HVBadgeButtonCell &cell() const { return _cell; }
    void setBadgeAppearance(quint64 appearance) { _cell.setBadgeAppearance(appearance); }

    // The platform's background style of the cell: 1 is a dark background.
    int backgroundStyle() const { return _backgroundStyle; }
    void setBackgroundStyle(int style) { _backgroundStyle = style; }

    // Whether the application has a main (active) window and it is visible.
    static bool mainWindowIsVisible();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QSizeF intrinsicContentSize() const;
    // Keeps the origin and takes the intrinsic size.
    void sizeToFit();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void commonInit();

    cellClass _cell;
    int _backgroundStyle = 0;
};
