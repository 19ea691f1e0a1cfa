/*
 * Paints a button's bezel, image, title and focus ring and turns its clicks into named actions. A
 * click runs sendAction(), which reads the name and target through ResponderChain, where the
 * setters put them; the button has no members for them. The setters for its looks store the value
 * and ask for a repaint, and paintEvent() then picks the image, fits it into the room the title
 * leaves and centres the two as one group.
 */
#include "Platform/AppKit/Button.h"

#include "Platform/AppKit/ResponderChain.h"

#include <QPainter>
#include <QtMath>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace platform {

namespace ButtonDrawing {

// An image's own size: its smallest available size (the nominal size of a deferred image).
QSizeF imageSize(const QIcon &image)
{
    // The empty size tells paintEvent() that there is no image to draw and no gap to leave.
    if (image.isNull())
        return {};
    const QList<QSize> sizes = image.availableSizes();
    // Some icons list no sizes. Such an icon is asked what it would draw in a very large box, and
    // the answer cannot exceed that box.
    if (sizes.isEmpty())
        return QSizeF(image.actualSize(QSize(4096, 4096)));
    QSize smallest = sizes.first();
    for (const QSize &size : sizes) {
        // Compared by area: an icon with 32 by 32 and 16 by 16 reports 16 by 16. On equal areas
        // the first listed stays.
        if (size.width() * size.height() < smallest.width() * smallest.height())
            smallest = size;
    }
    return QSizeF(smallest);
}

// The image's size scaled down proportionally to fit the box; never enlarged.
QSizeF fittedSize(const QSizeF &size, const QSizeF &box)
{
    if (size.isEmpty() || box.isEmpty())
        return {};
    if (size.width() <= box.width() && size.height() <= box.height())
        return size;
    // An image of 40 by 20 in a box of 20 by 20 becomes 20 by 10.
    return size.scaled(box, Qt::KeepAspectRatio);
}

} // namespace ButtonDrawing

Button::Button(QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::TabFocus);
    // The signal also comes from the keyboard and from click(), so those send the action too. The
    // answer of sendAction() is dropped here.
    connect(this, &QAbstractButton::clicked, this, [this] { sendAction(); });
}

Button::Button(const QRectF &frame, QWidget *parent)
    : Button(parent)
{
    setGeometry(frame.toRect());
}

Button::~Button() = default;

void Button::setImage(const QIcon &image)
{
    _image = image;
    update();
}

void Button::setAlternateImage(const QIcon &image)
{
    _alternateImage = image;
    update();
}

QString Button::action() const
{
    return ResponderChain::itemAction(this);
}

void Button::setAction(const QString &action)
{
    ResponderChain::setItemAction(this, action);
}

ActionTarget Button::target() const
{
    return ResponderChain::itemTarget(this);
}

void Button::setTarget(const ActionTarget &target)
{
    ResponderChain::setItemTarget(this, target);
}

bool Button::sendAction()
{
    const QString name = action();
    if (name.isEmpty())
        return false;
    return ResponderChain::sendAction(name, target(), this);
}

void Button::setButtonType(ButtonType type)
{
    _buttonType = type;
    update();
}

void Button::setBordered(bool bordered)
{
    _bordered = bordered;
    update();
}

void Button::setFocusRingType(FocusRingType type)
{
    _focusRingType = type;
    update();
}

QIcon Button::displayedImage() const
{
    if (_buttonType == MomentaryChangeButton && isDown() && !_alternateImage.isNull())
        return _alternateImage;
    return _image;
}

QSize Button::sizeHint() const
{
    // Measures the plain image, not the displayed one, so the hint stays the same while the button
    // is pressed.
    const QSizeF image = ButtonDrawing::imageSize(_image);
    const QSize textSize = text().isEmpty() ? QSize() : fontMetrics().size(Qt::TextSingleLine, text());
    const int gap = (!image.isEmpty() && !text().isEmpty()) ? 4 : 0;
    const int width = qCeil(image.width()) + gap + textSize.width();
    const int height = qMax(qCeil(image.height()), textSize.height());
    // With a border, a 16 by 16 image and a title of 40 by 14 give 16 + 4 + 40 + 12 = 72 wide and
    // 16 + 6 = 22 high.
    const int margin = _bordered ? 12 : 0;
    return QSize(width + margin, height + margin / 2);
}

void Button::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QRectF content = rect();
    if (_bordered) {
        QStyleOptionButton option;
        option.initFrom(this);
        if (isDown())
            option.state |= QStyle::State_Sunken;
        painter.drawControl(QStyle::CE_PushButtonBevel, option);
        content = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    }

    const QIcon image = displayedImage();
    const QSizeF ownSize = ButtonDrawing::imageSize(image);
    const QString title = text();
    const double gap = (!ownSize.isEmpty() && !title.isEmpty()) ? 4 : 0;
    const double titleWidth = title.isEmpty() ? 0 : fontMetrics().horizontalAdvance(title);
    // The title keeps its full width and the image gets the rest: in a content width of 100, a
    // title of 60 leaves 100 - 60 - 4 = 36. A title wider than the content leaves 0, fittedSize()
    // then returns an empty size, and the image is not drawn.
    const QSizeF imageBox(qMax(0.0, content.width() - titleWidth - gap), content.height());
    const QSizeF drawnSize = ButtonDrawing::fittedSize(ownSize, imageBox);
    const double totalWidth = drawnSize.width() + gap + titleWidth;
    double x = content.left() + (content.width() - totalWidth) / 2;
    if (!drawnSize.isEmpty()) {
        const QRectF imageRect(x, content.top() + (content.height() - drawnSize.height()) / 2, drawnSize.width(),
                               drawnSize.height());
        // toAlignedRect() rounds outward, so a fractional fitted size is painted into whole pixels
        // that contain it.
        image.paint(&painter, imageRect.toAlignedRect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled,
                    QIcon::Off);
        x += drawnSize.width() + gap;
    }
    if (!title.isEmpty()) {
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        painter.drawText(QRectF(x, content.top(), titleWidth + 1, content.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         title);
    }

    if (hasFocus() && _focusRingType != FocusRingTypeNone) {
        // Drawn last, so neither the image nor the title covers it.
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

} // namespace platform
