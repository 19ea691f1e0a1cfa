// Publishing the diary's web log: the publish sheet collects the FTP account and the public
// address of the site; the site is written afresh into a private folder, sent to the folder
// "moravel" of the account while the window stays usable, a blog-ping service is told about
// the new page and the page opens in the browser. The preview writes the same site for its
// local file and opens that.

#include "DiaryWindowController.h"
#include "WebLogMarkup.h"
#include "WebLogPublishSheet.h"

#include "ActivityStoreController.h"
#include "Application+HVKitCore.h"
#include "Converter/MRWebUpload.h"
#include "Services/MRWebSiteShowing.h"
#include "Platform/AppKit/Application.h"
#include "GeoServiceSettings.h"
#include "HVStringLocalizer.h"
#include "HVTraceLog.h"
#include "HVUsageStatistic.h"
#include "UXDispatchingAlertView.h"

#include "Platform/AppKit/Application.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/SecretStore.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/FTPUpload.h"
#include "Platform/Net/HTTPURLResponse.h"
#include "Platform/Net/PlaceholderAddress.h"
#include "Platform/Net/URLRequest.h"
#include "Platform/Net/URLSession.h"
#include "Platform/Net/URLSessionConfiguration.h"
#include "Platform/Net/URLSessionTask.h"

#include <QDir>
#include <QTemporaryDir>

namespace DiaryWindowControllerWebLogPublishingFile {

// The services the ping asks to tell; the last two appear twice, as the service expects them.
const QString PingServices = QStringLiteral(
    "chk_weblogscom=on&chk_blogs=on&chk_technorati=on&chk_feedburner=on&chk_newsgator=on&chk_myyahoo=on&chk_pubsubcom=on"
    "&chk_blogdigger=on&chk_blogrolling=on&chk_blogstreet=on&chk_moreover=on&chk_weblogalot=on&chk_icerocket=on"
    "&chk_newsisfree=on&chk_topicexchange=on&chk_rubhub=on&chk_geourl=on&chk_a2b=on&chk_blogshares=on&chk_newsisfree=on"
    "&chk_topicexchange=on");
constexpr double PingTimeout = 30;
// The usage category counted for a publication.
const QString PublishUsageCategory = QStringLiteral("DF");


// The button title comes from the "Localizable" table of the bundle named "Moravel", while the
// alert texts around it come from the window's own localizedStringForKey.
QString okTitle()
{
    return HVStringLocalizer::localize(QStringLiteral("OK"), QStringLiteral("Localizable"), &platform::Bundle::named(QStringLiteral("Moravel")));
}

// Percent-encoding leaves only ASCII characters, so reading the bytes back as Latin-1 loses
// nothing. A title "a&b" becomes "a%26b".
QString encoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace DiaryWindowControllerWebLogPublishingFile

using namespace DiaryWindowControllerWebLogPublishingFile;

std::pair<QString, QString> DiaryWindowController::serverAndSubPathForServerPath(const QString &serverPath)
{
    QString rest = serverPath.trimmed();
    // The prefix is matched in any letter case; 6 is its length. Left in place, its own slashes
    // would be taken for the end of the server name.
    if (rest.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive))
        rest = rest.mid(6);
    if (rest.isEmpty())
        return {};
    QStringList parts = rest.split(QLatin1Char('/'));
    const QString server = parts.takeFirst();
    const QString subPath = parts.join(QLatin1Char('/'));
    // Both "host" and "host/" end here with a null sub path, not an empty one. The difference
    // counts in confirmPublishBlogEntriesForWeb, which passes a null string on as an invalid
    // QVariant and an empty one as a string.
    return {server, subPath.isEmpty() ? QString() : subPath};
}

