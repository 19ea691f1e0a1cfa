/*
 * Reads an OSM XML document as a stream and turns it into node locations, an enclosing region and
 * one dictionary per usable way. Nodes are first parked in a temporary table; decoding a way moves
 * the nodes it refers to into the kept table, so nodes must come before the ways that use them.
 * Ways already held in memory or marked on disk are skipped, and nodes left unclaimed are dropped
 * when the parse ends. Separate locks guard the tables and the region, and the methods here hold
 * one at a time.
 */
#include "OSMDocumentParser.h"

#include "OSMNetworkTypes.h"
#include "String+OSMXMLParser.h"

#include "Bundle+HVKitAdditions.h"
#include "Date+GMTDateScanners.h"
#include "HVDebug.h"
#include "HVDispatchFileManager.h"
#include "HVSystemInfo.h"
#include "HVTraceLog.h"

#include "Platform/XML/XMLStreamReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

namespace {

using platform::XMLStreamReader;

// A node without a date of its own is dated at the reference date, 1 January 2001 UTC.
constexpr platform::Date OSMDocumentReferenceDate{0};

// Altitude and horizontal accuracy are set to 0. As in Core Location, the negative vertical
// accuracy marks the altitude as not valid, since none is read from the node.
CLLocation documentNodeLocation(double latitude, double longitude, const std::optional<platform::Date> &timestamp)
{
    return CLLocation({latitude, longitude}, 0, 0, -1, timestamp.value_or(OSMDocumentReferenceDate));
}

// An element name fit to be a folder of the cache: letters, digits, "_" and "-".
bool isPlainCacheElement(const QString &element)
{
    if (element.isEmpty())
        return false;
    // The test against 128 limits letters and digits to ASCII: "é" is a letter to Qt but is
    // refused here. Dots and slashes fail too, so an element such as "../way" cannot lead out of
    // the cache folder.
    for (const QChar c : element)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'_' && c != u'-')
            return false;
    return true;
}

// A missing attribute gives an empty text, not a null one, so callers have to test isEmpty().
// Surrounding white space goes: " 12 " reads as "12".
QString documentAttribute(XMLStreamReader &reader, QByteArrayView name)
{
    QByteArray value;
    if (!reader.attributeUtf8(name, &value))
        return QStringLiteral("");
    return QString::fromUtf8(value).trimmed();
}

// Without a text there is no date: a way then gets no "timestamp" entry, while a node falls back
// on the reference date.
std::optional<platform::Date> documentDate(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return GMTDateScanners::dateWithISO8601DateString(text);
}

} // namespace

OSMDocumentParser::OSMDocumentParser()
{
    // Called only to build the static key set now; later calls, from whatever thread, find it
    // ready.
    keysForValidWays();
}

OSMDocumentParser::~OSMDocumentParser() = default;

const QSet<QString> &OSMDocumentParser::keysForValidWays()
{
    static const QSet<QString> keys = [] {
        // Built on the main thread, as the first parser is made there.
        const QCoreApplication *application = QCoreApplication::instance();
        if (application && QThread::currentThread() != application->thread())
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for [NSThread isMainThread]");
        // A way is kept if it has at least one of these tag keys. Only the key is compared; the
        // value of the tag plays no part.
        return QSet<QString>{QStringLiteral("highway"), QStringLiteral("cycleway"), QStringLiteral("bridge"),
                             QStringLiteral("tunnel"),  QStringLiteral("route"),    QStringLiteral("bicycle"),
                             QStringLiteral("foot")};
    }();
    return keys;
}

QString OSMDocumentParser::applicationCachesDirectory()
{
    // Runs once per process, so the folder is created and registered on first use only. Later
    // calls just return the stored path.
    static const QString directory = [] {
        const QString path = QDir(HVKitAdditions::applicationCacheFolder()).filePath(QStringLiteral("OSMImporter"));
        QDir().mkpath(path);
        HVDispatchFileManager::fileManagerForDirectory(path);
        return path;
    }();
    return directory;
}

// ---- Parsing ----

