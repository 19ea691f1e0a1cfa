/*
 * Checks the stored FTP settings, hands a local folder to platform::FTPUpload and reduces the
 * outcome to a result key, a null text for success. The settings live behind _mutex; an upload
 * first copies them with currentSettings(), so it runs without the lock and a later setup does not
 * touch it. Both uploadPath() forms and startUpload() build their transfer in makeUpload(), which
 * refuses unusable settings before one exists, and have a finished one judged by resultOf().
 * setupForFTP() has to come first: the empty settings of a new object give InvalidServerResult.
 */
#include "MRWebUpload.h"

#include "HVTraceLog.h"
#include "TBDispatchQueue.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/FTPUpload.h"

namespace MRWebUploadSupport {

// Nil, the null object and the empty text all count as "not given".
bool isAbsent(const QVariant &value)
{
    // Blanks are not trimmed, so a text of spaces counts as given. A value that has no text form
    // counts as absent, since toString() then gives an empty text.
    return platform::isNilOrNull(value) || value.toString().isEmpty();
}

QString textOf(const QVariant &value)
{
    return platform::isNilOrNull(value) ? QString() : value.toString();
}

// Joins a path component as file paths are joined: one "/" between, whatever the two bring.
QString appendingPathComponent(const QString &base, const QString &component)
{
    QString head = base;
    // The size test keeps a lone "/", so the root stays distinct from an empty base: "a//" becomes
    // "a", "//" becomes "/".
    while (head.size() > 1 && head.endsWith(QLatin1Char('/')))
        head.chop(1);
    QString tail = component;
    while (tail.startsWith(QLatin1Char('/')))
        tail.remove(0, 1);
    // A component of slashes alone adds nothing: "example.org/" and "/" give "example.org".
    if (tail.isEmpty())
        return head;
    // No separator is added here: an empty base with "/a" gives the relative "a", and the root
    // already brings its own slash.
    if (head.isEmpty() || head == QLatin1String("/"))
        return head + tail;
    return head + QLatin1Char('/') + tail;
}

// Texts from the server and libcurl never carry the password; should one ever echo it, the
// trace still does not.
QString withoutPassword(QString text, const QString &password)
{
    // An empty search text matches at every position; without this test the mask would be inserted
    // around each character.
    if (!password.isEmpty())
        text.replace(password, QStringLiteral("********"));
    return text;
}

QString resultKeyOf(platform::FTPUpload::Failure failure)
{
    using Failure = platform::FTPUpload::Failure;
    switch (failure) {
    case Failure::Login:
        return MRWebUpload::InvalidLoginResult;
    case Failure::MissingFolder:
        return MRWebUpload::MissingFolderResult;
    case Failure::StorageFull:
        return MRWebUpload::DiskQuotaExceededResult;
    case Failure::Connection:
        // makeUpload() gives the same key for a server text it cannot use, so this key alone does
        // not tell whether a connection was tried.
        return MRWebUpload::InvalidServerResult;
    case Failure::NoEncryption:
        return MRWebUpload::NoEncryptedConnectionResult;
    // These have no key of their own and share the general one. Cancelled is listed for
    // completeness: resultOf() answers it before it calls this function.
    case Failure::None:
    case Failure::Cancelled:
    case Failure::Security:
    case Failure::LocalFile:
    case Failure::Transfer:
        break;
    }
    return MRWebUpload::UploadFailedResult;
}

} // namespace MRWebUploadSupport

const std::shared_ptr<MRWebUpload> &MRWebUpload::sharedInstance()
{
    // A function-local static is built once, even when several threads make the first call
    // together.
    static const std::shared_ptr<MRWebUpload> shared = std::make_shared<MRWebUpload>();
    return shared;
}

void MRWebUpload::registerDefaults()
{
    platform::UserDefaults::standard().registerDefaults({{AllowsPlainFTPDefaultsKey, false}});
}

// The queue is serial, so publications sent through the asynchronous uploadPath() run one after
// the other. Transfers of startUpload() do not pass through it.
MRWebUpload::MRWebUpload()
    : _queue(TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("MRWebUpload")))
{
    registerDefaults();
}

