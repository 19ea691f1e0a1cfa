#include "AppController.h"
#include "MRHelperApplicationsManager.h"

#include "MRDocumentController.h"
#include "MRDocumentTypes.h"
#include "MRRouteDocumentInterfaces.h"
#include "PreferenceController.h"

#include "SidePanels/TrackEditorController.h"
#include "TNCloudKitSyncCoordinator.h"
#include "TNDocument.h"
#include "TNDocumentImportCoordinator.h"
#include "TrackNetworkModelManager.h"

#include "Application+HVKitCore.h"
#include "Bundle+MRKitAdditions.h"
#include "HVApplication.h"
// The launch-path controller's header keeps a QPointer to a message box it only declares.
#include <QMessageBox>

#include "HVApplicationLaunchPathController.h"
#include "HVApplicationLocalizer.h"
#include "HVInternetUtilities.h"
#include "HVStringLocalizer.h"
#include "HVTraceLog.h"
#include "HVUsageStatistic.h"
#include "LocalizedLengthTransformer.h"
#include "UXDispatchingAlertView.h"

#include "Platform/AppKit/ActionTarget.h"
#include "Platform/AppKit/DocumentController.h"
#include "Platform/AppKit/ResponderChain.h"
#include "Platform/AppKit/WindowController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/ValueTransformer.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QStandardPaths>

namespace AppControllerRegistration {
const bool registered = (AppController::classRegistration(), true);
// The platform's error of an operation the user cancelled.
constexpr qint64 UserCancelledError = 3072;
} // namespace AppControllerRegistration

platform::ClassRegistration<AppController, HVAppController> &AppController::classRegistration()
{
    static auto registration =
        platform::ClassRegistration<AppController, HVAppController>(QStringLiteral("AppController"))
            .operation(QStringLiteral("pingStatistic:"),
                       [](AppController &self, const QVariant &utilities) { self.pingStatistic(utilities); })
            .operation(QStringLiteral("debugUnitTest:"), [](AppController &self, const QVariant &) { self.debugUnitTest(nullptr); });
    // The commands of menu items, help buttons and documents, with their sender.
    using Command = void (AppController::*)(QObject *);
    const std::pair<const char *, Command> commands[] = {
        {"showShortcuts:", &AppController::showShortcuts},
        {"showTutorials:", &AppController::showTutorials},
        {"showFAQ:", &AppController::showFAQ},
        {"showForum:", &AppController::showForum},
        {"showWebSite:", &AppController::showWebSite},
        {"showNews:", &AppController::showNews},
        {"showOnlineHelp:", &AppController::showOnlineHelp},
        {"showHelpForHelpButton:", &AppController::showHelpForHelpButton},
        {"sendToFriend:", &AppController::sendToFriend},
        {"sendFeedback:", &AppController::sendFeedback},
        {"showVersionHistory:", &AppController::showVersionHistory},
        {"showReleaseNotes:", &AppController::showReleaseNotes},
        {"showPreferencePanel:", &AppController::showPreferencePanel},
        {"showDiaryWindow:", &AppController::showDiaryWindow},
        {"publishBlogEntriesForWeb:", &AppController::publishBlogEntriesForWeb},
        {"previewBlogEntriesForWeb:", &AppController::previewBlogEntriesForWeb},
        {"showTrainingPlan:", &AppController::showTrainingPlan},
        {"showAboutWindow:", &AppController::showAboutWindow},
    };
    static const bool commandsRegistered = [&commands] {
        for (const auto &entry : commands) {
            const auto command = entry.second;
            registration.operation(QString::fromLatin1(entry.first), [command](AppController &self, const QVariant &sender) {
                (self.*command)(sender.value<QObject *>());
            });
        }
        registration.operation(QStringLiteral("showTrackEditorPanel:"),
                               [](AppController &self, const QVariant &) { self.showTrackEditorPanel(nullptr); });
        for (const QString &action : documentCommandsForwarded()) {
            registration.operation(action, [action](AppController &self, const QVariant &sender) {
                if (const platform::DocumentPtr document = self.frontDocument()) {
                    const platform::ActionTarget target(std::static_pointer_cast<platform::Object>(document));
                    if (target.respondsToAction(action))
                        target.performAction(action, sender.value<QObject *>());
                }
            });
        }
        return true;
    }();
    Q_UNUSED(commandsRegistered)
    return registration;
}

