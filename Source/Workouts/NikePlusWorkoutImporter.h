#pragma once

#include "AbstractWorkoutImporter.h"

#include "Platform/Foundation/Error.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

class HVDownloadManager3;

// Signs in to the online running service with the user's login, fetches the list of all the
// user's running activities page by page, keeps that list and one detail document per activity
// as JSON files in a local folder, and hands the service import window back its import pane.
// It does not turn the JSON into workouts.
//
// Main thread only; the network work goes through the download service and comes back on the
// main thread. One run at a time.
class NikePlusWorkoutImporter : public AbstractWorkoutImporter,
                                public std::enable_shared_from_this<NikePlusWorkoutImporter>
{
public:
    static inline const QString LoginDefaultsKey = QStringLiteral("WorkoutImportServiceLogin");
    // Where older versions kept the password in plain text; it is moved out on first read.
    static inline const QString PasswordDefaultsKey = QStringLiteral("WorkoutImportServicePassword");
    // The secret store's service name; the account is the login.
    static inline const QString SecretService = QStringLiteral("WorkoutImportService");
    // Settings: the sign-in and activity hosts ("https://host[:port]"), the application id and
    // the most list entries a run takes.
    static inline const QString SignInHostDefaultsKey = QStringLiteral("WorkoutImportServiceSignInHost");
    static inline const QString ActivityHostDefaultsKey = QStringLiteral("WorkoutImportServiceActivityHost");
    static inline const QString ApplicationIDDefaultsKey = QStringLiteral("WorkoutImportServiceApplicationID");
    static inline const QString MaximumActivitiesDefaultsKey = QStringLiteral("WorkoutImportServiceMaximumActivities");
    static inline const QString DefaultSignInHost = QStringLiteral("https://secure-nikeplus.nike.com");
    static inline const QString DefaultActivityHost = QStringLiteral("https://nikeplus.nike.com");
    static inline const QString DefaultApplicationID = QStringLiteral("4e7a0c1d-2f6b-4c9e-a3d5-7b1e8f02c64a");
    static constexpr int DefaultMaximumActivities = 100000;
    static constexpr int PageLength = 30;
    static constexpr double PageDelay = 0.1;
    // A detail document is a few hundred kilobytes; an answer far beyond that is refused.
    static constexpr std::uint64_t MaximumDetailBytes = 32 * 1024 * 1024;

    static inline const QString LocalFolderName = QStringLiteral("Nikeplus_v3");
    static inline const QString ActivitiesListFileName = QStringLiteral("activitiesList.json");
    static inline const QString LoginErrorDomain = QStringLiteral("kNikePlusWorkoutImporterErrorDomain");
    static inline const QString ShouldNotReportErrorKey = QStringLiteral("shouldNotReportError");

    using ErrorBlock = std::function<void(const platform::Error &error)>;
    using HeadersBlock = std::function<void(const QVariantList &entries, const platform::Error &error)>;

    static std::shared_ptr<NikePlusWorkoutImporter> importer();
    NikePlusWorkoutImporter();
    ~NikePlusWorkoutImporter() override;

    void advance() override;
    void close() override;

    void loginWithCompletionBlock(ErrorBlock block);
    void synchronizeWithCompletionBlock(ErrorBlock block);
    void activityHeadersFetchWithBlock(HeadersBlock block);
    void activityHeadersFetch();
    void activityHeadersFetchRange(qint64 first, qint64 length, HeadersBlock block);
    void activityDetailsFetchWithBlock(ErrorBlock block);
    void activityDetailsFetchRecursive();
    void detachLoginAndSynchonize();

    platform::Error errorForFailedLogin(const QString &reason) const;
    platform::Error errorForFailedSync(const QString &reason) const;
    static platform::Error makeErrorWithUnderlyingError(const platform::Error &error, bool shouldReport);
    QString localizedStringForKey(const QString &key) const;

    bool inLocalMode() override;
    QString localWorkoutsPath() override;
    QString pathToTest() const;

    // The stored login; the password from this run's memory, the secret store, or (moved out
    // of the user defaults) an older version's plain setting.
    static QString storedLogin();
    QString storedPassword();
    // A password typed for this run where the secret store cannot keep it.
    void setSessionPassword(const QString &password) { _sessionPassword = password; }

    // An activity id that may name a file and a URL path: letters, digits, "_" and "-".
    static bool isSafeActivityID(const QString &activityID);

    bool isSynchronizing() const { return _isSynchronizing; }
    const QString &userID() const { return _userID; }
    void setUserID(const QString &userID) { _userID = userID; }
    const HeadersBlock &activityHeadersCallback() const { return _activityHeadersCallback; }
    void setActivityHeadersCallback(HeadersBlock block) { _activityHeadersCallback = std::move(block); }
    const std::shared_ptr<QVariantList> &activityHeadersCollection() const { return _activityHeadersCollection; }
    void setActivityHeadersCollection(std::shared_ptr<QVariantList> collection) { _activityHeadersCollection = std::move(collection); }
    const platform::Error &activityHeadersError() const { return _activityHeadersError; }
    void setActivityHeadersError(const platform::Error &error) { _activityHeadersError = error; }
    qint64 activityHeadersIndex() const { return _activityHeadersIndex; }
    void setActivityHeadersIndex(qint64 index) { _activityHeadersIndex = index; }
    const std::shared_ptr<QVariantList> &activityDetailHeadersQueue() const { return _activityDetailHeadersQueue; }
    void setActivityDetailHeadersQueue(std::shared_ptr<QVariantList> queue) { _activityDetailHeadersQueue = std::move(queue); }
    const ErrorBlock &activityDetailsCallback() const { return _activityDetailsCallback; }
    void setActivityDetailsCallback(ErrorBlock block) { _activityDetailsCallback = std::move(block); }
    const platform::Error &activityDetailsError() const { return _activityDetailsError; }
    void setActivityDetailsError(const platform::Error &error) { _activityDetailsError = error; }

    // The download service: the importer's own, else the one set for all importers, else the
    // main one. Tests give theirs, whose session trusts their local service.
    std::shared_ptr<HVDownloadManager3> downloadManager() const;
    void setDownloadManager(std::shared_ptr<HVDownloadManager3> manager) { _downloadManager = std::move(manager); }
    static void setSharedDownloadManager(std::shared_ptr<HVDownloadManager3> manager);

protected:
    QString className() const override { return QStringLiteral("NikePlusWorkoutImporter"); }

private:
    void handOver();
    void endRun();
    void handleActivityHeadersPage(const QVariantList &entries, const platform::Error &error);
    static QString hostSetting(const QString &key, const QString &fallback);
    static QString applicationID();

    bool _isSynchronizing = false;
    QString _userID;
    HeadersBlock _activityHeadersCallback;
    std::shared_ptr<QVariantList> _activityHeadersCollection;
    platform::Error _activityHeadersError;
    qint64 _activityHeadersIndex = 0;
    std::shared_ptr<QVariantList> _activityDetailHeadersQueue;
    ErrorBlock _activityDetailsCallback;
    platform::Error _activityDetailsError;
    QString _sessionPassword;
    std::shared_ptr<HVDownloadManager3> _downloadManager;
};