// Builds the address of the ping request. The values go in through a single arg() call with
// several arguments, which replaces all markers in one pass. Chained calls would search the values
// already inserted, and an encoded space, "%20", would itself be read as a place marker.
QUrl DiaryWindowController::blogPingURL(const QUrl &baseAddress, const QString &title, const QUrl &pageURL,
                                        const QUrl &feedURL)
{
    // An empty result means there is no service to ask.
    if (baseAddress.isEmpty())
        return {};
    QUrl url = baseAddress;
    // Replaces whatever path the base address has; only its other parts, such as scheme and host,
    // carry over.
    url.setPath(QStringLiteral("/ping/"));
    // Every value fully percent-encoded: an address with "&", "#" or "+" must stay one value.
    const QString query = QStringLiteral("title=%1&blogurl=%2&rssurl=%3&%4")
                              .arg(encoded(title), encoded(pageURL.toString(QUrl::FullyEncoded)),
                                   encoded(feedURL.toString(QUrl::FullyEncoded)), PingServices);
    // The text is already encoded, so strict mode takes it as it stands instead of trying to
    // repair it.
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

// ---- The password ----

QString DiaryWindowController::publishPasswordAccount() const
{
    // One password per account and server: another server's account of the same name is
    // someone else's.
    const QString server = serverAndSubPathForServerPath(WebLogMarkup::settingText(PublishServerPathKey)).first;
    // Computed anew from the settings at each call, so a password is found again only while
    // account and server are the same as when it was written. The sub path is no part of the key:
    // "host/a" and "host/b" share one password.
    return QStringLiteral("%1@%2").arg(WebLogMarkup::settingText(PublishAccountKey), server);
}

// Moves a password left in the user defaults into the secret store. Once the entry is gone, later
// calls return at the first check, so calling it before each publication costs little.
void DiaryWindowController::migratePublishPasswordFromDefaults()
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    const QVariant stored = defaults.objectForKey(PublishPasswordKey);
    if (!stored.isValid())
        return;
    // A stored null counts as an empty password: the entry is removed, and nothing is written to
    // the secret store.
    const QString password = platform::isNilOrNull(stored) ? QString() : stored.toString();
    // Out of the defaults in any case: a password in clear there is readable by every program
    // of the user and ends up in backups.
    defaults.removeObjectForKey(PublishPasswordKey);
    // The removal is written out before the secret store is tried, so a failure there cannot bring
    // the clear text back.
    defaults.synchronize();
    if (password.isEmpty())
        return;
    platform::Error error;
    if (!platform::SecretStore::shared().writePassword(PublishPasswordService, publishPasswordAccount(), password, &error)) {
        HVTrace(QStringLiteral("web log password kept for this session only: %1").arg(error.localizedDescription()));
        // The defaults no longer hold the password at this point, so this member is the only place
        // left for it.
        _sessionPublishPassword = password;
        return;
    }
    HVTrace(QStringLiteral("web log password moved into the secret store"));
}

// Looks first at the password kept for this session, which is set only when the secret store
// refused a write, then in the store itself. No password found gives a null string; the reason for
// a failed read reaches the caller only through the error argument.
QString DiaryWindowController::publishPassword(platform::Error *error)
{
    if (!_sessionPublishPassword.isEmpty())
        return _sessionPublishPassword;
    const std::optional<QString> password =
        platform::SecretStore::shared().readPassword(PublishPasswordService, publishPasswordAccount(), error);
    return password.value_or(QString());
}

void DiaryWindowController::storePublishPassword(const QString &password)
{
    // An empty field does not erase a password stored earlier.
    if (password.isEmpty())
        return;
    platform::Error error;
    if (platform::SecretStore::shared().writePassword(PublishPasswordService, publishPasswordAccount(), password, &error)) {
        // publishPassword prefers the session copy, so an old one left here would hide the
        // password just written.
        _sessionPublishPassword.clear();
        return;
    }
    // No secret store to keep it: asked again at the next launch.
    _sessionPublishPassword = password;
}

// ---- The sheet ----

