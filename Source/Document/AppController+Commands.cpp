#include "AppController.h"
#include "MRDocumentMessages.h"

#include "HVApplication.h"
#include "HVApplicationLocalizer.h"
#include "HVTraceLog.h"
#include "MRDocumentController.h"
#include "MRTrackController.h"
#include "MyDocument.h"
#include "PreferenceController.h"
#include "UXDispatchingAlertView.h"

#include "SidePanels/AboutController.h"
#include "Diary/DiaryWindowController.h"
#include "Diary/MRTrainingPlanController.h"
#include "SidePanels/TrackEditorController.h"
#include "Workouts/MRRunLogDataStore.h"

#include "Platform/AppKit/DocumentController.h"
#include "Platform/Foundation/Exception.h"

#include <QProcess>
#include <QStandardPaths>

// ---- Helper applications ----

bool AppController::sendScriptCommand(const QStringList &command, const QString &applicationName,
                                      std::function<void(bool succeeded)> completion)
{
    // The command reaches the program as its argument list: no shell reads it, so a name with
    // quotes or ";" in it stays one argument.
    const auto finish = [completion](bool succeeded) {
        if (completion)
            completion(succeeded);
    };
    if (!supportApplicationInstalled(applicationName)) {
        HVTrace(QStringLiteral("compile: %1 not found").arg(applicationName));
        finish(false);
        return false;
    }
    auto *process = new QProcess();
    process->setProgram(QStandardPaths::findExecutable(applicationName));
    process->setArguments(command);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(process, &QProcess::errorOccurred, process, [process, finish](QProcess::ProcessError error) {
        // A program that never started reports here alone; one that ran reports its end below.
        if (error != QProcess::FailedToStart)
            return;
        HVTrace(QStringLiteral("execute: %1").arg(process->errorString()));
        finish(false);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process, [process, finish](int exitCode, QProcess::ExitStatus status) {
        const bool succeeded = status == QProcess::NormalExit && exitCode == 0;
        HVTrace(QStringLiteral("execute: %1")
                    .arg(succeeded ? QStringLiteral("(null)")
                                   : status == QProcess::NormalExit ? QStringLiteral("exit code %1").arg(exitCode)
                                                                    : process->errorString()));
        finish(succeeded);
        process->deleteLater();
    });
    process->start();
    // A program that cannot start (not executable, a broken interpreter line) reports through
    // errorOccurred, which also gives the completion its answer.
    const bool started = process->waitForStarted();
    HVTrace(QStringLiteral("compile: %1").arg(started ? QStringLiteral("(null)") : applicationName));
    return started;
}

// ---- Windows ----

void AppController::showPreferencePanel(QObject *)
{
    const std::shared_ptr<PreferenceController> preferences = PreferenceController::sharedInstance();
    preferences->activateWithPane(preferences->preferencePane());
}

void AppController::publishBlogEntriesForWeb(QObject *sender)
{
    showDiaryWindow(sender);
    if (const std::shared_ptr<DiaryWindowController> diary = DiaryWindowController::sharedInstance(); diary && diary->isVisible())
        diary->publishBlogEntriesForWeb(sender);
}

void AppController::previewBlogEntriesForWeb(QObject *sender)
{
    showDiaryWindow(sender);
    if (const std::shared_ptr<DiaryWindowController> diary = DiaryWindowController::sharedInstance(); diary && diary->isVisible())
        diary->previewBlogEntriesForWeb(sender);
}

void AppController::showAboutWindow(QObject *sender)
{
    AboutController::sharedInstance()->showWindow(sender);
}

void AppController::showDiaryWindow(QObject *sender)
{
    HVTrace(QStringLiteral("show diary window"));
    try {
        if (auto *document = dynamic_cast<MyDocument *>(frontDocument().get()))
            document->commitEditing();
        // No diary over a store that did not open: it would show nothing of the user's and take
        // entries that can never be saved. The user is told why instead.
        if (!_activityStores->activityStoreOpensForRequest())
            return;
        // Asking for the context loads the old store, which the diary still reads.
        if (const std::shared_ptr<MRRunLogDataStore> store = sharedRunLogDataStore())
            store->managedObjectContext();
        if (const std::shared_ptr<DiaryWindowController> diary = DiaryWindowController::sharedInstance())
            diary->orderWindowFront(sender);
        else
            showWindowNotAvailable(QStringLiteral("diary window"));
    } catch (...) {
        if (HVApplication *application = HVApplication::sharedApplication())
            application->showAlertWithException(std::current_exception());
        else
            platform::systemLog(platform::describeException(std::current_exception()));
    }
}

void AppController::showTrainingPlan(QObject *sender)
{
    MRTrainingPlanController::sharedInstance()->orderWindowFront(sender);
}

void AppController::showTrackEditorPanel(platform::Object *sender)
{
    // Opening the editor must not lose the track points the user selected.
    auto *document = dynamic_cast<MyDocument *>(frontDocument().get());
    const std::shared_ptr<MRTrackController> track = document ? document->hiliteTrackController() : nullptr;
    const platform::IndexList selection = track ? track->selectionIndexes() : platform::IndexList();
    if (!_trackEditorController || _trackEditorController->isClosedOrCanceled()) {
        if (_trackEditorController)
            _trackEditorController->deleteLater();
        std::unique_ptr<TrackEditorController> editor = TrackEditorController::windowControllerWithDelegate(this);
        if (!editor) {
            showWindowNotAvailable(QStringLiteral("track editor"));
            return;
        }
        _trackEditorController = editor.release();
    }
    _trackEditorController->showWindow(dynamic_cast<QObject *>(sender));
    if (track)
        track->setSelectionIndexes(selection);
}

void AppController::showWindowNotAvailable(const QString &window)
{
    platform::systemLog(QStringLiteral("no %1 in this build").arg(window));
    // Told as the document's panels tell it, on the document the user works on.
    if (auto *document = dynamic_cast<MyDocument *>(frontDocument().get())) {
        document->messages().showAssistanceMessage(MyDocument::PanelNotAvailableMessageKey);
        return;
    }
    const QString key = MyDocument::PanelNotAvailableMessageKey;
    const auto alert = UXDispatchingAlertView::alertViewWithTitle(
        HVApplicationLocalizer::localize(key, QStringLiteral("HelpStrings")),
        HVApplicationLocalizer::localize(key + QStringLiteral("Detail"), QStringLiteral("HelpStrings")));
    alert->addDefaultButtonWithTitle(HVApplicationLocalizer::localize(QStringLiteral("OK"), QString()));
    alert->show();
}

void AppController::windowControllerWillClose(HVWindowController *)
{
}

void AppController::windowControllerDidClose(HVWindowController *controller)
{
    if (!controller || controller != _trackEditorController)
        return;
    // Called from inside the editor's close(): it goes once that has returned.
    _trackEditorController->deleteLater();
    _trackEditorController = nullptr;
}

std::shared_ptr<MRRunLogDataStore> AppController::sharedRunLogDataStore() const
{
    return MRRunLogDataStore::sharedInstance();
}

std::shared_ptr<platform::DocumentController> AppController::sharedDocumentController() const
{
    return platform::DocumentController::sharedDocumentController();
}

