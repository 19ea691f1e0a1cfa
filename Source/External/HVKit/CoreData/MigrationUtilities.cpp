/*
 * Helps a store migration around the migration itself: opening stores read-only, reading and
 * writing the model version in their metadata, archiving a copy named after that version, checking
 * the path for a new store, and describing a store's content as text. The version read from the
 * metadata becomes part of the archive copy's name. Some methods only hand back an error or false,
 * while others also show the user an alert, so a caller must know which kind it uses before
 * reporting a failure itself.
 */
#include "MigrationUtilities.h"

#include "HVApplicationLocalizer.h"
#include "HVDebug.h"
#include "UXDispatchingAlertView.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"
#include "Platform/Store/SQLiteStore.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <filesystem>
#include <system_error>

namespace {

platform::ManagedObjectContextPtr openStore(const QString &type, const QUrl &url,
                                           const platform::ManagedObjectModelPtr &model, platform::Error *error)
{
    // Checked first, because the coordinator is created from the model.
    if (!model) {
        platform::setError(error, MigrationUtilities::errorWithDescription(QStringLiteral("No store model given")));
        return nullptr;
    }
    auto coordinator = platform::PersistentStoreCoordinator::create(model);
    // Read-only, so looking into a store leaves its file unchanged.
    const QVariantMap options{{platform::PersistentStore::ReadOnlyOption, true}};
    if (!coordinator->addPersistentStoreWithType(type, QString(), url, options, error))
        return nullptr;
    auto context = platform::ManagedObjectContext::create();
    context->setPersistentStoreCoordinator(coordinator);
    return context;
}

} // namespace

platform::ManagedObjectContextPtr MigrationUtilities::managedObjectContextWithStoreURL(
    const QUrl &storeURL, const platform::ManagedObjectModelPtr &model, platform::Error *error)
{
    // The error is collected locally, so the alert has its text even when the caller passed no
    // error pointer.
    platform::Error failure;
    auto context = openStore(platform::PersistentStore::SQLiteStoreType, storeURL, model, &failure);
    if (!context) {
        platform::setError(error, failure);
        // The user has been told at this point; a caller that gets null should not show the error
        // again.
        presentError(failure);
    }
    return context;
}

platform::ManagedObjectContextPtr MigrationUtilities::coreDataStackWithStorePath(
    const QString &path, const platform::ManagedObjectModelPtr &model)
{
    // Opens XML stores only, and quietly: no error is passed on and no alert is shown, so a null
    // context is the only sign of failure.
    return openStore(platform::PersistentStore::XMLStoreType, QUrl::fromLocalFile(path), model, nullptr);
}

QString MigrationUtilities::pathForModelNamed(const QString &name)
{
    // The first bundle that has the compiled model wins, so the order of the bundles decides
    // between models of the same name.
    for (const platform::Bundle *bundle : platform::Bundle::allBundles()) {
        const QString path = bundle->pathForResource(name, QStringLiteral("mom"));
        if (!path.isEmpty())
            return path;
    }
    // Callers never receive an empty path; a missing model raises instead.
    throw platform::Exception(QStringLiteral("MissingResourceException"), QStringLiteral("Can't find model %1!").arg(name));
}

QVariant MigrationUtilities::metadataValueForKey(const QString &key, const QUrl &storeURL, platform::Error *error)
{
    // The error is required because the outcome is read from it below. Pass one that is still
    // null.
    HVAssertNotNil(error);
    const QVariantMap metadata =
        platform::PersistentStoreCoordinator::metadataForPersistentStoreOfType(QString(), storeURL, error);
    if (!error->isNull())
        return QVariant();
    // A missing key gives an invalid value, just as a failed read does; only the error tells them
    // apart.
    return metadata.value(key);
}

