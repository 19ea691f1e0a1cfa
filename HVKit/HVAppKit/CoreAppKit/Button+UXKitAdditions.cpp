/*
 * Stores a button's two images as properties and composes a single QIcon from them, so that Qt
 * picks the right one as the button's state changes. Each accepted change rebuilds the whole icon
 * from both properties, so the images can be set in either order.
 */
#include "Button+UXKitAdditions.h"

#include <QAbstractButton>
#include <QVariant>

namespace UXKitButtonAdditions {

namespace {

constexpr const char *ImageKey = "image";
constexpr const char *AlternateImageKey = "alternateImage";

void rebuildIcon(QAbstractButton *button)
{
    const QIcon image = button->property(ImageKey).value<QIcon>();
    const QIcon alternate = button->property(AlternateImageKey).value<QIcon>();
    QIcon icon;
    for (const QSize &size : image.availableSizes())
        icon.addPixmap(image.pixmap(size), QIcon::Normal, QIcon::Off);
    // The alternate serves the checked state (On) and, while unchecked, the Active and Selected
    // modes. A null image lists no sizes and so adds nothing.
    for (const QSize &size : alternate.availableSizes()) {
        icon.addPixmap(alternate.pixmap(size), QIcon::Normal, QIcon::On);
        icon.addPixmap(alternate.pixmap(size), QIcon::Active, QIcon::Off);
        icon.addPixmap(alternate.pixmap(size), QIcon::Selected, QIcon::Off);
    }
    button->setIcon(icon);
}

} // namespace

void setImageForState(QAbstractButton *button, const QIcon &image, unsigned state)
{
    if (!button)
        return;
    switch (state) {
    case ControlStateNormal:
        button->setProperty(ImageKey, QVariant::fromValue(image));
        break;
    case ControlStateHighlighted:
    case ControlStateSelected:
        button->setProperty(AlternateImageKey, QVariant::fromValue(image));
        break;
    // The state is compared as a whole, not bit by bit: 5 (highlighted and selected together)
    // matches no case and leaves properties and icon as they were.
    default:
        return;
    }
    rebuildIcon(button);
}

QIcon imageForState(const QAbstractButton *button, unsigned state)
{
    if (!button)
        return {};
    switch (state) {
    case ControlStateNormal:
        return button->property(ImageKey).value<QIcon>();
    case ControlStateHighlighted:
    case ControlStateSelected:
        return button->property(AlternateImageKey).value<QIcon>();
    default:
        return {};
    }
}

} // namespace UXKitButtonAdditions
