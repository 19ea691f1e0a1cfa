/*
 * Builds the dialog for the web log's texts and its FTP account, moves their values between the
 * fields and the user defaults, and shows how an upload gets on. The constructor creates the
 * widgets once; loadValues fills them before the sheet is shown and commitValues writes them back.
 * The buttons and Escape just emit signals, so the receiver decides what happens and takes the
 * sheet down with endSheet. The flag _uploading ties the upload methods together: setUploading
 * sets it and setProgress ignores reports while it is false. beginSheetForWindow clears it, so an
 * upload has to be announced after the sheet is shown.
 */
#include "WebLogPublishSheet.h"

#include "DiaryWindowController.h"
#include "WebLogMarkup.h"

#include "Converter/MRWebUpload.h"

#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace WebLogPublishSheetFile {


// An empty field removes its setting, so "not set" keeps its meaning (the default title).
void storeText(const QString &key, const QString &text)
{
    // The test is for an empty text, not a blank one: a title of a single space is stored as it
    // stands, while commitValues trims server, account and address before they get here.
    if (text.isEmpty())
        platform::UserDefaults::standard().removeObjectForKey(key);
    else
        platform::UserDefaults::standard().setObject(text, key);
}

} // namespace WebLogPublishSheetFile

using namespace WebLogPublishSheetFile;

// The widgets belong to their Qt parents, so the raw pointers kept here stay valid as long as the
// sheet and need no delete. The localizer is called here and again by setUploading and
// setProgress, so whatever it captures must outlive the sheet.
WebLogPublishSheet::WebLogPublishSheet(QWidget *parent, Localizer localizer)
    : QDialog(parent)
    , _localize(std::move(localizer))
{
    setObjectName(QStringLiteral("ibPublishSheet"));
    setWindowTitle(_localize(QStringLiteral("publishSheetTitle")));
    auto *layout = new QVBoxLayout(this);

    auto *info = new QLabel(_localize(QStringLiteral("publishSheetInfo")), this);
    info->setWordWrap(true);
    layout->addWidget(info);

    auto *site = new QFormLayout();
    _title = new QLineEdit(this);
    _title->setObjectName(QStringLiteral("weblogTitleField"));
    _subtitle = new QLineEdit(this);
    _subtitle->setObjectName(QStringLiteral("weblogSubtitleField"));
    _description = new QTextEdit(this);
    _description->setObjectName(QStringLiteral("weblogDescriptionField"));
    // Pasted text loses its formatting on entry, so the user sees just what commitValues stores
    // with toPlainText.
    _description->setAcceptRichText(false);
    _description->setFixedHeight(60);
    site->addRow(_localize(QStringLiteral("publishWebLogTitle")), _title);
    site->addRow(_localize(QStringLiteral("publishWebLogSubtitle")), _subtitle);
    site->addRow(_localize(QStringLiteral("publishWebLogDescription")), _description);
    layout->addLayout(site);

    _tabs = new QTabWidget(this);
    _tabs->setObjectName(QStringLiteral("accountTypeTabView"));
    auto *none = new QWidget(_tabs);
    auto *noneLayout = new QVBoxLayout(none);
    auto *noneInfo = new QLabel(_localize(QStringLiteral("publishTargetNoneInfo")), none);
    noneInfo->setWordWrap(true);
    noneLayout->addWidget(noneInfo);
    noneLayout->addStretch();
    // The order of the addTab calls is the Target enum: this tab gets index 0 (NoTarget) and the
    // FTP tab index 1 (FTPTarget). selectedTarget and setSelectedTarget pass the index through
    // unmapped, so a tab inserted before these would shift the meaning.
    _tabs->addTab(none, _localize(QStringLiteral("publishTargetNone")));

    auto *ftp = new QWidget(_tabs);
    auto *form = new QFormLayout(ftp);
    _server = new QLineEdit(ftp);
    _server->setObjectName(QStringLiteral("publishServerField"));
    _server->setPlaceholderText(_localize(QStringLiteral("publishServerPlaceholder")));
    _account = new QLineEdit(ftp);
    _account->setObjectName(QStringLiteral("publishAccountField"));
    _password = new QLineEdit(ftp);
    _password->setObjectName(QStringLiteral("publishPasswordField"));
    _password->setEchoMode(QLineEdit::Password);
    _siteURL = new QLineEdit(ftp);
    _siteURL->setObjectName(QStringLiteral("publishSiteURLField"));
    _siteURL->setPlaceholderText(_localize(QStringLiteral("publishSiteURLPlaceholder")));
    form->addRow(_localize(QStringLiteral("publishServer")), _server);
    form->addRow(_localize(QStringLiteral("publishAccount")), _account);
    form->addRow(_localize(QStringLiteral("publishPassword")), _password);
    form->addRow(_localize(QStringLiteral("publishSiteURL")), _siteURL);
    // Off unless the user turns it on; the warning stands beside it whichever way it is set,
    // so that the choice is made knowing what it costs.
    _allowsPlainFTP = new QCheckBox(_localize(QStringLiteral("publishAllowsPlainFTP")), ftp);
    _allowsPlainFTP->setObjectName(QStringLiteral("publishAllowsPlainFTPBox"));
    _plainFTPWarning = new QLabel(_localize(QStringLiteral("publishAllowsPlainFTPWarning")), ftp);
    _plainFTPWarning->setObjectName(QStringLiteral("publishPlainFTPWarningField"));
    _plainFTPWarning->setWordWrap(true);
    // The font is changed in a copy and set again, since font() gives no write access. A 10 point
    // label font becomes 9 points.
    QFont small = _plainFTPWarning->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    _plainFTPWarning->setFont(small);
    form->addRow(QString(), _allowsPlainFTP);
    form->addRow(QString(), _plainFTPWarning);
    _tabs->addTab(ftp, _localize(QStringLiteral("publishTargetFTP")));
    layout->addWidget(_tabs);

    _status = new QLabel(this);
    _status->setObjectName(QStringLiteral("publishStatusField"));
    // Status and indicator take no room until setUploading(true) shows them.
    _status->hide();
    layout->addWidget(_status);
    _indicator = new QProgressBar(this);
    _indicator->setObjectName(QStringLiteral("uploadIndicator"));
    _indicator->setTextVisible(false);
    _indicator->hide();
    layout->addWidget(_indicator);

    auto *buttons = new QDialogButtonBox(this);
    _cancel = buttons->addButton(_localize(QStringLiteral("publishCancel")), QDialogButtonBox::RejectRole);
    _cancel->setObjectName(QStringLiteral("cancelPublishButton"));
    _confirm = buttons->addButton(_localize(QStringLiteral("publishConfirm")), QDialogButtonBox::AcceptRole);
    _confirm->setObjectName(QStringLiteral("confirmPublishButton"));
    _confirm->setDefault(true);
    layout->addWidget(buttons);
    // A click does not close the dialog: nothing is connected to accept() or to QDialog's own
    // reject(), so the sheet stays up, for instance to show the upload, until endSheet.
    connect(_confirm, &QPushButton::clicked, this, &WebLogPublishSheet::confirmRequested);
    connect(_cancel, &QPushButton::clicked, this, &WebLogPublishSheet::cancelRequested);
    setMinimumWidth(460);
}

