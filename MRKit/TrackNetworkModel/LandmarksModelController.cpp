/*
 * Follows a fetched list of landmarks with two layers of observation and passes the results to one
 * delegate. The observer on the array controller starts a comparison of the list with the
 * landmarks known so far, and the collection observer reports changes within single landmarks. The
 * collection observer's own object list is the record of what is known, so no second list has to
 * be kept in step. Both blocks hold the controller weakly. The delegate may be set before or after
 * configuration, since updateWithDelegate goes through the whole list again.
 */
#include "LandmarksModelController.h"

#include "HVDebug.h"
#include "HVKeyValueCollectionObserver.h"
#include "HVKeyValueObserver.h"
#include "HVStringLocalizer.h"
#include "HVTraceLog.h"
#include "TNLandmark.h"
#include "TrackNetworkModelManager.h"

#include "Platform/AppKit/ArrayController.h"
#include "Platform/Foundation/KeyValueBinding.h"
#include "Platform/Store/ManagedObjectContext.h"

#include <QSet>

#include <exception>

namespace {

// Objects of another class, and null ones, are skipped, so the result can be shorter than the
// input. The order is kept.
QList<std::shared_ptr<TNLandmark>> landmarksOf(const platform::ObjectList &objects)
{
    QList<std::shared_ptr<TNLandmark>> landmarks;
    landmarks.reserve(objects.size());
    for (const auto &object : objects)
        if (auto landmark = std::dynamic_pointer_cast<TNLandmark>(object))
            landmarks.append(landmark);
    return landmarks;
}

// The raw pointers serve for comparison only, while the caller's list keeps the objects alive.
// Hashing them spares a search through one list for each entry of the other.
QSet<const platform::Object *> identities(const platform::ObjectList &objects)
{
    QSet<const platform::Object *> set;
    set.reserve(objects.size());
    for (const auto &object : objects)
        set.insert(object.get());
    return set;
}

} // namespace

LandmarksModelController::LandmarksModelController() = default;

LandmarksModelController::~LandmarksModelController()
{
    // A controller let go without dispose must not leave blocks that point at it.
    if (_landmarksObserver)
        _landmarksObserver->dispose();
    if (_arrayControllerObserver)
        _arrayControllerObserver->dispose();
}

const QStringList &LandmarksModelController::keyPathsAffectingVisualAppearance()
{
    static const QStringList keyPaths{QStringLiteral("flagged"), QStringLiteral("color"), QStringLiteral("title"),
                                      QStringLiteral("location"), QStringLiteral("type")};
    return keyPaths;
}

void LandmarksModelController::configureWithModelManager(const std::shared_ptr<TrackNetworkModelManager> &modelManager)
{
    if (!HVEnsureNotNil(modelManager))
        return;
    const platform::ManagedObjectContextPtr context = modelManager->managedObjectContext();
    hvdebug::checkNil(context, false, "modelManager.managedObjectContext", "", HV_CHECK_SITE(false));
    _modelManager = modelManager;
    try {
        _arrayController = std::make_shared<platform::ArrayController>();
        _arrayController->setEntityName(TNLandmark::entityName());
        _arrayController->setAutomaticallyPreparesContent(true);
        _arrayController->setManagedObjectContext(context);
        platform::Error error;
        // A failed fetch is logged and does not end the setup: observation starts on whatever the
        // list then holds.
        if (!_arrayController->fetch(&error) && error)
            HVLogError(error);
        // Comes after the fetch, so that the first comparison already finds the fetched landmarks.
        observeLandmarks();
    } catch (const std::exception &exception) {
        // Only exceptions derived from std::exception end here; others pass on to the caller.
        HVTrace(QStringLiteral("%1 %2 %3")
                    .arg(QStringLiteral("exception"), QStringLiteral("0x%1").arg(quintptr(&exception), 0, 16),
                         QString::fromUtf8(exception.what())));
        HVTrace(QString());
    }
}

void LandmarksModelController::observeLandmarks()
{
    if (!HVEnsureNotNil(_arrayController))
        return;
    // A new collection observer knows no objects yet, so the first comparison treats the whole
    // list as added. It must exist before updateForContentChange runs, which returns at once
    // without it.
    _landmarksObserver = std::make_shared<HVKeyValueCollectionObserver>();
    _arrayControllerObserver = HVKeyValueObserver::observerOnObject(_arrayController);
    // The values delivered for this path are ignored; a notification only starts a new comparison.
    const QString countKeyPath = QStringLiteral("%1.%2").arg(platform::ContentBinding, QStringLiteral("@count"));
    std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    // Every change of the content counts, not only one that changes the count: a landmark deleted
    // and another added in the same change of the store keep the count and must still be reported.
    _arrayControllerObserver->observeKeyPath(countKeyPath, HVKeyValueObserverTriggerEveryChange,
                                             [weakSelf](const platform::ObjectPtr &, const QString &, const QVariant &,
                                                        const QVariant &) {
                                                 if (auto self = std::static_pointer_cast<LandmarksModelController>(weakSelf.lock()))
                                                     self->updateForContentChange();
                                             });
    // What an initial callback would do.
    updateForContentChange();
}

