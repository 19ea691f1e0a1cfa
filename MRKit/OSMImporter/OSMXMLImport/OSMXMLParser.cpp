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
    const QByteArrayView trimmed = text.trimmed();
    double value = 0;
    const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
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

const QHash<QString, OSMNodePtr> &OSMXMLParser::nodes()
{
    ensureParse();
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
    _didParse = true;
    parse();
}

bool OSMXMLParser::parse()
{
    resetParser();
    while (hasMoreData()) {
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
            _nodeIDToNodeTemporary.insert(node->identifier(), std::move(node));
    // Only the start tag counts: the node's own tags say nothing of the roads.
    _reader->skipCurrentElement();
}

void OSMXMLParser::readWay()
{
    QByteArray identifier;
    const bool hasIdentifier = _reader->attributeUtf8("id", &identifier);
    OSMWayTypes bits = OSMWayTypeNone;
    QList<QString> references;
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
                references.append(QString::fromUtf8(value));
        }
        _reader->skipCurrentElement();
    }
    if (!hasIdentifier)
        return;
    if (OSMWayPtr way = makeWay(QString::fromUtf8(identifier), bits, references))
        _wayIDtoWay.insert(way->identifier(), std::move(way));
}

OSMNodePtr OSMXMLParser::makeNode(const QString &identifier, QByteArrayView latitude, QByteArrayView longitude)
{
    const std::optional<double> lat = xmlCoordinateValue(latitude);
    const std::optional<double> lon = xmlCoordinateValue(longitude);
    return OSMNode::initWithIdentifier(identifier, {lat.value_or(0), lon.value_or(0)});
}

OSMWayPtr OSMXMLParser::makeWay(const QString &identifier, OSMWayTypes bits, const QList<QString> &references)
{
    if (!isValidWayType(bits))
        return nullptr;
    std::vector<OSMNodePtr> nodes;
    nodes.reserve(std::size_t(references.size()));
    for (const QString &reference : references) {
        OSMNodePtr node = settledNodeForID(reference);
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
    if (!isValidWayType(bits))
        return nullptr;
    QList<QString> references;
    for (const QString &nd : OSMXMLParserStrings::elementsWithName(string, QStringLiteral("nd")))
        references.append(OSMXMLParserStrings::stringAttributeForName(nd, QStringLiteral("ref")));
    return makeWay(identifier, bits, references);
}

void OSMXMLParser::appendNodeFromString(const QString &string)
{
    if (OSMNodePtr node = nodeFromXMLString(string))
        _nodeIDToNodeTemporary.insert(node->identifier(), std::move(node));
}

void OSMXMLParser::appendWayFromString(const QString &string)
{
    if (OSMWayPtr way = wayFromXMLString(string))
        _wayIDtoWay.insert(way->identifier(), std::move(way));
}

OSMNodePtr OSMXMLParser::settledNodeForID(const QString &identifier)
{
    if (const auto read = _nodeIDToNodeTemporary.constFind(identifier); read != _nodeIDToNodeTemporary.cend()) {
        OSMNodePtr node = read.value();
        _nodeIDToNodeTemporary.erase(read);
        _nodeIDtoNode.insert(identifier, node);
        return node;
    }
    return _nodeIDtoNode.value(identifier);
}

bool OSMXMLParser::hasMoreData() const
{
    return _reader && !_reader->atEnd();
}

void OSMXMLParser::resetParser()
{
    _nodeIDtoNode.clear();
    _wayIDtoWay.clear();
    _nodeIDToNodeTemporary.clear();
    if (_path.isEmpty())
        _reader = std::make_unique<XMLStreamReader>(_data);
    else
        _reader = XMLStreamReader::fromFile(_path);
}

void OSMXMLParser::cleaupParser()
{
    _reader.reset();
    _data = QByteArray();
    _path.clear();
    _nodeIDToNodeTemporary.clear();
    _nodeIDToNodeTemporary.squeeze();
}
