#include "NikePlusWorkoutImporter.h"

#include "WorkoutImporterDelegate.h"

#include "Bundle+HVKitAdditions.h"
#include "String+Components.h"
#include "String+Crypto.h"
#include "String+URLEncoding.h"
#include "HVDebug.h"
#include "HVDownloadManager3.h"
#include "HVStringLocalizer.h"
#include "HVStringLocalizerDelegate.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"
#include "HVURLRequest.h"

#include "Platform/AppKit/Application.h"
#include "Platform/Foundation/SecretStore.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

namespace NikePlusWorkoutImporterSupport {

// The value at a dotted key path of a JSON object; invalid when a step is missing.
QVariant jsonValueAtKeyPath(const QVariant &root, const QString &keyPath)
{
    QVariant value = root;
    for (const QString &key : keyPath.split(QLatin1Char('.'))) {
        if (value.typeId() != QMetaType::QVariantMap)
            return {};
        value = value.toMap().value(key);
    }
    return value;
}

QVariant parseJSON(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        return {};
    return document.toVariant();
}

// A page's body: UTF-8 text, else Latin-1 text made UTF-8.
QByteArray pageText(const QByteArray &data)
{
    return Components::stringDataFromArbitraryData(data);
}

QString activityIDOfEntry(const QVariant &entry)
{
    const QVariant value = jsonValueAtKeyPath(entry, QStringLiteral("activity.activityId"));
    // Ids come as text; a number is taken in its plain decimal form.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        return QString::number(value.toLongLong());
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// The masking salt of the credentials trace line; the same in every run.
const QString &traceSalt()
{
    static const QString salt = QStringLiteral("k3v9q2m7x1d8r4t6w0z5b2n8c1f7h3j9p4s6y0g5l8e");
    return salt;
}

} // namespace NikePlusWorkoutImporterSupport

using namespace NikePlusWorkoutImporterSupport;

std::shared_ptr<NikePlusWorkoutImporter> NikePlusWorkoutImporter::importer()
{
    return std::make_shared<NikePlusWorkoutImporter>();
}

NikePlusWorkoutImporter::NikePlusWorkoutImporter() = default;

NikePlusWorkoutImporter::~NikePlusWorkoutImporter()
{
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(
        QString::asprintf("%p_%s", static_cast<const void *>(this), "activityHeadersFetch"));
}

namespace NikePlusWorkoutImporterSupport {

std::shared_ptr<HVDownloadManager3> &sharedDownloadManager()
{
    static std::shared_ptr<HVDownloadManager3> manager;
    return manager;
}

} // namespace NikePlusWorkoutImporterSupport

std::shared_ptr<HVDownloadManager3> NikePlusWorkoutImporter::downloadManager() const
{
    if (_downloadManager)
        return _downloadManager;
    if (const auto &shared = sharedDownloadManager())
        return shared;
    return HVDownloadManager3::mainManager();
}

void NikePlusWorkoutImporter::setSharedDownloadManager(std::shared_ptr<HVDownloadManager3> manager)
{
    sharedDownloadManager() = std::move(manager);
}

QString NikePlusWorkoutImporter::hostSetting(const QString &key, const QString &fallback)
{
    QString host = platform::UserDefaults::standard().stringForKey(key).trimmed();
    if (host.isEmpty())
        host = fallback;
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host;
}

QString NikePlusWorkoutImporter::applicationID()
{
    const QString value = platform::UserDefaults::standard().stringForKey(ApplicationIDDefaultsKey).trimmed();
    return value.isEmpty() ? DefaultApplicationID : value;
}

bool NikePlusWorkoutImporter::isSafeActivityID(const QString &activityID)
{
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return safe.match(activityID).hasMatch();
}

// ---- Settings and folders ----

QString NikePlusWorkoutImporter::storedLogin()
{
    return platform::UserDefaults::standard().stringForKey(LoginDefaultsKey);
}

QString NikePlusWorkoutImporter::storedPassword()
{
    auto &defaults = platform::UserDefaults::standard();
    const QString login = storedLogin();
    // An older version's plain setting goes to the secret store (or this run's memory) and
    // leaves the user defaults.
    const QString plain = defaults.stringForKey(PasswordDefaultsKey);
    if (!plain.isEmpty()) {
        defaults.removeObjectForKey(PasswordDefaultsKey);
        if (login.isEmpty() || !platform::SecretStore::shared().writePassword(SecretService, login, plain))
            _sessionPassword = plain;
    }
    if (!_sessionPassword.isEmpty())
        return _sessionPassword;
    if (login.isEmpty())
        return {};
    return platform::SecretStore::shared().readPassword(SecretService, login).value_or(QString());
}

QString NikePlusWorkoutImporter::pathToTest() const
{
    return QDir::home().filePath(QStringLiteral("Desktop/Nikeplus_v3"));
}

bool NikePlusWorkoutImporter::inLocalMode()
{
    if (QFileInfo(pathToTest()).isDir())
        return true;
    return AbstractWorkoutImporter::inLocalMode();
}

QString NikePlusWorkoutImporter::localWorkoutsPath()
{
    if (QFileInfo(pathToTest()).isDir())
        return pathToTest();
    return QDir(HVKitAdditions::applicationSupportFolder()).filePath(LocalFolderName);
}

QString NikePlusWorkoutImporter::localizedStringForKey(const QString &key) const
{
    const auto window = delegate();
    QString text = window ? window->localizedStringForKey(key) : key;
    return text.replace(QStringLiteral("<service>"), QStringLiteral("NikePlus"));
}

// ---- Errors ----

platform::Error NikePlusWorkoutImporter::errorForFailedLogin(const QString &reason) const
{
    const QString suggestion = QStringLiteral("%1\n\n%2\n\n%3")
                                   .arg(localizedStringForKey(QStringLiteral("import.workout.onlineService.loginFailedDetail")),
                                        localizedStringForKey(QStringLiteral("errorReason")).replace(QStringLiteral("%@"), reason),
                                        localizedStringForKey(QStringLiteral("pleaseTryAgainLater")));
    QVariantMap userInfo;
    userInfo.insert(platform::Error::LocalizedDescriptionKey,
                    localizedStringForKey(QStringLiteral("import.workout.onlineService.loginFailed")));
    userInfo.insert(platform::Error::LocalizedRecoverySuggestionKey, suggestion);
    const platform::Error result(LoginErrorDomain, 1, userInfo);
    HVTrace(QStringLiteral("%1 %2 %3").arg(QStringLiteral("result"), QString::asprintf("%p", static_cast<const void *>(this)),
                                           result.localizedDescription()));
    return result;
}

platform::Error NikePlusWorkoutImporter::errorForFailedSync(const QString &reason) const
{
    if (reason.isNull()) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for underlyingReason != nil");
        return {};
    }
    const auto window = delegate();
    // The window is a window controller, whose layout names the strings table to fall back on.
    auto *localizer = dynamic_cast<HVStringLocalizerDelegate *>(window.get());
    const auto lookup = [&](const QString &key) {
        QString text = window ? HVStringLocalizer::localize(key, localizer) : key;
        return text.replace(QStringLiteral("<service>"), QStringLiteral("NikePlus"));
    };
    QVariantMap userInfo;
    userInfo.insert(platform::Error::LocalizedDescriptionKey, localizedStringForKey(QStringLiteral("nikeplusSyncFailed")));
    userInfo.insert(platform::Error::LocalizedRecoverySuggestionKey,
                    lookup(QStringLiteral("nikeplusSyncFailedDetail")) + QStringLiteral("\n\n")
                        + lookup(QStringLiteral("errorReason")).replace(QStringLiteral("%@"), reason)
                        + QStringLiteral("\n\n") + lookup(QStringLiteral("pleaseTryAgainLater")));
    const platform::Error result(className(), 1, userInfo);
    HVTrace(QStringLiteral("%1 %2 %3").arg(QStringLiteral("result"), QString::asprintf("%p", static_cast<const void *>(this)),
                                           result.localizedDescription()));
    return result;
}

