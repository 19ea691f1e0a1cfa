#pragma once

#include "HVDisposableObject.h"

#include "CLLocationCoordinate2D.h"
#include "GeoLocationRegion.h"

#include "Platform/Foundation/Date.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <mutex>
#include <optional>

// Reads OpenStreetMap XML files (OSM API answers or .osm exports) into plain records, without
// making node and way objects: node positions become locations, and ways with a routable tag
// become way dictionaries that list their node identifiers and locations. Several files may be
// parsed one after the other into one parser; locations and ways accumulate, and only the nodes
// that delivered ways use are kept. The region grows over every node read.
//
// A way dictionary holds "id" (text), "timestamp" (the way's date, absent when it has none),
// "nodeIDs" (texts, in the order of the way's "nd" elements), "locations" (one location per
// node identifier that has a node) and "profile" (the first of its tag keys that is a
// valid-way key: highway, cycleway, bridge, tunnel, route, bicycle, foot).
//
// With the disk cache on, every delivered way can leave a marker file under the application's
// caches folder ("OSMImporter/way/<first two characters>/<identifier>"), so that a later parse,
// even of another process, skips the ways already delivered. Only decimal way identifiers (what
// OSM numbers are) are delivered and named in paths, so an identifier from a file never leads a
// marker out of its folder.
//
// Files are streamed through the platform's XML reader, never held whole; attributes are read by
// name. Nodes are read before the ways that use them, as OSM XML lists them: a way's reference to
// a node not read yet gets no location (after a report). Malformed input ends the file's parse
// at its first fault; nothing is reported to the caller.
//
// The parse runs on one thread. The node table and the way table are each guarded by their own
// lock, so their readers (locations, way dictionaries) may run on another thread meanwhile.
class OSMDocumentParser : public HVDisposableObject
{
public:
    // The bytes of one chunk read by the read-speed diagnostic.
    static constexpr qint64 ChunkSize = 32768;

    // Builds the valid-way keys when needed; the region starts as GeoLocationRegionZero.
    OSMDocumentParser();
    ~OSMDocumentParser() override;

    bool useDiskCache() const { return _useDiskCache; }
    void setUseDiskCache(bool useDiskCache) { _useDiskCache = useDiskCache; }

    // Parses one file. A file that cannot be opened or read gives nothing.
    void parseFile(const QString &path);
    // Reads the file in chunks of ChunkSize bytes, logging "fread : <size>" for each: a
    // diagnostic of the reading speed that parses nothing.
    void parseFile_tests(const QString &path);

    // ---- Results ----
    GeoLocationRegion region() const;
    QList<CLLocation> locations() const;
    std::optional<CLLocation> locationForNodeID(const QString &identifier) const;
    QStringList wayDictAllKeys() const;
    QList<QVariantMap> wayDicts() const;
    // The way dictionary of the identifier; an empty map when there is none.
    QVariantMap wayDictForWayID(const QString &identifier) const;
    // Stores the dictionary under the identifier; an empty map removes it.
    void setWayDictObject(const QVariantMap &wayDict, const QString &identifier);

    // ---- Disk cache ----
    // Whether the way was delivered: in the way table or, with the disk cache on, marked on disk.
    bool hasCachedWayWithIdentifier(const QString &identifier) const;
    // With the disk cache on, whether the way's marker file exists; false with the cache off.
    bool hasDiskCachedWayWithIdentifier(const QString &identifier) const;
    // Writes the way's marker file (holding the identifier), making its folders; write errors
    // are ignored.
    void setCachedWayWithIdentifier(const QString &identifier, const QVariant &value);
    // Writes a marker file for every way in the way table.
    void storeCache();
    // The marker path of the identifier under the caches folder: "<element>/<first two
    // characters>/<identifier>". A missing identifier, one of two characters or fewer, one that
    // is not a decimal number, and an element that is not a plain name are reported and give a
    // null string.
    QString diskCachePathForElement(const QString &element, const QString &identifier) const;
    // The parser's caches folder, "OSMImporter" in the application's caches folder; made once.
    static QString applicationCachesDirectory();
    // The keys that make a way worth delivering, built once.
    static const QSet<QString> &keysForValidWays();

    // ---- Text helpers on one element's text ----
    // Puts the text's first characters up to the index into the result; both are expected.
    static void stringSubstringToIndex(const QString *string, qsizetype index, QString *result);
    // The attribute's value, leading white space skipped; the empty string when it is absent.
    static void stringAttributeForName(const QString &string, const QString &name, QString *result);
    static QString stringAttributeForName(const QString &string, const QString &name);
    // The value read as a double; 0 when it is absent.
    static double stringAttributeDoubleForName(const QString &string, const QString &name);
    // The value read as an ISO 8601 date; none when it is empty or absent.
    static std::optional<platform::Date> stringAttributeDateForName(const QString &string, const QString &name);
    // The texts of the child elements of that name; empty when there are none.
    static QStringList stringNodesWithName(const QString &string, const QString &name);

    // Handle one node element's text, one way element's text (from "<way" to "</way>").
    void decodeNodeString(const QString &string);
    void decodeWayString(const QString &string);

    // Empties the three tables, resets the region and disposes as the base does.
    void dispose() override;

private:
    // The node handling of both forms: the location into the table of read nodes, the region
    // extended.
    void decodeNode(const QString &identifier, double latitude, double longitude,
                    const std::optional<platform::Date> &timestamp);
    // The way handling of both forms.
    void decodeWay(const QString &identifier, const std::optional<platform::Date> &timestamp,
                   const QStringList &nodeRefIDs, const QStringList &tagKeys);

    bool _useDiskCache = false;
    mutable std::mutex _nodeTableLock;
    QHash<QString, CLLocation> _nodeIdToCLLocation;
    // Read on the parsing thread only.
    QHash<QString, CLLocation> _nodeIdToCLLocationTemporary;
    mutable std::mutex _wayTableLock;
    QHash<QString, QVariantMap> _wayIdToWayDict;
    GeoLocationRegion _region = GeoLocationRegionZero;
    mutable std::mutex _regionLock;
};
