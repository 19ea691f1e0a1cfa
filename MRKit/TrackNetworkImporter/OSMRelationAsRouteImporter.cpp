#include "OSMRelationAsRouteImporter.h"

#include "OSMNetworkModelManager.h"
#include "OSMNode.h"
#include "OSMWay.h"

#include "Color+StringDecoding.h"
#include "GeoLocationCoordinate2D.h"
#include "GeoLocationTrack.h"
#include "GeoServiceSettings.h"
#include "GeoSRTMService.h"
#include "HVDebug.h"
#include "HVDispatchStackSemaphore.h"
#include "HVDownloadManager3.h"
#include "HVTraceLog.h"
#include "HVURLRequest.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/XML/XMLDocument.h"
#include "Platform/XML/XMLElement.h"

namespace OSMRelationAsRouteImporterFile {

struct RouteKind
{
    const char *value;
    unsigned activities;
    unsigned sportKind;
};

// What a "route" tag makes of the route: qualified activities and sport kind.
constexpr RouteKind RouteKinds[] = {
    {"hiking", 8, 12},        {"road", 128, 11}, {"bicycle", 16, 4}, {"foot", 1, 1},   {"mtb", 32, 6},
    {"ski", 1, 9},            {"inline_skates", 1, 7}, {"piste", 1, 10}, {"running", 1, 3},
};

QList<platform::XMLElement> elementsAt(const platform::XMLDocument &document, const QString &xpath)
{
    QList<platform::XMLElement> elements;
    if (document.isNull())
        return elements;
    for (const platform::XMLNode &node : document.nodesForXPath(xpath))
        if (const platform::XMLElement element = node.toElement())
            elements.append(element);
    return elements;
}

QList<platform::XMLElement> childElements(const platform::XMLElement &element, const QString &name)
{
    return element.elementsForName(name);
}

bool isReference(const QString &text)
{
    return OSMNumberForDecimalIdentifier(text).has_value();
}

platform::Error invalidReferenceError(const QString &reference)
{
    return OSMRelationAsRouteImporter::errorWithReason(QStringLiteral("invalid reference \"%1\"").arg(reference.left(64)));
}

} // namespace OSMRelationAsRouteImporterFile

using namespace OSMRelationAsRouteImporterFile;

OSMRelationAsRouteImporter::OSMRelationAsRouteImporter() = default;

OSMRelationAsRouteImporter::OSMRelationAsRouteImporter(const std::shared_ptr<OSMNetworkModelManager> &modelManager)
    : _osmModelManager(modelManager)
{
    HVEnsureNotNil(modelManager);
}

OSMRelationAsRouteImporter::~OSMRelationAsRouteImporter() = default;

std::shared_ptr<OSMRelationAsRouteImporter> OSMRelationAsRouteImporter::sharedSelf()
{
    return std::static_pointer_cast<OSMRelationAsRouteImporter>(shared_from_this());
}

bool OSMRelationAsRouteImporter::p_isOnQueue() const
{
    if (_dispatchQueue && _dispatchQueue->isCurrentDispatchQueue())
        return true;
    return hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for _dispatchQueue.isCurrentDispatchQueue");
}

// ---- URLs and errors ----

QUrl OSMRelationAsRouteImporter::urlForType(const QString &type, const QStringList &references)
{
    HVEnsure(type.length() > 0);
    HVEnsure(references.count() > 0);
    const QUrl base = GeoServiceSettings::baseAddressForKey(BaseAddressKey);
    if (base.isEmpty())
        return QUrl();
    QString address = base.toString(QUrl::FullyEncoded);
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    // The references are decimal numbers (checked where they are read): nothing to escape.
    return QUrl(address + QStringLiteral("/api/0.6/%1?%1=%2").arg(type, references.join(QLatin1Char(','))));
}

QUrl OSMRelationAsRouteImporter::urlForType(const QString &type, const QString &reference)
{
    HVEnsure(type.length() > 0);
    HVEnsure(reference.length() > 0);
    const QUrl base = GeoServiceSettings::baseAddressForKey(BaseAddressKey);
    if (base.isEmpty() || !isReference(reference))
        return QUrl();
    QString address = base.toString(QUrl::FullyEncoded);
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return QUrl(address + QStringLiteral("/api/0.6/%1/%2").arg(type, reference));
}

