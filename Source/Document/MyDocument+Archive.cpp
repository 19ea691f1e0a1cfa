// The route document's file: the root dictionary it writes and reads back.
//
// A file is a keyed archive (binary property list) whose root object is a dictionary:
//   "version"                      14, the class version
//   "wayPoints", "sections",       the model's lists, each only when the list exists (an empty
//   "routes"                       list is written empty); a section refers to its way points
//                                  and a route to its way point and sections, so each shared
//                                  way point is one object of the archive
//   "lastSelectedRouteName"        the active selected route's name, when it has one
//   "lastSelectedRouteIdentifier"  the document's last selected route, when there is one
//   "MainDocumentMapView"          the map view's settings, when there is a map view
// Files written before the settings dictionary existed carry four "MapView ..." keys instead.
//
// Reading refuses, and leaves the file as it is, what is not such an archive: damaged data,
// another program's archive, a root that is not a dictionary, lists of the wrong kind, or a
// class outside the model's. A file of a newer version is refused with an alert; an older
// one (or one without a version) is copied into the "Archive" folder beside it first.

#include "MyDocument.h"
#include "MRDocumentMessages.h"

#include "MRDocumentSelection.h"

#include "GeoViewPackage/MapView.h"
#include "HVExtendedArrayController.h"
#include "HVDebug.h"
#include "HVTraceLog.h"
#include "HVUndoManager.h"
#include "MigrationUtilities.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRWayPoint.h"

#include "Platform/AppKit/Application.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/PropertyListValue.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QFile>
#include <QFileInfo>

namespace MyDocumentArchive {

// What the root of a route document may hold: the property-list kinds and the model's classes.
const QStringList &allowedRootClasses()
{
    static const QStringList classes{
        QStringLiteral("NSDictionary"), QStringLiteral("NSArray"),    QStringLiteral("NSString"),
        QStringLiteral("NSNumber"),     QStringLiteral("NSData"),     QStringLiteral("NSDate"),
        QStringLiteral("NSNull"),       QStringLiteral("NSValue"),    QStringLiteral("MRWayPoint"),
        QStringLiteral("MRTrackPoint"), QStringLiteral("MRSection"),  QStringLiteral("MRRoute"),
    };
    return classes;
}

// The name the user knows the file by, for messages.
QString fileDisplayName(const QUrl &url)
{
    const QString name = url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : url.fileName();
    return name.isEmpty() ? QStringLiteral("Untitled") : name;
}

platform::Error readError(qint64 code, const QUrl &url, const QString &reason)
{
    QVariantMap info{
        {platform::Error::LocalizedDescriptionKey,
         QStringLiteral("The document \u201C%1\u201D could not be opened.").arg(fileDisplayName(url))},
        {platform::Error::LocalizedFailureReasonKey, reason},
    };
    if (url.isLocalFile())
        info.insert(platform::Error::FilePathKey, url.toLocalFile());
    return platform::Error(platform::Error::CocoaDomain, code, info);
}

// Why the root cannot be a route document, or a null text when it can.
QString rootProblem(const QVariant &root)
{
    if (root.typeId() != QMetaType::QVariantMap)
        return QStringLiteral("The file is not a route document.");
    const QVariantMap dictionary = root.toMap();
    for (const QString &key : {MyDocument::WayPointsKey, MyDocument::SectionsKey, MyDocument::RoutesKey}) {
        const auto it = dictionary.constFind(key);
        if (it != dictionary.constEnd() && it->isValid() && !platform::isNull(*it)
            && it->typeId() != QMetaType::QVariantList)
            return QStringLiteral("The entry \u201C%1\u201D of the file is not a list.").arg(key);
    }
    const auto version = dictionary.constFind(MyDocument::VersionKey);
    if (version != dictionary.constEnd() && version->isValid() && !platform::PropertyListValue::isNumber(*version))
        return QStringLiteral("The version of the file is not a number.");
    return {};
}

} // namespace MyDocumentArchive

using namespace MyDocumentArchive;

