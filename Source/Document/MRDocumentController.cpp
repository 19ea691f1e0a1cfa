/*
 * Takes files on their way into the application and either imports them into the front document or
 * lets the platform open them. openDocumentWithContentsOfURL fixes the front document and builds a
 * finish callback; importFile then picks an importer by extension and returns true when it has
 * taken the file, in which case finish reports the end, at once or after the user has answered a
 * question. On false, finish has not run and the platform's opening gets the completion instead.
 * openFiles sends a batch down the same path and waits for the completions.
 */
#include "MRDocumentController.h"

#include "MyDocument.h"

#include "Bundle+MRKitAdditions.h"
#include "Converter/MRGPXExchange.h"
#include "GeoViewPackage/MapView.h"
#include "HVApplicationLocalizer.h"
#include "HVStackSemaphore.h"
#include "HVStringLocalizer.h"
#include "HVTraceLog.h"
#include "HVUsageStatistic.h"
#include "MRModelController.h"
#include "UXDispatchingAlertView.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/WindowController.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <utility>

namespace MRDocumentControllerFiles {

// The error of a file the controller could not read itself; it names the file.
platform::Error unreadableFileError(const QString &path, const QString &reason)
{
    return platform::Error(platform::Error::CocoaDomain, MyDocument::FileReadUnknownError,
                           {{platform::Error::LocalizedDescriptionKey,
                             QStringLiteral("The file \u201C%1\u201D couldn\u2019t be read.").arg(QFileInfo(path).fileName())},
                            {platform::Error::LocalizedFailureReasonKey, reason},
                            {platform::Error::FilePathKey, path}});
}

// The whole file, or nothing with the error naming it.
std::optional<QByteArray> readFile(const QString &path, platform::Error *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        platform::setError(error, unreadableFileError(path, file.errorString()));
        return std::nullopt;
    }
    // Tested before reading, so that an oversized file is not loaded into memory; a file of
    // exactly MaximumFileSize still passes.
    if (file.size() > MyDocument::MaximumFileSize) {
        platform::setError(error, unreadableFileError(path, QStringLiteral("The file is too large.")));
        return std::nullopt;
    }
    QByteArray data = file.readAll();
    // readAll returns what it got even when reading broke off, so the error state is what tells a
    // whole file from a cut one.
    if (file.error() != QFileDevice::NoError) {
        platform::setError(error, unreadableFileError(path, file.errorString()));
        return std::nullopt;
    }
    return data;
}

// Whether the file can be opened for reading; the error names it when not.
bool isReadable(const QString &path, platform::Error *error)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        return true;
    return platform::setError(error, unreadableFileError(path, file.errorString()));
}

// The extensions imported through the front document's typed import, with their type and
// whether the front document must be able to take imports (else it need only exist).
struct TypedImport
{
    QString extension;
    const QString *typeName;
    bool needsCalibratedDocument;
};

// The table is built on the first call and the same list is returned afterwards; importFile relies
// on that when it compares iterators taken from separate calls.
const QList<TypedImport> &typedImports()
{
    static const QList<TypedImport> imports{
        {QStringLiteral("xml"), &MRGenericXMLWorkoutDocumentType, true},
        {QStringLiteral("fitlog"), &MRGenericXMLWorkoutDocumentType, true},
        {QStringLiteral("gpx"), &MRGPXDocumentType, false},
        {QStringLiteral("tcx"), &MRGarminHistoryDocumentType, true},
        {QStringLiteral("fit"), &MRGarminFITDocumentType, true},
        {QStringLiteral("json"), &MRiPodWorkoutDocumentType, false},
        {QStringLiteral("pwx"), &MRTrainingPeaksDocumentType, true},
        {QStringLiteral("kml"), &MRKMLDocumentType, true},
    };
    return imports;
}

QString localized(const QString &key)
{
    return HVApplicationLocalizer::localize(key, MRDocumentController::StringsTable);
}

} // namespace MRDocumentControllerFiles

