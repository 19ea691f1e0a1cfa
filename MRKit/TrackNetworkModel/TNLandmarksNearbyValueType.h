#pragma once

#include "HVEnumValueType.h"

#include <mutex>

class TrackNetworkModelManagerLandmarks;

// The landmarks of the store as enumerated values, for the landmarks near a route in filters and
// predicate editors. A value is a landmark's identifier, which is also its name. The type needs
// a model manager: it follows the one last given to valueTypeInContext and answers nothing once
// that manager is gone.
class TNLandmarksNearbyValueType : public HVEnumValueType
{
public:
    // nil: the type is only usable with a model manager (valueTypeInContext).
    static std::shared_ptr<TNLandmarksNearbyValueType> valueType() { return nullptr; }
    // The shared instance, now following this manager (held weakly; the last call wins).
    static std::shared_ptr<TNLandmarksNearbyValueType> valueTypeInContext(
        const std::shared_ptr<TrackNetworkModelManagerLandmarks> &modelManager);

    // Text.
    QMetaType valueClass() const override;
    int editorControlType() const override;
    // Only "contains" (99): a route has many landmarks nearby.
    QList<unsigned> predicateOperatorTypes() const override;
    // The identifiers of all landmarks, in ascending order of their titles.
    void enumerateValues(const std::function<void(const QVariant &value)> &block) const override;
    // The identifier is its own name.
    QString stringForValue(const QVariant &value) const override;
    QVariant valueForString(const QString &string) const override;
    // The landmark's title, followed by a line break, "⋯ " and its toponym when it has one; nil
    // for an unknown identifier.
    QString localizedStringForValue(const QVariant &value) const override;

private:
    // The manager, or nil after reporting that there is none.
    std::shared_ptr<TrackNetworkModelManagerLandmarks> modelManager() const;

    mutable std::mutex _lock;
    std::weak_ptr<TrackNetworkModelManagerLandmarks> _modelManager;
};
