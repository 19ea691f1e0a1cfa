#include "KTRatingsView.h"

#include "Image+UXKit.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/ObservationToken.h"
#include "Platform/Foundation/SelectionMarkers.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace KTRatingsViewImages {

// The images are the application's, whichever bundle is the main one.
QIcon applicationImage(const QString &name)
{
    return UXKit::imageNamed(name, &platform::Bundle::named(QStringLiteral("Moravel")));
}

} // namespace KTRatingsViewImages

KTRatingsView::KTRatingsView(QWidget *parent)
    : QWidget(parent)
{
}

KTRatingsView::~KTRatingsView()
{
    _ratingObservation.reset();
    _observedObjectForRating.reset();
}

void KTRatingsView::redrawIfNeeded()
{
    if (_updateAfterChange)
        repaint();
}

void KTRatingsView::setRating(int rating)
{
    _ratingValue = std::min(rating, _maximumRating);
    redrawIfNeeded();
}

void KTRatingsView::setMaximumRating(int maximumRating)
{
    _maximumRating = maximumRating;
    updateGeometry();
    redrawIfNeeded();
}

void KTRatingsView::setDrawDots(bool drawDots)
{
    _drawDots = drawDots;
    redrawIfNeeded();
}

void KTRatingsView::setUpdateAfterChange(bool updateAfterChange)
{
    _updateAfterChange = updateAfterChange;
    if (updateAfterChange)
        repaint();
}

void KTRatingsView::setNilValueForKey(const QString &key)
{
    if (key == RatingBinding)
        setRating(0);
}

void KTRatingsView::bind(const QString &binding, const platform::ObjectPtr &object, const QString &keyPath)
{
    if (binding != RatingBinding)
        return;
    // One bound object at a time: the earlier observation ends before the new one starts.
    _ratingObservation.reset();
    _observedObjectForRating = object;
    _observedKeyPathForRating = keyPath;
    if (!object)
        return;
    _ratingObservation = object->observe(keyPath, 0, [this](platform::Object *, const platform::KeyValueChange &) {
        observeValueForKeyPath();
    });
}

void KTRatingsView::unbind(const QString &binding)
{
    platform::systemLog(QStringLiteral("KTRatingsView unbind: %1").arg(binding));
    if (binding != RatingBinding)
        return;
    _ratingObservation.reset();
    _observedObjectForRating.reset();
    _observedKeyPathForRating.clear();
}

void KTRatingsView::observeValueForKeyPath()
{
    if (!_observedObjectForRating)
        return;
    // The model's present value, not the change's: several changes may have run together.
    const QVariant value = _observedObjectForRating->valueForKeyPath(_observedKeyPathForRating);
    if (platform::isSelectionMarker(value)) {
        _badSelectionForRating = true;
        setRating(0);
    } else {
        _badSelectionForRating = false;
        if (value.isValid() && !value.isNull())
            setRating(int(std::trunc(value.toDouble())));
        else
            setNilValueForKey(RatingBinding);
    }
    update();
}

QIcon KTRatingsView::starImage()
{
    const QIcon image = KTRatingsViewImages::applicationImage(QStringLiteral("star"));
    _starImageW = int(UXKit::imageSize(image).width());
    return image;
}

QIcon KTRatingsView::dotImage()
{
    return KTRatingsViewImages::applicationImage(QStringLiteral("dot"));
}

QSize KTRatingsView::sizeHint() const
{
    const QSizeF star = UXKit::imageSize(KTRatingsViewImages::applicationImage(QStringLiteral("star")));
    return QSize(int(star.width()) * std::max(_maximumRating, 0), int(star.height()));
}

void KTRatingsView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    const QIcon star = starImage();
    const QSizeF starSize = UXKit::imageSize(star);
    const QSize size(int(starSize.width()), int(starSize.height()));
    int x = 0;
    for (int i = 0; i < _ratingValue; ++i) {
        star.paint(&painter, QRect(QPoint(x, 0), size));
        x += _starImageW;
    }
    if (_drawDots && _maximumRating > _ratingValue) {
        const QIcon dot = dotImage();
        const QSizeF dotSize = UXKit::imageSize(dot);
        // One dot for each position between the rating and the maximum: a negative rating
        // shows more dots than the maximum.
        for (int i = _ratingValue; i < _maximumRating; ++i) {
            dot.paint(&painter, QRect(QPoint(x, 0), QSize(int(dotSize.width()), int(dotSize.height()))));
            x += _starImageW;
        }
    }
}

void KTRatingsView::takePointerPosition(double x)
{
    if (_badSelectionForRating)
        return;
    // A click may come before the first drawing: the star's width is then taken from the image.
    if (_starImageW <= 0)
        starImage();
    if (x < 1) {
        updateForMouseEvent(0);
        return;
    }
    // Without a star image there are no spans to click into.
    if (_starImageW <= 0)
        return;
    updateForMouseEvent(int(x / _starImageW) + 1);
}

void KTRatingsView::mousePressEvent(QMouseEvent *event)
{
    takePointerPosition(event->position().x());
    event->accept();
}

void KTRatingsView::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        takePointerPosition(event->position().x());
    event->accept();
}

void KTRatingsView::updateForMouseEvent(int rating)
{
    // Past the last star the pointer still means the maximum; a bound model gets no more either.
    rating = std::min(rating, _maximumRating);
    if (rating == _ratingValue)
        return;
    if (_observedObjectForRating)
        _observedObjectForRating->setValueForKeyPath(rating, _observedKeyPathForRating);
    else
        setRating(rating);
}
