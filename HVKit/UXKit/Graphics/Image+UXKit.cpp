#include "Image+UXKit.h"

#include "Platform/Graphics/GraphicsContext.h"

#include <QIconEngine>
#include <QPainter>

#include <cmath>

namespace {

class DrawingHandlerIconEngine : public QIconEngine
{
public:
    DrawingHandlerIconEngine(const QSizeF &size, UXKit::ImageDrawingHandler handler)
        : _size(size)
        , _handler(std::move(handler))
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        if (!painter || !_handler || _size.isEmpty() || rect.isEmpty())
            return;
        painter->save();
        // The handler draws into the image's own rectangle, y upwards; map it onto the target.
        painter->translate(rect.left(), rect.top() + rect.height());
        painter->scale(rect.width() / _size.width(), -rect.height() / _size.height());
        {
            const platform::GraphicsContext::Scope current(
                {painter, false, platform::GraphicsContext::isDrawingToScreen(painter)});
            const auto context = UXGraphicsContext::graphicsContextWithCurrentGraphicPort();
            _handler(*context, QRectF(QPointF(0, 0), _size));
        }
        painter->restore();
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        // Drawn afresh at any size: the largest size of the image's shape that fits.
        return QSizeF(_size).scaled(QSizeF(size), Qt::KeepAspectRatio).toSize();
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(int(std::ceil(_size.width())), int(std::ceil(_size.height())))};
    }

    QIconEngine *clone() const override { return new DrawingHandlerIconEngine(_size, _handler); }
    QString key() const override { return QStringLiteral("UXDrawingHandlerImage"); }

private:
    QSizeF _size;
    UXKit::ImageDrawingHandler _handler;
};

} // namespace

namespace UXKit {

QIcon imageWithSize(const QSizeF &size, ImageDrawingHandler drawingHandler)
{
    return QIcon(new DrawingHandlerIconEngine(size, std::move(drawingHandler)));
}

} // namespace UXKit