const QStringList &AppController::documentCommandsForwarded()
{
    static const QStringList actions{
        QStringLiteral("importFromFile:"),
        QStringLiteral("sendGPXToGPSUnit:"),
        QStringLiteral("importWorkoutsFromGPSUnit:"),
        QStringLiteral("importWorkoutsFromiPhone:"),
        QStringLiteral("importWorkoutsWithDeviceSync:"),
        QStringLiteral("importWorkoutsFromGarminDevice:"),
        QStringLiteral("importWorkoutsFromSuuntoDevice:"),
        QStringLiteral("importWorkoutsFromSuunto2Device:"),
        QStringLiteral("importWorkoutsFromiPod:"),
        QStringLiteral("importWorkoutsFromPaceLedger:"),
        QStringLiteral("importWorkoutsFromNikePlus:"),
        QStringLiteral("sendKMLToGoogleEarth:"),
        QStringLiteral("launchHelperApplication:"),
    };
    return actions;
}

bool AppController::validateMenuItem(QAction *item)
{
    const QString action = platform::ResponderChain::itemAction(item);
    if (!documentCommandsForwarded().contains(action))
        return HVAppController::validateMenuItem(item);
    const platform::DocumentPtr document = frontDocument();
    if (!document)
        return false;
    if (auto *validation = dynamic_cast<platform::MenuItemValidation *>(document.get()))
        return validation->validateMenuItem(item);
    return true;
}

const QStringList &AppController::importExtensions()
{
    static const QStringList extensions{
        QStringLiteral("gpx"),  QStringLiteral("kml"),    QStringLiteral("tcx"),  QStringLiteral("fit"),
        QStringLiteral("pwx"),  QStringLiteral("xml"),    QStringLiteral("fitlog"), QStringLiteral("json"),
        QStringLiteral("hrm"),  QStringLiteral("csv"),    QStringLiteral("gtc"),  QStringLiteral("garmin301"),
        QStringLiteral("plist"),
    };
    return extensions;
}

