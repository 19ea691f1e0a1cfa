/*
 * Runs one lookup against a route portal as an operation: the lookup context says whether to load
 * a list or a single route, and a concrete importer does the loading. Results pass through
 * updateForLoadList or updateForLoadRoute, errors through presentError, and main ends by
 * announcing the finish; all of them reach the controller as calls queued to the main thread. The
 * controller is held weakly, so each hand-over first takes a strong reference and does nothing
 * when the controller is gone. Results and the finish are queued under the controller's lock after
 * a cancel test. The remaining functions are helpers for the portals: reading the context,
 * cleaning texts, checking addresses and loading a route file.
 */
#include "AbstractRouteWebImporter.h"

#include "AbstractRouteWebImporterCallback.h"
#include "EveryTrailImporter.h"
#include "GPSiesImporter.h"
#include "MyTrailsImporter.h"
#include "WikiLocImporter.h"

#include "GeoUtils.h"
#include "HVCache.h"
#include "HVDebug.h"
#include "HVDisposing.h"
#include "HVDownloadManager3.h"
#include "HVDownloadRedaction.h"
#include "HVTraceLog.h"
#include "MRGPXExchange.h"
#include "MRImportItem.h"
#include "TBDispatchQueue.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QRegularExpression>

#include <exception>

AbstractRouteWebImporter::AbstractRouteWebImporter(const std::shared_ptr<AbstractRouteWebImporterCallback> &controller,
                                                   const std::shared_ptr<HVCache> &lookupContext)
    : _controller(controller)
    , _lookupContext(lookupContext)
{
}

AbstractRouteWebImporter::~AbstractRouteWebImporter() = default;

// Matches the exact, case-sensitive name; any other text, the empty one included, gives null, so
// the caller must test the result.
std::shared_ptr<AbstractRouteWebImporter> AbstractRouteWebImporter::importerWithClassName(
    const QString &className, const std::shared_ptr<AbstractRouteWebImporterCallback> &controller,
    const std::shared_ptr<HVCache> &lookupContext)
{
    if (className == QLatin1String("GPSiesImporter"))
        return std::make_shared<GPSiesImporter>(controller, lookupContext);
    if (className == QLatin1String("EveryTrailImporter"))
        return std::make_shared<EveryTrailImporter>(controller, lookupContext);
    if (className == QLatin1String("WikiLocImporter"))
        return std::make_shared<WikiLocImporter>(controller, lookupContext);
    if (className == QLatin1String("MyTrailsImporter"))
        return std::make_shared<MyTrailsImporter>(controller, lookupContext);
    return nullptr;
}

// ---- Operation body ----

void AbstractRouteWebImporter::main()
{
    // fetch_add answers the old count, so the first run sees 0 + 1 = 1 and goes on. A second run
    // sees 2 and leaves before any loading, and without a finish call to the controller.
    if (_runCount.fetch_add(1) + 1 != 1) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for OSAtomicIncrement32(&runCount) == 1");
        return;
    }
    if (isCancelled())
        return;
    try {
        // Every command other than ListCommand, a missing one included, takes the route branch.
        if (contextString(CommandKey) == ListCommand)
            performLoadList();
        else
            performLoadRoute();
    } catch (const std::exception &exception) {
        // An exception is traced and not passed on, so control still reaches the finish call below
        // and the controller learns that the operation ended.
        HVTrace(QString::fromUtf8(exception.what()));
    } catch (...) {
        HVTrace(QStringLiteral("unknown exception"));
    }
    auto controller = this->controller();
    if (!controller)
        return;
    // The queued block holds this reference, so the importer stays alive until the main thread has
    // handled the finish.
    const auto self = std::static_pointer_cast<AbstractRouteWebImporter>(shared_from_this());
    // The cancel test and the queueing happen under one lock, so code that cancels while holding
    // the same lock cannot slip in between. The test is not repeated when the queued call runs.
    synchronizedWithController(controller.get(), [&] {
        if (!isCancelled())
            HVDispatchMain([controller, self] { controller->finalizePerformOperation(self); });
    });
    releaseOnMain(controller);
}

// ---- Handing results over ----

void AbstractRouteWebImporter::updateForLoadList(const QList<std::shared_ptr<MRImportItem>> &elements)
{
    // One null element rejects the whole list before anything is queued. An empty list passes and
    // is handed over.
    for (const auto &element : elements) {
        if (!element) {
            hvdebug::fail(HV_CHECK_SITE(true), "elements contains object not of class [MRImportItem class]");
            return;
        }
    }
    auto controller = this->controller();
    if (!controller)
        return;
    synchronizedWithController(controller.get(), [&] {
        if (!isCancelled())
            HVDispatchMain([controller, elements] { controller->addImportElements(elements); });
    });
    releaseOnMain(controller);
}

void AbstractRouteWebImporter::updateForLoadRoute(const std::shared_ptr<MRImportItem> &element)
{
    auto controller = this->controller();
    if (!controller)
        return;
    synchronizedWithController(controller.get(), [&] {
        if (!isCancelled())
            HVDispatchMain([controller, element] { controller->updateRouteForElement(element); });
    });
    releaseOnMain(controller);
}