void DiaryWindowController::publishBlogEntriesForWeb(QObject *)
{
    // The check applies only if the application delegate implements MRWebSiteShowing; with any
    // other delegate publishing goes on without it.
    if (const auto web = std::dynamic_pointer_cast<MRWebSiteShowing>(platform::Application::delegate()); web && !web->isInternetAvailable(true))
        return;
    // Pending edits are committed before the entries are fetched and the store is saved, so that
    // both include them. If the commit is refused, nothing is published.
    if (!commitEditing())
        return;
    const auto entries = weblogEntries();
    if (!entries || entries->isEmpty()) {
        showNoBlogEntriesWarning();
        return;
    }
    if (const auto store = storeController())
        store->save();
    // Has to run before the sheet is filled, because publishPassword does not look into the user
    // defaults.
    migratePublishPasswordFromDefaults();
    // The sheet is made once and used again. The signals are connected here too, so one click
    // leads to one call however often the sheet is opened.
    if (!_ibPublishSheet) {
        _ibPublishSheet = new WebLogPublishSheet(this, [this](const QString &key) { return localizedStringForKey(key); });
        connect(_ibPublishSheet, &WebLogPublishSheet::confirmRequested, this,
                [this] { confirmPublishBlogEntriesForWeb(_ibPublishSheet); });
        connect(_ibPublishSheet, &WebLogPublishSheet::cancelRequested, this,
                [this] { cancelPublishBlogEntriesForWeb(_ibPublishSheet); });
    }
    // A sheet already on screen is left alone; loading the values again could overwrite what is
    // being typed.
    if (_ibPublishSheet->isVisible())
        return;
    // A password that cannot be read is not reported; the field just starts empty.
    _ibPublishSheet->loadValues(publishPassword(nullptr));
    _ibPublishSheet->beginSheetForWindow(this);
}

