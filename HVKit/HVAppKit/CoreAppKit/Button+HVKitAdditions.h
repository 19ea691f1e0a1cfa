#pragma once

#include <QIcon>
#include <QString>

#include <functional>

class QPushButton;

// Push buttons made alike everywhere: rounded, momentary, the system font at 13 pixels, an image
// left of the title (or alone without a title), sized to fit. The action runs on each click.
namespace HVKitAdditions {

// The image position a button made here keeps in its "imagePosition" property.
enum ButtonImagePosition { ImageOnly = 1, ImageLeft = 2 };

QPushButton *env_buttonWithTitle(const QString &title, const QIcon &image, std::function<void()> action);
QPushButton *env_buttonWithTitle(const QString &title, std::function<void()> action);
QPushButton *env_buttonWithImage(const QIcon &image, std::function<void()> action);

} // namespace HVKitAdditions