MRWebUpload::~MRWebUpload() = default;

bool MRWebUpload::setupForFTP(const QVariant &server, const QVariant &account, const QVariant &password,
                              const QVariant &subPath, const QVariant &siteURL, platform::Error *error)
{
    // Looks at the values only and contacts nobody. makeUpload() later examines the server text
    // more closely, for a path or a user name in it.
    const bool invalid = MRWebUploadSupport::isAbsent(server) || MRWebUploadSupport::isAbsent(account)
                         || MRWebUploadSupport::isAbsent(password)
                         || MRWebUploadSupport::textOf(server).startsWith(QLatin1String("ftp://"));
    // Without an error parameter, invalid values fall through and are stored. The next upload then
    // reports them: an empty server as InvalidServerResult, an empty password as
    // InvalidLoginResult.
    if (invalid && error) {
        const QString suggestion = QStringLiteral(
            "The connection has failed. Please check your username and password and make sure you are able access the account.");
        *error = platform::Error::withDescription(ErrorDomain, 1, QStringLiteral("Unable to access your FTP account"),
                                                  QString(), suggestion);
        HVTrace(QStringLiteral("initFromPreferencesWithApplicationID failed: %1").arg(error->description()));
        return false;
    }
    // All five values change under one lock, so currentSettings() never copies a mix of two
    // publications. The certificates path is not among them and outlasts a new setup.
    std::lock_guard lock(_mutex);
    _settings.server = MRWebUploadSupport::textOf(server);
    _settings.account = MRWebUploadSupport::textOf(account);
    _settings.password = MRWebUploadSupport::textOf(password);
    _settings.subPath = MRWebUploadSupport::textOf(subPath);
    _settings.siteURL = MRWebUploadSupport::textOf(siteURL);
    return true;
}

QUrl MRWebUpload::remoteURIForFTPPath(const QString &path) const
{
    return remoteURI(currentSettings().siteURL, path);
}

