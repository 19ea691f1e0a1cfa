/*
 * Measures and paints a push button entirely through its badge cell, handing it the title and, for
 * each paint, a state gathered from the active window, the pressed state and the background style.
 */
#include "HVBadgeButton.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

HVBadgeButton::HVBadgeButton(QWidget *parent)
    : QPushButton(parent)
{
    commonInit();
}

HVBadgeButton::HVBadgeButton(const QString &title, QWidget *parent)
    : QPushButton(title, parent)
{
    commonInit();
}

void HVBadgeButton::commonInit()
{
    setFlat(true);
}

bool HVBadgeButton::mainWindowIsVisible()
{
    // This asks about the application's active window, which need not be the one holding this
    // button.
    const QWidget *main = QApplication::activeWindow();
    return main && main->isVisible();
}

QSizeF HVBadgeButton::intrinsicContentSize() const
{
    // The base class's hint is named explicitly, as the overridden sizeHint calls this method and
    // would recurse forever.
    return _cell.intrinsicContentSizeWithProposedSize(text(), QPushButton::sizeHint());
}

QSize HVBadgeButton::sizeHint() const
{
    return intrinsicContentSize().toSize();
}

void HVBadgeButton::sizeToFit()
{
    resize(sizeHint());
}

void HVBadgeButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    HVBadgeButtonCell::DrawingState state;
    state.mainWindowVisible = mainWindowIsVisible();
    state.highlighted = isDown();
    state.darkBackground = _backgroundStyle == 1;
    _cell.drawInteriorWithFrame(&painter, QRectF(rect()), text(), state);
}

void HVBadgeButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    // The window becoming main or resigning it changes the badge's colours.
    if (event->type() == QEvent::ActivationChange)
        update();
}
