/*
 * Streams OpenStreetMap XML once and turns it into linked node and way objects. The first request
 * for a result runs the scan: nodes go into a table split into numeric and textual identifiers,
 * and a way with a usable type looks up its references there, marking each node it finds as
 * settled. The end of the scan releases the input and drops the unmarked nodes. The functions that
 * take one element's text use the same tag table, node lookup and way building. Nodes must be
 * entered before the ways that reference them.
 */
#include "OSMXMLParser.h"

#include "OSMNode.h"
#include "OSMWay.h"
#include "String+OSMXMLParser.h"

#include "HVDebug.h"

#include "Platform/XML/XMLStreamReader.h"

#include <QFileInfo>

#include <charconv>

namespace {

using platform::XMLStreamReader;

// One exact tag and the bit it adds. A key may have many rows, and several rows may share a bit.
struct OSMXMLWayTypeRow
{
    OSMWayTypes bit;
    const char *key;
    const char *value;
};

// The parser's own table: the roads it keeps, and what else a tag may make of a way.
constexpr OSMXMLWayTypeRow OSMXMLWayTypeTable[] = {
    {OSMWayTypeMotorized, "highway", "motorway"},
    {OSMWayTypeMotorized, "highway", "primary"},
    {OSMWayTypeMotorized, "highway", "secondary"},
    {OSMWayTypeMotorized, "highway", "residential"},
    {OSMWayTypeMotorized, "highway", "tertiary"},
    {OSMWayTypeMotorized, "highway", "living_street"},
    {OSMWayTypeMotorized, "highway", "unclassified"},
    {OSMWayTypeBike, "highway", "cycleway"},
    {OSMWayTypeBike, "bicycle", "yes"},
    {OSMWayTypeFoot, "highway", "pedestrian"},
    {OSMWayTypeFoot, "highway", "path"},
    {OSMWayTypeFoot, "highway", "track"},
    {OSMWayTypeFoot, "highway", "footway"},
    {OSMWayTypeFoot, "highway", "steps"},
    {OSMWayTypeFoot, "foot", "yes"},
    {OSMWayTypeTrain, "railway", "rail"},
    {OSMWayTypeBoat, "waterway", "river"},
    {OSMWayTypeUnknown, "highway", "service"},
};

// Keys and values are compared whole, byte by byte, so "motorway_link" gains nothing from the
// "motorway" row. Callers combine the results of a way's tags: highway=service with bicycle=yes
// gives the unknown and bike bits together.
OSMWayTypes xmlWayTypesForTag(QByteArrayView key, QByteArrayView value)
{
    OSMWayTypes bits = OSMWayTypeNone;
    for (const OSMXMLWayTypeRow &row : OSMXMLWayTypeTable)
        if (key == QByteArrayView(row.key) && value == QByteArrayView(row.value))
            bits |= row.bit;
    return bits;
}

// A coordinate value as the C locale writes it; none for a value that is not a number.
std::optional<double> xmlCoordinateValue(QByteArrayView text)
{
    // std::from_chars does not skip leading white space, and the end check below would reject
    // trailing white space, so both are trimmed first.
    const QByteArrayView trimmed = text.trimmed();
    double value = 0;
    const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    // The whole text must be consumed: "48.1N" converts up to the "N" and is refused by the end
    // check, while an empty text is refused through the error code.
    if (error != std::errc() || end != trimmed.data() + trimmed.size())
        return std::nullopt;
    return value;
}

} // namespace

std::shared_ptr<OSMXMLParser> OSMXMLParser::parserWithContentsOfURL(const QUrl &fileURL)
{
    const QString path = fileURL.toLocalFile();
    if (!QFileInfo(path).isFile())
        hvdebug::fail(HV_CHECK_SITE(false),
                      "#ensure failed for [NSFileManager.defaultManager fileExistsAtPath:fileURL.path]");
    auto parser = std::make_shared<OSMXMLParser>(QByteArray());
    // A non-empty path is what makes resetParser() read the file instead of the empty data passed
    // above.
    parser->_path = path;
    return parser;
}

std::shared_ptr<OSMXMLParser> OSMXMLParser::parserWithData(const QByteArray &data)
{
    return std::make_shared<OSMXMLParser>(data);
}

OSMXMLParser::OSMXMLParser(QByteArray data)
    : _data(std::move(data))
{
}

OSMXMLParser::~OSMXMLParser() = default;

