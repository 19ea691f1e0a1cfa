#pragma once

// A chart as the graph view draws it, without the view: a line row over n points of a wavy
// series, an arithmetic scale and a selection row over it, drawn into a 1600 × 400 image the way
// the rows view draws (y-up painter, layer rows from their images, the others into the context).
// The graph benchmarks share it; a benchmark of several rows adds its rows to `rows`.

#include "HVGraphRow.h"
#include "HVGraphSampleData.h"
#include "HVGraphScale.h"

#include "HVFloatRange.h"
#include "HVTaskQueue.h"
#include "UXGraphicsContext.h"

#include "Platform/Foundation/Clock.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <memory>
#include <vector>

struct GraphRowBenchFixture
{
    static constexpr int width = 1600;
    static constexpr int height = 400;

    explicit GraphRowBenchFixture(std::size_t count)
        : image(width, height, QImage::Format_ARGB32_Premultiplied)
    {
        owner.sortedData = HVGraphSampleWave(count);
        owner.selection = HVFloatRange::floatRangeWithLocation(0.25, 0.25);
        makeRows();
    }

    // New rows over the same data, as a reload of the chart makes them draw from scratch.
    void makeRows()
    {
        for (const auto &row : rows)
            row->dispose();
        rows.clear();
        line = HVGraphRow::graphRowWithType(HVGraphRowTypeLine, QStringLiteral("line"));
        line->setOwner(&owner);
        line->setKeyPathForX(QStringLiteral("x"), QStringLiteral("y"));
        line->setPrimaryColor(Qt::red);
        line->setDrawRect(CGRectMake(0, 30, width, height - 40));
        rows.push_back(line);
        auto scale = HVGraphScale::graphScaleWithType(HVGraphRowTypeHorizontalScaleArithmetic,
                                                      QStringLiteral("HVGraphHorizontalScaleArithmetic"));
        scale->setOwner(&owner);
        scale->setPrimaryColor(Qt::black);
        scale->setBaseRow(line);
        rows.push_back(scale);
        auto selection = HVGraphRow::graphRowWithType(HVGraphRowTypeSelection, QStringLiteral("selection"));
        selection->setOwner(&owner);
        selection->setBaseRow(line);
        selection->setPrimaryColor(Qt::blue);
        selection->setSecondaryColor(QColor(0, 0, 0, 90));
        selection->setDrawRect(CGRectMake(0, 0, width, height));
        rows.push_back(selection);
    }

    // What the graph view's reload does to its rows, then the layout pass's setNeedsDisplay.
    void reload()
    {
        for (const auto &row : rows)
            row->reloadData(true);
        for (const auto &row : rows) {
            if (row->type() == HVGraphRowTypeSelection)
                row->updateForSelectionRange(owner.selection);
            row->setNeedsDisplay();
        }
    }

    // One drawing pass of the rows view into the image.
    void draw()
    {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.translate(0, height);
        painter.scale(1, -1);
        const auto context = UXGraphicsContext::initWithCGContext(&painter, nullptr, true);
        const CGRect bounds = CGRectMake(0, 0, width, height);
        for (const auto &row : rows) {
            if (!row->isVisible())
                continue;
            if (row->usesLayer()) {
                if (row->needsUpdateLayer())
                    row->updateLayer();
                row->drawLayerImageInContext(&painter);
            } else {
                row->drawInRect(bounds, context.get());
            }
        }
    }

    bool hasPendingCompression() const
    {
        for (const auto &row : rows) {
            if (row->hasPendingCompression())
                return true;
        }
        return false;
    }

    // Runs the pending compressions now: the clock moves past the queue's delay, one tick starts
    // them and the main loop delivers their blocks. Needs a manual clock installed.
    void runPendingCompressions(platform::ManualClock &clock)
    {
        clock.advance(0.5);
        HVTaskQueue::defaultMainQueue()->updateFromTimer();
        for (int turn = 0; turn < 1000 && hasPendingCompression(); ++turn)
            QCoreApplication::processEvents();
    }

    HVGraphSampleOwner owner;
    std::shared_ptr<HVGraphRow> line;
    std::vector<std::shared_ptr<HVGraphRow>> rows;
    QImage image;
};