WebLogPublishSheet::~WebLogPublishSheet() = default;

void WebLogPublishSheet::loadValues(const QString &password)
{
    // Server and account must be filled before the tab is chosen at the end, because that choice
    // reads these two fields. A site address alone does not open the FTP tab.
    _server->setText(WebLogMarkup::settingText(DiaryWindowController::PublishServerPathKey));
    _account->setText(WebLogMarkup::settingText(DiaryWindowController::PublishAccountKey));
    _password->setText(password);
    _siteURL->setText(WebLogMarkup::settingText(DiaryWindowController::PublishSiteURLKey));
    _allowsPlainFTP->setChecked(platform::UserDefaults::standard().boolForKey(MRWebUpload::AllowsPlainFTPDefaultsKey));
    _title->setText(WebLogMarkup::settingText(DiaryWindowController::WeblogTitleKey));
    _subtitle->setText(WebLogMarkup::settingText(DiaryWindowController::WeblogSubtitleKey));
    _description->setPlainText(WebLogMarkup::settingText(DiaryWindowController::WeblogDescriptionKey));
    // A configured account opens on its tab; a first publication starts at the choice.
    setSelectedTarget(_server->text().isEmpty() && _account->text().isEmpty() ? NoTarget : FTPTarget);
}

void WebLogPublishSheet::commitValues()
{
    // The values are stored whichever tab is chosen, so an account typed in earlier survives a
    // change to no target. Trimming comes first: a field of blanks becomes empty and removes its
    // setting.
    storeText(DiaryWindowController::PublishServerPathKey, _server->text().trimmed());
    storeText(DiaryWindowController::PublishAccountKey, _account->text().trimmed());
    storeText(DiaryWindowController::PublishSiteURLKey, _siteURL->text().trimmed());
    // Not set stays not set: the registered default (no plain FTP) keeps its say.
    if (_allowsPlainFTP->isChecked())
        platform::UserDefaults::standard().setBool(true, MRWebUpload::AllowsPlainFTPDefaultsKey);
    else
        platform::UserDefaults::standard().removeObjectForKey(MRWebUpload::AllowsPlainFTPDefaultsKey);
    // These texts keep their leading and trailing blanks, unlike the account fields.
    storeText(DiaryWindowController::WeblogTitleKey, _title->text());
    storeText(DiaryWindowController::WeblogSubtitleKey, _subtitle->text());
    storeText(DiaryWindowController::WeblogDescriptionKey, _description->toPlainText());
}