// The reference is to a member that a later call may clear and refill, when a way has settled more
// nodes in between. Iterators into it must not be kept across such calls.
const QHash<QString, OSMNodePtr> &OSMXMLParser::nodes()
{
    ensureParse();
    if (!_nodeIDtoNodeIsCurrent) {
        _nodeIDtoNode.clear();
        _nodeIDtoNode.reserve(_nodeTable.countSettled());
        // Rebuilt from both halves of the table, keyed by the node's own identifier text, so
        // callers see no difference between numeric and textual identifiers.
        for (const NodeEntry &entry : std::as_const(_nodeTable.numbered))
            if (entry.settled)
                _nodeIDtoNode.insert(entry.node->identifier(), entry.node);
        for (const NodeEntry &entry : std::as_const(_nodeTable.named))
            if (entry.settled)
                _nodeIDtoNode.insert(entry.node->identifier(), entry.node);
        _nodeIDtoNodeIsCurrent = true;
    }
    return _nodeIDtoNode;
}

const QHash<QString, OSMWayPtr> &OSMXMLParser::ways()
{
    ensureParse();
    return _wayIDtoWay;
}

platform::Error OSMXMLParser::error()
{
    ensureParse();
    return platform::Error();
}

void OSMXMLParser::ensureParse()
{
    if (_didParse)
        return;
    // Must stay set once the scan has run: another scan would start by emptying the tables and
    // would find the input already released, losing the results.
    _didParse = true;
    parse();
}

bool OSMXMLParser::parse()
{
    resetParser();
    while (hasMoreData()) {
        // Start tags other than node and way are passed over without skipping their content.
        // Skipping the root element here would skip the whole document.
        if (_reader->readNext() != XMLStreamReader::Event::StartElement)
            continue;
        const QByteArrayView name = _reader->localNameUtf8();
        if (name == "node")
            readNode();
        else if (name == "way")
            readWay();
    }
    cleaupParser();
    return true;
}

void OSMXMLParser::readNode()
{
    QByteArray identifier;
    QByteArray latitude;
    QByteArray longitude;
    if (_reader->attributeUtf8("id", &identifier) && _reader->attributeUtf8("lat", &latitude)
        && _reader->attributeUtf8("lon", &longitude))
        if (OSMNodePtr node = makeNode(QString::fromUtf8(identifier), latitude, longitude))
            _nodeTable.insert(node);
    // Only the start tag counts: the node's own tags say nothing of the roads.
    _reader->skipCurrentElement();
}

// Consumes the element up to its end tag even when the way is then refused, so the scan goes on
// behind it. The identifier is read first because the loop moves the reader off the start tag.
void OSMXMLParser::readWay()
{
    QByteArray identifier;
    const bool hasIdentifier = _reader->attributeUtf8("id", &identifier);
    OSMWayTypes bits = OSMWayTypeNone;
    // Kept by number where they are numbers: a city's ways hold some hundred thousand of them.
    std::vector<NodeReference> references;
    QByteArray key;
    QByteArray value;
    for (;;) {
        const XMLStreamReader::Event event = _reader->readNext();
        if (event == XMLStreamReader::Event::EndElement && _reader->localNameUtf8() == "way")
            break;
        if (_reader->atEnd())
            return; // a way cut off is no way
        if (event != XMLStreamReader::Event::StartElement)
            continue;
        const QByteArrayView child = _reader->localNameUtf8();
        if (child == "tag") {
            if (_reader->attributeUtf8("k", &key) && _reader->attributeUtf8("v", &value))
                bits |= xmlWayTypesForTag(key, value);
        } else if (child == "nd") {
            if (_reader->attributeUtf8("ref", &value))
                references.push_back(referenceOf(value));
        }
        // Skipping each child whole, known or not, means the loop meets just the direct children
        // of the way and its own end tag.
        _reader->skipCurrentElement();
    }
    if (!hasIdentifier)
        return;
    // A later way with the same identifier replaces the earlier one.
    if (OSMWayPtr way = makeWay(QString::fromUtf8(identifier), bits, references))
        _wayIDtoWay.insert(way->identifier(), std::move(way));
}

OSMNodePtr OSMXMLParser::makeNode(const QString &identifier, QByteArrayView latitude, QByteArrayView longitude)
{
    const std::optional<double> lat = xmlCoordinateValue(latitude);
    const std::optional<double> lon = xmlCoordinateValue(longitude);
    return OSMNode::initWithIdentifier(identifier, {lat.value_or(0), lon.value_or(0)});
}

