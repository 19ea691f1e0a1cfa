/*
 * Builds a map pin for a landmark and keeps it in step through a key-value observer. The initial
 * trigger gives the pin its first values, so there is no separate setup of coordinate, text,
 * colour and image. Each later change of an observed key runs the same full update, which
 * therefore does not need to know which key changed.
 */
#include "MVLandmarkAnnotation+TNMapViewAnnotations.h"

#include "GeoLocationCoordinate2D.h"
#include "HVDebug.h"
#include "HVKeyValueObserver.h"
#include "Image+UXKit.h"
#include "MVLandmarkAnnotation.h"
#include "TNLandmark.h"
#include "TNValueTypesDisplay.h"

#include "Platform/Graphics/Color.h"

#include <QColor>

namespace TNMapViewAnnotations {

namespace {

// Brings the pin in line with the landmark.
void updateAnnotationForLandmark(MVLandmarkAnnotation &annotation, const TNLandmark &landmark)
{
    annotation.setCoordinate(landmark.coordinate());
    annotation.setText(landmark.title());
    // A missing value converts to an invalid QColor, which is what the next line tests for.
    const QColor color = landmark.valueForKey(QStringLiteral("color")).value<QColor>();
    annotation.setColor(color.isValid() ? color : platform::alternateSelectedControlColor());
    const QString imageName =
        TNValueTypesDisplay::sharedInstance()->imageNameForLandmarkType(landmark.type().toULongLong(), 0);
    // Without a name the pin keeps the image it had, while its coordinate, text and colour are
    // already the new ones.
    if (!HVEnsureNotNil(imageName))
        return;
    // A name that yields no image still replaces the old one, so the pin is left with a null image
    // and the failure is reported.
    annotation.setImage(UXKit::imageNamedInBundleWithClass<TNLandmark>(imageName));
    if (annotation.image().isNull())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for annotation.image != nil");
}

} // namespace

std::shared_ptr<MVLandmarkAnnotation> annotationForLandmark(const std::shared_ptr<TNLandmark> &landmark)
{
    if (!HVEnsureNotNil(landmark))
        return nullptr;
    if (!GeoLocationCoordinate2DIsValid(landmark->coordinate()))
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for GeoLocationCoordinate2DIsValid(landmark.coordinate)");

    auto annotation = std::make_shared<MVLandmarkAnnotation>();
    annotation->setRepresentedObject(landmark);
    auto observer = HVKeyValueObserver::observerOnObject(landmark);
    annotation->setLandmarkObserver(observer);
    // The pin owns the observer, which owns this block: the block must not own the pin.
    std::weak_ptr<MVLandmarkAnnotation> weakAnnotation = annotation;
    // These keys must cover what updateAnnotationForLandmark reads. A property read there but not
    // listed here would go stale on the pin until another key changed.
    observer->observeKeyPaths({QStringLiteral("coordinate"), QStringLiteral("title"), QStringLiteral("color"),
                               QStringLiteral("type")},
                              HVKeyValueObserverTriggerInitial | HVKeyValueObserverTriggerChange,
                              [weakAnnotation](const platform::ObjectPtr &object, const QString &, const QVariant &,
                                               const QVariant &) {
                                  auto pin = weakAnnotation.lock();
                                  auto observed = std::dynamic_pointer_cast<TNLandmark>(object);
                                  // A change can arrive while the landmark is being deleted. The
                                  // pin then keeps its last state, and nothing more is read from
                                  // the object.
                                  if (!pin || !observed || observed->isDeleted() || observed->isBeingDeleted())
                                      return;
                                  updateAnnotationForLandmark(*pin, *observed);
                              });
    return annotation;
}

} // namespace TNMapViewAnnotations