using namespace MRDocumentControllerFiles;

MRDocumentController::MRDocumentController()
{
    // The lambda holds a bare this, so the observer's number is kept for the destructor to remove
    // it by.
    _becameMainObserver = platform::NotificationCenter::defaultCenter().addObserver(
        platform::WindowController::WindowDidBecomeMainNotification, nullptr, [this](const platform::Notification &note) {
            // The platform posts it with the window that became main.
            auto *window = qobject_cast<platform::WindowController *>(static_cast<QWidget *>(const_cast<void *>(note.object)));
            platform::Document *document = window ? window->document() : nullptr;
            if (!document)
                return;
            // The window yields a bare pointer; the search finds the shared one to remember
            // weakly, and passes over a document this controller does not list.
            for (const platform::DocumentPtr &open : documents())
                if (open.get() == document)
                    _lastMainDocument = open;
        });
}

MRDocumentController::~MRDocumentController()
{
    // Without this a later window change would call the lambda on a destroyed controller.
    platform::NotificationCenter::defaultCenter().removeObserver(_becameMainObserver);
}

std::shared_ptr<MRDocumentController> MRDocumentController::sharedMRDocumentController()
{
    const std::shared_ptr<platform::DocumentController> shared = platform::DocumentController::sharedDocumentController();
    if (auto own = std::dynamic_pointer_cast<MRDocumentController>(shared))
        return own;
    auto controller = std::make_shared<MRDocumentController>();
    // Types, documents and the autosaving delay are taken over before the new controller becomes
    // the shared one, so that it is not handed out half filled.
    for (const platform::DocumentType &type : shared->documentTypes())
        controller->registerDocumentType(type);
    // Taken over as they are: they are no first documents of a fresh installation.
    for (const platform::DocumentPtr &document : shared->documents())
        controller->platform::DocumentController::addDocument(document);
    controller->setAutosavingDelay(shared->autosavingDelay());
    setSharedDocumentController(controller);
    return controller;
}

// ---- Documents ----

platform::DocumentPtr MRDocumentController::frontDocument() const
{
    return _targetDocument ? _targetDocument : currentDocument();
}

platform::DocumentPtr MRDocumentController::currentDocument() const
{
    if (platform::DocumentPtr current = platform::DocumentController::currentDocument())
        return current;
    // A remembered document can outlive its closing while something else still holds it, hence the
    // test against the open ones.
    const QList<platform::DocumentPtr> open = documents();
    // The diary or another window without a document in front: the commands that work on a
    // document go to the one the user worked in last.
    if (const platform::DocumentPtr last = _lastMainDocument.lock(); last && open.contains(last))
        return last;
    // With two documents open and none remembered the result is nullptr, as there is no telling
    // which one is meant; a single open document needs no such choice.
    return open.size() == 1 ? open.first() : nullptr;
}

std::shared_ptr<platform::Object> MRDocumentController::appController()
{
    return platform::Application::delegate();
}

void MRDocumentController::addDocument(const platform::DocumentPtr &document)
{
    platform::DocumentController::addDocument(document);
    if (!document || !document->fileURL().isEmpty())
        return;
    if (platform::UserDefaults::standard().objectForKey(MyDocument::PathToLastOpenedDocumentDefault).isValid())
        return;
    const QString folder = MRKitAdditions::applicationSupportFolder(platform::Bundle::main());
    if (folder.isEmpty())
        return;
    const QString path = QDir(folder).filePath(DefaultDocumentName);
    // A default document already on disk is left alone: saving the new one there would overwrite
    // it.
    if (QFileInfo::exists(path))
        return;
    HVTrace(QStringLiteral("default document: %1").arg(path));
    QDir().mkpath(folder);
    const QUrl url = QUrl::fromLocalFile(path);
    document->setFileURL(url);
    // The document is captured weakly, as the answer may come after it was closed, and the address
    // is compared so that a file chosen in the meantime is not taken away from it.
    const std::weak_ptr<platform::Document> weakDocument = document;
    document->saveDocumentWithDelegate([weakDocument, url](bool saved) {
        if (saved)
            return;
        // The failure has been presented. Without a file the document asks for one on the next
        // save instead of failing again on a path it cannot write.
        if (const auto unsaved = weakDocument.lock(); unsaved && unsaved->fileURL() == url)
            unsaved->setFileURL(QUrl());
    });
}