void OSMDocumentParser::parseFile(const QString &path)
{
    if (!HVEnsureNotNil(path))
        return;
    // The temporary table belongs to one document. Nodes left in it, for instance by
    // decodeNodeString(), would be offered to the ways of this one.
    hvdebug::compareIntegers(_nodeIdToCLLocationTemporary.size(), 0, std::equal_to<long long>(),
                             "[_nodeIdToCLLocationTemporary count]", "==", "0", HV_CHECK_SITE(false));
    TBLogn(QStringLiteral("parse file: %1").arg(path));

    const std::unique_ptr<XMLStreamReader> reader = XMLStreamReader::fromFile(path);
    // A file cut short keeps every element before the cut: only what follows the last whole
    // element is lost.
    reader->setReadsUpToFault(true);
    QStringList nodeRefIDs;
    QStringList tagKeys;
    while (!reader->atEnd()) {
        if (reader->readNext() != XMLStreamReader::Event::StartElement)
            continue;
        const QByteArrayView name = reader->localNameUtf8();
        if (name == "node") {
            // The attributes belong to the current start element, so they are read before
            // skipCurrentElement() moves the reader on.
            const QString identifier = documentAttribute(*reader, "id");
            const double latitude = documentAttribute(*reader, "lat").toDouble();
            const double longitude = documentAttribute(*reader, "lon").toDouble();
            decodeNode(identifier, latitude, longitude, documentDate(documentAttribute(*reader, "timestamp")));
            // Passes over the tags inside the node, so that the outer loop continues with its next
            // sibling.
            reader->skipCurrentElement();
        } else if (name == "way") {
            const QString identifier = documentAttribute(*reader, "id");
            const std::optional<platform::Date> timestamp = documentDate(documentAttribute(*reader, "timestamp"));
            nodeRefIDs.clear();
            tagKeys.clear();
            // Stays false if the input ends inside the way.
            bool complete = false;
            while (!reader->atEnd()) {
                const XMLStreamReader::Event event = reader->readNext();
                // Children are skipped whole below, so this end element closes the way itself.
                if (event == XMLStreamReader::Event::EndElement && reader->localNameUtf8() == "way") {
                    complete = true;
                    break;
                }
                if (event != XMLStreamReader::Event::StartElement)
                    continue;
                const QByteArrayView child = reader->localNameUtf8();
                if (child == "nd")
                    nodeRefIDs.append(documentAttribute(*reader, "ref"));
                else if (child == "tag")
                    tagKeys.append(documentAttribute(*reader, "k"));
                // Applies to unknown children as well; their nested content never reaches this
                // loop.
                reader->skipCurrentElement();
            }
            // A way cut off by the end of the input may lack nodes or tags, so it is left out
            // rather than stored short.
            if (complete)
                decodeWay(identifier, timestamp, nodeRefIDs, tagKeys);
        }
    }

    // Counted before the table is emptied, for the log. Emptying it frees the nodes no way claimed
    // and restores the state the next parse expects.
    const qsizetype dropped = _nodeIdToCLLocationTemporary.size();
    _nodeIdToCLLocationTemporary.clear();
    // The kept tables outlive a parse, so the location and way totals cover everything gathered so
    // far, not this document alone.
    TBLogn(QStringLiteral("parsed locations: %1, temp: %2, %3 mb")
               .arg(locations().size())
               .arg(dropped)
               .arg(qulonglong(HVSystemInfoAvailableMemory() >> 20)));
    TBLogn(QStringLiteral("parsed ways: %1").arg(wayDictAllKeys().size()));
}

void OSMDocumentParser::parseFile_tests(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Only measures reading: each chunk overwrites the last and nothing is decoded. The buffer
    // needs no initial content because read() fills it.
    QByteArray chunk(ChunkSize, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(chunk.data(), ChunkSize);
        if (read <= 0)
            break;
        TBLogn(QStringLiteral("fread : %1").arg(read));
    }
}

