#pragma once

#include "GeoLocationCoordinate2D.h"
#include "GeoSRTMTile.h"

#include "HVCollectionDictionary.h"
#include "HVCollectionSparse.h"
#include "HVSparseArray.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class HVDownloadManager3;
class HVFloatArray;

// Ground elevation from the SRTM3 elevation model (version 2.1 of the USGS archive): one zipped
// height file per one-degree cell, fetched from the archive the first time a cell is needed,
// kept on disk for good and decoded once into memory. Which folder (section) of the archive
// holds a cell comes from the kit's resource "GeoSRTMFileMap.txt"; a cell it does not list is
// looked for in each section in turn, and a section that answers "not found" is not asked again
// for that cell while the download manager's marker lives (a week). Any other failure (a
// server error, a cut connection, an answer that is no archive of a tile) fails that look-up
// only and leaves nothing on disk: the next look-up asks again. The archive's host is the
// setting "GeoSRTMService baseAddress".
//
// Everything runs on the serial queue "GeoSRTMService.private": the decoded tiles, the look-ups
// waiting for a tile under way, the download manager's callbacks and every handler. Callers
// hop back to their own queue themselves. Look-ups of one cell share one fetch.
class GeoSRTMService : public platform::Object
{
public:
    // The altitude in metres, or GeoLocationUndefinedValue; the error when there is no tile.
    using AltitudeHandler = std::function<void(double altitude, const platform::Error &error)>;
    // The altitudes in the order of the locations (null when none was found), and an error.
    using AltitudesHandler =
        std::function<void(const std::shared_ptr<HVFloatArray> &altitudes, const platform::Error &error)>;
    using TileHandler = std::function<void(const std::shared_ptr<GeoSRTMTile> &tile, const platform::Error &error)>;
    using CompletionHandler = std::function<void()>;

    // The setting that holds the archive's scheme and host ("https://dds.cr.usgs.gov").
    static inline const QString BaseAddressKey = QStringLiteral("GeoSRTMService baseAddress");
    // The archive's fixed path below its host.
    static inline const QString ArchivePath = QStringLiteral("/srtm/version2_1/SRTM3");
    // The time a batch grants each of its locations.
    static constexpr double BatchTimeoutPerLocation = 3.0;

    // The shared service over the kit's file map and the application's cache folder.
    static const std::shared_ptr<GeoSRTMService> &defaultService();
    // A service over another file map (empty: the kit's) and another disk cache (empty:
    // "GeoElevation/SRTM" in the application's cache folder).
    static std::shared_ptr<GeoSRTMService> create(const QString &fileMapPath = {}, const QString &cacheDirectory = {});
    GeoSRTMService(const QString &fileMapPath, const QString &cacheDirectory);
    ~GeoSRTMService() override;

    // The handler runs once, on the service queue.
    void altitudeForCoordinate(CLLocationCoordinate2D coordinate, AltitudeHandler completionHandler);
    // Every location is looked up at once; the handler runs once, on the service queue, when
    // all have answered or after 3 seconds per location.
    void altitudeForLocations(const QList<CLLocation> &locations, AltitudesHandler completionHandler);

    // Forgets the decoded tiles (on the queue); the archives stay on disk.
    void flush();
    // Look-ups whose tile arrives later are not answered; downloads under way are cancelled.
    void dispose();
    bool isDisposed() const { return _disposed.load(); }

    // Writes "batch-download.sh" into the folder: a shell script that downloads with curl every
    // archive of the file map that is not yet in folder/section/. The handler runs on the
    // service queue.
    void pullAllToPath(const QString &path, CompletionHandler completionHandler);

    // "N50E008" for latitude 50.5, longitude 8.3; "S01W001" for −0.5, −0.5.
    QString fileNameForCoordinate(CLLocationCoordinate2D coordinate) const;
    // The archive section that lists the cell's name, or a null string.
    QString sectionNameForCoordinate(CLLocationCoordinate2D coordinate);
    // The sections a cell the file map does not list is looked for in, the likeliest first.
    QStringList sectionsToProbeForCoordinate(CLLocationCoordinate2D coordinate);
    // The archive's address of a tile of a section; empty while the base address is not set.
    QUrl urlForTileName(const QString &fileName, const QString &section) const;
    // The folder the archives are kept in, created on first use.
    QString cacheDirectory() const;

    const std::shared_ptr<TBSerialDispatchQueue> &dispatchQueue() const { return _dispatchQueue; }

    // Seconds between the download manager's attempts at an archive that failed (a server
    // error, a cut connection); 3 unless set. Taken by the fetches that start afterwards.
    double retryDelay() const { return _retryDelay.load(); }
    void setRetryDelay(double seconds) { _retryDelay.store(seconds); }

private:
    // On the service queue only.
    void p_altitudeForCoordinate(CLLocationCoordinate2D coordinate, AltitudeHandler completionHandler);
    void p_tileForCoordinate(CLLocationCoordinate2D coordinate, TileHandler completionHandler);
    void p_downloadTileForCoordinate(CLLocationCoordinate2D coordinate, TileHandler completionHandler);
    // Fetches the cell's archive from the first section, going on to the next one on "not
    // found" when the file map does not list the cell.
    void p_downloadTileFromSections(CLLocationCoordinate2D coordinate, QStringList sections, bool listed,
                                    TileHandler completionHandler);
    // The tile in the first entry of the archive at the path; null with the error otherwise.
    std::shared_ptr<GeoSRTMTile> p_tileFromArchiveAtPath(const QString &path, CLLocationCoordinate2D coordinate,
                                                         platform::Error *error) const;

    // Calls the block with (section, tile name) for every tile line of the file map, in order.
    void enumerateFileMap(const std::function<void(const QString &section, const QString &fileName)> &block) const;
    // Reads the file map into _sectionFiles once.
    void loadFileMap();

    std::atomic<bool> _disposed{false};
    std::atomic<double> _retryDelay{3};
    std::shared_ptr<TBSerialDispatchQueue> _dispatchQueue;
    std::shared_ptr<HVSparseArray<std::shared_ptr<GeoSRTMTile>>> _tiles;
    std::shared_ptr<HVDownloadManager3> _downloadManager;
    std::shared_ptr<HVCollectionSparse<std::shared_ptr<TileHandler>>> _tileRequestsBlocks;
    std::shared_ptr<TileHandler> _scheduleMakerBlock;

    const QString _fileMapPath;
    const QString _cacheDirectory;
    std::once_flag _fileMapOnce;
    HVCollectionDictionary<QString, QString> _sectionFiles;
    QStringList _sections; // in file order, so that "the first section" is well defined
};
