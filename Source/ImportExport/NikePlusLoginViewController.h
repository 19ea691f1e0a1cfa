#pragma once

#include "HVViewControllerMRV.h"

#include <QPointer>
#include <QString>

class QLineEdit;
class QProgressBar;
class QPushButton;
class WorkoutImportController;

// The login panel of the online workout service in the service import window: the login and
// password of the service, Continue and Cancel, and a spinning indicator while the importer
// works. The login is a user default; the password goes to the platform's secret store under
// the login, or, where no secret service runs, is held for this run only.
class NikePlusLoginViewController : public HVViewControllerMRV
{
    Q_OBJECT

public:
    static inline const QString NibName = QStringLiteral("NikePlusLogin");
    static inline const QString ServiceToken = QStringLiteral("<service>");
    static inline const QString ServiceName = QStringLiteral("NikePlus");

    NikePlusLoginViewController();
    ~NikePlusLoginViewController() override;

    void startProgressForSync(bool start);
    void advance(QObject *sender);
    void cancel(QObject *sender) override;
    // Writes the login to the user defaults and a typed password to the secret store (or to the
    // importer for this run when the store cannot keep it); the field is cleared either way.
    void commitCredentials();

    WorkoutImportController *mainController() const { return _mainController; }
    void setMainController(WorkoutImportController *controller) { _mainController = controller; }

    QString localizedStringForKey(const QString &key) override;
    void dispose() override;

    QPointer<QProgressBar> ibSynchronizeProgressIndicator;
    QPointer<QPushButton> ibLoginContinueButton;
    QPointer<QPushButton> ibLoginCancelButton;
    QPointer<QLineEdit> ibLoginField;
    QPointer<QLineEdit> ibPasswordField;

protected:
    void loadView() override;

private:
    WorkoutImportController *_mainController = nullptr;
};
