#pragma once

#include "GeoUtils.h"

#include "Platform/AppKit/DocumentController.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class MyDocument;

// The application's document controller. Every file that reaches the application passes
// openDocumentWithContentsOfURL: the file's extension decides whether it is imported into the
// front route document or becomes a document of its own through the platform's standard
// opening. The controller also opens several files as one batch and gives the first route
// document of a fresh installation its default path.
//
// Main thread only.
class MRDocumentController : public platform::DocumentController
{
public:
    // Set in the user information of an error the controller has presented before passing it on.
    static inline const QString ErrorPresentedKey = QStringLiteral("MRErrorPresented");

    // Called with the documents the files went to and the first error met (nullptr without).
    using OpenFilesCompletion =
        std::function<void(const QList<platform::DocumentPtr> &documents, const platform::Error *error)>;

    // A batch stops waiting for openings after this many seconds and reports what finished.
    static constexpr double OpenFilesTimeout = 10.0;
    // Property lists holding this text are model snapshots.
    static inline const QString ModelSnapshotMarker = QStringLiteral("MRModelSnapshot");
    // The name of the default document in the application-support folder.
    static inline const QString DefaultDocumentName = QStringLiteral("Moravel.trail");
    // The strings table of the controller's texts.
    static inline const QString StringsTable = QStringLiteral("MRDocumentController");

    MRDocumentController();
    ~MRDocumentController() override;

    // The application's shared document controller. While the shared one is still the
    // platform's plain controller, a new MRDocumentController takes its place with its types and
    // documents, so that the one the application runs with is always this class.
    static std::shared_ptr<MRDocumentController> sharedMRDocumentController();

    // ---- Documents ----

    // The document that imports go to, set by a route document before it hands files over;
    // cleared after each file this controller imports or fails itself.
    const platform::DocumentPtr &targetDocument() const { return _targetDocument; }
    void setTargetDocument(const platform::DocumentPtr &document) { _targetDocument = document; }
    // targetDocument when set, else currentDocument.
    platform::DocumentPtr frontDocument() const;
    // The document of the main window; under a window of no document (the diary), the document
    // whose window was main last while it is still open; else the only open document; else
    // nullptr.
    platform::DocumentPtr currentDocument() const override;
    // The application object's delegate.
    static std::shared_ptr<platform::Object> appController();
    // Adds the document. On a fresh installation (no last opened document in the defaults, no
    // default document on disk) a document without a file becomes the default document and is
    // saved there at once.
    void addDocument(const platform::DocumentPtr &document) override;

    // ---- Opening ----

    // Imports the file into the front document when its extension and content ask for it,
    // else hands it to the standard opening. The completion (required) runs once; after an
    // import it gets the front document, NO and the error, which has been presented already.
    void openDocumentWithContentsOfURL(const QUrl &url, bool displayDocument, OpenCompletion completion) override;
    // Opens each path in order, shown, and calls the completion (optional) once the last of them
    // completed, or after OpenFilesTimeout with those that did; later completions are dropped.
    void openFiles(const QStringList &paths, OpenFilesCompletion completionHandler);

    // The point a map is centred on to show the bounds: halfway between the corners;
    // HVZeroGeoPoint for the zero rect.
    static GeoPoint centerGeoPointForBounds(const GeoRect &bounds);

protected:
    // Asks on the document's window whether the snapshot in the file may replace the whole
    // network; the answer (true: replace) arrives once, later, from the event loop.
    virtual void confirmReplacingNetworkBySnapshot(const std::shared_ptr<MyDocument> &document, const QString &path,
                                                   std::function<void(bool replace)> answer);

private:
    using Finish = std::function<void(const platform::Error &error)>;

    // Whether the file was taken as an import; when it was, finish runs once (maybe later).
    bool importFile(const QString &path, const std::shared_ptr<MyDocument> &front, const Finish &finish);
    bool importModelSnapshot(const QString &path, const std::shared_ptr<MyDocument> &front, const Finish &finish);
    void replaceNetworkBySnapshot(const QString &path, const std::shared_ptr<MyDocument> &front, const Finish &finish);

    platform::DocumentPtr _targetDocument;
    // The document whose window became main last, followed through the platform's notification.
    std::weak_ptr<platform::Document> _lastMainDocument;
    quint64 _becameMainObserver = 0;
};