QList<QUrl> OSMRelationAsRouteImporter::urlsForType(const QString &type, const QStringList &references)
{
    QList<QUrl> urls;
    if (references.isEmpty())
        return urls;
    const QUrl empty = urlForType(type, QStringList{references.first()});
    if (empty.isEmpty())
        return urls;
    const qsizetype fixedLength = empty.toEncoded().size() - references.first().size();
    QStringList batch;
    qsizetype length = fixedLength;
    for (const QString &reference : references) {
        const qsizetype added = reference.size() + (batch.isEmpty() ? 0 : 1);
        if (!batch.isEmpty() && length + added > MaximumURLLength) {
            urls.append(urlForType(type, batch));
            batch.clear();
            length = fixedLength;
        }
        length += reference.size() + (batch.isEmpty() ? 0 : 1);
        batch.append(reference);
    }
    urls.append(urlForType(type, batch));
    return urls;
}

platform::Error OSMRelationAsRouteImporter::errorWithReason(const QString &reason)
{
    QString domain = platform::Bundle::main().bundleIdentifier();
    if (domain.isEmpty())
        domain = QStringLiteral("com.halvern.moravel");
    QVariantMap userInfo;
    userInfo.insert(platform::Error::LocalizedDescriptionKey, QStringLiteral("emptyPath"));
    userInfo.insert(platform::Error::LocalizedFailureReasonKey, reason);
    return platform::Error(domain, 0, userInfo);
}

// ---- Start ----

void OSMRelationAsRouteImporter::parseRoutesFromData(const QByteArray &data, const QString &identifierPrefix,
                                                     const std::optional<platform::Date> &creationDate, const ParseBlock &block)
{
    HVEnsure(!data.isNull());
    HVEnsure(!identifierPrefix.isNull());
    HVEnsure(creationDate.has_value());
    if (!HVEnsureNil(_dispatchQueue))
        return;
    _dispatchQueue = TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("OSMRelationAsRouteImporter.private"));
    _downloadManager = HVDownloadManager3::create(_dispatchQueue);
    HVEnsure(!_completionBlock);
    _completionBlock = block;
    _data = data;
    _identifierPrefix = identifierPrefix;
    _creationDate = creationDate;
    // The steps hold the importer only while they run; the caller keeps it alive in between.
    std::weak_ptr<OSMRelationAsRouteImporter> weakSelf = sharedSelf();
    _dispatchQueue->asynchronouslyDispatchBlock([weakSelf] {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        self->p_isOnQueue();
        platform::Error error;
        const platform::XMLDocument document = platform::XMLDocument::fromData(self->_data, &error);
        // Released through the inline move and destructor, whose reference count the thread
        // sanitizer sees, rather than Qt's out-of-line clear: the file's bytes are shared with
        // the reading thread, which drops its copy at the same time.
        self->_data = QByteArray();
        self->p_decodeMetadataWithNodes(document);
        if (self->_state == TNOSMImporStateFailed)
            return;
        self->p_decodePathMemberNodes(document);
    });
}

// ---- Decoding the relation ----

void OSMRelationAsRouteImporter::p_decodeMetadataWithNodes(const platform::XMLDocument &document)
{
    p_isOnQueue();
    HVEnsureEqualInts(_state, TNOSMImporStateInitialized);
    _state = TNOSMImporStateDecoding;
    _waysSequence.clear();
    _wayKeys.clear();
    _waysCollection.clear();
    _nodeKeys.clear();
    _nodesCollection.clear();
    HVEnsureNil(_importRoute);
    _importRoute = std::make_shared<TNImportRoute>();
    if (_creationDate) {
        _importRoute->setCreationDate(_creationDate);
        _importRoute->setModificationDate(_creationDate);
    }
    if (!_identifierPrefix.isNull())
        _importRoute->setTitle(_identifierPrefix);

    QString comment;
    for (const platform::XMLElement &tag : elementsAt(document, QStringLiteral("./osm/relation/tag"))) {
        const QString key = tag.attributeValue(QStringLiteral("k"));
        const QString value = tag.attributeValue(QStringLiteral("v"));
        if (key == QLatin1String("name")) {
            _importRoute->setTitle(value);
        } else if (key == QLatin1String("symbol") || key == QLatin1String("description")) {
            comment += value;
        } else if (key == QLatin1String("route")) {
            for (const RouteKind &kind : RouteKinds) {
                if (value == QLatin1String(kind.value)) {
                    _importRoute->setQualifiedForActivities(QVariant::fromValue(kind.activities));
                    _importRoute->setActivityType(QVariant::fromValue(kind.sportKind));
                    break;
                }
            }
        } else if (key == QLatin1String("network")) {
            if (value.endsWith(QLatin1String("cn")))
                _importRoute->setQualifiedForActivities(QVariant::fromValue(16u));
            else if (value.endsWith(QLatin1String("wn")))
                _importRoute->setQualifiedForActivities(QVariant::fromValue(1u));
        } else if (key == QLatin1String("colour")) {
            const QColor color = StringDecoding::colorWithStringRepresentation(value);
            _importRoute->setColor(color.isValid() ? color : QColor());
        } else if (key == QLatin1String("roundTrip")) {
            _importRoute->setRoundTrip(value == QLatin1String("yes"));
        }
    }
    if (!comment.isEmpty())
        _importRoute->setComment(comment);
}

