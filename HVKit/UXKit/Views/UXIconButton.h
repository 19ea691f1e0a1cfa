#pragma once

#include "UXIconButtonCell.h"

#include <QAbstractButton>
#include <QMargins>

// A borderless button that shows only a tinted icon (UXIconButtonCell), 22 or 18 points square
// by its control size.
class UXIconButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit UXIconButton(QWidget *parent = nullptr);
    ~UXIconButton() override;

    UXIconButtonCell &iconCell() { return _cell; }
    const UXIconButtonCell &iconCell() const { return _cell; }
    void setImage(const QImage &image) { _cell.setImage(image); update(); }

    UXIconButtonCell::ControlSize controlSize() const { return _cell.controlSize(); }
    // Sets the size, then sizes the button to fit.
    void setControlSize(UXIconButtonCell::ControlSize size);

    QSizeF intrinsicContentSize() const { return _cell.iconSize(); }
    QSize sizeHint() const override;
    QMargins alignmentRectInsets() const { return QMargins(2, 2, 2, 2); }
    void sizeToFit() { resize(sizeHint()); }

    QPointF frameCenter() const { return QRectF(geometry()).center(); }
    // The intrinsic size, centred on the point.
    void setFrameCenter(const QPointF &center);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    UXIconButtonCell _cell;
};
