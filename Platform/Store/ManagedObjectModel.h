#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/Store/EntityDescription.h"
#include "Platform/Store/FetchRequest.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>

namespace platform {

class ManagedObjectModel;
using ManagedObjectModelPtr = std::shared_ptr<ManagedObjectModel>;

// A store model: entities with attributes and relationships, described in C++:
//
//   auto model = std::make_shared<platform::ManagedObjectModel>();
//   auto &person = model->addEntity("Person", "Person");
//   person.addAttribute("name", AttributeType::String).optional = false;
//   person.addToMany("cars", "Car", "owner").deleteRule = DeleteRule::Cascade;
//   auto &car = model->addEntity("Car");
//   car.addToOne("owner", "Person", "cars");
//   model->setVersionIdentifiers({"2"});
//
// finish() checks and resolves it (coordinators call it on a model that was not finished);
// afterwards it does not change and may be shared between threads.
class ManagedObjectModel
{
public:
    ManagedObjectModel() = default;
    ManagedObjectModel(const ManagedObjectModel &) = delete;
    ManagedObjectModel &operator=(const ManagedObjectModel &) = delete;

    // Adds an entity; `parent` names its superentity (added before or after it).
    EntityDescription &addEntity(const QString &name, const QString &className = {}, const QString &parent = {});

    // Checks names (plain identifiers only: they become table and column names), resolves
    // parents, destinations and inverses, and freezes the model. A model that does not check
    // answers false with a Cocoa validation error (1550) naming the fault.
    bool finish(Error *error = nullptr);
    bool isFinished() const { return _finished; }

    const QList<const EntityDescription *> &entities() const { return _entityList; }
    QStringList entityNames() const;
    const EntityDescription *entityNamed(const QString &name) const;

    // Free-form version names of the model ("1", "ActivityStore 8"); stored with a store.
    const QStringList &versionIdentifiers() const { return _versionIdentifiers; }
    void setVersionIdentifiers(const QStringList &identifiers) { _versionIdentifiers = identifiers; }
    // A hash of the stored structure (entities, attribute names and types, relationships):
    // two models with the same hash read and write the same store layout.
    QByteArray versionHash() const;
    // Whether a store whose metadata holds this hash (under StoreModelVersionHashKey) fits.
    bool isConfigurationCompatibleWithStoreMetadata(const QVariantMap &metadata) const;

    // Whether a text may name an entity, attribute or relationship.
    static bool isPlainIdentifier(const QString &name);

    // Fetch requests kept with the model under a name, so that every user of the store asks for
    // the same objects ("allWorkoutPlans"). Set while the model is built; a later call is
    // ignored, as the model no longer changes once it is finished.
    void setFetchRequestTemplate(const FetchRequest &request, const QString &name);
    // A copy of the named request, or nothing for an unknown name.
    std::optional<FetchRequest> fetchRequestTemplateForName(const QString &name) const;
    const QHash<QString, FetchRequest> &fetchRequestTemplatesByName() const { return _fetchRequestTemplates; }

private:
    bool fail(Error *error, const QString &message);

    std::deque<EntityDescription> _entities;
    QList<const EntityDescription *> _entityList;
    QStringList _versionIdentifiers;
    QHash<QString, FetchRequest> _fetchRequestTemplates;
    bool _finished = false;
    // A model that did not check keeps answering its first error: finishing twice would
    // resolve half-resolved entities again.
    Error _finishError;
};

} // namespace platform
