#pragma once

#include <QList>

#include <memory>

class LandmarksModelController;
class TNLandmark;

// Told by a LandmarksModelController what became of the track network's landmarks, so that a map
// can keep one pin per landmark. Called on the main queue.
class LandmarksModelControllerDelegate
{
public:
    virtual ~LandmarksModelControllerDelegate() = default;

    // A landmark joined the list, changed one of the keys of its look, or the delegate was just
    // set (once for every landmark then).
    virtual void landmarksModelControllerDidChangeLandmark(LandmarksModelController *controller,
                                                           const std::shared_ptr<TNLandmark> &landmark) = 0;
    // Landmarks left the list, all that left in one change of the store together; never empty.
    virtual void landmarksModelControllerDidRemoveLandmarks(LandmarksModelController *controller,
                                                            const QList<std::shared_ptr<TNLandmark>> &landmarks) = 0;
};
