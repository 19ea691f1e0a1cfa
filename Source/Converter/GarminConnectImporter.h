#pragma once

#include "AbstractHistoryImporter.h"
#include "GarminConnectActivityHeader.h"

#include "Platform/Foundation/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

class HVDownloadManager3;
class TBSerialDispatchQueue;

// Brings the user's activities from the Garmin Connect web service into a local folder laid out
// like a GPS device's folder, which the device-folder importer then reads: it signs in with the
// typed user name and password, searches the activities (remembering those it has seen in a
// cache, so a repeated import usually costs one search request) and downloads each activity's
// zip archive, unpacking its FIT file.
//
// Everything the service answers is outside input: ids name files and URL paths only when they
// are plain ([A-Za-z0-9_-]), answers and archives are size-capped, and of an archive only the
// activity's own "<id>.fit" is written, through a temporary file that is renamed into place.
//
// Used as a plain object by the login pane on the main thread (the download manager calls back
// there); it is never queued as an operation. Unpacking runs on the importer's zip queue and
// calls the activity's block from there.
class GarminConnectImporter : public AbstractHistoryImporter
{
public:
    using HeaderList = QList<GarminConnectActivityHeaderPtr>;
    using LoginBlock = std::function<void(const platform::Error &error)>;
    using FetchHandler = std::function<void(const std::optional<HeaderList> &headers, const platform::Error &error)>;
    using DataBlock = std::function<void(const QByteArray &data, const platform::Error &error)>;

    // Settings (user defaults; shipped values in the web services' settings resource).
    static inline const QString SSOBaseAddressKey = QStringLiteral("GarminConnectImporter ssoBaseAddress");
    static inline const QString WebBaseAddressKey = QStringLiteral("GarminConnectImporter webBaseAddress");
    static inline const QString WebHostKey = QStringLiteral("GarminConnectImporter webHost");
    static inline const QString StyleSheetAddressKey = QStringLiteral("GarminConnectImporter styleSheetAddress");
    static inline const QString MaximumAnswerSizeKey = QStringLiteral("GarminConnectImporter maximumAnswerSize");
    static inline const QString MaximumArchiveSizeKey = QStringLiteral("GarminConnectImporter maximumArchiveSize");
    static inline const QString MaximumFITSizeKey = QStringLiteral("GarminConnectImporter maximumFITSize");
    // Bounds when the settings hold none.
    static constexpr qint64 DefaultMaximumAnswerSize = 16LL * 1024 * 1024;
    static constexpr qint64 DefaultMaximumArchiveSize = 64LL * 1024 * 1024;
    static constexpr qint64 DefaultMaximumFITSize = 64LL * 1024 * 1024;

    static inline const QString StringsTable = QStringLiteral("WorkoutImport");
    static inline const QString ServiceToken = QStringLiteral("<service>");
    static inline const QString ServiceName = QStringLiteral("Garmin Connect");
    // The answer of a refused sign-in, and the mark of the signed-in start page.
    static inline const QString InvalidSignInMarker = QStringLiteral("div id=\"status\" class=\"error\">Invalid sign in");
    static inline const QString SignedInMarker = QStringLiteral("VIEWER_DASHBOARDS");
    static inline const QString DownloadFolderName = QStringLiteral("Download");
    static inline const QString CacheFileName = QStringLiteral("Cache.plist");
    static constexpr qint64 BadCredentialsErrorCode = 301;
    static constexpr qint64 BadDataErrorCode = -1017;
    static constexpr std::size_t FirstSearchPageSize = 100;
    static constexpr std::size_t CachedSearchPageSize = 20;
    static constexpr std::size_t MaximumSearchPages = 100;

    GarminConnectImporter();
    ~GarminConnectImporter() override;

    // ---- Steps ----

    // Signs in; the block gets a null error when signed in.
    void loginWithBlock(LoginBlock block);
    // Searches and updates the cache; on success the handler gets every known header.
    void fetchActivityIDsWithCompletionHandler(FetchHandler handler);
    // One search request of count entries from the first index. The cached headers are not
    // used by the request.
    void fectActivityIDsRange(std::size_t first, std::size_t count, const HeaderList &cache, FetchHandler handler);
    // Makes sure the activity's FIT file is in the local folder and hands its content to the
    // block (from the main queue when the file was there, else from the zip queue).
    void downloadActivityWithHeader(const GarminConnectActivityHeaderPtr &header, DataBlock block);
    // Reads the file (within the FIT size bound) and calls the block with its data or the error.
    static void completeDownloadWithPath(const QString &path, const DataBlock &block);

    // ---- Places ----

    // "Download" in the local folder, the id as file name, the extension.
    static QString downloadPathForActivityWithID(const QString &activityId, const QString &pathExtension);
    // The device folder for the extension in the local folder (created when missing), the id as
    // file name, the extension; a null string for an extension without a folder.
    static QString archivePathForActivityWithID(const QString &activityId, const QString &pathExtension);
    // "GarminConnectImporter" in the application-support folder, laid out like a device's.
    static QString downloadImportPath();
    // "GarminConnectImporter/Cache.plist" in the application's caches folder.
    static QString cachePath();

    // ---- Addresses (from the settings) ----

    static QUrl signInURL();
    static QUrl startPageURL();
    static QUrl searchURL(std::size_t start, std::size_t limit);
    // None for an id that may not name a URL path.
    static QUrl downloadURLForActivityWithID(const QString &activityId);

    // ---- Cache ----

    // The headers of the cache file; none when there is no file or nothing decodable.
    static std::optional<HeaderList> readCache();
    static bool writeCache(const HeaderList &headers, platform::Error *error = nullptr);

    // ---- Errors and texts ----

    platform::Error makeErrorForBadCredentials();
    platform::Error makeErrorForBadDataWithUnderlyingError(const platform::Error &error);
    // The "WorkoutImport" text of the key with "<service>" read as the service's name.
    QString localizedStringForKey(const QString &key);

    // ---- Fields ----

    const QString &username() const { return _username; }
    void setUsername(const QString &username) { _username = username; }
    const QString &password() const { return _password; }
    void setPassword(const QString &password) { _password = password; }
    // The download service of the requests; the main manager unless one is given.
    std::shared_ptr<HVDownloadManager3> downloadManager() const;
    void setDownloadManager(const std::shared_ptr<HVDownloadManager3> &manager) { _downloadManager = manager; }

    // The queue archives are unpacked on.
    static std::shared_ptr<TBSerialDispatchQueue> zipQueue();
    // Writes the archive's "<id>.fit" (only that entry, within the size bound) to the path
    // through a temporary file. Runs on any thread.
    static bool unpackActivityArchive(const QString &archivePath, const QString &activityId, const QString &fitPath,
                                      platform::Error *error);

    static qint64 maximumAnswerSize();
    static qint64 maximumArchiveSize();
    static qint64 maximumFITSize();

private:
    void finishDownload(const GarminConnectActivityHeaderPtr &header, const QString &archivePath,
                        const QString &fitPath, const DataBlock &block);

    QString _username;
    QString _password;
    std::shared_ptr<HVDownloadManager3> _downloadManager;
};

using GarminConnectImporterPtr = std::shared_ptr<GarminConnectImporter>;
