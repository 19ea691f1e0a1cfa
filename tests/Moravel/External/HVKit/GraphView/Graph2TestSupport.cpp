/*
 * Draws a block into a test image through a y-up painter that is the current graphics context
 * meanwhile, and finds the runs of inked columns.
 */
#include "Graph2TestSupport.h"

#include "Platform/Graphics/GraphicsContext.h"

namespace Graph2TestSupport {

void Canvas::draw(const std::function<void()> &block)
{
    QPainter painter(&image);
    painter.translate(0, image.height());
    painter.scale(1, -1);
    platform::GraphicsContext::Scope scope({&painter, false, false});
    block();
}

QList<std::pair<int, int>> Canvas::inkRuns(int fromY, int toY, int gap) const
{
    QList<std::pair<int, int>> runs;
    // Far enough left that ink at x 0 opens a run; extending one needs a non-empty list.
    int lastInk = -1000;
    for (int x = 0; x < image.width(); ++x) {
        bool ink = false;
        for (int y = fromY; y <= toY && !ink; ++y)
            ink = pixel(x, y).alpha() > 0;
        if (!ink)
            continue;
        if (x - lastInk > gap)
            runs.append({x, x});
        else
            runs.last().second = x;
        lastInk = x;
    }
    return runs;
}

} // namespace Graph2TestSupport