void AbstractRouteWebImporter::synchronizedWithController(const AbstractRouteWebImporterCallback *controller,
                                                          const std::function<void()> &block)
{
    // The cast gives the address of the complete object, whichever base class the pointer is typed
    // as. Code that locks the same controller through another base must use this address too, or
    // it would hold a different lock.
    HVDisposingSynchronized(dynamic_cast<const void *>(controller), block);
}

// ---- Errors ----

platform::Error AbstractRouteWebImporter::errorWithReason(const QString &reason, const platform::Error &underlyingError)
{
    // The reason is left out only when it is null; an empty text is still stored. The mark
    // ShouldNotReportErrorKey goes into every error made here.
    QVariantMap userInfo;
    if (!reason.isNull())
        userInfo.insert(platform::Error::LocalizedDescriptionKey, reason);
    if (!underlyingError.isNull())
        userInfo.insert(platform::Error::UnderlyingErrorKey, underlyingError.toVariant());
    userInfo.insert(ShouldNotReportErrorKey, true);
    return platform::Error(MRRouteWebImporterErrorDomain, RouteWebImporterErrorCode, userInfo);
}

void AbstractRouteWebImporter::presentError(const platform::Error &error)
{
    auto controller = this->controller();
    if (!controller)
        return;
    // Unlike the result hand-overs, this takes no controller lock and makes no cancel test, so an
    // error is also shown for a cancelled operation.
    HVDispatchMain([controller, error] { controller->presentError(error); });
    releaseOnMain(controller);
}

// ---- Texts ----

QString AbstractRouteWebImporter::cleanedString(const QString &text)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString cleaned = text;
    // The order matters. Ampersands come first, so "&amp;nbsp;" turns into "&nbsp;" and then into
    // a space. Line breaks come before the general tag pattern, which would otherwise make them
    // spaces. For example "A&amp;B<br><b>C</b>" becomes "A&B\r C " and, trimmed, "A&B\r C". Other
    // spellings such as "<br/>" or "<BR>" fall to the pattern and give a space.
    cleaned.replace(QLatin1String("&amp;"), QLatin1String("&"));
    cleaned.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    cleaned.replace(QLatin1String("<br>"), QLatin1String("\r"));
    cleaned.replace(QLatin1String("<br />"), QLatin1String("\r"));
    cleaned.replace(tag, QStringLiteral(" "));
    return cleaned.trimmed();
}

QString AbstractRouteWebImporter::unescape(const QString &text)
{
    QString unescaped = text;
    // Undoes one level of escaping only: "&amp;amp;" becomes "&amp;", and other entities stay as
    // they are.
    return unescaped.replace(QLatin1String("&amp;"), QLatin1String("&"));
}

// ---- Accessors ----

std::shared_ptr<AbstractRouteWebImporterCallback> AbstractRouteWebImporter::controller() const
{
    std::lock_guard lock(_mutex);
    return _controller.lock();
}

// Gives up the caller's strong reference and leaves the pointer null, so call it last. The block
// queued earlier may already have run and dropped its copy, which would make this reference the
// final one and destroy the controller on a background thread. Off the main thread, the reference
// therefore moves into an empty block queued there.
void AbstractRouteWebImporter::releaseOnMain(std::shared_ptr<AbstractRouteWebImporterCallback> &controller)
{
    if (controller && !platform::DispatchQueue::isMainThread())
        HVDispatchMain([released = std::move(controller)] {});
    controller.reset();
}

void AbstractRouteWebImporter::setController(const std::shared_ptr<AbstractRouteWebImporterCallback> &controller)
{
    std::lock_guard lock(_mutex);
    _controller = controller;
}

std::shared_ptr<HVCache> AbstractRouteWebImporter::lookupContext() const
{
    std::lock_guard lock(_mutex);
    return _lookupContext;
}

void AbstractRouteWebImporter::setLookupContext(const std::shared_ptr<HVCache> &lookupContext)
{
    std::lock_guard lock(_mutex);
    _lookupContext = lookupContext;
}

// ---- Helpers of the portals ----

QString AbstractRouteWebImporter::contextString(const QString &key) const
{
    // Works on its own shared reference, so a setLookupContext on another thread cannot free the
    // context during the read. No context or no value gives a null string.
    const auto context = lookupContext();
    if (!context)
        return QString();
    const QVariant value = context->objectForKey(key);
    return platform::isNilOrNull(value) ? QString() : value.toString();
}

QList<double> AbstractRouteWebImporter::contextNumbers(const QString &key) const
{
    QList<double> numbers;
    const QString text = contextString(key);
    if (text.isEmpty())
        return numbers;
    // Positions are kept: a part that is empty or not a number counts as 0, so "1.5,,x" gives 1.5,
    // 0, 0. Callers that need a fixed count must check the length themselves.
    for (const QString &component : text.split(QLatin1Char(',')))
        numbers.append(component.trimmed().toDouble());
    return numbers;
}