platform::Error NikePlusWorkoutImporter::makeErrorWithUnderlyingError(const platform::Error &error, bool shouldReport)
{
    QVariantMap userInfo;
    userInfo.insert(platform::Error::UnderlyingErrorKey, QVariant::fromValue(error));
    if (shouldReport)
        userInfo.insert(ShouldNotReportErrorKey, true);
    return platform::Error(error.domain(), error.code(), userInfo);
}

// ---- A run ----

void NikePlusWorkoutImporter::advance()
{
    const QString login = storedLogin();
    const QString password = storedPassword();
    if (login.isEmpty() || password.isEmpty()) {
        platform::Application::presentError(errorForFailedLogin(QStringLiteral("no login or username provided")));
        return;
    }
    HVTrace(QStringLiteral("advance"));
    if (inLocalMode()) {
        handOver();
        return;
    }
    detachLoginAndSynchonize();
}

void NikePlusWorkoutImporter::close()
{
    setDelegate(nullptr);
    AbstractWorkoutImporter::close();
}

void NikePlusWorkoutImporter::endRun()
{
    if (const auto window = delegate())
        window->synchronizeProgressForImporter(this, false);
    _isSynchronizing = false;
}

void NikePlusWorkoutImporter::handOver()
{
    if (const auto window = delegate()) {
        platform::Error ignored;
        window->updateDataSourcesWithError(&ignored);
        window->openWithWorkouts({});
    }
    HVTrace(QStringLiteral("handed over"));
}

