/*
 * Turns property changes of registered objects into undo actions. registerObject() observes an
 * object's undoable keys, the changes arrive in observeValueForKeyPath(), and the inverse of each
 * recorded change goes to the undo manager. The owner is held weakly and tracked by a flag, while
 * other objects sit in the managed set and move to the dead set when unregistered.
 * unregisterAllObjects() ends the controller's work, and registering or unregistering afterwards
 * does nothing.
 */
#include "HVManagedUndoController.h"

#include "HVCollectionUndoableObject.h"
#include "HVDebug.h"
#include "HVExceptionAlertPresenter.h"
#include "HVUndoManager.h"
#include "HVUndoableObject.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"

#include <QCoreApplication>

namespace {

// Undoing a setting or removal puts the old value back, while undoing an insertion needs the new
// one to know which elements to take out.
constexpr unsigned newAndOldValues = platform::KeyValueObservingOptionNew | platform::KeyValueObservingOptionOld;

QStringList undoableKeysOf(const platform::Object *object)
{
    if (const auto *undoable = dynamic_cast<const HVUndoableObject *>(object))
        return undoable->undoableKeys();
    // An object without the undo interface has no keys, so the loops over this list do nothing for
    // it.
    return {};
}

// Each word's first character in upper case, the rest in lower case, as the platform's
// capitalized strings are.
QString capitalized(const QString &text)
{
    // Lowering the whole text first also flattens inner capitals: "line width" becomes "Line
    // Width", but "lineWidth" becomes "Linewidth".
    QString result = text.toLower();
    bool wordStart = true;
    for (QChar &character : result) {
        if (character.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            character = character.toUpper();
            wordStart = false;
        }
    }
    return result;
}

QString describe(const QVariant &value)
{
    return hvdebug::describeValue(value);
}

// Shows the exception through the application object, which must offer the exception alert.
void showAlertWithException(std::exception_ptr exception)
{
    auto *application = dynamic_cast<HVExceptionAlertPresenter *>(QCoreApplication::instance());
    if (!application) {
        const QString className = QCoreApplication::instance()
                                      ? QString::fromLatin1(QCoreApplication::instance()->metaObject()->className())
                                      : QStringLiteral("nil");
        platform::AssertionHandler::current().handleFailure(
            QString::fromLatin1(Q_FUNC_INFO), className, QStringLiteral(__FILE__), __LINE__,
            QStringLiteral("invalid object of class %1").arg(QStringLiteral("HVApplication")));
    }
    application->showAlertWithException(exception);
}

} // namespace

HVManagedUndoController::HVManagedUndoController(std::shared_ptr<HVUndoManager> undoManager,
                                                 const platform::ObjectPtr &owner)
    : _owner(owner)
    , _ownerIdentity(owner.get())
    , _undoManager(std::move(undoManager))
{
}

HVManagedUndoController::~HVManagedUndoController()
{
    if (_hasUnregisteredAllObjects)
        return;
    // Without a finish the objects would keep records of a controller that is gone.
    platform::runGuarded([this] {
        // Calls stopObserving() directly because unregisterObject() would erase from the set being
        // walked and could raise an alert. A returned exception is dropped.
        for (const platform::ObjectPtr &object : _managedObjects)
            stopObserving(object);
        if (_isObservingOwner)
            if (const platform::ObjectPtr owner = _owner.lock())
                stopObserving(owner);
    });
}

bool HVManagedUndoController::objectSupportsUndo(const platform::Object *object)
{
    return dynamic_cast<const HVUndoableObject *>(object) != nullptr;
}

bool HVManagedUndoController::objectSupportsCollectionUndo(const platform::Object *object)
{
    return dynamic_cast<const HVCollectionUndoableObject *>(object) != nullptr;
}

void HVManagedUndoController::registerObject(const platform::ObjectPtr &object)
{
    // A null object fails the cast in objectSupportsUndo() and is turned away here too.
    if (_hasUnregisteredAllObjects || !objectSupportsUndo(object.get()))
        return;
    if (_managedObjects.count(object) > 0)
        return;
    if (isOwner(object.get())) {
        // Observed once, as any other object is.
        if (_isObservingOwner)
            return;
        // The owner gets a flag instead of a place in the set, whose pointers would keep it alive.
        _isObservingOwner = true;
    } else {
        _managedObjects.insert(object);
    }
    _deadObjects.erase(object);
    // stopObserving() asks for this list again, so an object must name the same keys for as long
    // as it is registered.
    for (const QString &keyPath : undoableKeysOf(object.get()))
        object->addObserver(this, keyPath, newAndOldValues, nullptr);
}