QString WebLogPublishSheet::password() const
{
    return _password->text();
}

int WebLogPublishSheet::selectedTarget() const
{
    return _tabs->currentIndex();
}

// QTabWidget ignores an index that has no tab: 2 leaves the current tab as it is.
void WebLogPublishSheet::setSelectedTarget(int target)
{
    _tabs->setCurrentIndex(target);
}

void WebLogPublishSheet::beginSheetForWindow(QWidget *window)
{
    QWidget *top = window ? window->window() : nullptr;
    // A sheet belongs to a top-level window, hence window() above. Setting a parent replaces the
    // window flags, so the present ones are passed along; it is skipped when the parent is already
    // right.
    if (top && parentWidget() != top)
        setParent(top, windowFlags() | Qt::Sheet | Qt::Dialog);
    // Without a window there is nothing to be modal to, so the sheet blocks the whole application
    // instead.
    setWindowModality(top ? Qt::WindowModal : Qt::ApplicationModal);
    // Clears what an earlier upload left behind. It runs before adjustSize, so that the hidden
    // status and indicator are not counted in the height.
    setUploading(false);
    adjustSize();
    show();
    raise();
    activateWindow();
}

void WebLogPublishSheet::endSheet(int returnCode)
{
    // The code is only recorded for result(). As done() is not used, QDialog emits no finished,
    // accepted or rejected signal here, and the sheet can be shown again.
    setResult(returnCode);
    hide();
    setWindowModality(Qt::NonModal);
}

void WebLogPublishSheet::setUploading(bool uploading)
{
    _uploading = uploading;
    // Disabling the tab view locks the FTP fields inside it as well. The cancel button is left
    // out, so that a running upload can still be stopped. The casts give the list one element
    // type.
    for (QWidget *field : {static_cast<QWidget *>(_tabs), static_cast<QWidget *>(_title), static_cast<QWidget *>(_subtitle),
                           static_cast<QWidget *>(_description)})
        field->setEnabled(!uploading);
    _confirm->setEnabled(!uploading);
    _indicator->setVisible(uploading);
    _status->setVisible(uploading);
    if (uploading) {
        // Busy until the first file is under way.
        _indicator->setRange(0, 0);
        _status->setText(_localize(QStringLiteral("publishConnecting")));
    }
}

void WebLogPublishSheet::setProgress(int fileIndex, int fileCount, qint64 bytesSent, qint64 bytes, const QString &file)
{
    // A report that arrives after the upload has ended must not change the hidden widgets.
    if (!_uploading)
        return;
    // For an empty file there is no share to work out, and the bar keeps its state; this also
    // avoids a division by zero.
    if (bytes > 0) {
        // Per mille: byte counts may exceed what a progress bar's int holds.
        _indicator->setRange(0, 1000);
        // Multiplying first keeps the fraction: 500 of 2000 bytes gives 250, where dividing first
        // would give 0. The cap holds the bar at its end if more bytes are reported than the file
        // has.
        _indicator->setValue(int(std::min<qint64>(1000, bytesSent * 1000 / bytes)));
    }
    // fileIndex counts from 0, so index 0 of 3 shows as 1 of 3, and a closing report with index 3
    // still shows 3. The file name is filled in last, so that a "%1" inside it is not taken for a
    // placeholder.
    if (fileCount > 0)
        _status->setText(_localize(QStringLiteral("publishProgress"))
                             .arg(std::min(fileIndex + 1, fileCount))
                             .arg(fileCount)
                             .arg(file));
}

void WebLogPublishSheet::reject()
{
    // QDialog's reject() is not called, as it would hide the sheet at once. Closing the window by
    // its frame comes here too, because QDialog's close event calls reject().
    Q_EMIT cancelRequested();
}
