#pragma once

#include "GarminConnectImporter.h"
#include "HVViewControllerMRV.h"

#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QString>

#include <memory>

class HVDownloadManager3;
class WorkoutCourseImportController;

// The login pane of the Garmin Connect source in the workout import window: the user types the
// user name and password and presses Connect; the pane signs in, searches and downloads the
// activities into the importer's local folder and then lets the window read that folder.
//
// The user name is kept in the user defaults and the password in the system's secret store
// (account: the user name); without a secret service the password is asked for on each run.
// Neither is ever written to a log.
//
// Main thread only; each download reports its end from wherever it finished.
class GarminConnectImportController : public HVViewControllerMRV
{
    Q_OBJECT

public:
    static inline const QString NibName = QStringLiteral("GarminConnectImportController");
    static inline const QString UsernameDefaultsKey = QStringLiteral("GarminConnectImporter username");
    // The service name the password is kept under in the secret store.
    static inline const QString SecretService = QStringLiteral("Garmin Connect");
    static inline const QString DescriptionKey = QStringLiteral("import.workout.onlineService.description");
    static inline const QString SemaphoreLabel = QStringLiteral("garminConnectImporter.fetchActivites");
    // After this many seconds the window reads the folder, whatever downloads still run.
    static constexpr double DownloadTimeout = 60.0;

    GarminConnectImportController();
    ~GarminConnectImportController() override;

    // A pane owned by the pointer until its widget is placed in a window; from then on the
    // window's widgets delete it, and the pointer only while they have not.
    static std::shared_ptr<GarminConnectImportController> create();

    QString nibName() const override { return NibName; }

    // ---- Actions ----

    void connect(QObject *sender);
    void cancel(QObject *sender) override;

    // ---- The steps of an attempt ----

    void synchronize();
    void fetchActivityIDs();
    void fetchActivites(const GarminConnectImporter::HeaderList &headers);
    void advanceImport();
    void failWithError(const platform::Error &error);
    bool presentError(const platform::Error &error);
    void startProgress();
    void stopProgress();

    QString localizedStringForKey(const QString &key) override;

    // ---- Fields ----

    const GarminConnectImporterPtr &importer() const { return _importer; }
    bool isBusy() const { return _isBusy; }
    void setIsBusy(bool busy) { _isBusy = busy; }
    std::shared_ptr<WorkoutCourseImportController> parentImportController() const { return _parentImportController.lock(); }
    void setParentImportController(const std::shared_ptr<WorkoutCourseImportController> &controller);
    QLineEdit *usernameField() const { return _usernameField; }
    void setUsernameField(QLineEdit *field) { _usernameField = field; }
    QLineEdit *passwordField() const { return _passwordField; }
    void setPasswordField(QLineEdit *field) { _passwordField = field; }
    QProgressBar *progressIndicator() const { return _progressIndicator; }
    void setProgressIndicator(QProgressBar *indicator) { _progressIndicator = indicator; }
    QPushButton *connectButton() const { return _connectButton; }
    // The download service each new importer uses; the main manager when none is given.
    void setDownloadManager(const std::shared_ptr<HVDownloadManager3> &manager) { _downloadManager = manager; }

    void dispose() override;

protected:
    void loadView() override;

private:
    // The stored user name and its password from the secret store, into the fields.
    void restoreLogin();
    // The user name of an accepted login into the defaults and its password into the secret
    // store.
    void storeLogin(const QString &username, const QString &password);
    void advanceProgress();

    GarminConnectImporterPtr _importer;
    bool _isBusy = false;
    std::weak_ptr<WorkoutCourseImportController> _parentImportController;
    QPointer<QLineEdit> _usernameField;
    QPointer<QLineEdit> _passwordField;
    QPointer<QProgressBar> _progressIndicator;
    QPointer<QPushButton> _connectButton;
    QPointer<QLabel> _descriptionField;
    std::shared_ptr<HVDownloadManager3> _downloadManager;
    // Counts the attempts, so that the end of a replaced attempt changes nothing.
    int _attempt = 0;
};