// ---- Opening ----

void MRDocumentController::openDocumentWithContentsOfURL(const QUrl &url, bool displayDocument, OpenCompletion completion)
{
    if (!completion)
        completion = [](const platform::DocumentPtr &, bool, const platform::Error *) {};
    const QString path = url.toLocalFile();
    HVTrace(QStringLiteral("open: %1").arg(path));
    // Fixed once for this file: the import goes to this document and the completion names it, even
    // if another one comes to the front while a question is open.
    const platform::DocumentPtr front = frontDocument();
    const std::weak_ptr<MRDocumentController> weakSelf =
        std::static_pointer_cast<MRDocumentController>(weak_from_this().lock());
    // Ends an import. An error is shown first and then passed on with the ErrorPresentedKey mark;
    // the target document is cleared so that it does not catch the next file. If the controller is
    // gone, the completion still runs, with the error neither shown nor marked.
    const Finish finish = [weakSelf, front, completion](const platform::Error &error) {
        platform::Error passed = error;
        if (const auto self = weakSelf.lock()) {
            if (!error.isNull()) {
                self->presentError(error);
                // Callers that tell the user of errors themselves leave this one: it was shown.
                QVariantMap userInfo = error.userInfo();
                userInfo.insert(ErrorPresentedKey, true);
                passed = platform::Error(error.domain(), error.code(), userInfo);
            }
            self->_targetDocument.reset();
        }
        completion(front, false, passed.isNull() ? nullptr : &passed);
    };
    // A front document of another class becomes null in the cast and counts as no front document.
    // finish holds its own copy of the completion, so the move further down takes nothing from it.
    if (url.isLocalFile() && importFile(path, std::dynamic_pointer_cast<MyDocument>(front), finish))
        return;
    HVTrace(QStringLiteral("will open url: %1").arg(url.toString()));
    platform::DocumentController::openDocumentWithContentsOfURL(url, displayDocument, std::move(completion));
}