bool MyDocument::readFromURL(const QUrl &url, const QString &typeName, platform::Error *error)
{
    if (!url.isLocalFile()) {
        platform::setError(error, readError(FileReadUnknownError, url, QStringLiteral("Only local files can be opened.")));
        return false;
    }
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) {
        platform::setError(error, readError(FileReadUnknownError, url, file.errorString()));
        return false;
    }
    if (file.size() > MaximumFileSize) {
        platform::setError(error, readError(FileReadTooLargeError, url, QStringLiteral("The file is too large.")));
        return false;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        platform::setError(error, readError(FileReadUnknownError, url, file.errorString()));
        return false;
    }
    // The document's file is the one being read, also for the backup that reading may make.
    if (fileURL() != url)
        setFileURL(url);
    return readFromData(data, typeName, error);
}

void MyDocument::performHandleImportData()
{
    _model->importElementsFromData(_importDocumentData, _importDocumentType);
    _importDocumentData.clear();
    _importDocumentType.clear();
}

bool MyDocument::readFromData(const QByteArray &data, const QString &typeName, platform::Error *error)
{
    if (typeName == MRGPXDocumentType || typeName == MRKMLDocumentType || typeName == MRGarminHistoryDocumentType) {
        HVTrace(QStringLiteral("loadDataRepresentationOfType: %1").arg(typeName));
        setXMLImportData(data, typeName);
        return true;
    }
    if (typeName != MRDefaultDocumentType) {
        HVTrace(QStringLiteral("document cannot read unknown type: %1").arg(typeName));
        platform::setError(error, readError(FileReadUnknownError, fileURL(),
                                  QStringLiteral("Files of the type \u201C%1\u201D cannot be opened as route documents.")
                                      .arg(typeName)));
        return false;
    }

    // The archive is read, and refused, before anything of the open document changes: a revert
    // that cannot read the file keeps the network that is shown.
    QVariant root;
    platform::Error unarchiveError;
    try {
        root = platform::KeyedUnarchiver::unarchivedObject(data, allowedRootClasses(), &unarchiveError);
    } catch (const std::exception &exception) {
        unarchiveError = platform::Error::withDescription(platform::Error::CocoaDomain, FileReadCorruptFileError,
                                                          QString::fromUtf8(exception.what()));
    }
    QString problem;
    if (!unarchiveError.isNull())
        problem = QStringLiteral("The file is damaged or is not a route document (%1).")
                      .arg(unarchiveError.localizedDescription());
    else
        problem = rootProblem(root);
    if (!problem.isNull()) {
        HVTrace(QStringLiteral("document cannot be read: %1 %2").arg(fileDisplayName(fileURL()), problem));
        platform::setError(error, readError(FileReadCorruptFileError, fileURL(), problem));
        return false;
    }
    QVariantMap dictionary = root.toMap();

    const long version = long(dictionary.value(VersionKey).toLongLong());
    if (version > ClassVersion) {
        messages().runModalAlert(QStringLiteral("Invalid document version"),
                      QStringLiteral("The document version is noo new for this version of Moravel."),
                      QStringLiteral("OK"));
        // The alert has told the user; the error only keeps the caller from opening the file.
        platform::setError(error, readError(UserCancelledError, fileURL(),
                                  QStringLiteral("The document was written by a newer version of Moravel.")));
        return false;
    }

    const bool reverting = _ibMapView != nullptr;
    if (reverting) {
        HVTrace(QStringLiteral("loadDataRepresentation release: assuming revert to saved"));
        loader().releaseDataRepresentation();
    }
    const bool undoWasEnabled = hvUndoManager()->isUndoRegistrationEnabled();
    if (undoWasEnabled)
        hvUndoManager()->disableUndoRegistration();

    if (version < ClassVersion && fileURL().isLocalFile())
        MigrationUtilities::backupFileAtURL(fileURL(), version);
    _archiveVersion = version;
    _archiveDict = std::move(dictionary);

    if (reverting) {
        HVTrace(QStringLiteral("loadDataRepresentation update: assuming revert to saved"));
        loader().updateDataRepresentation();
    }
    if (undoWasEnabled && !hvUndoManager()->isUndoRegistrationEnabled())
        hvUndoManager()->enableUndoRegistration();
    _lastSaveDate = platform::Date::now();
    return true;
}