void HVManagedUndoController::unregisterObject(const platform::ObjectPtr &object)
{
    if (!object || _hasUnregisteredAllObjects)
        return;
    const auto managed = _managedObjects.find(object);
    if (managed != _managedObjects.end()) {
        // The argument must not refer to the set's own element, which is destroyed here and still
        // needed below. The dead set then holds the object so that unregisterAllObjects() can
        // notify it at the end.
        _managedObjects.erase(managed);
        _deadObjects.insert(object);
    } else if (isOwner(object.get())) {
        // The owner is unregistered whether or not it was registered.
        _isObservingOwner = false;
    } else {
        // Neither managed nor the owner, for instance on a second unregistering: there is nothing
        // to undo.
        return;
    }
    // The bookkeeping is already updated, so after a failed removal the user sees the alert but
    // the object still counts as unregistered.
    if (const std::exception_ptr exception = stopObserving(object))
        showAlertWithException(exception);
}

std::exception_ptr HVManagedUndoController::stopObserving(const platform::ObjectPtr &object)
{
    // Holds the latest exception only. If the first and third of three keys throw, all three are
    // still tried and the third's exception is returned.
    std::exception_ptr kept;
    for (const QString &keyPath : undoableKeysOf(object.get())) {
        // A missing key path stands for the null object in the class's list.
        if (keyPath.isNull()) {
            hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("keyPath != (id)[NSNull null]"));
            continue;
        }
        try {
            object->removeObserver(this, keyPath);
        } catch (...) {
            kept = std::current_exception();
        }
    }
    return kept;
}

void HVManagedUndoController::unregisterAllObjects()
{
    if (_hasUnregisteredAllObjects)
        return;
    while (!_managedObjects.empty()) {
        // A copy: unregistering erases the set's element.
        const platform::ObjectPtr object = *_managedObjects.begin();
        unregisterObject(object);
    }
    // Locked once, which keeps a living owner alive to the end of the method. If it is already
    // gone, both owner steps below are skipped.
    const platform::ObjectPtr owner = _owner.lock();
    if (_isObservingOwner && owner)
        unregisterObject(owner);
    // Objects are notified only after the observers have been taken off. The owner is told as
    // well, even if it was never registered.
    for (const platform::ObjectPtr &dead : _deadObjects)
        if (auto *undoable = dynamic_cast<HVUndoableObject *>(dead.get()))
            undoable->undoControllerWillUnregister(this);
    if (auto *undoable = dynamic_cast<HVUndoableObject *>(owner.get()))
        undoable->undoControllerWillUnregister(this);
    // Set last, because unregisterObject() returns at once when this flag is set and the loop
    // above would never empty the set.
    _hasUnregisteredAllObjects = true;
}

