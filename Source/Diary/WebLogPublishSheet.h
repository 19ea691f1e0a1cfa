#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTextEdit;

// The diary's publish sheet: where the web log goes (no target yet, or the user's FTP space),
// the FTP account, whether a server without encryption may be used, the public address of the
// site, the web log's title, subtitle and description, and the progress of a running upload.
// The sheet only edits; the diary window publishes. Texts come through the localizer given at
// construction. Main thread only.
class WebLogPublishSheet : public QDialog
{
    Q_OBJECT

public:
    enum Target { NoTarget = 0, FTPTarget = 1 };

    using Localizer = std::function<QString(const QString &key)>;
    WebLogPublishSheet(QWidget *parent, Localizer localizer);
    ~WebLogPublishSheet() override;

    // Fills the fields from the user defaults and the password given (from the secret store).
    void loadValues(const QString &password);
    // Writes the fields into the user defaults, all but the password.
    void commitValues();
    QString password() const;

    // The tab chosen: 0 means that no target was chosen.
    int selectedTarget() const;
    void setSelectedTarget(int target);

    // Shows the sheet window-modal on the window and returns at once.
    void beginSheetForWindow(QWidget *window);
    void endSheet(int returnCode);

    // While an upload runs, the fields and the publish button are locked and the indicator shows.
    void setUploading(bool uploading);
    bool isUploading() const { return _uploading; }
    // Files sent of all, and the file on its way.
    void setProgress(int fileIndex, int fileCount, qint64 bytesSent, qint64 bytes, const QString &file);

    QTabWidget *accountTypeTabView() const { return _tabs; }
    QProgressBar *uploadIndicator() const { return _indicator; }
    QLabel *statusField() const { return _status; }
    QLineEdit *serverField() const { return _server; }
    QLineEdit *accountField() const { return _account; }
    QLineEdit *passwordField() const { return _password; }
    QLineEdit *siteURLField() const { return _siteURL; }
    // The user's leave to publish to a server without TLS ("MRWebUpload allowsPlainFTP").
    QCheckBox *allowsPlainFTPBox() const { return _allowsPlainFTP; }
    QLabel *plainFTPWarningField() const { return _plainFTPWarning; }
    QLineEdit *titleField() const { return _title; }
    QPushButton *confirmButton() const { return _confirm; }
    QPushButton *cancelButton() const { return _cancel; }

Q_SIGNALS:
    void confirmRequested();
    void cancelRequested();

protected:
    // Escape means Cancel, which the diary window handles (it may stop an upload first).
    void reject() override;

private:
    Localizer _localize;
    QTabWidget *_tabs = nullptr;
    QLineEdit *_server = nullptr;
    QLineEdit *_account = nullptr;
    QLineEdit *_password = nullptr;
    QLineEdit *_siteURL = nullptr;
    QCheckBox *_allowsPlainFTP = nullptr;
    QLabel *_plainFTPWarning = nullptr;
    QLineEdit *_title = nullptr;
    QLineEdit *_subtitle = nullptr;
    QTextEdit *_description = nullptr;
    QProgressBar *_indicator = nullptr;
    QLabel *_status = nullptr;
    QPushButton *_confirm = nullptr;
    QPushButton *_cancel = nullptr;
    bool _uploading = false;
};