// Runs when the sheet is confirmed: takes over its values, sets up the publisher, writes the site
// and starts the upload. It returns while the transfer is running; the rest happens in
// finishPublishing. A second confirmation during an upload does nothing.
void DiaryWindowController::confirmPublishBlogEntriesForWeb(QObject *)
{
    WebLogPublishSheet *sheet = _ibPublishSheet;
    if (!sheet || _publishUpload)
        return;
    if (!commitEditing())
        return;
    // Checked before commitValues, so a sheet without a target changes no settings.
    if (sheet->selectedTarget() == WebLogPublishSheet::NoTarget) {
        // The window's own strings, as every text of this window.
        auto alert = UXDispatchingAlertView::alertViewWithTitle(localizedStringForKey(QStringLiteral("selectPublishTarget")),
                                                                localizedStringForKey(QStringLiteral("selectPublishTargetDetail")));
        alert->addDefaultButtonWithTitle(okTitle());
        alert->showModalForWindow(sheet);
        return;
    }
    // Must come before the lines below, which read server, account and site address back from the
    // settings. Only the password is taken directly from the sheet.
    sheet->commitValues();
    const auto [server, subPath] = serverAndSubPathForServerPath(WebLogMarkup::settingText(PublishServerPathKey));
    const QString password = sheet->password();
    const auto &publisher = MRWebUpload::sharedInstance();
    platform::Error error;
    // Keeps "not given" apart from "given but empty": a null string becomes an invalid QVariant,
    // an empty one stays a string.
    const auto optional = [](const QString &text) { return text.isNull() ? QVariant() : QVariant(text); };
    if (!publisher->setupForFTP(optional(server), optional(WebLogMarkup::settingText(PublishAccountKey)), optional(password), optional(subPath),
                                optional(WebLogMarkup::settingText(PublishSiteURLKey)), &error)) {
        platform::Application::presentError(error, sheet);
        return;
    }
    // Stored only after the publisher has accepted the settings, and after commitValues, since the
    // key is made of the account and server in the settings. No login has been tried yet, so a
    // wrong password is stored as well.
    storePublishPassword(password);
    platform::UserDefaults::standard().synchronize();
    // From here on, a return before the upload starts has to set this back to false.
    sheet->setUploading(true);

    const QUrl pageURL = publisher->remoteURIForFTPPath(QStringLiteral("%1/%2").arg(WeblogFolderName, WeblogPageName));
    const QUrl feedURL = publisher->remoteURIForFTPPath(QStringLiteral("%1/%2").arg(WeblogFolderName, WeblogFeedName));
    // The page address is needed for the export and for opening the browser later, so an unusable
    // one stops the work before any file is written.
    if (!pageURL.isValid() || pageURL.isEmpty()) {
        sheet->setUploading(false);
        platform::Application::presentError(
            errorForKey(QStringLiteral("invalidAccountSettings"), localizedStringForKey(QStringLiteral("remoteViewURL")), {}), sheet);
        return;
    }

    // A fresh private folder for every publication: only this export goes out.
    if (weblogFolderForExport(true, &error).isEmpty() || !exportBlogEntriesForRemoteURL(pageURL, &error)) {
        sheet->setUploading(false);
        // The export can fail without filling in an error; the sheet then becomes usable again
        // without a message.
        if (!error.isNull())
            platform::Application::presentError(error, sheet);
        return;
    }

    // The callbacks can arrive after the window is gone. The QPointer turns null then, and they do
    // nothing.
    const QPointer<DiaryWindowController> weakSelf(this);
    // Holding the upload in the member serves two purposes: it blocks a second confirmation, and
    // it gives the cancel button something to stop.
    _publishUpload = publisher->startUpload(
        weblogExportFolder(), WeblogFolderName,
        [weakSelf](const platform::FTPUpload::Progress &progress) {
            if (weakSelf && weakSelf->_ibPublishSheet)
                weakSelf->_ibPublishSheet->setProgress(progress.fileIndex, progress.fileCount, progress.bytesSent, progress.bytes,
                                                       progress.relativePath);
        },
        [weakSelf, pageURL, feedURL](const QString &result) {
            if (weakSelf)
                weakSelf->finishPublishing(result, pageURL, feedURL);
        });
    if (!_publishUpload)
        HVTrace(QStringLiteral("the FTP settings make no transfer"));
}

// Releases the upload, which lets the next confirmation through, and takes the sheet out of its
// uploading state.
void DiaryWindowController::endPublishing()
{
    _publishUpload.reset();
    if (_ibPublishSheet)
        _ibPublishSheet->setUploading(false);
}

// Receives the outcome of the upload as a string: null means success, CancelledResult a stop by
// the user, and anything else is the key of a localized error text.
void DiaryWindowController::finishPublishing(const QString &result, const QUrl &pageURL, const QUrl &feedURL)
{
    // Done first for every outcome, so that the sheet can be used again after a cancellation or an
    // error too.
    endPublishing();
    if (result == MRWebUpload::CancelledResult) {
        HVTrace(QStringLiteral("publication cancelled"));
        return;
    }
    // The test is for null, not for empty: an empty string that is not null counts as a failure.
    if (!result.isNull()) {
        // The sheet stays open to correct the settings; nothing was announced.
        auto alert = UXDispatchingAlertView::alertViewWithTitle(localizedStringForKey(QStringLiteral("publishError")),
                                                                localizedStringForKey(result));
        alert->addDefaultButtonWithTitle(okTitle());
        alert->showModalForWindow(_ibPublishSheet ? static_cast<QWidget *>(_ibPublishSheet) : this);
        return;
    }
    // Announced only once the files are all there.
    pingBlogDirectories(pageURL, feedURL);
    if (_ibPublishSheet)
        _ibPublishSheet->endSheet(1);
    orderWindowFront(nullptr);
    HVKitCore::env_openURL(pageURL, {}, {});
    HVUsageStatistic::addSharedCountForCategory(PublishUsageCategory);
    platform::systemLog(QStringLiteral("finised publish to: %1").arg(pageURL.toString()));
}