OSMWayPtr OSMXMLParser::makeWay(const QString &identifier, OSMWayTypes bits,
                                const std::vector<NodeReference> &references)
{
    // Tested before any lookup, so a way without a means of travel settles no nodes and does not
    // keep them alive past the scan.
    if (!isValidWayType(bits))
        return nullptr;
    std::vector<OSMNodePtr> nodes;
    nodes.reserve(references.size());
    for (const NodeReference &reference : references) {
        // Each lookup marks the node as settled. A closed way that names its first node again at
        // the end gets the same object twice, which keeps the ring closed.
        OSMNodePtr node = reference.number ? settledNodeForNumber(*reference.number) : settledNodeForID(reference.text);
        if (!HVEnsureNotNil(node))
            return nullptr;
        nodes.push_back(std::move(node));
    }
    HVEnsure(isValidWayType(bits));
    OSMWayPtr way = OSMWay::initWithIdentifier(identifier);
    way->setWayTypes(bits);
    way->appendNodes(nodes);
    return way;
}

OSMXMLParser::NodeReference OSMXMLParser::referenceOf(QByteArrayView identifier)
{
    NodeReference reference;
    reference.number = numberOfIdentifier(identifier);
    // The text is filled in just when there is no number; makeWay() picks the lookup by whether
    // the number is present.
    if (!reference.number)
        reference.text = QString::fromUtf8(identifier);
    return reference;
}

