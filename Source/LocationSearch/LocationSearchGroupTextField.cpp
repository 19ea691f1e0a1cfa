#include "LocationSearchGroupTextField.h"

#include <QFont>

LocationSearchGroupTextField::LocationSearchGroupTextField(QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("groupView"));
    // A group title reads as a small bold heading over its places.
    QFont titleFont = font();
    titleFont.setBold(true);
    titleFont.setPixelSize(11);
    setFont(titleFont);
    setContentsMargins(6, 2, 6, 2);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0xe8, 0xe8, 0xec));
    colours.setColor(QPalette::WindowText, QColor(0x55, 0x55, 0x5c));
    setPalette(colours);
}
