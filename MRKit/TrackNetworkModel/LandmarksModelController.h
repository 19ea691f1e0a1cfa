#pragma once

#include "GeoLocationCoordinate2D.h"
#include "HVDisposableObject.h"
#include "LandmarksModelControllerDelegate.h"

#include "Platform/Foundation/Error.h"

#include <QList>
#include <QStringList>

#include <memory>

class HVKeyValueCollectionObserver;
class HVKeyValueObserver;
class TNLandmark;
class TrackNetworkModelManager;

namespace platform {
class ArrayController;
}

// Keeps a live list of every landmark of the track network and tells its delegate which
// landmarks appeared, changed in a key of their look, or went away. The track-network document
// makes one and configures it with its model manager; the controller then follows the store
// until it is disposed. Main queue only, the queue of the network's context.
class LandmarksModelController : public HVDisposableObject
{
public:
    static inline const QString ErrorDomain = QStringLiteral("LandmarksModelController");
    // The error code of a landmark refused where one exists already.
    static constexpr qint64 LandmarkExistingAtLocationErrorCode = 1;

    LandmarksModelController();
    ~LandmarksModelController() override;

    // The keys that change how a landmark looks on a map, in this order: "flagged", "color",
    // "title", "location", "type".
    static const QStringList &keyPathsAffectingVisualAppearance();

    // Fetches every landmark of the manager's context and starts following them. An exception on
    // the way is traced and leaves the controller without observation.
    void configureWithModelManager(const std::shared_ptr<TrackNetworkModelManager> &modelManager);
    void observeLandmarks();
    // Compares the landmarks observed so far with those of the list: new ones are observed (and
    // so reported), those gone are no longer observed and are reported together.
    void updateForContentChange();
    // A delegate other than the current one is kept and told of every landmark, in list order.
    void updateWithDelegate(const std::shared_ptr<LandmarksModelControllerDelegate> &delegate);
    // The landmarks of the list, in its order.
    QList<std::shared_ptr<TNLandmark>> fetchedObjects() const;
    void updateForLandmarkChange(const std::shared_ptr<TNLandmark> &landmark);
    void updateForLandmarksRemoved(const QList<std::shared_ptr<TNLandmark>> &landmarks);

    // A new landmark at the coordinate, flagged as asked, when the manager allows one there.
    // Otherwise nil, and the error (domain "LandmarksModelController", code 1) says that a
    // landmark exists there already.
    static std::shared_ptr<TNLandmark> addLandmarkAtCoordinate(CLLocationCoordinate2D coordinate, bool flagged,
                                                               const std::shared_ptr<TrackNetworkModelManager> &model,
                                                               platform::Error *error);

    // Ends both observations.
    void dispose() override;

    const std::shared_ptr<LandmarksModelControllerDelegate> &delegate() const { return _delegate; }
    const std::shared_ptr<TrackNetworkModelManager> &modelManager() const { return _modelManager; }

private:
    std::shared_ptr<platform::ArrayController> _arrayController;
    // Its observed objects are the landmarks the controller knows.
    std::shared_ptr<HVKeyValueCollectionObserver> _landmarksObserver;
    std::shared_ptr<HVKeyValueObserver> _arrayControllerObserver;
    std::shared_ptr<LandmarksModelControllerDelegate> _delegate;
    std::shared_ptr<TrackNetworkModelManager> _modelManager;
};