QUrl MRWebUpload::remoteURI(const QString &siteURL, const QString &path)
{
    if (siteURL.isEmpty())
        return QUrl();
    // A null path leaves the address as written, "example.org/blog/" with its slash; an empty but
    // non-null one goes through the join, which drops that slash.
    const QString address = path.isNull() ? siteURL : MRWebUploadSupport::appendingPathComponent(siteURL, path);
    // Strict mode corrects nothing: a path with a bare space makes the URL invalid, and the caller
    // gets an empty QUrl.
    const QUrl url(QStringLiteral("http://%1").arg(address), QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

QString MRWebUpload::uploadPath(const QString &localPath, const QString &remotePath)
{
    return upload(currentSettings(), localPath, remotePath);
}

void MRWebUpload::uploadPath(const QString &localPath, const QString &remotePath,
                             std::function<void(const QString &result)> completion)
{
    // The settings of this moment: a setup for the next publication must not change this one.
    const Settings settings = currentSettings();
    auto result = std::make_shared<QString>();
    // Neither block captures this, as upload() is static and works on the copied settings. The
    // shared text carries the result from the publisher's queue to the main queue.
    _queue->asynchronouslyDispatchBlock([settings, localPath, remotePath,
                                         result] { *result = upload(settings, localPath, remotePath); },
                                        TBDispatchQueue::mainQueue(), [completion = std::move(completion), result] {
                                            if (completion)
                                                completion(*result);
                                        });
}

QString MRWebUpload::upload(const Settings &settings, const QString &localPath, const QString &remotePath)
{
    QString result;
    const auto transfer = makeUpload(settings, localPath, remotePath, &result);
    if (!transfer)
        return result;
    // Only traced: the transfer still runs and its result is still returned.
    if (platform::DispatchQueue::isMainThread())
        HVTrace(QStringLiteral("The upload blocks the main thread until it ends"));
    return resultOf(settings, localPath, transfer->run());
}

std::shared_ptr<platform::FTPUpload> MRWebUpload::startUpload(const QString &localPath, const QString &remotePath,
                                                              std::function<void(const platform::FTPUpload::Progress &)> progress,
                                                              std::function<void(const QString &result)> completion)
{
    const Settings settings = currentSettings();
    QString refused;
    auto transfer = makeUpload(settings, localPath, remotePath, &refused);
    if (!transfer) {
        // A refusal also goes through the main queue, so a caller on the main thread has the
        // nullptr in hand before its completion runs.
        platform::DispatchQueue::main()->async([completion = std::move(completion), refused] {
            if (completion)
                completion(refused);
        });
        return nullptr;
    }
    // The worker reports far more often than anyone can look: only the latest state is kept, and
    // one delivery at a time is queued for the main thread.
    struct Pending
    {
        // Guards the two fields below, which the progress handler writes and the main thread
        // reads. While queued is true, a delivery is waiting that has not read latest yet.
        std::mutex mutex;
        platform::FTPUpload::Progress latest;
        bool queued = false;
    };
    auto pending = std::make_shared<Pending>();
    if (progress) {
        auto deliver = std::make_shared<std::function<void(const platform::FTPUpload::Progress &)>>(std::move(progress));
        transfer->setProgressHandler([pending, deliver](const platform::FTPUpload::Progress &step) {
            std::lock_guard lock(pending->mutex);
            pending->latest = step;
            // If steps 1, 2 and 3 come before the main thread gets to run, step 1 queues the
            // delivery, 2 and 3 only overwrite latest, and the caller sees step 3 alone.
            if (pending->queued)
                return;
            pending->queued = true;
            platform::DispatchQueue::main()->async([pending, deliver] {
                platform::FTPUpload::Progress latest;
                {
                    // Copying the state and clearing queued belong under one lock: a step that
                    // comes afterwards queues a new delivery, so the last state is not lost. The
                    // lock ends before the caller's function runs, which may take long without
                    // holding up the transfer.
                    std::lock_guard lock(pending->mutex);
                    latest = pending->latest;
                    pending->queued = false;
                }
                (*deliver)(latest);
            });
        });
    }
    // A strong pointer inside the transfer's own completion would let the transfer keep itself
    // alive for as long as it holds that completion.
    std::weak_ptr<platform::FTPUpload> weakTransfer = transfer;
    transfer->start(platform::DispatchQueue::main(),
                    [settings, localPath, weakTransfer, completion = std::move(completion)](const platform::FTPUpload::Result &result) {
                        const auto running = weakTransfer.lock();
                        // Cancellation outranks the outcome: cancelling after the last file
                        // arrived, but before this block runs, still gives CancelledResult. If the
                        // transfer is already gone, the result alone decides.
                        const QString key = running && running->isCancelled() ? CancelledResult
                                                                               : resultOf(settings, localPath, result);
                        if (completion)
                            completion(key);
                    });
    return transfer;
}

std::shared_ptr<platform::FTPUpload> MRWebUpload::makeUpload(const Settings &settings, const QString &localPath,
                                                             const QString &remotePath, QString *result)
{
    // The "." serves the trace only; the request below gets the sub-path as it was set, even when
    // empty.
    const QString subPath = settings.subPath.isEmpty() ? QStringLiteral(".") : settings.subPath;
    HVTrace(QStringLiteral("Publish to ftp://%1/%2/%3").arg(settings.server, subPath, remotePath));
    HVTrace(QStringLiteral("Visible at %1").arg(remoteURI(settings.siteURL, remotePath).toString()));

    // A host with an optional port and nothing else: a user name, path or query in the
    // setting would change where the files go.
    const QUrl server(QStringLiteral("ftp://") + settings.server, QUrl::StrictMode);
    // "host:2121" and "host/" pass. "me@host" fails on its user info and "host/www" on its path; a
    // folder belongs in the sub-path.
    if (settings.server.isEmpty() || settings.server.startsWith(QLatin1String("ftp://")) || !server.isValid()
        || server.host().isEmpty() || !server.userInfo().isEmpty() || server.hasQuery() || server.hasFragment()
        || !(server.path().isEmpty() || server.path() == QLatin1String("/"))) {
        HVTrace(QStringLiteral("No FTP server at \"%1\"").arg(settings.server));
        *result = InvalidServerResult;
        return nullptr;
    }
    // Tested after the server, so settings that lack everything are reported as
    // InvalidServerResult.
    if (settings.account.isEmpty() || settings.password.isEmpty()) {
        HVTrace(QStringLiteral("No account or no password set for %1").arg(settings.server));
        *result = InvalidLoginResult;
        return nullptr;
    }

    platform::FTPUpload::Request request;
    request.host = server.host();
    // Host and port come from the parsed URL, not from the raw setting. The port is 0 when the
    // setting names none.
    request.port = server.port(0);
    request.account = settings.account;
    request.password = settings.password;
    request.basePath = settings.subPath;
    request.remotePath = remotePath;
    request.localPath = localPath;
    request.allowsPlainFTP = settings.allowsPlainFTP;
    request.trustedCertificatesPath = settings.trustedCertificatesPath;
    return platform::FTPUpload::create(std::move(request));
}

QString MRWebUpload::resultOf(const Settings &settings, const QString &localPath, const platform::FTPUpload::Result &result)
{
    if (result.succeeded())
        return QString();

    const platform::FTPUpload::StepResult *failure = result.firstFailure();
    // Neither a success nor a failed step to name: the general key is all that can be said.
    if (!failure) {
        HVTrace(QStringLiteral("Not every file of %1 arrived").arg(localPath));
        return UploadFailedResult;
    }
    // Leaves before the trace below, so a cancelled transfer is not logged as a failed one.
    if (failure->failure == platform::FTPUpload::Failure::Cancelled)
        return CancelledResult;
    // A failure without a file path is described as one of the log-in.
    const QString step = failure->relativePath.isEmpty() ? QStringLiteral("Log-in to %1").arg(settings.server)
                                                         : QStringLiteral("Upload of %1").arg(failure->relativePath);
    const QString reason = QStringLiteral("%1 failed: %2 (libcurl code %3); the server's last reply: %4")
                               .arg(step, failure->curlMessage)
                               .arg(failure->curlCode)
                               .arg(failure->reply.isEmpty() ? QStringLiteral("none") : failure->reply);
    // Masked after the text is put together, so that libcurl's message and the server's reply are
    // both covered.
    HVTrace(MRWebUploadSupport::withoutPassword(reason, settings.password));
    return MRWebUploadSupport::resultKeyOf(failure->failure);
}

QString MRWebUpload::ftpServer() const
{
    // The returned copy is made before the lock is released. Each getter locks for itself, so
    // values from two calls may belong to different setups.
    std::lock_guard lock(_mutex);
    return _settings.server;
}

QString MRWebUpload::ftpAccount() const
{
    std::lock_guard lock(_mutex);
    return _settings.account;
}

QString MRWebUpload::ftpPassword() const
{
    std::lock_guard lock(_mutex);
    return _settings.password;
}

QString MRWebUpload::ftpSubPath() const
{
    std::lock_guard lock(_mutex);
    return _settings.subPath;
}

QString MRWebUpload::ftpSiteURL() const
{
    std::lock_guard lock(_mutex);
    return _settings.siteURL;
}

void MRWebUpload::setTrustedCertificatesPath(const QString &path)
{
    // Takes effect with the next upload; one that has begun keeps the path in its copied settings.
    std::lock_guard lock(_mutex);
    _settings.trustedCertificatesPath = path;
}

MRWebUpload::Settings MRWebUpload::currentSettings() const
{
    Settings settings;
    {
        // The inner scope releases the lock before the user defaults are asked.
        std::lock_guard lock(_mutex);
        settings = _settings;
    }
    // Read afresh for each copy, so a changed user default counts from the next upload on; the
    // field in _settings is never set.
    settings.allowsPlainFTP = platform::UserDefaults::standard().boolForKey(AllowsPlainFTPDefaultsKey);
    return settings;
}
