#pragma once

#include "HVArrayController.h"
#include "HVKeyValueBindingAdditions.h"

#include "Platform/Foundation/KeyValueBinding.h"

#include "Platform/Foundation/KeyValueChange.h"

#include <QString>

#include <memory>
#include <optional>

class HVKeyValueObserver;
class MRTrack;

// The binding name of the selection percent.
inline const QString HVSelectionPercentBinding = QStringLiteral("selectionPercent");

// The array controller through which views show and select the points of one track: the
// active route's or section's track, a workout's track in its graph, a lap of a workout in the
// diary. On top of the array controller it keeps
// - the content track, the track that owns the shown points;
// - the selection track, a track of the selected points or a sub-track handed in by the caller;
// - the selection percent, where the selection ends as a fraction of the content track's
//   distance;
// and keeps the three in step with the selection indexes. Three re-entrancy counters keep the
// three from feeding back into one another.
//
// Observable keys: "selectionTrack" and "selectionPercent" notify by themselves ("selectionTrack"
// also when the percent changes); "contentTrack", "selectedObjects", "selectionIndex" and
// "content" are announced by hand where the controller changes them. A disposed controller
// refuses content and selection changes, and any change announcement on it raises.
//
// Bindings of the controller's own keys are first offered to the kit's default binding support;
// the controller names no binding context of its own, so they all go to the platform's bindings.
//
// Main thread only.
class MRTrackController : public HVArrayController, public HVKeyValueBindingAdditions
{
public:
    // The marker of "no percent".
    static constexpr double NoSelectionPercent = -9999999.999999;

    MRTrackController();
    // The track's points as content, which makes the track the content track.
    explicit MRTrackController(const std::shared_ptr<MRTrack> &track);
    ~MRTrackController() override;

    static std::shared_ptr<MRTrackController> controllerWithTrack(const std::shared_ptr<MRTrack> &track);

    // ---- Content ----

    // Takes the content only when it is another track's points (hasChangedTrackForContent) and
    // the controller is not disposed; otherwise the earlier content stays.
    void setContent(const std::optional<platform::ObjectList> &content) override;
    // Whether the points are another track than the content track's: edits of single points of
    // one track (same count, same owner in the middle) are not.
    bool hasChangedTrackForContent(const std::optional<platform::ObjectList> &content) const;
    // The content track from the points: the owner of the middle point, or a new track of them.
    void updateContentTrackFromTrackPoints(const std::optional<platform::ObjectList> &content);

    // ---- Selection ----

    // The selection indexes, except that a selection whose last index lies past the content
    // track's last point (an empty one too, while there is a content track) reads as index 0.
    platform::IndexList selectionIndexes() const;
    // Refused (NO) on a disposed controller, for an empty content track, and for an empty set
    // or one reaching past the content; YES without change for the present selection.
    bool setSelectionIndexes(const platform::IndexList &indexes) override;
    bool setSelectedObjects(const platform::ObjectList &objects) override;
    // The single index.
    bool setSelectionIndex(qsizetype index);
    // The first selected index, or NSNotFound.
    qsizetype selectionIndex() const;
    // Whether there is a selection that could be removed.
    bool canRemove() const { return hasSelection(); }

    void updateSelectionTrack();
    void updateSelectionPercent();

    // Selects the point at the fraction of the content track's distance and keeps exactly the
    // fraction; the marker (or a fraction without point) clears the selection. NaN raises.
    void setSelectionPercent(double percent);
    double selectionPercent() const { return _selectionPercent; }
    // Selects the points from one fraction to the other; raises unless 0 <= from <= to <= 1.
    void setSelectionPercentFrom(double fromValue, double toValue);
    // The fractions at the first and the last selected point; 0 and 0 without selection or on a
    // track without distance. Either out-value may be null.
    void selectionPercentFrom(double *fromValue, double *toValue) const;
    // Makes the track the selection track and selects from the fraction over its distance
    // (capped at the end of the content track).
    void setSelectionPercentFromWithTrack(double fromValue, const std::shared_ptr<MRTrack> &track);
    // Set without the percent being recomputed from the selection, and the reverse.
    void restoreSelectionPercent(double percent);
    bool restoreSelectionIndexes(const platform::IndexList &indexes);

    // ---- Content track geometry ----

    void updateForContentTrackChange();
    void updateForContentTrackGeoBoundsChange(const QVariant &value);

    // ---- Change announcements ----

    void willChangeValueForKey(const QString &key) override;
    void didChangeValueForKey(const QString &key) override;

    // ---- Bindings ----

    void bind(const QString &binding, const platform::ObjectPtr &object, const QString &keyPath,
              const std::optional<QVariantMap> &options = std::nullopt);
    void unbind(const QString &binding) override;
    // The records of the kit's default bindings, made on first request.
    HVBindingInfoContainer *bindingInfoContainer() override;
    // The kit's record of the name, else the platform's.
    std::optional<QVariantMap> infoForBinding(const QString &binding) override;

    // ---- Life cycle ----

    // Drops the selection track, the content track and its observer without announcing.
    void reset();
    void dispose();

    // ---- Accessors ----

    const std::shared_ptr<MRTrack> &contentTrack() const { return _contentTrack; }
    std::shared_ptr<MRTrack> selectionTrack() const { return _selectionTrack; }
    void setSelectionTrack(const std::shared_ptr<MRTrack> &track);

private:
    void storeSelectionPercent(double percent) { changeValueForKey("selectionPercent", _selectionPercent, percent); }
    // The selection indexes as the array controller holds them.
    const platform::IndexList &inheritedSelectionIndexes() const { return platform::ArrayController::selectionIndexes(); }
    qsizetype contentCount() const { return content() ? content()->size() : 0; }
    // The trace lines naming the observers of "contentTrack" not named before.
    void traceContentTrackObservers();

    qint64 _duringUpdateContentTrackGeoBoundsObservationStack = 0;
    qint64 _duringSetContentObservationStack = 0;
    qint64 _recursiveSetSelectionPercentLock = 0;
    // While the inherited selection change runs below setSelectedObjects.
    bool _passInheritedSelection = false;
    std::shared_ptr<HVKeyValueObserver> _contentTrackObserver;
    double _selectionPercent = 0;
    std::shared_ptr<MRTrack> _contentTrack;
    std::shared_ptr<MRTrack> _selectionTrack;
    std::optional<HVBindingInfoContainer> _bindingInfoContainer;
    platform::KeyValueBindings _platformBindings{this};
};