std::optional<qint64> OSMXMLParser::numberOfIdentifier(QByteArrayView identifier)
{
    // The plain way only, so that the number gives back the very text: "-7" and "7", never
    // "+7", "07" or "-0".
    const qsizetype sign = identifier.startsWith('-') ? 1 : 0;
    const qsizetype digits = identifier.size() - sign;
    // Eighteen digits stay below the limit of qint64 (about 9.22e18), so the sum below cannot
    // overflow. The length test comes first, so that an empty text or a lone "-" is refused before
    // its first digit is read.
    if (digits < 1 || digits > 18 || (identifier[sign] == '0' && (digits > 1 || sign)))
        return std::nullopt;
    qint64 number = 0;
    for (qsizetype i = sign; i < identifier.size(); ++i) {
        const char c = identifier[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return sign ? -number : number;
}

// The entry pointer leads into a hash, so it has to be used before anything is inserted there. The
// index by text is marked stale just on the first settling; further ways using the node change
// nothing.
OSMNodePtr OSMXMLParser::settle(NodeEntry *entry)
{
    if (!entry)
        return nullptr;
    if (!entry->settled) {
        entry->settled = true;
        _nodeIDtoNodeIsCurrent = false;
    }
    return entry->node;
}

OSMNodePtr OSMXMLParser::settledNodeForNumber(qint64 number)
{
    const auto it = _nodeTable.numbered.find(number);
    return settle(it == _nodeTable.numbered.end() ? nullptr : &it.value());
}

void OSMXMLParser::NodeTable::clear()
{
    numbered.clear();
    named.clear();
}

// Until a way uses it, a repeated node replaces the earlier one. Once settled it stays, because
// ways already hold that object and the table must hand out the same one.
void OSMXMLParser::NodeTable::insert(const OSMNodePtr &node)
{
    const QString &identifier = node->identifier();
    if (const std::optional<qint64> number = numberOfIdentifier(identifier.toUtf8())) {
        NodeEntry &entry = numbered[*number];
        if (!entry.settled)
            entry.node = node;
    } else {
        NodeEntry &entry = named[identifier];
        if (!entry.settled)
            entry.node = node;
    }
}

// Belongs after the last way, since any way may still reference any node read. From then on,
// lookups find settled nodes and those appended later. Squeezing returns the room that the removed
// entries took.
void OSMXMLParser::NodeTable::dropUnsettled()
{
    numbered.removeIf([](const auto &it) { return !it.value().settled; });
    named.removeIf([](const auto &it) { return !it.value().settled; });
    numbered.squeeze();
    named.squeeze();
}

qsizetype OSMXMLParser::NodeTable::countSettled() const
{
    qsizetype count = 0;
    for (const NodeEntry &entry : numbered)
        count += entry.settled;
    for (const NodeEntry &entry : named)
        count += entry.settled;
    return count;
}

OSMWayTypes OSMXMLParser::wayTypesForTagKey(const QString &key, const QString &value)
{
    return xmlWayTypesForTag(key.toUtf8(), value.toUtf8());
}

OSMWayTypes OSMXMLParser::wayTypesFromTagString(const QString &text)
{
    const QString key = OSMXMLParserStrings::stringAttributeForName(text, QStringLiteral("k"));
    const QString value = OSMXMLParserStrings::stringAttributeForName(text, QStringLiteral("v"));
    if (key.isNull() || value.isNull())
        return OSMWayTypeNone;
    return wayTypesForTagKey(key, value);
}

bool OSMXMLParser::isValidWayType(OSMWayTypes bits)
{
    return (bits & OSMWayTypeTravel) != 0;
}

OSMNodePtr OSMXMLParser::nodeFromXMLString(const QString &string)
{
    if (!HVEnsureNotNil(string))
        return nullptr;
    const QString identifier = OSMXMLParserStrings::stringAttributeForName(string, QStringLiteral("id"));
    const QString latitude = OSMXMLParserStrings::stringAttributeForName(string, QStringLiteral("lat"));
    const QString longitude = OSMXMLParserStrings::stringAttributeForName(string, QStringLiteral("lon"));
    if (identifier.isNull() || latitude.isNull() || longitude.isNull())
        return nullptr;
    return makeNode(identifier, latitude.toUtf8(), longitude.toUtf8());
}

OSMWayPtr OSMXMLParser::wayFromXMLString(const QString &string)
{
    if (!HVEnsureNotNil(string))
        return nullptr;
    const QString identifier = OSMXMLParserStrings::stringAttributeForName(string, QStringLiteral("id"));
    if (identifier.isNull())
        return nullptr;
    OSMWayTypes bits = OSMWayTypeNone;
    for (const QString &tag : OSMXMLParserStrings::elementsWithName(string, QStringLiteral("tag")))
        bits |= wayTypesFromTagString(tag);
    // Ends early for a way that makeWay() would refuse anyway, before its node references are
    // gathered.
    if (!isValidWayType(bits))
        return nullptr;
    std::vector<NodeReference> references;
    for (const QString &nd : OSMXMLParserStrings::elementsWithName(string, QStringLiteral("nd")))
        references.push_back(
            referenceOf(OSMXMLParserStrings::stringAttributeForName(nd, QStringLiteral("ref")).toUtf8()));
    return makeWay(identifier, bits, references);
}

// Meant for use after the scan, or without one: the first request for results runs resetParser(),
// which empties the tables.
void OSMXMLParser::appendNodeFromString(const QString &string)
{
    if (OSMNodePtr node = nodeFromXMLString(string))
        _nodeTable.insert(node);
}

void OSMXMLParser::appendWayFromString(const QString &string)
{
    if (OSMWayPtr way = wayFromXMLString(string))
        _wayIDtoWay.insert(way->identifier(), std::move(way));
}

// Applies the same number test as NodeTable::insert(), so an identifier is looked up in the half
// where it was stored: "7" by number, "07" by text.
OSMNodePtr OSMXMLParser::settledNodeForID(const QString &identifier)
{
    if (const std::optional<qint64> number = numberOfIdentifier(identifier.toUtf8()))
        return settledNodeForNumber(*number);
    const auto it = _nodeTable.named.find(identifier);
    return settle(it == _nodeTable.named.end() ? nullptr : &it.value());
}

// False before resetParser() and after cleaupParser() too, when there is no reader.
bool OSMXMLParser::hasMoreData() const
{
    return _reader && !_reader->atEnd();
}

void OSMXMLParser::resetParser()
{
    _nodeTable.clear();
    _nodeIDtoNode.clear();
    // Both the settled nodes and the index are empty here, so the index already matches.
    _nodeIDtoNodeIsCurrent = true;
    _wayIDtoWay.clear();
    if (_path.isEmpty())
        _reader = std::make_unique<XMLStreamReader>(_data);
    else
        _reader = XMLStreamReader::fromFile(_path);
    // An extract cut short (a download that broke off, a disk that filled up) keeps every
    // element before the cut: only what follows the last whole element is lost.
    _reader->setReadsUpToFault(true);
}

void OSMXMLParser::cleaupParser()
{
    // The reader goes before the data, because data in memory is read in place.
    _reader.reset();
    _data = QByteArray();
    _path.clear();
    // Dropping unsettled nodes leaves the set of settled ones unchanged, so the index by text
    // needs no new marking.
    _nodeTable.dropUnsettled();
}