void OSMRelationAsRouteImporter::p_decodePathMemberNodes(const platform::XMLDocument &document)
{
    p_isOnQueue();
    for (const platform::XMLElement &member : elementsAt(document, QStringLiteral("./osm/relation/member"))) {
        if (member.attributeValue(QStringLiteral("type")) != QLatin1String("way"))
            continue;
        const QString reference = member.attributeValue(QStringLiteral("ref"));
        // The reference goes into the API's URL: anything but an OSM number is refused.
        if (!isReference(reference)) {
            p_failWithError(invalidReferenceError(reference));
            return;
        }
        if (!_waysCollection.contains(reference) && !(_osmModelManager && _osmModelManager->wayWithIdentifier(reference))) {
            _waysCollection.insert(reference, OSMWay::initWithXMLReference(member));
            _wayKeys.append(reference);
        }
        _waysSequence.append(reference);
    }
    TBLogn(QStringLiteral("load %1 way members").arg(_waysSequence.count()));
    if (_waysSequence.isEmpty()) {
        p_failWithError(errorWithReason(QStringLiteral("'member' nodes contain now 'way' nodes")));
        return;
    }
    p_loadNext();
}

// ---- Steps ----

void OSMRelationAsRouteImporter::p_loadNext()
{
    p_isOnQueue();
    switch (_state) {
    case TNOSMImporStateDecoding:
        _state = TNOSMImporStateLoadingWays;
        p_loadWays();
        break;
    case TNOSMImporStateLoadingWays:
        _state = TNOSMImporStateLoadingNodes;
        p_loadNodes();
        break;
    case TNOSMImporStateLoadingNodes:
        _state = TNOSMImporStateLoadingAltitude;
        p_loadAltitude();
        break;
    case TNOSMImporStateFailed:
        break;
    default:
        p_commit();
        break;
    }
}

void OSMRelationAsRouteImporter::p_fetch(QList<QUrl> urls, bool (OSMRelationAsRouteImporter::*decode)(const QByteArray &))
{
    p_isOnQueue();
    if (urls.isEmpty()) {
        p_loadNext();
        return;
    }
    const QUrl url = urls.takeFirst();
    if (url.isEmpty()) {
        p_failWithError(errorWithReason(QStringLiteral("No address of an OpenStreetMap API server is set.")));
        return;
    }
    HVDownloadManagerConfiguration configuration = HVDownloadManagerConfiguration::createNonpersistentConfiguration();
    configuration.setAllowMemoryCaching(false);
    configuration.setMaximumRetries(0);
    const double timeout = GeoServiceSettings::valueForKey(TimeoutKey).toDouble();
    if (timeout > 0)
        configuration.setTimeout(timeout);
    const qlonglong maximumBytes = GeoServiceSettings::valueForKey(MaximumResponseBytesKey).toLongLong();
    if (maximumBytes > 0)
        configuration.setMaximumResponseBytes(std::uint64_t(maximumBytes));
    std::weak_ptr<OSMRelationAsRouteImporter> weakSelf = sharedSelf();
    _downloadManager->downloadURLRequest(
        HVURLRequest::requestWithURL(url), configuration,
        [weakSelf, urls, decode](const QByteArray &data, const platform::Error &error, std::uint64_t *, HVDownloadResultStats) {
            const auto self = weakSelf.lock();
            if (!self)
                return;
            self->p_isOnQueue();
            if (self->_state == TNOSMImporStateFailed)
                return;
            if (data.isNull() || error) {
                self->p_failWithError(error);
                return;
            }
            if (!(self.get()->*decode)(data))
                return;
            self->p_fetch(urls, decode);
        });
}