bool MigrationUtilities::setMetadataValue(const QVariant &value, const QString &key, const QUrl &storeURL,
                                          platform::Error *error)
{
    HVAssertNotNil(error);
    // The whole metadata is read, changed in one entry and written back, so the other keys keep
    // their values.
    QVariantMap metadata =
        platform::PersistentStoreCoordinator::metadataForPersistentStoreOfType(QString(), storeURL, error);
    if (!error->isNull())
        return false;
    metadata.insert(key, value);
    // A failed write is a failure, not only an error left behind.
    return platform::PersistentStoreCoordinator::setMetadataForPersistentStoreOfType(metadata, QString(), storeURL,
                                                                                     error);
}

long MigrationUtilities::modelVersionForPersistentStoreWithURL(const QUrl &storeURL, platform::Error *error)
{
    const QVariant value = metadataValueForKey(ModelVersionKey, storeURL, error);
    // 0 stands for a store without a version as well as for a failed read, so check the error
    // before relying on it.
    if (!value.isValid())
        return 0;
    // The version is kept as text: " 12 " gives 12, and text that is not a number gives 0.
    return value.toString().trimmed().toLong();
}

bool MigrationUtilities::setModelVersion(long version, const QUrl &storeURL, platform::Error *error)
{
    // Written as decimal text, 12 as "12", which is the form
    // modelVersionForPersistentStoreWithURL() parses.
    return setMetadataValue(QString::asprintf("%ld", version), ModelVersionKey, storeURL, error);
}