// Parks the node until a way asks for it. The region grows with each node at once, so it also
// covers nodes that no way uses and that locations() never returns.
void OSMDocumentParser::decodeNode(const QString &identifier, double latitude, double longitude,
                                   const std::optional<platform::Date> &timestamp)
{
    if (_nodeIdToCLLocationTemporary.contains(identifier))
        hvdebug::fail(HV_CHECK_SITE(false),
                      "#ensure failed for [_nodeIdToCLLocationTemporary objectForKey:nodeID] == nil");
    _nodeIdToCLLocationTemporary.insert(identifier, documentNodeLocation(latitude, longitude, timestamp));
    const std::lock_guard lock(_regionLock);
    _region = GeoLocationRegionMakeExtend(_region, {latitude, longitude});
}

// The refusals come before the node loop, because that loop moves nodes between the tables. A way
// refused for its identifier, the cache or its tags leaves both tables as they were.
void OSMDocumentParser::decodeWay(const QString &identifier, const std::optional<platform::Date> &timestamp,
                                  const QStringList &nodeRefIDs, const QStringList &tagKeys)
{
    // OSM numbers ways; any other identifier names no way, and must never name a cache file.
    if (!OSMNumberForDecimalIdentifier(identifier))
        return;
    // The first version of a way wins; a repeated one does not replace it. If only the disk knows
    // the way, it gets no dictionary in memory either, and wayDictForWayID() answers an empty map
    // for it.
    if (hasCachedWayWithIdentifier(identifier))
        return;
    QString profile;
    for (const QString &key : tagKeys)
        if (keysForValidWays().contains(key)) {
            // The first matching key in document order decides: tags "name", "bridge", "highway"
            // give the profile "bridge", not "highway".
            profile = key;
            break;
        }
    if (profile.isNull())
        return;

    QStringList identifiers;
    QVariantList locations;
    for (const QString &nodeRefID : nodeRefIDs) {
        if (nodeRefID.isEmpty()) {
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for nodeRefID != nil");
            continue;
        }
        // Added before the location is looked up, so a node without one still counts. With
        // references 1, 2, 3 and node 2 unknown there are three identifiers but two locations, and
        // the comparison after the loop reports it.
        identifiers.append(nodeRefID);
        std::optional<CLLocation> location;
        {
            // Lookup and move share one lock, so no reader of the kept table sees a half-finished
            // move. The block ends before a missing location is reported.
            const std::lock_guard lock(_nodeTableLock);
            if (const auto read = _nodeIdToCLLocationTemporary.constFind(nodeRefID);
                read != _nodeIdToCLLocationTemporary.cend()) {
                // Copied out first, because the erase below invalidates the iterator.
                location = read.value();
                _nodeIdToCLLocation.insert(nodeRefID, *location);
                _nodeIdToCLLocationTemporary.erase(read);
            } else if (const auto kept = _nodeIdToCLLocation.constFind(nodeRefID); kept != _nodeIdToCLLocation.cend()) {
                // The node was already moved, by an earlier way or by this one. A closed way 1, 2,
                // 3, 1 moves node 1 at the first reference and finds it here at the last.
                location = kept.value();
            }
        }
        if (!location) {
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for location != nil");
            continue;
        }
        locations.append(QVariant::fromValue(*location));
    }
    // A way without usable references is not stored.
    if (identifiers.isEmpty())
        return;
    hvdebug::compareIntegers(identifiers.size(), locations.size(), std::equal_to<long long>(), "[nodeRefIDs count]",
                             "==", "[locations count]", HV_CHECK_SITE(false));
    QVariantMap wayDict{{QStringLiteral("id"), identifier},
                        {QStringLiteral("nodeIDs"), identifiers},
                        {QStringLiteral("locations"), locations},
                        {QStringLiteral("profile"), profile}};
    // The entry is left out when there is no date, so readers must test for the key.
    if (timestamp)
        wayDict.insert(QStringLiteral("timestamp"), QVariant::fromValue(*timestamp));
    setWayDictObject(wayDict, identifier);
}

