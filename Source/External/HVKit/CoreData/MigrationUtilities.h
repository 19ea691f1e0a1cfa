#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/Store/ManagedObject.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/ManagedObjectModel.h"

#include <QSet>
#include <QWidget>
#include <QString>
#include <QUrl>
#include <QVariant>

// Helpers around the application's stores: open another program's store with its model, read
// and write one entry of a store's metadata and the "ModelVersion" kept there, copy a store file
// into the sibling "Archive" folder before it is migrated or overwritten, check and prepare the
// place of a new store, and write a readable dump of a store's objects.
//
// Store operations and path checks show their failures to the user (an alert from the error,
// shown shortly afterwards); they belong to the main thread.
class MigrationUtilities
{
public:
    MigrationUtilities() = delete;

    static inline const QString ModelVersionKey = QStringLiteral("ModelVersion");
    static inline const QString ArchiveFolderName = QStringLiteral("Archive");

    // Opens the SQLite store at the URL with the model, read-only (these are other programs'
    // stores), in a new context. On failure the error is passed back and shown; nullptr.
    static platform::ManagedObjectContextPtr managedObjectContextWithStoreURL(
        const QUrl &storeURL, const platform::ManagedObjectModelPtr &model, platform::Error *error);
    // The same for an XML store at the path; failures are dropped.
    static platform::ManagedObjectContextPtr coreDataStackWithStorePath(const QString &path,
                                                                        const platform::ManagedObjectModelPtr &model);
    // The first resource "<name>.mom" of the loaded bundles; raises "MissingResourceException"
    // ("Can't find model %@!") when none has it.
    static QString pathForModelNamed(const QString &name);

    // The error out-parameter is required and must start empty: success is read from it.
    static QVariant metadataValueForKey(const QString &key, const QUrl &storeURL, platform::Error *error);
    // Answers whether the value reached the store's metadata.
    static bool setMetadataValue(const QVariant &value, const QString &key, const QUrl &storeURL,
                                 platform::Error *error);
    // The "ModelVersion" entry; 0 without it.
    static long modelVersionForPersistentStoreWithURL(const QUrl &storeURL, platform::Error *error);
    static bool setModelVersion(long version, const QUrl &storeURL, platform::Error *error);

    // Copies the file into "Archive" beside it as "<name>;<version>.<extension>", replacing an
    // older copy of that name only once the new copy is complete. Files inside a folder named
    // "Archive" are not archived again. Answers whether the copy is in place; callers that are
    // about to change the file stop when it is not.
    static bool backupFileAtURL(const QUrl &fileURL, long version);
    // backupFileAtURL for a file URL of an existing file; false otherwise.
    static bool archiveFileAtURL(const QUrl &fileURL, long version);
    // Archives the store file under its model version; a SQLite store through SQLite's online
    // backup, so that a store open meanwhile is copied as committed.
    static bool backupStoreAtURL(const QUrl &storeURL);

    static void presentErrorWithDescription(const QString &description);
    // The error of the failures told here: domain the last component of the main bundle's
    // identifier, code 0.
    static platform::Error errorWithDescription(const QString &description);

    // Creates the missing folders of the path, one at a time.
    static bool createPathIfNecessary(const QString &path);
    // Checks the place of a new store file: its folder must exist (it is created when missing)
    // and be writable; something already at the path is refused, unless overwriting is asked
    // for and it is a file, which is then removed.
    static bool validatePathForNewStore(const QString &path, bool overwrite = false);

    // The value in double quotes; a string of more than 20 characters is cut to 17 and "...".
    static QString descriptionForAttributeWithKey(const QString &key, const platform::ManagedObject &object);
    // The dump of the object and of everything it reaches that is not in the visited set.
    static QString contentDescriptionForManagedObject(const platform::ManagedObjectPtr &object,
                                                      const QString &linePrefix,
                                                      QSet<const platform::ManagedObject *> &visitedObjects);
    // The dump of the "Recipe" objects of an XML store.
    static QString contentDescriptionForStoreAtPath(const QString &path, const platform::ManagedObjectModelPtr &model);

private:
    static void presentError(const platform::Error &error);
};

// Shows the alert of a key of a strings table: the key's text as title and the text of the key
// with "Detail" appended as message, with one button "OK". It belongs to the sender's window (a
// sheet) or, without sender, to the application; it is put up shortly afterwards and the
// function returns at once.
void HVRunAlert(const QString &key, const QString &table, QWidget *sender);
