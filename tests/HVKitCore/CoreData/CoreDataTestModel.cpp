/*
 * Builds what the stored-object tests run on: two entity classes whose update methods count their
 * runs, a model made in code, and a stack that joins a SQLite file, a coordinator, a context and
 * an optional undo manager. The static registrations tie class and operation names to the code.
 * setupDependencies links the keys, and the update methods write the dependent value back through
 * setValueForKey. Stack::step runs a change and has it processed inside one undo group.
 */
#include "CoreDataTestModel.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Store/AttributeDescription.h"
#include "Platform/Store/PersistentStore.h"

namespace coredatatest {

using platform::AttributeType;

namespace {

// The three empty operations do no work when run. Their names mark note, flag and count as
// additional properties, which is why trackModel declares no attributes for those keys.
const auto trackRegistration = platform::ClassRegistration<HVTestTrack, HVAbstractManagedObject>(QStringLiteral("HVTestTrack"))
                                   .operation(QStringLiteral("updateDistance"), &HVTestTrack::updateDistance)
                                   .operation(QStringLiteral("noteIsAdditionalProperty"), [](HVTestTrack &) {})
                                   .operation(QStringLiteral("flagIsAdditionalProperty"), [](HVTestTrack &) {})
                                   .operation(QStringLiteral("countIsAdditionalProperty"), [](HVTestTrack &) {});

const auto loopRegistration = platform::ClassRegistration<HVTestLoop, HVAbstractManagedObject>(QStringLiteral("HVTestLoop"))
                                  .operation(QStringLiteral("updateDistance"), &HVTestLoop::updateDistance)
                                  .operation(QStringLiteral("updateSpeed"), &HVTestLoop::updateSpeed);

} // namespace

void HVTestTrack::setupDependencies()
{
    HVAbstractManagedObject::setupDependencies();
    // The dependent key comes first and the key it depends on second: a change of course calls for
    // a new distance.
    setValueShouldUpdateForKey(QStringLiteral("distance"), QStringLiteral("course"));
}

QSet<QString> HVTestTrack::keyPathsForValuesNotAffectingModificationDate() const
{
    // Extends the base's set. Returning speed alone would lose the keys the base already leaves
    // out.
    return HVAbstractManagedObject::keyPathsForValuesNotAffectingModificationDate() + QSet<QString>{QStringLiteral("speed")};
}

void HVTestTrack::updateDistance()
{
    ++distanceUpdates;
    setValueForKey(course() * 2, QStringLiteral("distance"));
}

void HVTestLoop::setupDependencies()
{
    HVAbstractManagedObject::setupDependencies();
    // The two keys form a circle, so an update of either one touches a key the other depends on.
    setValueShouldUpdateForKey(QStringLiteral("distance"), QStringLiteral("speed"));
    setValueShouldUpdateForKey(QStringLiteral("speed"), QStringLiteral("distance"));
}

void HVTestLoop::updateDistance()
{
    ++distanceUpdates;
    // Adding 1 on both sides means the values would not settle: speed 1 gives distance 2, which
    // would give speed 3, then distance 4. A check for equal values could not end such a chain.
    setValueForKey(valueForKey(QStringLiteral("speed")).toDouble() + 1, QStringLiteral("distance"));
}

void HVTestLoop::updateSpeed()
{
    ++speedUpdates;
    setValueForKey(valueForKey(QStringLiteral("distance")).toDouble() + 1, QStringLiteral("speed"));
}

void addBaseAttributes(platform::EntityDescription &entity)
{
    entity.addAttribute(QStringLiteral("identifier"), AttributeType::String).indexed = true;
    entity.addAttribute(QStringLiteral("identifierHash"), AttributeType::Integer64).indexed = true;
    entity.addAttribute(QStringLiteral("creationDate"), AttributeType::Date);
    entity.addAttribute(QStringLiteral("modificationDate"), AttributeType::Date);
    entity.addAttribute(QStringLiteral("revision"), AttributeType::Integer32);
    entity.addAttribute(QStringLiteral("title"), AttributeType::String);
    entity.addAttribute(QStringLiteral("comment"), AttributeType::String);
    // Holds the additional properties together in one stored value.
    entity.addAttribute(QStringLiteral("additionalProperties"), AttributeType::Transformable);
}

platform::ManagedObjectModelPtr trackModel()
{
    auto model = std::make_shared<platform::ManagedObjectModel>();
    for (const QString &name : {QStringLiteral("HVTestTrack"), QStringLiteral("HVTestLoop")}) {
        // Both arguments are the name under which the class is registered above, so the two must
        // stay in step.
        auto &entity = model->addEntity(name, name);
        addBaseAttributes(entity);
        entity.addAttribute(QStringLiteral("course"), AttributeType::Double);
        entity.addAttribute(QStringLiteral("distance"), AttributeType::Double);
        entity.addAttribute(QStringLiteral("speed"), AttributeType::Double);
    }
    model->setVersionIdentifiers({QStringLiteral("1")});
    return model;
}

Stack::Stack(const platform::ManagedObjectModelPtr &model, bool withUndoManager)
{
    coordinator = platform::PersistentStoreCoordinator::create(model);
    // folder is the first member of Stack, so the directory exists before this path is built and
    // is removed after the other members are destroyed.
    coordinator->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, {},
                                            QUrl::fromLocalFile(folder.filePath(QStringLiteral("Tracks.sqlite"))), {},
                                            nullptr);
    context = platform::ManagedObjectContext::create();
    context->setPersistentStoreCoordinator(coordinator);
    if (withUndoManager) {
        undoManager = std::make_unique<platform::UndoManager>();
        context->setUndoManager(undoManager.get());
    }
}

Stack::~Stack()
{
    // The context was given a bare pointer, and undoManager is destroyed before the context
    // member, so the link is cut here first.
    context->setUndoManager(nullptr);
    context->reset();
}

std::shared_ptr<HVTestTrack> Stack::insertTrack()
{
    std::shared_ptr<HVTestTrack> track;
    step([&] {
        // The cast gives null if the context made an object of another class.
        track = std::dynamic_pointer_cast<HVTestTrack>(context->insertNewObjectForEntityForName(HVTestTrack::entityName()));
    });
    return track;
}

void Stack::step(const std::function<void()> &block)
{
    if (undoManager)
        undoManager->beginUndoGrouping();
    block();
    // Pending changes are processed before the group closes, so that their undo actions land in
    // this group and one undo takes back the whole block.
    context->processPendingChanges();
    if (undoManager)
        undoManager->endUndoGrouping();
}

platform::ManagedObjectContextPtr Stack::newContext() const
{
    auto other = platform::ManagedObjectContext::create();
    // The store is shared but unsaved changes are not, so a test saves stack.context before it
    // fetches here. This context starts without an undo manager.
    other->setPersistentStoreCoordinator(coordinator);
    return other;
}

DebugScope::DebugScope(bool enabled)
    : previous(platform::debugEnabled())
{
    // The initializer has already read the old setting, so the destructor can put it back and
    // scopes can be nested.
    platform::setDebugEnabled(enabled);
}

DebugScope::~DebugScope()
{
    platform::setDebugEnabled(previous);
}

} // namespace coredatatest