QVariantMap MyDocument::buildArchiveDictionary()
{
    QVariantMap root;
    root.insert(VersionKey, qint64(ClassVersion));
    const auto list = [](const std::shared_ptr<HVExtendedArrayController> &controller) -> std::optional<QVariant> {
        if (!controller || !controller->content())
            return std::nullopt;
        return QVariant::fromValue(*controller->content());
    };
    if (const auto wayPoints = list(wayPointsController()))
        root.insert(WayPointsKey, *wayPoints);
    if (const auto sections = list(sectionsController()))
        root.insert(SectionsKey, *sections);
    if (const auto routes = list(routesController()))
        root.insert(RoutesKey, *routes);
    if (modelController()) {
        const auto route = selection().activeSelectedRoute();
        const QString name = route ? route->name() : QString();
        if (!name.isEmpty())
            root.insert(LastSelectedRouteNameKey, name);
        if (const QString identifier = _model->lastSelectedRouteIdentifier(); !identifier.isNull())
            root.insert(LastSelectedRouteIdentifierKey, identifier);
    }
    if (_ibMapView) {
        const QString identifier = _ibMapView->identifier();
        if (identifier.isEmpty())
            hvdebug::fail(HV_CHECK_SITE(true),
                          "#ensure failed for (self.mapView.identifier == ((void*)0) || self.mapView.identifier == "
                          "(NSString*)[NSNull null] || [self.mapView.identifier isEqualToString:@\"\"]) == 0");
        root.insert(identifier, _ibMapView->settings().settingsAsDictionary());
    }
    return root;
}

std::optional<QByteArray> MyDocument::dataOfType(const QString &typeName, platform::Error *error)
{
    if (typeName != MRDefaultDocumentType)
        return std::nullopt;
    commitEditing();
    platform::Error archiveError;
    const QByteArray data = platform::KeyedArchiver::archivedData(buildArchiveDictionary(), &archiveError);
    if (data.isEmpty()) {
        HVTrace(QStringLiteral("document cannot be archived: %1").arg(archiveError.localizedDescription()));
        platform::setError(error, archiveError.isNull()
                            ? platform::Error::withDescription(platform::Error::CocoaDomain, FileWriteUnknownError,
                                                               QStringLiteral("The document could not be archived."))
                            : archiveError);
        return std::nullopt;
    }
    return data;
}

bool MyDocument::writeToURL(const QUrl &url, const QString &typeName, platform::Error *error)
{
    if (typeName != MRDefaultDocumentType)
        return false;
    const auto writeFailure = [&](const QString &reason) {
        QVariantMap info{
            {platform::Error::LocalizedDescriptionKey,
             QStringLiteral("The document \u201C%1\u201D could not be saved.").arg(fileDisplayName(url))},
            {platform::Error::LocalizedFailureReasonKey, reason},
        };
        if (url.isLocalFile())
            info.insert(platform::Error::FilePathKey, url.toLocalFile());
        platform::setError(error, platform::Error(platform::Error::CocoaDomain, FileWriteUnknownError, info));
        HVTrace(QStringLiteral("document not written: %1 %2").arg(fileDisplayName(url), reason));
        return false;
    };
    if (!url.isLocalFile())
        return writeFailure(QStringLiteral("Only local files can be written."));
    // The platform writes beside the file and renames over it: a crash or a full disk leaves
    // the old file.
    platform::Error writeError;
    if (!platform::Document::writeToURL(url, typeName, &writeError)) {
        platform::setError(error, writeError);
        HVTrace(QStringLiteral("document not written: %1 %2").arg(fileDisplayName(url), writeError.localizedDescription()));
        return false;
    }

    // Only a file that is on disk counts as saved: the count, the last path and the version
    // written follow the write, not the attempt.
    _lastSaveDate = platform::Date::now();
    updateChangeCount(ChangeCleared);
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    defaults.setInteger(ClassVersion, LastDocumentVersionSavedDefault);
    const QUrl current = fileURL().isEmpty() ? url : fileURL();
    defaults.setString(current.toLocalFile(), PathToLastOpenedDocumentDefault);
    defaults.synchronize();
    if (modelController() && !modelController()->isEmpty()) {
        if (auto *delegate = dynamic_cast<MRLastLocationUpdating *>(appController().get()))
            delegate->updateLastLocation(_ibMapView ? _ibMapView->centerGeoPoint() : HVZeroGeoPoint);
    }
    if (const auto store = MRActivityStoreControlling::sharedStoreController())
        store->save();
    return true;
}