bool MRDocumentController::importFile(const QString &path, const std::shared_ptr<MyDocument> &front, const Finish &finish)
{
    const QUrl url = QUrl::fromLocalFile(path);
    // The part after the last dot, in lower case: "Tour.GPX" gives "gpx", as the comparisons below
    // expect.
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("plist"))
        return importModelSnapshot(path, front, finish);

    // Asked only for the extensions that need it: the check tells the user when the document
    // cannot take imports.
    const auto acceptsImports = [&front] { return front && front->model().validateCanImportXML(); };
    platform::Error typeError;
    platform::Error importError;
    const auto logType = [&] {
        const QString type = typeForContentsOfURL(url, &typeError);
        HVTrace(QStringLiteral("will import type: %1").arg(type));
    };
    // The importers are handed only files that can be read at all.
    const auto readable = [&] { return isReadable(path, &importError); };
    bool handled = false;

    if (extension == QLatin1String("hrm")) {
        if (!acceptsImports())
            return false;
        logType();
        // An unreadable file still counts as handled: finish then shows the error, and the
        // platform's opening does not try the file again.
        if (readable()) {
            front->model().importWorkoutFromURL(url, MRPolarHRMWorkoutDocumentType);
            HVUsageStatistic::addSharedCountForCategory(QStringLiteral("FH"));
        }
        handled = true;
    } else if (extension == QLatin1String("csv")) {
        if (!front)
            return false;
        // Recognising the kind needs the content, so an unreadable file has to be reported before;
        // a readable one of another layout is left to the platform's opening.
        if (!readable()) {
            finish(importError);
            return true;
        }
        if (!MRGPXExchange::sharedInstance().canUnarchivePaceLedgerWorkoutFromURL(url))
            return false;
        HVTrace(QStringLiteral("will import type: %1").arg(MRCSVHRMWorkoutDocumentType));
        front->model().importWorkoutFromURL(url, MRCSVHRMWorkoutDocumentType);
        handled = true;
    } else if (extension == QLatin1String("gtc")) {
        if (!acceptsImports())
            return false;
        logType();
        if (readable()) {
            // No elements and no error would end in silence, so an error is made for that case.
            if (const auto elements = MRGPXExchange::sharedInstance().unarchiveElementsFromGTCWithFile(path, &importError))
                front->model().importElementsFromImportDict(*elements);
            else if (importError.isNull())
                importError = unreadableFileError(path, QStringLiteral("The store holds nothing to import."));
        }
        handled = true;
    } else if (extension == QLatin1String("garmin301")) {
        if (!acceptsImports())
            return false;
        logType();
        if (const auto data = readFile(path, &importError))
            front->model().importElementsFromData(*data, MRGarmin301DocumentType);
        handled = true;
    } else {
        const auto row = std::find_if(typedImports().begin(), typedImports().end(),
                                      [&extension](const TypedImport &each) { return each.extension == extension; });
        if (row == typedImports().end())
            return false;
        // The row chooses the test: a "tcx" file asks acceptsImports, while a "gpx" file passes
        // with any front document and does not trigger the check that may speak to the user.
        if (row->needsCalibratedDocument ? !acceptsImports() : !front)
            return false;
        logType();
        if (readable())
            handled = front->model().performImportFile(path, *row->typeName, &importError);
    }

    const platform::Error error = importError.isNull() ? typeError : importError;
    // There are three endings: a handled file finishes with or without an error, an unhandled one
    // with an error finishes with it, and an unhandled one without goes back to the platform's
    // opening.
    if (!handled && error.isNull())
        return false;
    finish(error);
    return true;
}

bool MRDocumentController::importModelSnapshot(const QString &path, const std::shared_ptr<MyDocument> &front,
                                               const Finish &finish)
{
    platform::Error readError;
    const std::optional<QByteArray> data = readFile(path, &readError);
    if (!data) {
        finish(readError);
        return true;
    }
    // The marker is searched for in the raw bytes without parsing, so a property list that lacks
    // it is passed on to the platform's opening.
    if (!data->contains(ModelSnapshotMarker.toUtf8()))
        return false;
    platform::Error ignored;
    HVTrace(QStringLiteral("will import type: %1").arg(typeForContentsOfURL(QUrl::fromLocalFile(path), &ignored)));
    // The file is taken as a snapshot all the same, so that it does not open as a document;
    // without a front document there is nothing to replace.
    if (!front) {
        finish({});
        return true;
    }
    // The snapshot takes the place of the whole network: the user decides, on the window of the
    // document that would lose it.
    const std::weak_ptr<MRDocumentController> weakSelf =
        std::static_pointer_cast<MRDocumentController>(weak_from_this().lock());
    // This method returns before the user has answered. The lambda keeps the front document alive
    // until then, while the controller is held weakly.
    confirmReplacingNetworkBySnapshot(front, path, [weakSelf, path, front, finish](bool replace) {
        const auto self = weakSelf.lock();
        // The document may have been closed while the question was up, which counts as a no.
        // Keeping the network is no failure, so finish gets a null error.
        if (!replace || !self || front->isClosedOrCanceled()) {
            HVTrace(QStringLiteral("network kept: %1").arg(path));
            finish({});
            return;
        }
        self->replaceNetworkBySnapshot(path, front, finish);
    });
    return true;
}