void OSMRelationAsRouteImporter::p_loadWays()
{
    p_isOnQueue();
    if (_wayKeys.isEmpty()) {
        p_loadNext();
        return;
    }
    TBLogn(QStringLiteral("load %1 ways").arg(_wayKeys.count()));
    p_fetch(urlsForType(QStringLiteral("ways"), _wayKeys), &OSMRelationAsRouteImporter::p_decodeWaysData);
}

bool OSMRelationAsRouteImporter::p_decodeWaysData(const QByteArray &data)
{
    p_isOnQueue();
    const platform::XMLDocument document = platform::XMLDocument::fromData(data);
    const QList<platform::XMLElement> ways = elementsAt(document, QStringLiteral("./osm/way"));
    if (ways.isEmpty()) {
        p_failWithError(errorWithReason(QStringLiteral("'way' contains no nodes")));
        return false;
    }
    for (const platform::XMLElement &wayElement : ways) {
        const OSMWayPtr way = _waysCollection.value(wayElement.attributeValue(QStringLiteral("id")));
        if (!HVEnsureNotNil(way))
            continue;
        // A way answered twice (an answer of several batches, a server's repetition) keeps the
        // nodes of its first answer.
        if (!way->nodes().empty())
            continue;
        for (const platform::XMLElement &nd : childElements(wayElement, QStringLiteral("nd"))) {
            const QString reference = nd.attributeValue(QStringLiteral("ref"));
            if (!isReference(reference)) {
                p_failWithError(invalidReferenceError(reference));
                return false;
            }
            OSMNodePtr node = _osmModelManager ? _osmModelManager->nodeWithIdentifier(reference) : nullptr;
            if (!node)
                node = _nodesCollection.value(reference);
            if (!node) {
                node = OSMNode::initWithXMLReference(nd);
                _nodesCollection.insert(reference, node);
                _nodeKeys.append(reference);
            }
            way->appendNode(node);
        }
    }
    return true;
}

void OSMRelationAsRouteImporter::p_loadNodes()
{
    p_isOnQueue();
    if (_nodeKeys.isEmpty()) {
        p_loadNext();
        return;
    }
    TBLogn(QStringLiteral("load %1 nodes").arg(_nodeKeys.count()));
    p_fetch(urlsForType(QStringLiteral("nodes"), _nodeKeys), &OSMRelationAsRouteImporter::p_decodeNodesData);
}

bool OSMRelationAsRouteImporter::p_decodeNodesData(const QByteArray &data)
{
    p_isOnQueue();
    const platform::XMLDocument document = platform::XMLDocument::fromData(data);
    for (const platform::XMLElement &nodeElement : elementsAt(document, QStringLiteral("./osm/node"))) {
        if (_state == TNOSMImporStateFailed)
            return false;
        bool latitudeRead = false;
        bool longitudeRead = false;
        const CLLocationCoordinate2D coordinate{nodeElement.attributeValue(QStringLiteral("lat")).toDouble(&latitudeRead),
                                                nodeElement.attributeValue(QStringLiteral("lon")).toDouble(&longitudeRead)};
        if (!latitudeRead || !longitudeRead || !GeoLocationCoordinate2DIsValid(coordinate)) {
            p_failWithError(errorWithReason(QStringLiteral("invalid node coordinate")));
            return false;
        }
        const OSMNodePtr node = _nodesCollection.value(nodeElement.attributeValue(QStringLiteral("id")));
        if (HVEnsureNotNil(node))
            node->setCoordinate(coordinate);
    }
    return _state != TNOSMImporStateFailed;
}