bool MigrationUtilities::backupFileAtURL(const QUrl &fileURL, long version)
{
    if (!fileURL.isLocalFile())
        return false;
    const QFileInfo file(fileURL.toLocalFile());
    const QString folder = file.absolutePath();
    // A file that already lies in an archive folder is refused, so archives do not nest.
    if (QFileInfo(folder).fileName() == ArchiveFolderName)
        return false;

    platform::FileManager &fileManager = platform::FileManager::defaultManager();
    const QString archiveFolder = folder + QLatin1Char('/') + ArchiveFolderName;
    if (!fileManager.itemExistsAtPath(archiveFolder) && !fileManager.createDirectoryAtPath(archiveFolder, false))
        return false;
    // Only the last suffix is split off: "Store.old.db" at version 3 becomes "Store.old;3.db" in
    // the archive folder. The same name and version give the same target, so a newer copy replaces
    // the older one. A file without a suffix gets a name ending in the dot.
    const QString target =
        QString::asprintf("%s/%s;%ld.%s", qUtf8Printable(archiveFolder), qUtf8Printable(file.completeBaseName()),
                          version, qUtf8Printable(file.suffix()));

    // The copy is made under a temporary name and renamed over an older copy only once it is
    // complete, so a failed copy never costs the archive copy that was there.
    const QString temporary = archiveFolder + QStringLiteral("/.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool copied = fileManager.copyItemAtPath(file.absoluteFilePath(), temporary);
    if (copied) {
        std::error_code failure;
        // Both names are in the same folder, so the rename stays within one file system. This
        // overload reports failure through the code instead of throwing.
        std::filesystem::rename(temporary.toStdString(), target.toStdString(), failure);
        copied = !failure;
    }
    // Removes whatever a failed copy or rename left under the temporary name.
    if (!copied)
        fileManager.removeItemAtPath(temporary);
    // The original stays where it was; the log shows 1 for a finished copy and 0 for a failed one.
    platform::systemLog(QStringLiteral("Moved file [%1] to archive with result: %2").arg(file.fileName(), QString::number(copied ? 1 : 0)));
    return copied;
}

bool MigrationUtilities::archiveFileAtURL(const QUrl &fileURL, long version)
{
    // Directories and missing files are turned away here, before an archive folder would be
    // created for them.
    if (!fileURL.isLocalFile() || !QFileInfo(fileURL.toLocalFile()).isFile())
        return false;
    return backupFileAtURL(fileURL, version);
}

bool MigrationUtilities::backupStoreAtURL(const QUrl &storeURL)
{
    platform::Error error;
    const long version = modelVersionForPersistentStoreWithURL(storeURL, &error);
    // If the version cannot be read there is no name for the copy, so nothing is archived. A store
    // that merely lacks a version goes on as version 0.
    if (!error.isNull())
        return false;
    const QString path = storeURL.toLocalFile();
    if (!platform::SQLiteStore::isSQLiteFile(path))
        return backupFileAtURL(storeURL, version);
    // A SQLite store may be open meanwhile, with committed changes still in its WAL file: a file
    // copy could miss them or catch a page half written. SQLite's own backup copies what is
    // committed.
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    // The folder rule and the naming below repeat those of backupFileAtURL(), so both kinds of
    // store end up side by side under the same scheme. Change them together.
    if (QFileInfo(folder).fileName() == ArchiveFolderName)
        return false;
    platform::FileManager &fileManager = platform::FileManager::defaultManager();
    const QString archiveFolder = folder + QLatin1Char('/') + ArchiveFolderName;
    if (!fileManager.itemExistsAtPath(archiveFolder) && !fileManager.createDirectoryAtPath(archiveFolder, false))
        return false;
    const QString target = QString::asprintf("%s/%s;%ld.%s", qUtf8Printable(archiveFolder),
                                             qUtf8Printable(file.completeBaseName()), version,
                                             qUtf8Printable(file.suffix()));
    platform::Error failure;
    const bool copied = platform::SQLiteStore::backupDatabase(path, target, &failure);
    platform::systemLog(QStringLiteral("Moved file [%1] to archive with result: %2").arg(file.fileName(), QString::number(copied ? 1 : 0)));
    if (!copied)
        platform::systemLog(failure.description());
    return copied;
}

platform::Error MigrationUtilities::errorWithDescription(const QString &description)
{
    // Worked out on the first call and kept, so a bundle identifier that changes later has no
    // effect on the domain.
    static const QString domain = [] {
        const QString identifier = platform::Bundle::main().bundleIdentifier();
        return identifier.section(QLatin1Char('.'), -1);
    }();
    return platform::Error(domain, 0, {{platform::Error::LocalizedDescriptionKey, description}});
}

void MigrationUtilities::presentErrorWithDescription(const QString &description)
{
    presentError(errorWithDescription(description));
}

void MigrationUtilities::presentError(const platform::Error &error)
{
    UXDispatchingAlertView::alertViewWithError(error)->show();
}

bool MigrationUtilities::createPathIfNecessary(const QString &path)
{
    platform::FileManager &fileManager = platform::FileManager::defaultManager();
    // Cleaning removes doubled slashes and resolves dots first. "/a//b/c" splits into an empty
    // part, "a", "b" and "c", and the loop then checks "/a", "/a/b" and "/a/b/c" in turn.
    const QStringList components = QDir::cleanPath(path).split(QLatin1Char('/'));
    QString prefix;
    for (int i = 0; i < components.size(); ++i) {
        const QString &component = components.at(i);
        // An empty first part marks an absolute path. A relative one such as "a/b" starts with "a"
        // and is taken from the current directory.
        if (i == 0 && component.isEmpty()) {
            prefix = QStringLiteral("/");
            continue;
        }
        if (component.isEmpty())
            continue;
        // No slash is added after the root, which already ends in one; otherwise "/a" would come
        // out as "//a".
        prefix = prefix.isEmpty() || prefix.endsWith(QLatin1Char('/')) ? prefix + component
                                                                         : prefix + QLatin1Char('/') + component;
        if (fileManager.itemExistsAtPath(prefix))
            continue;
        if (!fileManager.createDirectoryAtPath(prefix, false)) {
            presentErrorWithDescription(QStringLiteral("Can't create directory at path (%1)").arg(prefix));
            // Directories created for earlier levels are left in place.
            return false;
        }
    }
    return true;
}

// Prepares the disk as well as checking it: on success an old file may be gone and missing parent
// directories may have been created. Each refusal shows the user one alert, so callers need only
// stop.
bool MigrationUtilities::validatePathForNewStore(const QString &path, bool overwrite)
{
    if (path.isEmpty()) {
        presentErrorWithDescription(QStringLiteral("New store path must not be null"));
        return false;
    }
    platform::FileManager &fileManager = platform::FileManager::defaultManager();
    bool isDirectory = false;
    if (fileManager.fileExistsAtPath(path, &isDirectory)) {
        // A directory is refused even when overwriting was asked for, so a folder is never removed
        // here.
        if (isDirectory) {
            presentErrorWithDescription(
                QStringLiteral("Can't save store to path - that location is a directory (%1)").arg(path));
            return false;
        }
        // Something is already there: it is only removed when the caller asked to overwrite it.
        if (!overwrite) {
            presentErrorWithDescription(QStringLiteral("Can't save store to path - a file is already there (%1)").arg(path));
            return false;
        }
        // The old file is deleted before the new store exists, so call this only when about to
        // write.
        if (!fileManager.removeItemAtPath(path)) {
            presentErrorWithDescription(QStringLiteral("Can't remove pre-existing file at path (%1)").arg(path));
            return false;
        }
        // The parent needs no further check, since a file has just been removed from it.
        return true;
    }
    const QString parent = QFileInfo(path).absolutePath();
    bool parentIsDirectory = false;
    // A missing parent is created with all its levels; if that fails, createPathIfNecessary() has
    // already shown the alert.
    if (!fileManager.fileExistsAtPath(parent, &parentIsDirectory))
        return createPathIfNecessary(parent);
    if (!parentIsDirectory) {
        presentErrorWithDescription(QStringLiteral("Can't write file to path - parent is not a directory (%1)").arg(parent));
        return false;
    }
    if (!QFileInfo(parent).isWritable()) {
        presentErrorWithDescription(QStringLiteral("Can't write file to path - directory is not writable (%1)").arg(parent));
        return false;
    }
    return true;
}

QString MigrationUtilities::descriptionForAttributeWithKey(const QString &key, const platform::ManagedObject &object)
{
    const QVariant value = object.valueForKey(key);
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        // Text of up to 20 characters is shown whole. With 21 or more, the first 17 and three dots
        // are shown, which again makes 20 inside the quotes.
        if (text.size() > 20)
            return QStringLiteral("\"%1...\"").arg(text.left(17));
        return QStringLiteral("\"%1\"").arg(text);
    }
    return QStringLiteral("\"%1\"").arg(hvdebug::describeValue(value));
}