void NikePlusWorkoutImporter::detachLoginAndSynchonize()
{
    if (_isSynchronizing) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for !(_isSynchronizing)");
        return;
    }
    HVTrace(QStringLiteral("start"));
    if (const auto window = delegate())
        window->synchronizeProgressForImporter(this, true);
    _isSynchronizing = true;
    QDir().mkpath(localWorkoutsPath());
    const std::weak_ptr<NikePlusWorkoutImporter> weak = weak_from_this();
    loginWithCompletionBlock([weak](const platform::Error &loginError) {
        const auto self = weak.lock();
        if (!self)
            return;
        if (!loginError.isNull()) {
            self->endRun();
            if (const auto window = self->delegate())
                window->presentError(loginError);
            return;
        }
        self->synchronizeWithCompletionBlock([weak](const platform::Error &syncError) {
            const auto self = weak.lock();
            if (!self)
                return;
            self->endRun();
            if (!syncError.isNull()) {
                if (const auto window = self->delegate())
                    window->presentError(syncError);
                return;
            }
            self->handOver();
        });
    });
}

// ---- Sign-in ----

void NikePlusWorkoutImporter::loginWithCompletionBlock(ErrorBlock block)
{
    if (!block) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for block != nil");
        return;
    }
    const QString login = URLEncoding::stringByEncodedURLString(storedLogin());
    const QString password = URLEncoding::stringByEncodedURLString(storedPassword());
    const QString app = applicationID();
    const QString query = QStringLiteral("app=%1&format=json&contentType=plaintext")
                              .arg(URLEncoding::stringByEncodedURLString(app));
    auto request = HVURLRequest::requestWithURLString(
        hostSetting(SignInHostDefaultsKey, DefaultSignInHost) + QStringLiteral("/nsl/services/user/login?") + query);
    request->setMethod(HVURLRequestMethodPOST);
    request->setObjectForKeyedSubscript(login, QStringLiteral("email"));
    request->setObjectForKeyedSubscript(password, QStringLiteral("password"));
    request->setObjectForKeyedSubscript(URLEncoding::stringByEncodedURLString(app), QStringLiteral("app"));
    request->setObjectForKeyedSubscript(QStringLiteral("json"), QStringLiteral("format"));
    request->setObjectForKeyedSubscript(QStringLiteral("plaintext"), QStringLiteral("contentType"));
    // The login is masked and the password never leaves this object, not even masked.
    HVTrace(QStringLiteral("%1 %2 %3").arg(QStringLiteral("credentials"), QString::asprintf("%p", static_cast<const void *>(this)),
                                           QStringLiteral("%1:%2").arg(Crypto::stringByEncryptingWithSalt(login, traceSalt()),
                                                                       QStringLiteral("(hidden)"))));
    const std::weak_ptr<NikePlusWorkoutImporter> weak = weak_from_this();
    // Fetched, not downloaded: an answer to credentials is kept neither in memory nor on disk.
    downloadManager()->fetchURLRequest(
        request, [weak, block](const QByteArray &data, const platform::Error &error, std::uint64_t *, HVDownloadResultStats) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (!error.isNull()) {
                HVTrace(QStringLiteral("in_error %1 in_error.userInfo %2").arg(error.domain()).arg(error.code()));
                block(makeErrorWithUnderlyingError(error, error.code() != -1011));
                return;
            }
            const QVariant answer = parseJSON(data);
            if (jsonValueAtKeyPath(answer, QStringLiteral("serviceResponse.header.success")).toString() == QLatin1String("false")) {
                HVTrace(QStringLiteral("response: sign-in refused"));
                QString reason = QStringLiteral("login failed");
                const QVariant codes = jsonValueAtKeyPath(answer, QStringLiteral("serviceResponse.header.errorCodes"));
                if (codes.typeId() == QMetaType::QVariantList && !codes.toList().isEmpty()) {
                    const QVariantMap first = codes.toList().first().toMap();
                    reason = QStringLiteral("%1 (%2)").arg(first.value(QStringLiteral("message")).toString(),
                                                           first.value(QStringLiteral("code")).toString());
                }
                block(self->errorForFailedLogin(reason));
                return;
            }
            const QString screenName = jsonValueAtKeyPath(answer, QStringLiteral("serviceResponse.body.User.screenName")).toString();
            // Without a screen name there is no user to list: the sign-in did not work.
            if (screenName.isEmpty()) {
                block(self->errorForFailedLogin(QStringLiteral("login failed")));
                return;
            }
            self->setUserID(screenName);
            HVTrace(QStringLiteral("self.userID %1").arg(screenName));
            block(platform::Error());
        });
}