void OSMDocumentParser::decodeNodeString(const QString &string)
{
    // Takes the text of one node element and joins the path of the streamed nodes. Nothing is
    // cleared afterwards: the node waits for a later decodeWayString() to claim it.
    const QString identifier = stringAttributeForName(string, QStringLiteral("id"));
    decodeNode(identifier, stringAttributeDoubleForName(string, QStringLiteral("lat")),
               stringAttributeDoubleForName(string, QStringLiteral("lon")),
               stringAttributeDateForName(string, QStringLiteral("timestamp")));
}

void OSMDocumentParser::decodeWayString(const QString &string)
{
    // Rebuilds the two lists parseFile() collects from the stream, so the same rules apply in
    // decodeWay(). The nodes must have been decoded before.
    QStringList nodeRefIDs;
    for (const QString &nd : stringNodesWithName(string, QStringLiteral("nd")))
        nodeRefIDs.append(stringAttributeForName(nd, QStringLiteral("ref")));
    QStringList tagKeys;
    for (const QString &tag : stringNodesWithName(string, QStringLiteral("tag")))
        tagKeys.append(stringAttributeForName(tag, QStringLiteral("k")));
    decodeWay(stringAttributeForName(string, QStringLiteral("id")),
              stringAttributeDateForName(string, QStringLiteral("timestamp")), nodeRefIDs, tagKeys);
}

// ---- Results ----

GeoLocationRegion OSMDocumentParser::region() const
{
    const std::lock_guard lock(_regionLock);
    return _region;
}

QList<CLLocation> OSMDocumentParser::locations() const
{
    // Returns a copy of the kept nodes; those still waiting in the temporary table are not
    // included.
    const std::lock_guard lock(_nodeTableLock);
    return _nodeIdToCLLocation.values();
}

std::optional<CLLocation> OSMDocumentParser::locationForNodeID(const QString &identifier) const
{
    const std::lock_guard lock(_nodeTableLock);
    const auto it = _nodeIdToCLLocation.constFind(identifier);
    // No value covers both an unknown node and one that no way has claimed yet.
    if (it == _nodeIdToCLLocation.cend())
        return std::nullopt;
    return it.value();
}

QStringList OSMDocumentParser::wayDictAllKeys() const
{
    const std::lock_guard lock(_wayTableLock);
    return _wayIdToWayDict.keys();
}

QList<QVariantMap> OSMDocumentParser::wayDicts() const
{
    const std::lock_guard lock(_wayTableLock);
    return _wayIdToWayDict.values();
}

QVariantMap OSMDocumentParser::wayDictForWayID(const QString &identifier) const
{
    const std::lock_guard lock(_wayTableLock);
    // An unknown identifier gives an empty map, the same value setWayDictObject() takes as the
    // order to remove a way.
    return _wayIdToWayDict.value(identifier);
}

void OSMDocumentParser::setWayDictObject(const QVariantMap &wayDict, const QString &identifier)
{
    const std::lock_guard lock(_wayTableLock);
    if (wayDict.isEmpty())
        _wayIdToWayDict.remove(identifier);
    else
        _wayIdToWayDict.insert(identifier, wayDict);
}

// ---- Disk cache ----

bool OSMDocumentParser::hasCachedWayWithIdentifier(const QString &identifier) const
{
    {
        // Memory is asked first, and the lock is released before the disk is touched, so file
        // access does not hold up other users of the table.
        const std::lock_guard lock(_wayTableLock);
        if (_wayIdToWayDict.contains(identifier))
            return true;
    }
    return hasDiskCachedWayWithIdentifier(identifier);
}

bool OSMDocumentParser::hasDiskCachedWayWithIdentifier(const QString &identifier) const
{
    if (!_useDiskCache)
        return false;
    const QString path = diskCachePathForElement(QStringLiteral("way"), identifier);
    // The existence of the file is the whole answer; its content is not read. An identifier
    // without a cache path counts as not cached.
    return !path.isNull() && QFileInfo(path).isFile();
}

// Marks a way as known on disk. The second argument is ignored, and the file holds just the
// identifier.
void OSMDocumentParser::setCachedWayWithIdentifier(const QString &identifier, const QVariant &)
{
    const QString path = diskCachePathForElement(QStringLiteral("way"), identifier);
    if (path.isNull())
        return;
    // QSaveFile does not create folders, so the two-character subfolder must exist before the file
    // is opened.
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(identifier.toUtf8());
        // QSaveFile writes to a temporary file, and only commit() puts it in place, so an
        // interrupted write leaves no marker behind.
        file.commit();
    }
}

