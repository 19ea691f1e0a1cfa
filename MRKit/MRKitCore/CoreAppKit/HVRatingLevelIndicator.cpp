/*
 * Configures a platform level indicator as an editable five-star rating and paints its bezel by
 * hand. Both constructors share one setup, whose editable and bezeled flags drawRect() reads on
 * each paint; clearing either hands the whole drawing back to the base class.
 */
#include "HVRatingLevelIndicator.h"

#include <QPainter>

#include <algorithm>

HVRatingLevelIndicator::HVRatingLevelIndicator(QWidget *parent)
    : platform::LevelIndicator(parent)
{
    initProperties();
}

HVRatingLevelIndicator::HVRatingLevelIndicator(const QRectF &frame, QWidget *parent)
    : platform::LevelIndicator(parent)
{
    initProperties();
    setGeometry(frame.toRect());
}

HVRatingLevelIndicator::~HVRatingLevelIndicator() = default;

void HVRatingLevelIndicator::initProperties()
{
    setLevelIndicatorStyle(RatingLevelIndicatorStyle);
    setEditable(true);
    setBezeled(true);
    setMaxValue(5.0);
}

void HVRatingLevelIndicator::setControlSize(ControlSize size)
{
    platform::LevelIndicator::setControlSize(size);
}

void HVRatingLevelIndicator::sizeToFit()
{
    platform::LevelIndicator::sizeToFit();
    // Checked after the base has sized the control, so only the height is raised: 93 by 15 becomes
    // 93 by 18.
    if (height() < 18)
        resize(width(), 18);
}

void HVRatingLevelIndicator::drawRect(QPainter &painter, const QRectF &dirtyRect)
{
    if (!isBezeled() || !isEditable()) {
        platform::LevelIndicator::drawRect(painter, dirtyRect);
        return;
    }
    const QRectF bounds = this->bounds();
    painter.fillRect(bounds, Qt::white);
    // One-point lines sliced off the edges in turn, each from what the earlier ones left: left
    // and right, then two along the top (y-up max-y) and one along the bottom.
    QRectF rest = bounds;
    auto grey = [](double level) { return QColor::fromRgbF(float(level), float(level), float(level)); };
    painter.fillRect(QRectF(rest.left(), rest.top(), 1, rest.height()), grey(0.7));
    rest.setLeft(rest.left() + 1);
    // QRectF::right() is left plus width, so the last column of a 93-point width starts at 92.
    painter.fillRect(QRectF(rest.right() - 1, rest.top(), 1, rest.height()), grey(0.7));
    rest.setRight(rest.right() - 1);
    painter.fillRect(QRectF(rest.left(), rest.top(), rest.width(), 1), grey(0.5));
    rest.setTop(rest.top() + 1);
    painter.fillRect(QRectF(rest.left(), rest.top(), rest.width(), 1), grey(0.9));
    rest.setTop(rest.top() + 1);
    painter.fillRect(QRectF(rest.left(), rest.bottom() - 1, rest.width(), 1), grey(0.9));
    // Inset from the full bounds, not from rest: 93 by 19 gives 85 by 15 at (4, 2), directly under
    // the two top lines.
    drawCell(painter, bounds.adjusted(4, 2, -4, -2));
}
