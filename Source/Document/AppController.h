#pragma once

#include "AppControllerServices.h"

#include "HVAppController.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Document.h"
#include "Platform/AppKit/DocumentController.h"
#include "Platform/Foundation/Error.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

// The application's delegate: starts and stops the application in its fixed order, opens the
// last or the default route document, and takes the files and links handed to the application.
// Everything runs on the main thread.
class AppController : public HVAppController, public platform::ApplicationDelegate
{
public:
    // The link scheme of the application: moravix://<path> opens the file at /<path>.
    static inline const QString URLScheme = QStringLiteral("moravix");
    static inline const QString DefaultDocumentName = QStringLiteral("Moravel.trail");
    // The crash reporter's identifier of the application (no service on this system uses it).
    static inline const QString CrashReporterIdentifier = QStringLiteral("3f1c8a9e6d2b47a0b5e4c7d9a1f02b6e");
    // The route document's file extension and the extensions imported into route documents.
    static inline const QString RouteDocumentExtension = QStringLiteral("trail");
    static const QStringList &importExtensions();

    static platform::ClassRegistration<AppController, HVAppController> &classRegistration();

    AppController();
    ~AppController() override;

    // Once per process, before the controller is made: registers and migrates the defaults and
    // registers the value transformer "kilometerFromMeter".
    static void initialize();

    // ---- Parts built elsewhere ----

    // The route document class: makes a new route document. Without it no route document opens.
    void setRouteDocumentFactory(std::function<platform::DocumentPtr()> factory);
    void setActivityStores(std::shared_ptr<AppControllerActivityStores> stores);
    void setTrackNetwork(std::shared_ptr<AppControllerTrackNetwork> network);
    void setOutsideServices(std::shared_ptr<AppControllerOutsideServices> services);
    // The application's document types: route documents and the exchange files that open as
    // one made by the first factory, then the types only imported, made by the second.
    static QList<platform::DocumentType> documentTypes(const std::function<platform::DocumentPtr()> &routeDocumentFactory,
                                                       const std::function<platform::DocumentPtr()> &importOnlyFactory);
    // Declares the application's document types to the shared document controller.
    void registerDocumentTypes();

    // ---- Launching ----

    void awakeFromNib() override;
    void optionallyShowDebugMenu();
    void setupLocalisation();
    // The developer-test hook: does nothing (counted, for the launch argument "-HVRunTests").
    void debugUnitTest(QObject *sender);
    int debugUnitTestCount() const { return _debugUnitTestCount; }
    // The version check's hook for changes of internet reachability.
    void pingStatistic(const QVariant &utilities);

    void applicationDidFinishLaunching() override;
    void applicationDidFinishLaunching(const platform::Notification &notification) override;
    void checkMigrationOfDiaryModel();
    void setupTrackNetworkModel();
    void restoreLastSavedDocument();
    void openDefaultDocument();
    void runTests() {}

    // ---- Files and links ----

    // application:openFiles: the first route document alone, else every file into the front
    // document (an untitled one is made first when there is none).
    void openFiles(const QStringList &paths) override;
    bool openFileWithoutUI(const QString &path);
    // The get-URL event: a text beginning with "db-" is ignored; others are links.
    void openURLText(const QString &text) override;
    // A "moravix" link names a file: its path is decoded, only files of the application's types
    // are taken, and the user is asked before the file opens.
    void openSchemeURL(const QUrl &url);
    // The file a link names (decoded, made clean); null for a link that names none.
    static QString pathForSchemeURL(const QUrl &url);
    // Whether the file is of a type the application opens or imports.
    static bool isKnownFileType(const QString &path);

    // ---- Helper applications ----

    // Whether a program of that name is found on the PATH; false for an empty name.
    static bool supportApplicationInstalled(const QString &applicationName);

    // ---- Outside services' questions ----

    QString logForCrashReport() const;
    QWidget *mainWindowForCrashReporter();
    QVariantMap feedParametersForUpdater();

    // ---- Quitting and windows ----

    TerminateReply applicationShouldTerminate() override;
    void applicationWillTerminate() override;
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }
    bool applicationShouldOpenUntitledFile() const { return false; }
    // A bare later launch: with no document the last or default document opens, else the
    // windows come to front.
    bool applicationShouldHandleReopen(bool hasVisibleWindows) override;

    // The window of the front document, or nullptr.
    QWidget *windowForSheet() const;
    // The document files go to: the current document, else the only open one.
    platform::DocumentPtr frontDocument() const;
    // Opens every path (shown) and calls back with the documents and the first error.
    void openFilesWithCompletion(const QStringList &paths,
                                 std::function<void(const QList<platform::DocumentPtr> &, const platform::Error *)> completion);

    QString localizedStringForKey(const QString &key) override;
    // A text of the strings table "AppController".
    static QString localizedAppControllerString(const QString &key);

    // ---- Developer tests (AppController+TestCases.cpp) ----

    // A self-test of the platform services the application relies on: a program found on the
    // PATH ("sh") and one that is not, and the counting of lists and sets. Answers true or raises
    // the failed assertion.
    bool unitTestApplication();
    // Runs the route document's test case on the document of the file (opened and shown), or on
    // a new untitled document when the path is null; a path where no file is does nothing.
    void unitTestWithDocument(const QString &path, const QString &selector);

private:
    void showError(const platform::Error &error);
    void askToOpenLinkedFile(const QString &path);

    std::function<platform::DocumentPtr()> _routeDocumentFactory;
    std::shared_ptr<AppControllerActivityStores> _activityStores;
    std::shared_ptr<AppControllerTrackNetwork> _trackNetwork;
    std::shared_ptr<AppControllerOutsideServices> _outsideServices;
    int _debugUnitTestCount = 0;
    bool _observesInternet = false;
};
