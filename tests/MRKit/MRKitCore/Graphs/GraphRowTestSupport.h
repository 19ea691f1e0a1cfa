#pragma once

#include "HVGraphRow.h"
#include "HVGraphSampleData.h"

#include "HVTaskQueue.h"
#include "ManualClockScope.h"
#include "TestSupport.h"

#include <QImage>
#include <QPainter>

#include <functional>

namespace GraphRowTestSupport {

inline std::shared_ptr<HVGraphSamplePoint> samplePoint(double x, double y)
{
    return std::make_shared<HVGraphSamplePoint>(x, y);
}

// A row of the type over the owner's data (x, y), drawn into the rect.
inline std::shared_ptr<HVGraphRow> ownedRow(HVGraphSampleOwner &owner, int type, const CGRect &rect)
{
    auto row = HVGraphRow::graphRowWithType(type, QStringLiteral("row%1").arg(type));
    row->setOwner(&owner);
    row->setKeyPathForX(QStringLiteral("x"), QStringLiteral("y"));
    row->setDrawRect(rect);
    row->setPrimaryColor(Qt::red);
    row->setSecondaryColor(Qt::blue);
    return row;
}

// Runs the main task queue's due tasks: the clock moves past their delay, a tick starts them and
// the main loop delivers their blocks.
inline void runTaskQueue(ManualClockScope &clock, const std::function<bool()> &done)
{
    clock.advanceSeconds(0.5);
    HVTaskQueue::defaultMainQueue()->updateFromTimer();
    moraveltest::runMainLoopUntil(done, 2000);
}

// A transparent image of the size with a y-up painter over it, as the rows view draws.
struct YUpCanvas
{
    explicit YUpCanvas(int width, int height)
        : image(width, height, QImage::Format_ARGB32_Premultiplied)
    {
        image.fill(Qt::transparent);
    }
    void draw(const std::function<void(QPainter &painter)> &block)
    {
        QPainter painter(&image);
        painter.translate(0, image.height());
        painter.scale(1, -1);
        block(painter);
    }
    // The pixel at the y-up point.
    QColor pixel(double x, double y) const { return image.pixelColor(int(x), image.height() - 1 - int(y)); }
    QImage image;
};

} // namespace GraphRowTestSupport
