#pragma once

#include <memory>

class MVLandmarkAnnotation;
class TNLandmark;

// Landmark pins of the map kit made from the track network's landmarks.
namespace TNMapViewAnnotations {

// A pin for the landmark that follows it: coordinate, title, colour (the alternate selected-
// control colour when the landmark has none) and the image of its landmark type, now and after
// every change, for as long as the pin keeps its landmark observer. A deleted landmark no longer
// moves its pin. Nil for no landmark; a landmark without a valid coordinate is reported and
// still gets a pin.
std::shared_ptr<MVLandmarkAnnotation> annotationForLandmark(const std::shared_ptr<TNLandmark> &landmark);

} // namespace TNMapViewAnnotations