void DiaryWindowController::cancelPublishBlogEntriesForWeb(QObject *)
{
    // A running upload is stopped first; the sheet stays for another try.
    if (_publishUpload) {
        // The member is not reset here. That is left to finishPublishing, which calls
        // endPublishing when the upload reports its result.
        _publishUpload->cancel();
        return;
    }
    if (_ibPublishSheet)
        _ibPublishSheet->endSheet(1);
    orderWindowFront(nullptr);
}

// Sends one ping and does not wait for it; a failure changes nothing about the publication. While
// a ping is still running, a further one is dropped, not queued.
void DiaryWindowController::pingBlogDirectories(const QUrl &pageURL, const QUrl &feedURL)
{
    if (_pingBlogDirectories)
        return;
    const QUrl base = GeoServiceSettings::baseAddressForKey(BlogPingBaseAddressKey);
    if (base.isEmpty() || platform::PlaceholderAddress::refuse(base, BlogPingBaseAddressKey))
        return;
    QString title = WebLogMarkup::settingText(WeblogTitleKey);
    if (title.isEmpty())
        title = QStringLiteral("Moravel Weblog");
    const QUrl url = blogPingURL(base, title, pageURL, feedURL);
    // Created at the first ping and kept for later ones. It is given the main queue because the
    // completion handler touches members of the window.
    if (!_pingSession)
        _pingSession = platform::URLSession::create(platform::URLSessionConfiguration(), platform::DispatchQueue::main());
    // The handler must recognize its own task, which does not exist until dataTask returns. It
    // therefore captures this shared holder, filled in afterwards. The pointer inside is weak, so
    // that task and handler do not keep each other alive.
    auto holder = std::make_shared<std::weak_ptr<platform::URLSessionTask>>();
    const QPointer<DiaryWindowController> weakSelf(this);
    auto task = _pingSession->dataTask(
        platform::URLRequest(url, PingTimeout),
        [weakSelf, holder, url](const QByteArray &data, const std::shared_ptr<const platform::HTTPURLResponse> &,
                                const platform::Error &error) {
            // The answer only goes into the log.
            if (!error.isNull())
                platform::systemLog(QStringLiteral("%1 failed: %2").arg(url.toString(), error.localizedDescription()));
            else
                platform::systemLog(QStringLiteral("%1 %2").arg(url.toString()).arg(data.size()));
            // Clears the member only if it still refers to the task that has just ended. The check
            // for null before it matters: a null member would otherwise equal the null that lock()
            // gives for an expired task.
            if (weakSelf && weakSelf->_pingBlogDirectories && weakSelf->_pingBlogDirectories == holder->lock())
                weakSelf->_pingBlogDirectories.reset();
        });
    *holder = task;
    // Holder and member are both set before resume(), so the handler finds them filled however
    // soon the answer comes.
    _pingBlogDirectories = task;
    task->resume();
}

// ---- Preview ----

void DiaryWindowController::previewBlogEntriesForWeb(QObject *)
{
    const auto entries = weblogEntries();
    if (!entries || entries->isEmpty()) {
        showNoBlogEntriesWarning();
        return;
    }
    if (!commitEditing())
        return;
    if (const auto store = storeController())
        store->save();
    platform::Error error;
    // Passes false where publishing passes true, so no fresh folder is asked for here.
    const QString folder = weblogFolderForExport(false, &error);
    if (folder.isEmpty()) {
        presentError(error);
        return;
    }
    const QUrl page = QUrl::fromLocalFile(QDir(folder).filePath(WeblogPageName));
    if (!exportBlogEntriesForRemoteURL(page, &error)) {
        if (!error.isNull())
            presentError(error);
        return;
    }
    HVKitCore::env_openURL(page, {}, {});
}
