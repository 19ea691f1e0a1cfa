#pragma once

#include "AppControllerServices.h"
#include "MRDocumentServices.h"
#include "MRHelpShowing.h"
#include "MRWebSiteShowing.h"

#include "HVWindowControllerDelegate.h"

#include "HVAppController.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Document.h"
#include "Platform/AppKit/DocumentController.h"
#include "Platform/Foundation/Error.h"

#include <QPointer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class MRRunLogDataStore;
class QWidget;
class TNDocument;
class TrackEditorController;
class TrackNetworkModelManager;

namespace platform {
class URLSession;
}

// The application's delegate: starts and stops the application in its fixed order, opens the
// last or the default route document, and takes the files and links handed to the application.
// Everything runs on the main thread.
class AppController : public HVAppController,
                      public platform::ApplicationDelegate,
                      public MRHelpShowing,
                      public MRWebSiteShowing,
                      public MRApplicationWindowShowing,
                      public MRLastLocationUpdating,
                      public HVWindowControllerDelegate
{
public:
    // The File menu's import and Devices commands, which the document the user worked in last
    // takes while a window of no document (the diary) is in front.
    static const QStringList &documentCommandsForwarded();
    // Enables a forwarded command as that document would; every other item as before.
    bool validateMenuItem(QAction *item) override;
    // The link scheme of the application: moravix://<path> opens the file at /<path>.
    static inline const QString URLScheme = QStringLiteral("moravix");
    static inline const QString DefaultDocumentName = QStringLiteral("Moravel.trail");
    // The crash reporter's identifier of the application (no service on this system uses it).
    static inline const QString CrashReporterIdentifier = QStringLiteral("3f1c8a9e6d2b47a0b5e4c7d9a1f02b6e");
    // The route document's file extension and the extensions imported into route documents.
    static inline const QString RouteDocumentExtension = QStringLiteral("trail");
    // Seconds from opening the track network to starting its cloud sync.
    static constexpr double CloudSyncStartDelay = 5.0;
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
    // Where start-up hands the track network's model manager on: the altitude-import
    // coordinator takes it once it exists; until then nobody does.
    using ModelManagerHandOver = std::function<void(const std::shared_ptr<TrackNetworkModelManager> &manager)>;
    void setAltitudeImportHandOver(ModelManagerHandOver handOver);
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

    void applicationDidFinishLaunching() override;
    void applicationDidFinishLaunching(const platform::Notification &notification) override;
    void checkMigrationOfDiaryModel();
    // Creates and opens the track network's document; an error of its opening or migration is
    // presented to the user.
    void setupTrackNetworkModel();
    // Hands the document's model manager to the altitude-import coordinator (the hook above).
    void handModelManagerToAltitudeCoordinator();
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
    // Yes on this platform: there is no menu bar without a window, so a process left without
    // windows could neither be used nor quit.
    bool applicationShouldTerminateAfterLastWindowClosed() override { return true; }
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

    // ---- Application commands: version check, links, help, helper applications, windows ----

    // The addresses the commands open or ask are settings, shipped with the web services' other
    // settings (GeoServiceSettings) as placeholders under ".example" that nothing is sent to
    // until an installation names a real server. The paths below each address are fixed.
    static inline const QString VersionCheckServerURLKey = QStringLiteral("MRVersionCheckServerURL");
    static inline const QString VersionCheckPath = QStringLiteral("/Moravel/MRVersionCheck.html");
    static inline const QString WebSiteURLKey = QStringLiteral("MRWebSiteURL");
    static inline const QString HelpBookPath = QStringLiteral("/mrv/HelpBook/__LANG__/pages/__PAGE__.html");
    static inline const QString HelpBookQuery = QStringLiteral("utm_source=moravel_app&utm_medium=CPC&utm_campaign=help");
    static inline const QString HelpDispatcherQuery = QStringLiteral("category=help&target=__TARGET__&lang=__LANG__");
    // The updater's own setting: the address of its list of releases.
    static inline const QString UpdaterFeedURLKey = QStringLiteral("SUFeedURL");
    static inline const QString FeedbackMailAddressKey = QStringLiteral("MRFeedbackMailAddress");
    // The recommendation mail leaves the recipient to the user.
    static inline const QString RecommendationMailRecipient = QStringLiteral("friend@example.com");

    static inline const QString LastVersionCheckKey = QStringLiteral("MRCheckVersionLastCheck");
    static inline const QString RunLogEntriesCountKey = QStringLiteral("MRRunLogEntriesCount");
    static inline const QString DocumentsSaveCountKey = QStringLiteral("MRDocumentsSaveCount");
    static inline const QString DocumentsSaveOriginKey = QStringLiteral("MRDocumentsSaveOrigin");
    // At most one version check in this many seconds.
    static constexpr double VersionCheckInterval = 86400.0;

    // The version check, at every change of internet reachability: once a day at most, sent
    // asynchronously; the answer is only logged. Nothing is sent while the preference
    // "MRCheckVersionAutomatically" is off or while the server's address is a placeholder.
    void pingStatistic(const QVariant &utilities);
    // The request pingStatistic sends now.
    QUrl versionCheckURL() const;
    // Whether the internet is reachable; when not and alert is true, the user is told first.
    bool isInternetAvailable(bool alert) override;
    void showNoInternertConnectionAlert();
    void checkInternetAvailable();
    // The coarse location of a saved document: "%ld-%ld" of the latitude and longitude cells,
    // "000-000" for the zero point; stored under "MRDocumentsSaveOrigin".
    void updateLastLocation(const GeoPoint &point) override;
    static QString coarseLocation(const GeoPoint &point);

    // Runs the helper program found on the PATH with the command as its arguments (no shell
    // reads them). Answers whether it started; the completion, when given, gets whether it
    // ended with exit status 0.
    bool sendScriptCommand(const QStringList &command, const QString &applicationName,
                           std::function<void(bool succeeded)> completion = {});

    void showWebSiteWithURL(const QString &address) override;
    QUrl dispatcherURLForHelpTarget(const QString &target) const;
    QUrl helpBookURLForPage(const QString &page);
    void showShortcuts(QObject *sender);
    void showTutorials(QObject *sender);
    void showFAQ(QObject *sender);
    void showForum(QObject *sender);
    void showWebSite(QObject *sender);
    void showNews(QObject *sender);
    void showOnlineHelp(QObject *sender);
    void showHelpForFAQAnchor(const QString &anchor) override;
    void showHelpForHelpAnchor(const QString &page);
    // The sender's "tag": a help page, else an entry of the questions; other tags do nothing.
    void showHelpForHelpButton(QObject *sender);
    static const QHash<QString, QString> &helpPageForTag();
    static const QHash<QString, QString> &faqAnchorForTag();
    QUrl sendToFriendURL();
    QUrl sendFeedbackURL();
    void sendToFriend(QObject *sender);
    void sendFeedback(QObject *sender);
    QUrl updaterFeedURL() const;
    void showVersionHistory(QObject *sender);
    void showReleaseNotes(QObject *sender);
    void showPreferencePanel(QObject *sender);
    // The shared About window, in front.
    void showAboutWindow(QObject *sender);

    void showDiaryWindow(QObject *sender) override;
    // The diary's web log from any window: the diary comes to the front and publishes (its
    // sheet) or shows the preview.
    void publishBlogEntriesForWeb(QObject *sender);
    void previewBlogEntriesForWeb(QObject *sender);
    void showTrainingPlan(QObject *sender) override;
    void showTrackEditorPanel(platform::Object *sender) override;
    void windowControllerWillClose(HVWindowController *controller) override;
    void windowControllerDidClose(HVWindowController *controller) override;

    std::shared_ptr<MRRunLogDataStore> sharedRunLogDataStore() const;
    std::shared_ptr<platform::DocumentController> sharedDocumentController() const;
    const std::shared_ptr<TNDocument> &trackNetworkDocument() const { return _trackNetworkDocument; }
    TrackEditorController *trackEditorController() const { return _trackEditorController; }

    // Menu items with the generic action perform the action named by their title as it
    // stands, with a colon: "showFAQ" performs "showFAQ:", "export_" performs "export_:".
    void recursiveCollectMenuItemActions(QMenu *menu) override;
    // A file operation reporting here stops at its first error, which is logged.
    bool fileManagerShouldProceedAfterError(const QVariantMap &errorInfo);

private:
    void showError(const platform::Error &error);
    // Tells the user that this build has no such window (logged under the name).
    void showWindowNotAvailable(const QString &window);
    // Opens the link in the user's browser or mail program.
    static void openURL(const QUrl &url);
    // The setting's text: the user's own value, else the shipped one.
    static QString setting(const QString &key);
    void askToOpenLinkedFile(const QString &path);

    std::function<platform::DocumentPtr()> _routeDocumentFactory;
    std::shared_ptr<AppControllerActivityStores> _activityStores;
    std::shared_ptr<TNDocument> _trackNetworkDocument;
    ModelManagerHandOver _altitudeImportHandOver;
    std::shared_ptr<AppControllerOutsideServices> _outsideServices;
    int _debugUnitTestCount = 0;
    bool _observesInternet = false;
    std::shared_ptr<platform::URLSession> _versionCheckSession;
    // Owned; deleted later, as the editor reports its closing from inside its own close().
    TrackEditorController *_trackEditorController = nullptr;
};