AppController::AppController()
    : _activityStores(std::make_shared<AppControllerActivityStores>())
    , _outsideServices(std::make_shared<AppControllerOutsideServices>())
{
    classRegistration();
    // registerURLScheme: links reach the controller from before launching finishes on.
    platform::Application::setURLSchemes({URLScheme});
    // Closing the last window never ends the event loop by itself: when it should quit, the quit
    // runs the whole sequence (applicationShouldTerminateAfterLastWindowClosed).
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

AppController::~AppController()
{
    if (_observesInternet)
        HVInternetUtilities::sharedInstance()->removeObserver(this);
    if (_trackEditorController) {
        _trackEditorController->setDelegate(nullptr);
        _trackEditorController->close();
        delete _trackEditorController;
    }
}

void AppController::initialize()
{
    PreferenceController::registerPreferences();
    platform::ValueTransformer::setValueTransformer(std::make_shared<LocalizedLengthTransformer>(),
                                                    QStringLiteral("kilometerFromMeter"));
}

void AppController::setRouteDocumentFactory(std::function<platform::DocumentPtr()> factory)
{
    _routeDocumentFactory = std::move(factory);
}

void AppController::setActivityStores(std::shared_ptr<AppControllerActivityStores> stores)
{
    _activityStores = stores ? std::move(stores) : std::make_shared<AppControllerActivityStores>();
}

void AppController::setAltitudeImportHandOver(ModelManagerHandOver handOver)
{
    _altitudeImportHandOver = std::move(handOver);
}

void AppController::setOutsideServices(std::shared_ptr<AppControllerOutsideServices> services)
{
    _outsideServices = services ? std::move(services) : std::make_shared<AppControllerOutsideServices>();
}

QList<platform::DocumentType> AppController::documentTypes(const std::function<platform::DocumentPtr()> &routeDocumentFactory,
                                                          const std::function<platform::DocumentPtr()> &importOnlyFactory)
{
    using platform::DocumentType;
    // Route documents, and the exchange files that open as a new route document importing them.
    QList<DocumentType> types{
        {MRDefaultDocumentType, {RouteDocumentExtension}, DocumentType::Role::Editor, routeDocumentFactory},
        {MRGPXDocumentType, {QStringLiteral("gpx")}, DocumentType::Role::Viewer, routeDocumentFactory},
        {MRKMLDocumentType, {QStringLiteral("kml")}, DocumentType::Role::Viewer, routeDocumentFactory},
        {MRGarminHistoryDocumentType, {QStringLiteral("tcx")}, DocumentType::Role::Viewer, routeDocumentFactory},
    };
    // Files only imported into a route document.
    const std::pair<QString, QStringList> importOnly[] = {
        {MRSnapshotDocumentType, {QStringLiteral("plist")}},
        {MRGarminFITDocumentType, {QStringLiteral("fit")}},
        {MRTrainingPeaksDocumentType, {QStringLiteral("pwx")}},
        {MRGarminGTCStoreType, {QStringLiteral("gtc")}},
        {MRGarmin301DocumentType, {QStringLiteral("garmin301")}},
        {MRPolarHRMWorkoutDocumentType, {QStringLiteral("hrm")}},
        {MRGenericXMLWorkoutDocumentType, {QStringLiteral("xml"), QStringLiteral("fitlog")}},
        {MRCSVHRMWorkoutDocumentType, {QStringLiteral("csv")}},
        {MRiPodWorkoutDocumentType, {QStringLiteral("json")}},
    };
    for (const auto &[name, extensions] : importOnly)
        types.append({name, extensions, DocumentType::Role::None, importOnlyFactory});
    return types;
}

void AppController::registerDocumentTypes()
{
    // The application's documents go through its own controller, which imports files into the
    // front document; installed here, before any document opens.
    const std::shared_ptr<MRDocumentController> controller = MRDocumentController::sharedMRDocumentController();
    for (const platform::DocumentType &type : documentTypes(_routeDocumentFactory, {}))
        controller->registerDocumentType(type);
}

// ---- Launching ----

void AppController::awakeFromNib()
{
    HVAppController::awakeFromNib();
    optionallyShowDebugMenu();
    setupLocalisation();
    const QString version =
        platform::Bundle::main().objectForInfoDictionaryKey(platform::Bundle::ShortVersionKey).toString();
    HVTrace(QStringLiteral("\n\n======================\nStartup build: %1\n======================\n\n").arg(version));
    for (const QString &argument : QCoreApplication::arguments()) {
        if (argument == QLatin1String("-HVRunTests"))
            debugUnitTest(nullptr);
    }
    const auto self = std::static_pointer_cast<AppController>(shared_from_this());
    HVInternetUtilities::sharedInstance()->addObserver(self, QStringLiteral("pingStatistic:"));
    _observesInternet = true;
    HVUsageStatistic::addSharedCountForCategory(HVStringLocalizer::localize(QStringLiteral("usageloc"), this));
}

void AppController::optionallyShowDebugMenu()
{
    if (platform::debugEnabled())
        return;
    QMenu *menu = platform::Application::mainMenu();
    for (QAction *item : menu->actions()) {
        if (item->text() == QLatin1String("developer")) {
            menu->removeAction(item);
            if (QMenu *submenu = item->menu())
                submenu->deleteLater();
            item->deleteLater();
            return;
        }
    }
}

void AppController::setupLocalisation()
{
    HVApplicationLocalizer::localizeMenu(platform::Application::mainMenu(), this);
}

void AppController::debugUnitTest(QObject *)
{
    ++_debugUnitTestCount;
}

void AppController::applicationDidFinishLaunching()
{
    applicationDidFinishLaunching(platform::Notification{});
}

void AppController::applicationDidFinishLaunching(const platform::Notification &notification)
{
    HVAppController::applicationDidFinishLaunching(notification);
    HVApplicationLaunchPathController::sharedController()->start();
    _outsideServices->installCrashReporter(CrashReporterIdentifier);
    _outsideServices->setUpdaterDelegate(this);
    _outsideServices->startUsageSession();
    checkMigrationOfDiaryModel();
    setupTrackNetworkModel();
    handModelManagerToAltitudeCoordinator();
    restoreLastSavedDocument();
    runTests();
}

void AppController::checkMigrationOfDiaryModel()
{
    if (!_activityStores->requiresMigration() || _activityStores->requiresInitialisation())
        return;
    auto alert = UXDispatchingAlertView::alertViewWithTitle(
        localizedAppControllerString(QStringLiteral("requiresDiaryMigration")),
        QStringLiteral("%1\n\n%2").arg(localizedAppControllerString(QStringLiteral("requiresDiaryMigrationDetail")),
                                        localizedAppControllerString(QStringLiteral("requiresDiaryMigrationNotes"))));
    const std::weak_ptr<AppController> weakSelf = std::static_pointer_cast<AppController>(shared_from_this());
    alert->addDefaultButtonWithTitle(HVStringLocalizer::localize(QStringLiteral("OK"), nullptr), [weakSelf] {
        const auto self = weakSelf.lock();
        if (!self || !self->_activityStores->requiresMigration())
            return;
        auto *document = MRRouteDocumentInterfaces(self->frontDocument().get()).progress;
        if (document && self->_activityStores->migrationIsTimeConsuming())
            document->showProgressIndication(true, QStringLiteral("updatingCoreComponents"));
        try {
            self->_activityStores->migrate();
        } catch (...) {
            if (HVApplication *application = HVApplication::sharedApplication())
                application->showAlertWithException(std::current_exception());
            else
                platform::systemLog(platform::describeException(std::current_exception()));
        }
        if (document)
            document->showProgressIndication(false, QString());
    });
    alert->addAlternateButtonWithTitle(HVStringLocalizer::localize(QStringLiteral("releaseNotes"), nullptr), [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->showReleaseNotes(nullptr);
    });
    alert->addCancelButtonWithTitle(HVStringLocalizer::localize(QStringLiteral("quit"), nullptr),
                                    [] { platform::Application::terminate(); });
    alert->show();
}

void AppController::setupTrackNetworkModel()
{
    _trackNetworkDocument = std::make_shared<TNDocument>();
    _trackNetworkDocument->configureMainDocument([](const platform::Error &error) {
        if (!error)
            return;
        HVLogError(error);
        platform::Application::presentError(error, platform::Application::mainWindow());
    });
    // Files imported into the network go through the shared import coordinator, into this
    // document's store; a network that could not be opened has no manager to give.
    if (const auto manager = _trackNetworkDocument->modelManager()) {
        TNDocumentImportCoordinator::sharedCoordinator()->setModelManager(manager);
        // Its landmarks and routes follow the user to other machines through the cloud database
        // of the settings; the sync begins once the launch has settled. A network opened anew
        // (the earlier one closed) gets a sync of its own.
        std::shared_ptr<TNCloudKitSyncCoordinator> sync = TNCloudKitSyncCoordinator::sharedCoordinator();
        if (sync->document() && sync->document() != _trackNetworkDocument) {
            sync->dispose();
            sync = TNCloudKitSyncCoordinator::create();
            TNCloudKitSyncCoordinator::setSharedCoordinator(sync);
        }
        sync->startWithDocument(_trackNetworkDocument, CloudSyncStartDelay);
    }
}

void AppController::handModelManagerToAltitudeCoordinator()
{
    // A network that could not be opened has no manager; its error was presented.
    if (_altitudeImportHandOver && _trackNetworkDocument && _trackNetworkDocument->modelManager())
        _altitudeImportHandOver(_trackNetworkDocument->modelManager());
}

void AppController::restoreLastSavedDocument()
{
    if (frontDocument())
        return;
    if (!_routeDocumentFactory) {
        platform::systemLog(QStringLiteral("no route document class: no document opens"));
        return;
    }
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    const bool openLast = defaults.boolForKey(MRAtStartupOpenLastDocumentKey);
    const QString path = defaults.objectForKey(MRPathToLastOpenedDocument).toString();
    if (openLast && !path.isEmpty() && QFileInfo::exists(path)) {
        platform::systemLog(QStringLiteral("open last document: %1").arg(path));
        const std::weak_ptr<AppController> weakSelf = std::static_pointer_cast<AppController>(shared_from_this());
        platform::DocumentController::sharedDocumentController()->openDocumentWithContentsOfURL(
            QUrl::fromLocalFile(path), true, [weakSelf](const platform::DocumentPtr &, bool, const platform::Error *error) {
                if (!error)
                    return;
                HVLogError(*error);
                if (const auto self = weakSelf.lock())
                    self->openDefaultDocument();
            });
        return;
    }
    openDefaultDocument();
}

void AppController::openDefaultDocument()
{
    const QString folder = MRKitAdditions::applicationSupportFolder(platform::Bundle::main());
    const QString path = QDir(folder).filePath(DefaultDocumentName);
    platform::systemLog(QStringLiteral("open default document: %1").arg(path));
    const std::shared_ptr<platform::DocumentController> controller = platform::DocumentController::sharedDocumentController();
    if (QFileInfo::exists(path)) {
        const std::weak_ptr<AppController> weakSelf = std::static_pointer_cast<AppController>(shared_from_this());
        controller->openDocumentWithContentsOfURL(
            QUrl::fromLocalFile(path), true, [weakSelf](const platform::DocumentPtr &, bool, const platform::Error *error) {
                if (!error)
                    return;
                HVLogError(*error);
                const auto self = weakSelf.lock();
                if (!self)
                    return;
                // The user goes on in a new document, saved where they choose: the damaged file
                // stays as it is, for them or for a later version to read. The new window is
                // made before the alert, so the alert has a window to stand on.
                platform::Error untitledError;
                if (!platform::DocumentController::sharedDocumentController()->openUntitledDocumentAndDisplay(true, &untitledError))
                    HVLogError(untitledError);
                self->showError(*error);
            });
        return;
    }
    platform::Error error;
    platform::DocumentPtr document = controller->openUntitledDocumentAndDisplay(true, &error);
    // The document controller gives a first document its file as it adds it; written once.
    if (document && document->fileURL() == QUrl::fromLocalFile(path) && QFileInfo::exists(path))
        return;
    if (document) {
        QDir().mkpath(folder);
        document->setFileURL(QUrl::fromLocalFile(path));
        document->setFileType(MRDefaultDocumentType);
        if (document->writeToURL(document->fileURL(), MRDefaultDocumentType, &error))
            return;
    }
    HVLogError(error);
    showError(error);
}

void AppController::showError(const platform::Error &error)
{
    // A read the user cancelled, or one whose own alert has told why, says nothing more.
    if (error.domain() == platform::Error::CocoaDomain && error.code() == AppControllerRegistration::UserCancelledError)
        return;
    // An import error the document controller has shown already is shown once.
    if (error.userInfo().value(MRDocumentController::ErrorPresentedKey).toBool())
        return;
    UXDispatchingAlertView::alertViewWithError(error)->show();
}

// ---- Files and links ----

void AppController::openFiles(const QStringList &paths)
{
    for (const QString &path : paths) {
        if (QFileInfo(path).suffix().toLower() == RouteDocumentExtension) {
            // A route document opens alone; the rest of the call is dropped. A file that cannot
            // be opened says why: without a window of its own the user would see nothing at all.
            const std::weak_ptr<AppController> weakSelf = std::static_pointer_cast<AppController>(shared_from_this());
            openFilesWithCompletion({path}, [weakSelf](const QList<platform::DocumentPtr> &, const platform::Error *error) {
                if (!error)
                    return;
                HVLogError(*error);
                if (const auto self = weakSelf.lock())
                    self->showError(*error);
            });
            return;
        }
    }
    if (!frontDocument()) {
        platform::Error ignored;
        platform::DocumentController::sharedDocumentController()->openUntitledDocumentAndDisplay(true, &ignored);
    }
    const std::weak_ptr<AppController> weakSelf = std::static_pointer_cast<AppController>(shared_from_this());
    openFilesWithCompletion(paths, [weakSelf](const QList<platform::DocumentPtr> &, const platform::Error *error) {
        if (error) {
            if (const auto self = weakSelf.lock())
                self->showError(*error);
        }
    });
}

void AppController::openFilesWithCompletion(
    const QStringList &paths, std::function<void(const QList<platform::DocumentPtr> &, const platform::Error *)> completion)
{
    // Imports may complete after this returns (a question to the user): the batch of the
    // document controller waits for them.
    MRDocumentController::sharedMRDocumentController()->openFiles(paths, std::move(completion));
}

bool AppController::openFileWithoutUI(const QString &path)
{
    platform::systemLog(QStringLiteral("open: %1").arg(path));
    return true;
}

void AppController::openURLText(const QString &text)
{
    if (text.startsWith(QLatin1String("db-")))
        return;
    openSchemeURL(QUrl(text));
}

QString AppController::pathForSchemeURL(const QUrl &url)
{
    if (url.scheme().compare(URLScheme, Qt::CaseInsensitive) != 0)
        return {};
    // moravix://tmp/Run.trail names /tmp/Run.trail: the host is the first folder.
    const QString text = url.toString(QUrl::FullyEncoded);
    const QString prefix = URLScheme + QStringLiteral("://");
    if (!text.startsWith(prefix, Qt::CaseInsensitive))
        return {};
    const QString decoded = QUrl::fromPercentEncoding(text.mid(prefix.size()).toUtf8());
    if (decoded.isEmpty() || decoded.contains(QChar(0)))
        return {};
    return QDir::cleanPath(QLatin1Char('/') + decoded);
}

bool AppController::isKnownFileType(const QString &path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    return extension == RouteDocumentExtension || importExtensions().contains(extension);
}

bool AppController::supportApplicationInstalled(const QString &applicationName)
{
    return MRHelperApplicationsManager::supportApplicationInstalled(applicationName);
}

void AppController::openSchemeURL(const QUrl &url)
{
    if (url.scheme().compare(URLScheme, Qt::CaseInsensitive) != 0)
        return;
    const QString path = pathForSchemeURL(url);
    // A link comes from outside (a web page, a mail): it opens only files the application
    // knows, and only once the user agreed.
    if (path.isEmpty() || !isKnownFileType(path)) {
        platform::systemLog(QStringLiteral("ignored link: %1").arg(url.toString()));
        return;
    }
    askToOpenLinkedFile(path);
}

void AppController::askToOpenLinkedFile(const QString &path)
{
    auto alert = UXDispatchingAlertView::alertViewWithTitle(
        localizedAppControllerString(QStringLiteral("openLinkedFile")),
        localizedAppControllerString(QStringLiteral("openLinkedFileDetail")).arg(path));
    const std::weak_ptr<AppController> weakSelf = std::static_pointer_cast<AppController>(shared_from_this());
    alert->addDefaultButtonWithTitle(localizedAppControllerString(QStringLiteral("open")), [weakSelf, path] {
        if (const auto self = weakSelf.lock())
            self->openFiles({path});
    });
    alert->addCancelButtonWithTitle(HVStringLocalizer::localize(QStringLiteral("cancel"), nullptr), [] {});
    alert->show();
}

// ---- Outside services' questions ----

QString AppController::logForCrashReport() const
{
    QFile file(HVKitCore::logfilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QWidget *AppController::mainWindowForCrashReporter()
{
    QWidget *window = windowForSheet();
    if (auto *controller = qobject_cast<platform::WindowController *>(window)) {
        controller->makeFirstResponder(nullptr);
        controller->makeKeyAndOrderFront();
    }
    return window;
}

QVariantMap AppController::feedParametersForUpdater()
{
    return _outsideServices->systemUsageData();
}

// ---- Quitting and windows ----

AppController::TerminateReply AppController::applicationShouldTerminate()
{
    if (_activityStores->runLogStoreShouldTerminate() == TerminateReply::TerminateCancel)
        return TerminateReply::TerminateCancel;
    return _activityStores->activityStoreShouldTerminate();
}

void AppController::applicationWillTerminate()
{
    platform::UserDefaults::standard().synchronize();
    HVUsageStatistic::sharedInstance()->synchronize();
    _outsideServices->stopUsageSession();
}

bool AppController::applicationShouldHandleReopen(bool)
{
    if (!frontDocument() && platform::DocumentController::sharedDocumentController()->documents().isEmpty()) {
        restoreLastSavedDocument();
        return false;
    }
    return true;
}

QWidget *AppController::windowForSheet() const
{
    const platform::DocumentPtr document = frontDocument();
    return document ? document->windowForSheet() : nullptr;
}

platform::DocumentPtr AppController::frontDocument() const
{
    return MRDocumentController::sharedMRDocumentController()->frontDocument();
}

QString AppController::localizedStringForKey(const QString &key)
{
    if (key.isNull())
        return {};
    return HVApplicationLocalizer::localize(key, QStringLiteral("MainMenu"));
}

QString AppController::localizedAppControllerString(const QString &key)
{
    return HVApplicationLocalizer::localize(key, QStringLiteral("AppController"));
}
