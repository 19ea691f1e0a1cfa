/*
 * Builds the object model the store tests work on and opens a stack over it: a coordinator, one
 * persistent store and a context. companyModel describes the entities in code; openStack takes
 * such a model, adds a store at the given path and returns the parts in a Stack. When the store
 * can't be added, the Stack tests false and its error is there to print, so callers check it
 * before using the context.
 */
#pragma once

// Small models and store set-ups shared by the store tests and the crash helper.

#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/ManagedObjectModel.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QDir>
#include <QString>
#include <QUrl>

#include <memory>

namespace storetest {

using namespace platform;

// People with cars (cascade), employers (deny), songs in ordered playlists, songs and tags
// (many-to-many), and an abstract vehicle with two kinds of vehicle.
inline ManagedObjectModelPtr companyModel(const QString &version = QStringLiteral("1"))
{
    // Each entity is filled in before the next is added, so no reference returned by addEntity is
    // used after a later call.
    auto model = std::make_shared<ManagedObjectModel>();
    auto &person = model->addEntity(QStringLiteral("Person"));
    {
        auto &name = person.addAttribute(QStringLiteral("name"), AttributeType::String);
        // The one attribute this model marks as not optional; give a Person a name before saving
        // it.
        name.optional = false;
        name.indexed = true;
    }
    person.addAttribute(QStringLiteral("age"), AttributeType::Integer32).defaultValue = 18;
    person.addAttribute(QStringLiteral("birth"), AttributeType::Date);
    person.addAttribute(QStringLiteral("score"), AttributeType::Double);
    person.addAttribute(QStringLiteral("active"), AttributeType::Boolean).defaultValue = true;
    person.addAttribute(QStringLiteral("photo"), AttributeType::Binary);
    person.addAttribute(QStringLiteral("extras"), AttributeType::Transformable);
    // The third argument names the relationship on the other side, so a person's cars and a car's
    // owner describe one link. With the cascade, deleting a person takes the cars along.
    person.addToMany(QStringLiteral("cars"), QStringLiteral("Car"), QStringLiteral("owner")).deleteRule = DeleteRule::Cascade;
    person.addToOne(QStringLiteral("employer"), QStringLiteral("Company"), QStringLiteral("employees"));
    person.addToOne(QStringLiteral("favourite"), QStringLiteral("Song")); // no inverse

    auto &company = model->addEntity(QStringLiteral("Company"));
    company.addAttribute(QStringLiteral("name"), AttributeType::String);
    company.addToMany(QStringLiteral("employees"), QStringLiteral("Person"), QStringLiteral("employer")).deleteRule =
        DeleteRule::Deny;

    auto &car = model->addEntity(QStringLiteral("Car"));
    car.addAttribute(QStringLiteral("plate"), AttributeType::String);
    car.addToOne(QStringLiteral("owner"), QStringLiteral("Person"), QStringLiteral("cars"));

    auto &playlist = model->addEntity(QStringLiteral("Playlist"));
    playlist.addAttribute(QStringLiteral("name"), AttributeType::String);
    // The final true makes the songs ordered: added as b, a, c, they must come back as b, a, c.
    playlist.addToMany(QStringLiteral("songs"), QStringLiteral("Song"), QStringLiteral("playlist"), true);

    auto &song = model->addEntity(QStringLiteral("Song"));
    song.addAttribute(QStringLiteral("title"), AttributeType::String).indexed = true;
    song.addAttribute(QStringLiteral("number"), AttributeType::Integer64).indexed = true;
    // Only the name ties the attribute to its transformer. It must equal the one StoreTest::SetUp
    // registers, so rename both together.
    song.addAttribute(QStringLiteral("payload"), AttributeType::Transformable).valueTransformerName =
        QStringLiteral("StoreTestPayloadTransformer");
    song.addToOne(QStringLiteral("playlist"), QStringLiteral("Playlist"), QStringLiteral("songs"));
    song.addToMany(QStringLiteral("tags"), QStringLiteral("Tag"), QStringLiteral("songs"));

    auto &tag = model->addEntity(QStringLiteral("Tag"));
    tag.addAttribute(QStringLiteral("name"), AttributeType::String);
    tag.addToMany(QStringLiteral("songs"), QStringLiteral("Song"), QStringLiteral("tags"));

    auto &vehicle = model->addEntity(QStringLiteral("Vehicle"));
    // Rows are made as Bike or Truck, which name Vehicle as their parent and so take wheels and
    // garage from it.
    vehicle.setAbstract(true);
    vehicle.addAttribute(QStringLiteral("wheels"), AttributeType::Integer16);
    vehicle.addToOne(QStringLiteral("garage"), QStringLiteral("Garage"), QStringLiteral("vehicles"));
    model->addEntity(QStringLiteral("Bike"), {}, QStringLiteral("Vehicle"))
        .addAttribute(QStringLiteral("gears"), AttributeType::Integer16);
    model->addEntity(QStringLiteral("Truck"), {}, QStringLiteral("Vehicle"))
        .addAttribute(QStringLiteral("load"), AttributeType::Double);
    auto &garage = model->addEntity(QStringLiteral("Garage"));
    garage.addAttribute(QStringLiteral("name"), AttributeType::String);
    garage.addToMany(QStringLiteral("vehicles"), QStringLiteral("Vehicle"), QStringLiteral("garage")).deleteRule =
        DeleteRule::Cascade;

    // Another version changes the identifiers alone; the entities stay the same.
    model->setVersionIdentifiers({version});
    return model;
}

// A coordinator over the model with one SQLite store at the path, and a main-queue context.
struct Stack
{
    PersistentStoreCoordinatorPtr coordinator;
    PersistentStorePtr store;
    ManagedObjectContextPtr context;
    Error error;

    // Looks at the store alone: coordinator and context are set even when adding the store failed.
    explicit operator bool() const { return store != nullptr; }
};

// The default model is built anew for each call, so two stacks opened without a model argument
// share no model object.
inline Stack openStack(const QString &path, const ManagedObjectModelPtr &model = companyModel(),
                       const QVariantMap &options = {}, const QString &type = PersistentStore::SQLiteStoreType,
                       ManagedObjectContext::ConcurrencyType concurrency = ManagedObjectContext::ConcurrencyType::MainQueue)
{
    Stack stack;
    stack.coordinator = PersistentStoreCoordinator::create(model);
    // An in-memory store has no file, so path is ignored for it and an empty URL goes in.
    stack.store = stack.coordinator->addPersistentStoreWithType(
        type, {}, type == PersistentStore::InMemoryStoreType ? QUrl() : QUrl::fromLocalFile(path), options, &stack.error);
    stack.context = ManagedObjectContext::create(concurrency);
    stack.context->setPersistentStoreCoordinator(stack.coordinator);
    return stack;
}

} // namespace storetest
