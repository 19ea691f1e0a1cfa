#pragma once

#include "AbstractHistoryImporter.h"

#include "Platform/Foundation/Error.h"

#include <QStringList>

#include <functional>

// Reads what a GPS device left on disk: every folder holding a "GarminDevice.xml" description
// is a device, whose activity folder lists one item per file. TCX and GPX files are decoded by
// the exchange converter; a FIT file is handed to a FIT importer of its own, whose sessions
// replace the file's item in the list.
//
// The context names the source: the device agent ("garmin-ant-agent") searches its devices
// folder, the online service ("garmin-connect") its download folder, and mass storage
// ("garmin-mass-storage") the mounted removable volumes.
class GarminDeviceHistoryImporter : public AbstractHistoryImporter
{
public:
    static inline const QString DeviceFileName = QStringLiteral("GarminDevice.xml");
    static inline const QString GPSDataMarker = QStringLiteral("GPSData");

    GarminDeviceHistoryImporter(const ControllerPtr &controller, const QVariant &context);

    // The folder of a device that holds files of the extension ("fit", "tcx", "gpx"); a null
    // string for any other.
    static QString directoryNameForPathExtension(const QString &extension);

    // The device folders, in the order found.
    QStringList devices() const;
    // Whether the device's description names the data type "GPSData".
    static bool hasGPSDataForDevice(const QString &devicePath);

    // The file's recording date: for a FIT file the file system's, for the others the first
    // "id" (else "time") element of its text, else the file system's.
    static std::optional<platform::Date> dateFromFile(const QString &path, const QString &type);
    static std::optional<platform::Date> dateWithXMLContentFromFile(const QString &path, platform::Error *error = nullptr);
    // The creation date, or the modification date where the file system keeps no creation date.
    static std::optional<platform::Date> dateWithFileSystemFromFile(const QString &path, platform::Error *error = nullptr);

    void loadList() override;
    std::optional<MRImportResult> loadContentItem(const ItemPtr &item) override;

    QString userDevicePath() const;
    void setUserDevicePath(const QString &path);

    // The mounted removable volumes as mass storage sees them. The desktop's volumes by default
    // (media mounts that are ready); tests put a list of their own in place.
    using VolumesSource = std::function<QStringList()>;
    static QStringList removableVolumes();
    static void setRemovableVolumesSource(VolumesSource source);

    // Where the online service files its downloads, one device folder of the same layout.
    static QString downloadImportPath();
    // The device agent's devices folder: "Desktop/Devices" in the home folder when it exists,
    // else the vendor's folder beside the application-support folder.
    static QString antAgentDevicesPath();

private:
    mutable std::mutex _fieldsLock;
    QString _userDevicePath;
};