void OSMRelationAsRouteImporter::p_loadAltitude()
{
    p_isOnQueue();
    // A node the server left out has no position: it would enter the store at the missing
    // coordinate.
    for (const QString &key : std::as_const(_nodeKeys)) {
        if (!GeoLocationCoordinate2DIsValid(_nodesCollection.value(key)->coordinate())) {
            p_failWithError(errorWithReason(QStringLiteral("invalid node coordinate")));
            return;
        }
    }
    if (_nodeKeys.isEmpty()) {
        p_loadNext();
        return;
    }
    const std::shared_ptr<GeoSRTMService> &service = GeoSRTMService::defaultService();
    auto semaphore = HVDispatchStackSemaphore::semaphoreWithLabel(QStringLiteral("OSMRelationAsRouteImporter.altitude"));
    const auto self = sharedSelf();
    for (const QString &key : std::as_const(_nodeKeys)) {
        const OSMNodePtr node = _nodesCollection.value(key);
        semaphore->push();
        service->altitudeForCoordinate(node->coordinate(), [self, node, semaphore](double altitude, const platform::Error &error) {
            // The node is set on the private queue, where the commit reads it; an answer after the
            // wait is over is dropped.
            self->_dispatchQueue->asynchronouslyDispatchBlock([self, node, semaphore, altitude, error] {
                if (!self->_altitudesClosed && !error && std::abs(altitude - GeoLocationUndefinedValue) >= 0.00001)
                    node->setAltitude(altitude);
                semaphore->pop();
            });
        });
    }
    semaphore->commitWithTimeout(AltitudeTimeout, _dispatchQueue, [self](bool) {
        self->_altitudesClosed = true;
        self->p_loadNext();
    });
}

void OSMRelationAsRouteImporter::p_commit()
{
    p_isOnQueue();
    if (!HVEnsureNotNil(_osmModelManager)) {
        p_failWithError(errorWithReason(QStringLiteral("no road-network store")));
        return;
    }
    for (const QString &key : std::as_const(_nodeKeys)) {
        const OSMNodePtr node = _nodesCollection.value(key);
        HVEnsureNil(_osmModelManager->nodeWithIdentifier(node->identifier()));
        _osmModelManager->addNode(node);
        HVEnsureNotNil(node->modelLocation());
    }
    for (const QString &key : std::as_const(_wayKeys)) {
        const OSMWayPtr way = _waysCollection.value(key);
        for (const OSMNodePtr &node : way->nodes()) {
            HVEnsureNotNil(_osmModelManager->nodeWithIdentifier(node->identifier()));
            HVEnsureNotNil(node->modelLocation());
        }
        HVEnsureNil(_osmModelManager->wayWithIdentifier(way->identifier()));
        _osmModelManager->addWay(way);
        HVEnsureNotNil(way->modelPath());
    }
    TBLogn(QStringLiteral("done store"));

    GeoLocationTrackPtr course;
    for (const QString &reference : std::as_const(_waysSequence)) {
        const OSMWayPtr importWay = _osmModelManager->wayWithIdentifier(reference);
        if (!HVEnsureNotNil(importWay))
            continue;
        const auto track = importWay->track();
        if (!track || track->locations().isEmpty())
            continue;
        // The course starts as a copy: a way listed twice in a row is then joined to itself.
        course = course ? course->trackByConcatenatingTrack(track.get()) : track->clone();
    }
    if (!course || course->locations().isEmpty()) {
        p_failWithError(errorWithReason(QStringLiteral("empty decoded locations")));
        return;
    }
    if (HVEnsureNotNil(_importRoute))
        _importRoute->setCourseLocations(course->locations());
    TBLogn(QStringLiteral("done _importRoute"));

    const auto queue = _dispatchQueue;
    const auto self = sharedSelf();
    _osmModelManager->saveWithCompletion([self, queue](const platform::Error &error) {
        queue->performDispatchBlock([self, error] {
            HVEnsureNotNil(self->_completionBlock);
            self->_state = TNOSMImporStateDone;
            TBLogn(QStringLiteral("done save"));
            // Called once; dropping the block lets go of whatever the caller's block holds.
            const CompletionBlock block = std::move(self->_completionBlock);
            self->_completionBlock = nullptr;
            if (block)
                block(TNImportRouteList{self->_importRoute}, error);
        });
    });
}

void OSMRelationAsRouteImporter::p_failWithError(const platform::Error &error)
{
    HVEnsureNotNil(_completionBlock);
    _state = TNOSMImporStateFailed;
    const CompletionBlock block = std::move(_completionBlock);
    _completionBlock = nullptr;
    if (block)
        block(TNImportRouteList(), error);
}
