#pragma once

#include "UXIconButtonCell.h"

#include <QAbstractButton>
#include <QMargins>
#include <QPointer>

#include <memory>

// A borderless button that shows only a tinted icon, drawn by its icon cell (UXIconButtonCell),
// 22 or 18 points square by its control size. Until the cell is first asked for, the button
// keeps the image and control size itself and hands them to the cell when it installs it.
class UXIconButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit UXIconButton(QWidget *parent = nullptr);
    ~UXIconButton() override;

    // The icon cell, installed first when needed.
    UXIconButtonCell *iconCell() const;
    // Installs an icon cell that takes over the button's image and control size, when there is
    // none yet.
    void ensureIconCell() const;
    bool hasIconCell() const { return _iconCell != nullptr; }

    const QImage &image() const { return _iconCell ? _iconCell->image() : _image; }
    void setImage(const QImage &image);

    UXIconButtonCell::ControlSize controlSize() const;
    // Sets the size, then sizes the button to fit.
    void setControlSize(UXIconButtonCell::ControlSize size);

    // The icon cell's icon size; the zero size, reported, without an icon cell.
    QSizeF intrinsicContentSize() const;
    QSize sizeHint() const override;
    QMargins alignmentRectInsets() const { return QMargins(2, 2, 2, 2); }
    void sizeToFit() { resize(sizeHint()); }
    // The button draws only its icon: what lies beneath shows through.
    bool isOpaque() const { return false; }

    QPointF frameCenter() const { return QRectF(geometry()).center(); }
    // The intrinsic size, centred on the point.
    void setFrameCenter(const QPointF &center);

    // Makes the button an icon-only, borderless, momentary button without a focus ring; run each
    // time it moves into a window or out of one.
    void awake();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QImage _image;
    UXIconButtonCell::ControlSize _controlSize = UXIconButtonCell::ControlSizeRegular;
    // Installed lazily, also from const sizing queries, as the platform's button swaps its cell.
    mutable std::unique_ptr<UXIconButtonCell> _iconCell;
    QPointer<QWidget> _window;
};
