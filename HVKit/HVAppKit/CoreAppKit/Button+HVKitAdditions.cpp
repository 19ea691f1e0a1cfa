/*
 * Builds push buttons through one function, to which the title-only and image-only forms pass an
 * empty icon or an empty title. The button has no parent yet, so the caller must place it in a
 * widget or delete it.
 */
#include "Button+HVKitAdditions.h"

#include <QApplication>
#include <QFont>
#include <QPushButton>

namespace HVKitAdditions {

QPushButton *env_buttonWithTitle(const QString &title, const QIcon &image, std::function<void()> action)
{
    auto *button = new QPushButton;
    if (!title.isEmpty())
        button->setText(title);
    if (!image.isNull())
        button->setIcon(image);
    button->setProperty("imagePosition", int(!image.isNull() && title.isEmpty() ? ImageOnly : ImageLeft));
    button->setAutoDefault(false);
    QFont font = QApplication::font();
    font.setPixelSize(13);
    button->setFont(font);
    if (action)
        QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] { action(); });
    // The size is taken last, since it depends on the text, icon and font set above.
    button->adjustSize();
    return button;
}

QPushButton *env_buttonWithTitle(const QString &title, std::function<void()> action)
{
    return env_buttonWithTitle(title, QIcon(), std::move(action));
}

QPushButton *env_buttonWithImage(const QIcon &image, std::function<void()> action)
{
    return env_buttonWithTitle(QString(), image, std::move(action));
}

} // namespace HVKitAdditions