// ---- The list ----

void NikePlusWorkoutImporter::activityHeadersFetchWithBlock(HeadersBlock block)
{
    if (_userID.isEmpty() || _activityHeadersCollection || _activityHeadersCallback) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for userID && !activityHeadersCollection && !activityHeadersCallback");
        return;
    }
    _activityHeadersCollection = std::make_shared<QVariantList>();
    _activityHeadersError = platform::Error();
    _activityHeadersIndex = 0;
    const std::weak_ptr<NikePlusWorkoutImporter> weak = weak_from_this();
    _activityHeadersCallback = [weak, block](const QVariantList &, const platform::Error &) {
        const auto self = weak.lock();
        if (!self)
            return;
        const QVariantList entries = self->_activityHeadersCollection ? *self->_activityHeadersCollection : QVariantList();
        const platform::Error error = self->_activityHeadersError;
        if (block)
            block(entries, error);
        self->_activityHeadersCollection.reset();
        self->_activityHeadersCallback = nullptr;
        self->_activityHeadersError = platform::Error();
    };
    activityHeadersFetch();
}

void NikePlusWorkoutImporter::activityHeadersFetch()
{
    if (_userID.isEmpty() || !_activityHeadersCollection || !_activityHeadersCallback) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for userID && activityHeadersCollection && activityHeadersCallback");
        return;
    }
    const std::weak_ptr<NikePlusWorkoutImporter> weak = weak_from_this();
    activityHeadersFetchRange(_activityHeadersIndex, PageLength, [weak](const QVariantList &entries, const platform::Error &error) {
        const auto self = weak.lock();
        if (!self)
            return;
        const QString signature = QString::asprintf("%p_%s", static_cast<const void *>(self.get()), "activityHeadersFetch");
        HVTaskQueue::defaultMainQueue()->dispatchTaskMain(signature, PageDelay, [weak, entries, error] {
            if (const auto self = weak.lock())
                self->handleActivityHeadersPage(entries, error);
        });
    });
}

void NikePlusWorkoutImporter::handleActivityHeadersPage(const QVariantList &entries, const platform::Error &error)
{
    if (!_activityHeadersCallback || !_activityHeadersCollection)
        return;
    // A copy runs: the completion clears the field that holds it.
    const HeadersBlock completion = _activityHeadersCallback;
    if (!error.isNull()) {
        _activityHeadersError = error;
        completion({}, error);
        return;
    }
    // A limit on the entries of one run keeps an answer that never ends from growing the list.
    qint64 maximum = platform::UserDefaults::standard().integerForKey(MaximumActivitiesDefaultsKey);
    if (maximum <= 0)
        maximum = DefaultMaximumActivities;
    if (entries.isEmpty() || _activityHeadersCollection->size() >= maximum) {
        completion({}, {});
        return;
    }
    _activityHeadersCollection->append(entries.mid(0, maximum - _activityHeadersCollection->size()));
    _activityHeadersIndex += PageLength;
    activityHeadersFetch();
}

void NikePlusWorkoutImporter::activityHeadersFetchRange(qint64 first, qint64 length, HeadersBlock block)
{
    const QString path = QStringLiteral("/plus/activity/running/%1/lifetime/activities")
                             .arg(URLEncoding::stringByEncodedURLString(_userID));
    const QString query = QStringLiteral("indexStart=%1&indexEnd=%2").arg(first).arg(first + length - 1);
    const QUrl url(hostSetting(ActivityHostDefaultsKey, DefaultActivityHost) + path + QStringLiteral("?") + query);
    downloadManager()->fetchURL(url, [block](const QByteArray &data, const platform::Error &error, std::uint64_t *,
                                             HVDownloadResultStats) {
        if (!error.isNull()) {
            HVTrace(QStringLiteral("in_error %1 in_error.userInfo %2").arg(error.domain()).arg(error.code()));
            block({}, makeErrorWithUnderlyingError(error, error.code() != -1011));
            return;
        }
        const QVariant page = parseJSON(pageText(data));
        const QVariant activities = jsonValueAtKeyPath(page, QStringLiteral("activities"));
        block(activities.typeId() == QMetaType::QVariantList ? activities.toList() : QVariantList(), platform::Error());
    });
}