// Describes an object and, by calling itself, what it is related to. The visited set is shared by
// the whole descent and ends cycles: if A points to B and B back to A, the inner A is one heading
// line marked with a star. The prefix grows by a tab at each level.
QString MigrationUtilities::contentDescriptionForManagedObject(const platform::ManagedObjectPtr &object,
                                                              const QString &linePrefix,
                                                              QSet<const platform::ManagedObject *> &visitedObjects)
{
    // An unset to-one relationship arrives here as null and adds no text.
    if (!object || !object->entity())
        return QString();
    const platform::EntityDescription *entity = object->entity();
    const QString prefix1 = linePrefix + QLatin1Char('\t');
    // Noted before the object is inserted below; otherwise its first appearance would already
    // count as a repeat.
    const bool visited = visitedObjects.contains(object.get());
    QString text = QStringLiteral("%1(...%2)").arg(entity->name(), object->objectID()->URIRepresentation().path());
    if (visited)
        text += QLatin1Char('*');
    // The entity is asked first, because not every entity has an attribute called name.
    if (entity->attributeNamed(QStringLiteral("name")))
        text += QStringLiteral(" -- \"%1\"").arg(object->valueForKey(QStringLiteral("name")).toString());
    text += QLatin1Char('\n');
    if (visited)
        return text;
    visitedObjects.insert(object.get());

    QStringList attributes = entity->attributeNames();
    // Attributes and relationships are sorted by name, so their order does not depend on the
    // model's and two descriptions can be compared.
    attributes.sort();
    for (const QString &name : attributes)
        text += QStringLiteral("%1%2 = %3\n").arg(prefix1, name, descriptionForAttributeWithKey(name, *object));

    QStringList relationships = entity->relationshipNames();
    relationships.sort();
    for (const QString &name : relationships) {
        const platform::RelationshipDescription *relationship = entity->relationshipNamed(name);
        if (relationship->isToMany()) {
            text += QStringLiteral("%1%2 =>> [\n").arg(prefix1, name);
            platform::ManagedObjectList related = object->objectsForKey(name);
            // Members are put in name order only if their entity has names; otherwise they stay as
            // delivered. The sort is stable, so members with equal names keep their order.
            if (relationship->destinationEntity && relationship->destinationEntity->attributeNamed(QStringLiteral("name")))
                std::stable_sort(related.begin(), related.end(), [](const auto &a, const auto &b) {
                    return a->valueForKey(QStringLiteral("name")).toString()
                           < b->valueForKey(QStringLiteral("name")).toString();
                });
            const QString prefix2 = prefix1 + QLatin1Char('\t');
            for (const auto &member : related)
                text += prefix2 + contentDescriptionForManagedObject(member, prefix2, visitedObjects);
            text += QStringLiteral("%1]\n").arg(prefix1);
        } else {
            // A value that is not a managed object becomes null in the cast and is then described
            // as empty text.
            const auto target =
                std::dynamic_pointer_cast<platform::ManagedObject>(object->valueForKey(name).value<platform::ObjectPtr>());
            text += QStringLiteral("%1\t%2 => %3")
                        .arg(linePrefix, name, contentDescriptionForManagedObject(target, prefix1, visitedObjects));
        }
    }
    return text;
}