QString AbstractRouteWebImporter::formattedNumber(double value)
{
    // Writes six decimals, so 8.5 becomes "8.500000" and finer digits are rounded away.
    return QString::asprintf("%f", value);
}

QString AbstractRouteWebImporter::defaultsString(const QString &key)
{
    return platform::UserDefaults::standard().stringForKey(key);
}

QString AbstractRouteWebImporter::displaySuffix(const QString &webDomain)
{
    return QStringLiteral(" (%1)").arg(webDomain);
}

void AbstractRouteWebImporter::fetch(const QUrl &url, FetchCompletion completion)
{
    // The completion holds the importer until the download has answered, which is why
    // loadRouteFile may capture a bare this. The importer must be owned by a shared pointer, or
    // shared_from_this throws.
    const auto self = std::static_pointer_cast<AbstractRouteWebImporter>(shared_from_this());
    HVDownloadManager3::mainManager()->fetchURL(
        url, [self, completion = std::move(completion)](const QByteArray &data, const platform::Error &error,
                                                         std::uint64_t *, HVDownloadResultStats) {
            completion(data, error);
        });
}

void AbstractRouteWebImporter::traceListAddress(const QUrl &url) const
{
    if (!platform::debugEnabled())
        return;
    // The account travels in the user information and the key in the query: neither goes
    // into a log.
    const QString shown = HVDownloadRedaction::redactedText(url.toString(QUrl::RemoveUserInfo));
    HVTrace(QStringLiteral("url %1 %2").arg(QString::asprintf("%p", static_cast<const void *>(this)), shown));
}

bool AbstractRouteWebImporter::isFetchableAddress(const QString &address, const char *what)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        return true;
    // Only the scheme is logged: the rest may hold whatever the portal sent.
    HVTrace(QStringLiteral("dropped %1 address of scheme \"%2\": only http and https are fetched")
                .arg(QString::fromUtf8(what), scheme));
    return false;
}

// Longitude comes before latitude in the parameters; swapped arguments would compile without
// complaint.
std::shared_ptr<MRImportItem> AbstractRouteWebImporter::newListItem(double longitude, double latitude) const
{
    auto item = MRImportItem::importItem();
    item->setImporter(className());
    item->setChecked(false);
    GeoPoint location = HVZeroGeoPoint;
    location.lon = longitude;
    location.lat = latitude;
    location.alt = 0;
    item->setGeoLocation(location);
    return item;
}

// ---- Route download ----

QString AbstractRouteWebImporter::loadErrorReason(const QString &address)
{
    return QStringLiteral("failed to load route from url\n%1").arg(address);
}

QString AbstractRouteWebImporter::decodeErrorReason(const QString &address)
{
    return QStringLiteral("failed to decode route from url\n%1").arg(address);
}

QString AbstractRouteWebImporter::routeAddress() const
{
    // A refused address becomes a null string, which loadRouteFile takes as the sign to stop; the
    // refusal is traced but not presented as an error.
    const QString address = contextString(UrlKey);
    return isFetchableAddress(address, "route") ? address : QString();
}

// Downloads the address, parses it as XML, reads the routes and hands one over. A failed download
// or parse is always presented; the two flags decide whether the parser's own error is attached
// and whether a file without routes is presented or passed over silently.
void AbstractRouteWebImporter::loadRouteFile(RouteFileFormat format, bool parserErrorIsUnderlying,
                                             bool reportsMissingRoute)
{
    const QString address = routeAddress();
    if (address.isNull())
        return;
    fetch(QUrl(address), [this, address, format, parserErrorIsUnderlying, reportsMissingRoute](
                             const QByteArray &data, const platform::Error &error) {
        if (!error.isNull()) {
            presentError(errorWithReason(loadErrorReason(address), error));
            return;
        }
        platform::Error parserError;
        const platform::XMLDocument document = platform::XMLDocument::fromData(data, &parserError);
        if (document.isNull()) {
            presentError(
                errorWithReason(decodeErrorReason(address), parserErrorIsUnderlying ? parserError : platform::Error()));
            return;
        }
        const MRGPXExchange &exchange = MRGPXExchange::sharedInstance();
        // Every format other than KML is read as GPX.
        const std::optional<MRImportResult> result = format == RouteFileFormat::KML
                                                         ? exchange.unarchiveElementsFromKMLWithXMLDocument(document)
                                                         : exchange.unarchiveElementsFromGPXWithXMLDocument(document);
        if (!result || result->routes.isEmpty()) {
            if (reportsMissingRoute)
                presentError(errorWithReason(decodeErrorReason(address), platform::Error()));
            return;
        }
        auto element = MRImportItem::importItem();
        element->setUrlString(address);
        // Of several routes only the last is used: three routes give the third. The emptiness test
        // above must stay ahead of this, since last() needs a non-empty list.
        element->setRoute(result->routes.last());
        updateForLoadRoute(element);
    });
}
