#pragma once

#include "Platform/Dispatch/Operation.h"
#include "Platform/Foundation/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class AbstractRouteWebImporterCallback;
class HVCache;
class MRImportItem;
class MRRoute;

// The base of the route portal importers: a one-shot operation on the search panel's operation
// queue that either asks its portal for the routes near a place or downloads one route file.
// It makes one request through the shared download manager, reads the answer on the main queue
// and hands the result to its controller (the search panel) through the callback interface.
//
// The lookup context says what to do: "command" = "list" for a list, else a route download of
// "url"; "centerLocation", "boundingBox", "trackTypes" and the distance limits describe a list
// request. Each portal's subclass overrides performLoadList and performLoadRoute.
//
// Results are posted to the controller while the importer holds the controller's monitor (see
// synchronizedWithController) and sees that it is not cancelled, so a panel that cancels its
// operations under the same monitor gets no result of them afterwards. Errors are shown even
// for a cancelled importer.
//
// Addresses the portals give (download links, file paths) are fetched only when they are http
// or https; others are dropped and logged.
class AbstractRouteWebImporter : public platform::Operation
{
public:
    static inline const QString MRRouteWebImporterErrorDomain = QStringLiteral("com.halvern.Moravel.RouteWebImporter");
    static constexpr qint64 RouteWebImporterErrorCode = -1011;
    static inline const QString ShouldNotReportErrorKey = QStringLiteral("shouldNotReportError");

    // Lookup context keys.
    static inline const QString CommandKey = QStringLiteral("command");
    static inline const QString ListCommand = QStringLiteral("list");
    static inline const QString CenterLocationKey = QStringLiteral("centerLocation");
    static inline const QString BoundingBoxKey = QStringLiteral("boundingBox");
    static inline const QString TrackTypesKey = QStringLiteral("trackTypes");
    static inline const QString TrackDistanceLowerLimitKey = QStringLiteral("trackDistanceLowerLimit");
    static inline const QString TrackDistanceUpperLimitKey = QStringLiteral("trackDistanceUpperLimit");
    static inline const QString UrlKey = QStringLiteral("url");

    AbstractRouteWebImporter(const std::shared_ptr<AbstractRouteWebImporterCallback> &controller,
                             const std::shared_ptr<HVCache> &lookupContext);
    ~AbstractRouteWebImporter() override;

    // The importer whose class has the name ("GPSiesImporter", "EveryTrailImporter",
    // "WikiLocImporter", "MyTrailsImporter"), as list items name their route downloader; nullptr
    // for another name.
    static std::shared_ptr<AbstractRouteWebImporter> importerWithClassName(
        const QString &className, const std::shared_ptr<AbstractRouteWebImporterCallback> &controller,
        const std::shared_ptr<HVCache> &lookupContext);
    // The class name that list items of this importer carry as their `importer`.
    virtual QString className() const = 0;

    // The operation body; runs once.
    void main() override;
    // Nothing in the base.
    virtual void performLoadList() {}
    virtual void performLoadRoute() {}
    // The address a list request of the lookup context goes to; empty in the base and when the
    // context gives no place to search.
    virtual QUrl listURL() const { return QUrl(); }

    // Hand a list (empty: none) or a downloaded route to the controller on a later turn of the
    // main run loop, unless the importer is cancelled.
    void updateForLoadList(const QList<std::shared_ptr<MRImportItem>> &elements);
    void updateForLoadRoute(const std::shared_ptr<MRImportItem> &element);

    // The route portal error: the reason as description (when given), the underlying error
    // (when given) and "shouldNotReportError" = YES.
    static platform::Error errorWithReason(const QString &reason, const platform::Error &underlyingError);
    // Asks the controller on the main queue to present the error.
    void presentError(const platform::Error &error);

    // The text without markup, entities of blanks and ampersands resolved, line breaks as
    // carriage returns, trimmed.
    static QString cleanedString(const QString &text);
    // Every "&amp;" as "&".
    static QString unescape(const QString &text);

    // Runs the block holding the controller's monitor: the recursive lock of the controller
    // object's identity (its most derived address), which the panel also takes to cancel its
    // importers.
    static void synchronizedWithController(const AbstractRouteWebImporterCallback *controller,
                                           const std::function<void()> &block);

    std::shared_ptr<AbstractRouteWebImporterCallback> controller() const;
    // Lets go of a reference taken on a worker on the main thread, where the panel may be destroyed.
    static void releaseOnMain(std::shared_ptr<AbstractRouteWebImporterCallback> &controller);
    void setController(const std::shared_ptr<AbstractRouteWebImporterCallback> &controller);
    std::shared_ptr<HVCache> lookupContext() const;
    void setLookupContext(const std::shared_ptr<HVCache> &lookupContext);
    std::int32_t runCount() const { return _runCount.load(); }

protected:
    // The lookup context's value as text (a null string when absent).
    QString contextString(const QString &key) const;
    // The numbers of a comma-separated context value, "%f"-style decimals; empty when absent.
    QList<double> contextNumbers(const QString &key) const;

    // A number as the portals' addresses write it ("%f").
    static QString formattedNumber(double value);
    // The user default's text (the registered default while the user set none).
    static QString defaultsString(const QString &key);
    // " (<domain>)": what every list comment ends with.
    static QString displaySuffix(const QString &webDomain);

    // GETs the address through the shared download manager (cache duration 0); the completion
    // runs on the main queue and keeps the importer alive until then.
    using FetchCompletion = std::function<void(const QByteArray &data, const platform::Error &error)>;
    void fetch(const QUrl &url, FetchCompletion completion);
    // Writes the list address to the trace log when debugging, without user information or
    // credentials of the query.
    void traceListAddress(const QUrl &url) const;
    // Whether an address the portal gave may be fetched (http or https); logs the refusal.
    static bool isFetchableAddress(const QString &address, const char *what);

    // Downloads the context's "url" (when it is http or https) as a route file and hands the
    // last route of it over; the flags say which failures the portal reports: a file that is
    // not XML always is (with the parser's error as underlying error when asked), a file
    // without route only when asked.
    enum class RouteFileFormat { KML, GPX };
    void loadRouteFile(RouteFileFormat format, bool parserErrorIsUnderlying, bool reportsMissingRoute);
    // The context's "url" when it may be fetched; a null string (logged) otherwise.
    QString routeAddress() const;
    static QString loadErrorReason(const QString &address);
    static QString decodeErrorReason(const QString &address);

    // A new list item of this importer: not checked, its location the missing point but for
    // longitude and latitude (altitude 0).
    std::shared_ptr<MRImportItem> newListItem(double longitude, double latitude) const;

private:
    std::atomic<std::int32_t> _runCount{0};
    mutable std::mutex _mutex;
    // Held weakly: the controller is a panel, a widget that only the main thread may destroy, and
    // an importer finishing on a worker must never be the one that lets it go.
    std::weak_ptr<AbstractRouteWebImporterCallback> _controller;
    std::shared_ptr<HVCache> _lookupContext;
};