void OSMDocumentParser::storeCache()
{
    // Works on a copy of the keys, so the way table is not locked while the files are written.
    for (const QString &identifier : wayDictAllKeys())
        setCachedWayWithIdentifier(identifier, identifier);
}

// Spreads the files over subfolders named by the first two characters: element "way" and
// identifier "12345" give "way/12/12345" below the cache folder. A null result means there is no
// path, and callers must check for it.
QString OSMDocumentParser::diskCachePathForElement(const QString &element, const QString &identifier) const
{
    if (!hvdebug::checkNil(identifier, false, "aIdentifier", "", HV_CHECK_SITE(false)))
        return QString();
    // The subfolder takes two characters, and an identifier must be longer than that: "123"
    // passes, "42" gets no path.
    if (identifier.size() <= 2) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for [aIdentifier length] > 2");
        return QString();
    }
    // Both parts end up in a file path, so the identifier must be a decimal number and the element
    // a plain name. The report shortens a long identifier to 64 characters.
    if (!OSMNumberForDecimalIdentifier(identifier) || !isPlainCacheElement(element)) {
        hvdebug::fail(HV_CHECK_SITE(false),
                      QStringLiteral("no cache path for %1 %2").arg(element, identifier.left(64)));
        return QString();
    }
    return QDir(applicationCachesDirectory()).filePath(QStringLiteral("%1/%2/%3").arg(element, identifier.left(2), identifier));
}

// ---- Text helpers ----

void OSMDocumentParser::stringSubstringToIndex(const QString *string, qsizetype index, QString *result)
{
    // Both pointers are checked before use, and a null one leaves the result untouched. The index
    // is raised to at least 0, as left() answers the entire text for a negative length; an index
    // past the end also gives the whole text.
    if (!hvdebug::checkNil(string, false, "aString", "", HV_CHECK_SITE(false))
        || !hvdebug::checkNil(result, false, "result", "", HV_CHECK_SITE(false)))
        return;
    *result = string->left(std::max<qsizetype>(index, 0));
}

void OSMDocumentParser::stringAttributeForName(const QString &string, const QString &name, QString *result)
{
    if (!result)
        return;
    // Follows the same convention as documentAttribute(): a missing attribute becomes an empty,
    // non-null text, so text and stream input look alike to the decoders.
    const QString value = OSMXMLParserStrings::stringAttributeForName(string, name);
    *result = value.isNull() ? QStringLiteral("") : value.trimmed();
}

QString OSMDocumentParser::stringAttributeForName(const QString &string, const QString &name)
{
    QString result;
    stringAttributeForName(string, name, &result);
    return result;
}

double OSMDocumentParser::stringAttributeDoubleForName(const QString &string, const QString &name)
{
    return stringAttributeForName(string, name).toDouble();
}

std::optional<platform::Date> OSMDocumentParser::stringAttributeDateForName(const QString &string,
                                                                           const QString &name)
{
    return documentDate(stringAttributeForName(string, name));
}

QStringList OSMDocumentParser::stringNodesWithName(const QString &string, const QString &name)
{
    return OSMXMLParserStrings::elementsWithName(string, name);
}

void OSMDocumentParser::dispose()
{
    {
        // Each group is emptied under its own lock, released before the next is taken. A reader on
        // another thread may therefore find the nodes gone while the ways are still there.
        const std::lock_guard lock(_nodeTableLock);
        _nodeIdToCLLocation.clear();
        _nodeIdToCLLocationTemporary.clear();
    }
    {
        const std::lock_guard lock(_wayTableLock);
        _wayIdToWayDict.clear();
    }
    {
        const std::lock_guard lock(_regionLock);
        _region = GeoLocationRegionZero;
    }
    // The base class comes last, once this class has let go of its own data.
    HVDisposableObject::dispose();
}