// Works from two snapshots compared by identity. With A and B observed and B and C in the list, C
// is added, A is removed and B keeps its observation, although the count is 2 both times.
void LandmarksModelController::updateForContentChange()
{
    // Null before configuration and after dispose, so a content callback that comes late does
    // nothing.
    if (!_landmarksObserver)
        return;
    const platform::ObjectList observed = _landmarksObserver->observedObjects();
    const platform::ObjectList fetched = _arrayController ? _arrayController->arrangedObjects() : platform::ObjectList();
    const QSet<const platform::Object *> observedSet = identities(observed);
    const QSet<const platform::Object *> fetchedSet = identities(fetched);
    platform::ObjectList added;
    for (const auto &object : fetched)
        if (!observedSet.contains(object.get()))
            added.append(object);
    platform::ObjectList removed;
    for (const auto &object : observed)
        if (!fetchedSet.contains(object.get()))
            removed.append(object);
    // The every-change trigger can also lead here when the list holds the same objects, perhaps in
    // another order. That is not reported.
    if (added.isEmpty() && removed.isEmpty())
        return;

    // Ends the old observations first, so that landmarks that are gone cause no change reports
    // while the new ones are being added.
    _landmarksObserver->removeObjects(removed);
    std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    // The initial trigger is what reports an added landmark for the first time; no separate call
    // is made for it. Without that flag a new landmark would stay unknown to the delegate until
    // one of its keys changed.
    _landmarksObserver->observeObjects(
        added, keyPathsAffectingVisualAppearance(), HVKeyValueObserverTriggerInitial | HVKeyValueObserverTriggerChange,
        [weakSelf](const platform::ObjectPtr &object, const QString &, const QVariant &, const QVariant &) {
            auto self = std::static_pointer_cast<LandmarksModelController>(weakSelf.lock());
            if (self)
                self->updateForLandmarkChange(std::dynamic_pointer_cast<TNLandmark>(object));
        });
    // The removed list still holds the objects, so they can be handed over although they are no
    // longer observed.
    updateForLandmarksRemoved(landmarksOf(removed));
}

void LandmarksModelController::updateWithDelegate(const std::shared_ptr<LandmarksModelControllerDelegate> &delegate)
{
    if (_delegate == delegate)
        return;
    // Stored before the loop, because updateForLandmarkChange reads the field. A null delegate is
    // accepted and ends the reports, while the observation goes on.
    _delegate = delegate;
    for (const auto &landmark : fetchedObjects())
        updateForLandmarkChange(landmark);
}

QList<std::shared_ptr<TNLandmark>> LandmarksModelController::fetchedObjects() const
{
    return _arrayController ? landmarksOf(_arrayController->arrangedObjects()) : QList<std::shared_ptr<TNLandmark>>();
}

void LandmarksModelController::updateForLandmarkChange(const std::shared_ptr<TNLandmark> &landmark)
{
    // The observation block passes the result of a dynamic cast, which is null for an object that
    // is not a TNLandmark.
    if (!HVEnsureNotNil(landmark))
        return;
    if (_delegate)
        _delegate->landmarksModelControllerDidChangeLandmark(this, landmark);
}

void LandmarksModelController::updateForLandmarksRemoved(const QList<std::shared_ptr<TNLandmark>> &landmarks)
{
    // The list is empty when a content change only added landmarks, and the delegate must not be
    // called then.
    if (landmarks.isEmpty() || !_delegate)
        return;
    _delegate->landmarksModelControllerDidRemoveLandmarks(this, landmarks);
}

std::shared_ptr<TNLandmark>
LandmarksModelController::addLandmarkAtCoordinate(CLLocationCoordinate2D coordinate, bool flagged,
                                                  const std::shared_ptr<TrackNetworkModelManager> &model,
                                                  platform::Error *error)
{
    // Neither result is used: the coordinate still goes to the model, and error is tested again
    // before it is written.
    HVEnsure(GeoLocationCoordinate2DIsValid(coordinate));
    HVEnsureNotNil(error);
    if (model && model->canAddLandmarkAtCoordinate(coordinate)) {
        auto landmark = model->addLandmarkAtCoordinate(coordinate);
        if (landmark)
            landmark->setValueForKey(flagged, QStringLiteral("flagged"));
        return landmark;
    }
    if (error)
        *error = platform::Error::withDescription(
            ErrorDomain, LandmarkExistingAtLocationErrorCode,
            HVStringLocalizer::localize(QStringLiteral("landmarkExistingAtLocationError"), nullptr));
    return nullptr;
}

void LandmarksModelController::dispose()
{
    // Clearing both pointers keeps a second call, and the destructor, from disposing the observers
    // again.
    if (_landmarksObserver) {
        _landmarksObserver->dispose();
        _landmarksObserver.reset();
    }
    if (_arrayControllerObserver) {
        _arrayControllerObserver->dispose();
        _arrayControllerObserver.reset();
    }
    // The array controller is not reset above, so fetchedObjects can still answer from it
    // afterwards.
    HVDisposableObject::dispose();
}