void HVManagedUndoController::observeValueForKeyPath(const QString &keyPath, platform::Object *object,
                                                     const platform::KeyValueChange &change, void *)
{
    // Changes made while undo registration is off leave no undo action.
    if (!object || !_undoManager || !_undoManager->isUndoRegistrationEnabled())
        return;
    const QVariant &oldValue = change.oldValue;
    const QVariant &newValue = change.newValue;
    // Only a setting is tested here, as an insertion can lack an old value and its undo works from
    // the new one.
    if (change.kind == platform::KeyValueChangeKind::Setting && !oldValue.isValid()) {
        hvdebug::fail(HV_CHECK_SITE(true),
                      QStringLiteral("invalid missing NSKeyValueChangeOldKey for HVManagedUndoController value change"));
        return;
    }
    // Setting 5 over 5 adds no undo step. A change without an old value skips the comparison.
    if (oldValue.isValid() && platform::isEqual(oldValue, newValue))
        return;

    // The undo action keeps its object alive and finds it again by identity for removal.
    const platform::ObjectPtr target = object->weak_from_this().lock();
    // Without a shared owner there is no pointer the action could hold to keep the object alive.
    if (!target)
        return;
    const QString className = object->className();
    auto record = [&](std::function<void()> action) {
        _undoManager->prepareWithInvocationTarget(target.get()).record(std::move(action));
    };
    auto notCompliant = [&] {
        platform::systemLog(QStringLiteral("HVManagedUndoController: [%1] The key path %2 is not KVO undo compliant.")
                                .arg(className, keyPath));
    };

    switch (change.kind) {
    case platform::KeyValueChangeKind::Setting: {
        platform::systemLog(QStringLiteral("Changing value for %1.%2 from '%3' to '%4'")
                                .arg(className, keyPath, describe(oldValue), describe(newValue)));
        // Changing a width from 3 to 5 records a call that sets 3. No redo is built here: if that
        // call changes an observed key while registration is on, the change arrives in this method
        // again and is recorded like any other.
        record([target, oldValue, keyPath] {
            if (auto *undoable = dynamic_cast<HVUndoableObject *>(target.get()))
                undoable->setValueForUndoableKeyPath(oldValue, keyPath);
        });
        break;
    }
    case platform::KeyValueChangeKind::Insertion: {
        if (!objectSupportsCollectionUndo(object)) {
            notCompliant();
            break;
        }
        // Inserting A and B records the removal of A and B. The action carries the elements
        // without their positions, so the collection has to find them itself.
        const QVariantList inserted = platform::listElements(newValue);
        record([target, inserted, keyPath] {
            if (auto *collection = dynamic_cast<HVCollectionUndoableObject *>(target.get()))
                collection->removeObjects(inserted, keyPath);
        });
        platform::systemLog(QStringLiteral("Inserting %1 object(s) into %2.%3")
                                .arg(QString::number(inserted.size()), className, keyPath));
        break;
    }
    case platform::KeyValueChangeKind::Removal: {
        if (!objectSupportsCollectionUndo(object)) {
            notCompliant();
            break;
        }
        // The removed elements come from the old value. No positions are passed on, so
        // insertObjects() decides where they go.
        const QVariantList removed = platform::listElements(oldValue);
        record([target, removed, keyPath] {
            if (auto *collection = dynamic_cast<HVCollectionUndoableObject *>(target.get()))
                collection->insertObjects(removed, keyPath);
        });
        platform::systemLog(QStringLiteral("Removing %1 object(s) from %2.%3")
                                .arg(QString::number(removed.size()), className, keyPath));
        break;
    }
    case platform::KeyValueChangeKind::Replacement: {
        if (!objectSupportsCollectionUndo(object)) {
            notCompliant();
            break;
        }
        const QVariantList replacing = platform::listElements(newValue);
        const QVariantList replaced = platform::listElements(oldValue);
        // Old and new elements are matched as pairs, so lists of different length record nothing.
        if (replacing.size() != replaced.size())
            break;
        // The elements now in the collection come first, those to put back second: after X
        // replaced A, the call receives X, then A.
        record([target, replacing, replaced, keyPath] {
            if (auto *collection = dynamic_cast<HVCollectionUndoableObject *>(target.get()))
                collection->replaceObjects(replacing, replaced, keyPath);
        });
        platform::systemLog(QStringLiteral("Replacing %1 object(s) in %2.%3")
                                .arg(QString::number(replacing.size()), className, keyPath));
        break;
    }
    }
}

QString HVManagedUndoController::actionNameForObject(const platform::Object *object, const QString &keyPath,
                                                     platform::KeyValueChangeKind changeKind)
{
    // The kind of change is added to the key, so inserting into "items" looks up
    // "items-insertion", while a setting uses the bare key path.
    QString key = keyPath;
    switch (changeKind) {
    case platform::KeyValueChangeKind::Setting:
        break;
    case platform::KeyValueChangeKind::Insertion:
        key = QStringLiteral("%1-insertion").arg(keyPath);
        break;
    case platform::KeyValueChangeKind::Removal:
        key = QStringLiteral("%1-removal").arg(keyPath);
        break;
    case platform::KeyValueChangeKind::Replacement:
        key = QStringLiteral("%1-replacement").arg(keyPath);
        break;
    }
    const platform::Bundle &bundle = platform::Bundle::main();
    // Each class has its own strings table, such as "UndoShape" for a class named Shape. A null
    // object leads to the table "Undo".
    const QString table = QStringLiteral("Undo%1").arg(object ? object->className() : QString());
    const QString fallback = capitalized(keyPath);
    const QString name = bundle.localizedStringForKey(key, fallback, table);
    // A result equal to the fallback counts as no entry, so a translation spelled exactly like the
    // capitalized key path also moves on to the general format.
    if (name != fallback)
        return name;
    QString format = bundle.localizedStringForKey(QStringLiteral("undoEdit"), QStringLiteral(""));
    const QString keyText = bundle.localizedStringForKey(key, QStringLiteral(""));
    const qsizetype placeholder = format.indexOf(QLatin1String("%@"));
    // Only the first placeholder is filled: "Edit %@" with "Width" gives "Edit Width". A format
    // without one is returned unchanged.
    if (placeholder >= 0)
        format.replace(placeholder, 2, keyText);
    return format;
}