// ---- Synchronising ----

void NikePlusWorkoutImporter::synchronizeWithCompletionBlock(ErrorBlock block)
{
    if (_userID.isEmpty()) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for self.userID != nil");
        return;
    }
    const std::weak_ptr<NikePlusWorkoutImporter> weak = weak_from_this();
    activityHeadersFetchWithBlock([weak, block](const QVariantList &entries, const platform::Error &headersError) {
        const auto self = weak.lock();
        if (!self)
            return;
        if (!headersError.isNull()) {
            HVTrace(QStringLiteral("headersError %1").arg(headersError.code()));
            block(headersError);
            return;
        }
        HVTrace(QStringLiteral("%1: %2").arg(QStringLiteral("activities.count")).arg(entries.size()));
        QSaveFile file(QDir(self->localWorkoutsPath()).filePath(ActivitiesListFileName));
        const QByteArray json = QJsonDocument(QJsonArray::fromVariantList(entries)).toJson(QJsonDocument::Indented);
        if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit())
            HVTrace(QStringLiteral("storeError %1").arg(file.errorString()));
        self->_activityDetailHeadersQueue = std::make_shared<QVariantList>(entries);
        self->activityDetailsFetchWithBlock([block](const platform::Error &detailsError) {
            if (!detailsError.isNull())
                HVTrace(QStringLiteral("detailsError %1").arg(detailsError.code()));
            block(detailsError);
        });
    });
}

// ---- Details ----

void NikePlusWorkoutImporter::activityDetailsFetchWithBlock(ErrorBlock block)
{
    if (!_activityDetailHeadersQueue || _activityDetailsCallback || !_activityDetailsError.isNull()) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for activityDetailHeadersQueue && !activityDetailsCallback");
        return;
    }
    const std::weak_ptr<NikePlusWorkoutImporter> weak = weak_from_this();
    _activityDetailsCallback = [weak, block](const platform::Error &) {
        const auto self = weak.lock();
        if (!self)
            return;
        const platform::Error error = self->_activityDetailsError;
        self->_activityDetailHeadersQueue.reset();
        self->_activityDetailsCallback = nullptr;
        self->_activityDetailsError = platform::Error();
        if (block)
            block(error);
    };
    activityDetailsFetchRecursive();
}

void NikePlusWorkoutImporter::activityDetailsFetchRecursive()
{
    while (_activityDetailHeadersQueue && !_activityDetailHeadersQueue->isEmpty() && _activityDetailsError.isNull()) {
        const QVariant entry = _activityDetailHeadersQueue->takeLast();
        const QString activityID = activityIDOfEntry(entry);
        // The id names a file and a URL path: anything but a plain id could leave the folder.
        if (!isSafeActivityID(activityID)) {
            HVTrace(QStringLiteral("skipped an activity without a usable id"));
            continue;
        }
        const QString localPath = QDir(localWorkoutsPath()).filePath(activityID + QStringLiteral(".json"));
        if (QFileInfo::exists(localPath)) {
            HVTrace(QStringLiteral("localDetailsPath %1").arg(localPath));
            continue;
        }
        auto request = HVURLRequest::requestWithURLString(hostSetting(ActivityHostDefaultsKey, DefaultActivityHost)
                                                          + QStringLiteral("/plus/running/ajax/") + activityID);
        request->setDownloadPath(QDir::cleanPath(localPath));
        // Asked for only while its file is missing, so nothing held in memory may stand in for it.
        HVDownloadManagerConfiguration configuration = HVDownloadManagerConfiguration::createDefaultConfiguration();
        configuration.setAllowMemoryCaching(false);
        configuration.setCacheDuration(0);
        configuration.setMaximumResponseBytes(MaximumDetailBytes);
        const std::weak_ptr<NikePlusWorkoutImporter> weak = weak_from_this();
        downloadManager()->downloadURLRequest(
            request, configuration, [weak, request](const QByteArray &, const platform::Error &error, std::uint64_t *, HVDownloadResultStats) {
                const auto self = weak.lock();
                if (!self)
                    return;
                if (!error.isNull()) {
                    HVTrace(QStringLiteral("in_error %1 %2").arg(error.domain()).arg(error.code()));
                    self->_activityDetailsError = makeErrorWithUnderlyingError(error, error.code() != -1011);
                } else {
                    HVTrace(QStringLiteral("request.downloadPath %1").arg(request->downloadPath()));
                }
                self->activityDetailsFetchRecursive();
            });
        return;
    }
    // A copy runs: the completion clears the field that holds it.
    if (const ErrorBlock completion = _activityDetailsCallback)
        completion(_activityDetailsError);
}