QString MigrationUtilities::contentDescriptionForStoreAtPath(const QString &path,
                                                            const platform::ManagedObjectModelPtr &model)
{
    if (path.isEmpty())
        return QStringLiteral("No store path provided");
    const auto context = coreDataStackWithStorePath(path, model);
    platform::FetchRequest request(QStringLiteral("Recipe"));
    // Sorting by name fixes the order of the sections in the text.
    request.sortDescriptors = {platform::SortDescriptor(QStringLiteral("name"), true)};
    platform::Error error;
    const platform::ManagedObjectList objects =
        context ? context->fetchObjects(request, &error) : platform::ManagedObjectList();
    // A store that cannot be opened and a fetch that fails give the same text; the error itself is
    // not passed on.
    if (!context || !error.isNull())
        return QStringLiteral("Missing store at path: ") + path;
    QString text;
    for (const auto &object : objects) {
        // Each section starts with all the other fetched objects marked as visited, so they appear
        // in it as starred headings only. If A links to B, A's section shows the heading of B, and
        // B is written out in its own section. Related objects outside the fetched list are
        // written out again in each section that reaches them.
        QSet<const platform::ManagedObject *> visited;
        for (const auto &other : objects)
            visited.insert(other.get());
        // The section's own object must not count as visited, or only its heading would be
        // printed.
        visited.remove(object.get());
        text += contentDescriptionForManagedObject(object, QString(), visited) + QLatin1Char('\n');
    }
    return text;
}

void HVRunAlert(const QString &key, const QString &table, QWidget *sender)
{
    const QString title = HVApplicationLocalizer::localize(key, table);
    // The message is found under the title's key with "Detail" added: for the key "Quit" that is
    // "QuitDetail" in the same table.
    const QString message = HVApplicationLocalizer::localize(key + QStringLiteral("Detail"), table);
    // The sender may be any widget; its top-level window is what the alert is shown for, or null
    // when there is no sender.
    QWidget *window = sender ? sender->window() : nullptr;
    auto alert = UXDispatchingAlertView::alertViewWithTitle(title, message);
    // The button's text is looked up without the caller's table, so that table need not contain
    // "OK".
    alert->addDefaultButtonWithTitle(HVApplicationLocalizer::localize(QStringLiteral("OK")));
    alert->showModalForWindow(window);
}
