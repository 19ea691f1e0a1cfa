#pragma once

#include "HVObject.h"
#include "HVURLFileReference.h"

#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <memory>

class QMessageBox;
class TBDispatchFileObserver;

// Notices when the running program's executable is moved or renamed on disk, tells the user in
// a modal alert that the program has to quit, and then asks for the application's normal quit,
// in which every changed document may still be saved (or the quit refused). Its texts and icon
// are loaded when it is made, before anything can move.
//
// Main thread only.
class HVApplicationLaunchPathController : public HVObject
{
public:
    // The one controller of the process, for the running executable; kept until exit.
    static std::shared_ptr<HVApplicationLaunchPathController> sharedController();

    // Keeps a reference to the file at the path that follows it through moves, and loads the
    // alert's resources. A path that cannot be opened gives a controller that never reports.
    explicit HVApplicationLaunchPathController(const QString &path);
    static std::shared_ptr<HVApplicationLaunchPathController> initWithApplicationPath(const QString &path);
    ~HVApplicationLaunchPathController() override;

    void prefetchResources();
    // Begins watching; called again, watches the file where it is now with a new observer.
    void start();
    void createMoveDetectionObserver();
    // Shows the alert (once while it is open); its button asks for the normal quit.
    void performAfterMoveDetection();

    // Where the watched file is now (it follows moves and renames); empty when unknown.
    QString applicationPath() const;
    // The alert while it is shown.
    QMessageBox *alert() const { return _alert.data(); }
    const QString &movedWhileAppIsRunningMessageString() const { return _movedWhileAppIsRunningMessageString; }
    const QString &movedWhileAppIsRunningInfoString() const { return _movedWhileAppIsRunningInfoString; }
    const QString &quitString() const { return _quitString; }

private:
    // Keeps naming the executable after it is moved or renamed, so that the watcher can be
    // started again where the file is now.
    HVURLFileReference _applicationBundleReferenceURL;
    std::shared_ptr<TBDispatchFileObserver> _appPathObserver;
    QString _movedWhileAppIsRunningMessageString;
    QString _movedWhileAppIsRunningInfoString;
    QString _quitString;
    QIcon _applicationIcon;
    QPointer<QMessageBox> _alert;
};