void MRDocumentController::replaceNetworkBySnapshot(const QString &path, const std::shared_ptr<MyDocument> &front,
                                                    const Finish &finish)
{
    const std::shared_ptr<MRModelController> model = front->modelController();
    platform::Error error;
    // A document without a model controller fails like an unreadable snapshot. Where the model
    // gave no error, one naming the file takes its place, since a null error would pass for
    // success.
    if (!model || !model->replaceContentsByModelSnaphotFromPath(path, &error)) {
        finish(error.isNull() ? unreadableFileError(path, QStringLiteral("The file holds no readable network.")) : error);
        return;
    }
    HVTrace(QString::asprintf("%s: %d", "sections.count", int(model->sections().size())));
    if (MapView *view = front->mapView()) {
        const GeoPoint center = centerGeoPointForBounds(model->geoBounds());
        // A network without coordinates has no centre: the map stays where it is.
        if (HVIsValidGeoPoint(center))
            view->setCenterGeoPoint(center);
    }
    finish({});
}

void MRDocumentController::confirmReplacingNetworkBySnapshot(const std::shared_ptr<MyDocument> &document,
                                                             const QString &path, std::function<void(bool replace)> answer)
{
    const auto alert = UXDispatchingAlertView::alertViewWithTitle(
        localized(QStringLiteral("replaceNetworkBySnapshot")),
        localized(QStringLiteral("replaceNetworkBySnapshotDetail")).arg(QFileInfo(path).fileName()));
    // Answered once: by a button, or as Cancel when the alert is dismissed otherwise.
    const auto pending = std::make_shared<std::function<void(bool)>>(std::move(answer));
    // The callbacks share one pending answer. It is emptied before it is called: after reply(true)
    // from the button, a reply(false) from the dismissal finds nothing and returns.
    const auto reply = [pending](bool replace) {
        if (!*pending)
            return;
        const auto once = std::exchange(*pending, nullptr);
        once(replace);
    };
    alert->addDefaultButtonWithTitle(localized(QStringLiteral("replace")), [reply] { reply(true); });
    alert->addCancelButtonWithTitle(HVStringLocalizer::localize(QStringLiteral("cancel"), nullptr), [reply] { reply(false); });
    alert->showModalForWindow(document->windowForSheet(), [reply] { reply(false); });
}

void MRDocumentController::openFiles(const QStringList &paths, OpenFilesCompletion completionHandler)
{
    // What the batch has collected; once reported, later completions are dropped.
    struct Batch
    {
        QList<platform::DocumentPtr> documents;
        std::optional<platform::Error> firstError;
        bool reported = false;
    };
    const auto batch = std::make_shared<Batch>();
    const auto jobs = HVStackSemaphore::semaphore();
    jobs->setIdentifier(QStringLiteral("openFiles"));
    for (const QString &path : paths) {
        // Counted before the opening starts, because an import can complete inside the call below
        // and its pop has to find its push.
        jobs->push();
        openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true,
                                      [batch, jobs](const platform::DocumentPtr &document, bool, const platform::Error *error) {
                                          if (batch->reported)
                                              return;
                                          // The first error to arrive is kept, which need not
                                          // belong to the first path.
                                          if (error && !batch->firstError)
                                              batch->firstError = *error;
                                          // An import hands over its front document also when it
                                          // failed, and two files imported into one document list
                                          // it twice.
                                          if (document)
                                              batch->documents.append(document);
                                          jobs->pop();
                                      });
    }
    jobs->commitWithTimeout(OpenFilesTimeout, [batch, completionHandler](bool timedOut) {
        if (batch->reported)
            return;
        // Set before the completion handler is called, so an opening that ends from now on changes
        // nothing in the lists being reported.
        batch->reported = true;
        if (timedOut)
            HVTrace(QStringLiteral("reported %1 documents; later openings are not waited for").arg(batch->documents.size()));
        if (completionHandler)
            completionHandler(batch->documents, batch->firstError ? &*batch->firstError : nullptr);
    });
}

GeoPoint MRDocumentController::centerGeoPointForBounds(const GeoRect &bounds)
{
    return HVGeoRectGetCenter(bounds);
}
