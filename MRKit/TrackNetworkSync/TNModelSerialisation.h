#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/ObjectGraphCoder.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class GeoLocationTrack;
class TBSerialDispatchQueue;
class TNImportCollection;
class TNImportLandmark;
class TNImportRoute;
class TNLandmark;
class TNRoute;
class TNTransitLocation;
class TrackNetworkModelManager;

// One landmark or route of the track network as a compact payload and back: the bytes a cloud
// record carries to the user's other devices, so their layout is an exchange format. A payload
// is the gzip compression of an object-graph archive whose root is the import item of the
// object (TNImportLandmark or TNImportRoute, with nested collections and transit locations).
//
// Encoding and decoding run one at a time on the private queue "TNModelSerialisation.private",
// or, for the many records of a sync, side by side on worker threads (the encoders and the
// decoded routes below); model objects are read and changed only on their model manager's queue,
// and only import items (and measured tracks) cross between the two. Every completion handler is
// called exactly once.
class TNModelSerialisation
{
public:
    using DataCompletionHandler = std::function<void(const QByteArray &data, const platform::Error &error)>;
    // Makes the payload of an item taken from the model earlier; safe on any thread.
    using PayloadEncoder = std::function<QByteArray()>;
    using LandmarkCompletionHandler =
        std::function<void(const std::shared_ptr<TNLandmark> &landmark, const platform::Error &error)>;
    using RouteCompletionHandler = std::function<void(const std::shared_ptr<TNRoute> &route, const platform::Error &error)>;

    // Error codes, in errorDomain().
    enum ErrorCode {
        // The landmark's place is taken by another landmark; the user information names it
        // under "landmark" and the place under "coordinate".
        LandmarkPlaceTakenError = 1000,
        // The payload decodes to nothing usable, or its item has no identifier.
        ImportInvalidError = 1001,
    };

    // Payloads inflate to at most this many bytes; larger ones count as undecodable.
    static constexpr qint64 MaximumPayloadSize = platform::ObjectGraphCoder::MaximumArchiveSize;

    // The domain of the errors: the application's bundle identifier ("com.halvern.MRKit" for a
    // host without one).
    static QString errorDomain();

    // The private serial queue, made once.
    static std::shared_ptr<TBSerialDispatchQueue> dispatchQueue();

    // Builds the import item at once on the caller's (model) queue, then encodes it on the
    // private queue (at once when already there) and calls the handler there.
    static void dataForLandmark(const std::shared_ptr<TNLandmark> &landmark, DataCompletionHandler completionHandler);
    static void dataForRoute(const std::shared_ptr<TNRoute> &route, DataCompletionHandler completionHandler);

    // Take the item of the object at once, on the caller's (model) queue, and answer the encoder
    // of its payload; a missing object (reported) gives an empty payload.
    static PayloadEncoder payloadEncoderForLandmark(const std::shared_ptr<TNLandmark> &landmark);
    static PayloadEncoder payloadEncoderForRoute(const std::shared_ptr<TNRoute> &route);

    // The payload of an item, synchronously.
    static QByteArray dataFromImportLandmark(const std::shared_ptr<TNImportLandmark> &item);
    static QByteArray dataFromImportRoute(const std::shared_ptr<TNImportRoute> &item);
    // The item of a payload, synchronously; nullptr (the reason logged) when it does not decode
    // or its root is another class.
    static std::shared_ptr<TNImportLandmark> importLandmarkFromData(const QByteArray &data);
    static std::shared_ptr<TNImportRoute> importRouteFromData(const QByteArray &data);

    // A route payload made ready for the model on any thread: its item, and the track of the
    // item's course with every step measured there (nullptr without a course), which the route
    // that takes this very course keeps, so that the model's queue need not measure it again.
    struct DecodedRoute
    {
        std::shared_ptr<TNImportRoute> item;
        std::shared_ptr<GeoLocationTrack> measuredTrack;
    };
    static DecodedRoute decodedRouteFromData(const QByteArray &data);

    // Decodes on the private queue, then inserts or updates the landmark on the model manager's
    // queue and calls the handler there. The record date is not used: dates come from the payload.
    static void landmarkFromData(const QByteArray &data, const QString &title,
                                 const std::optional<platform::Date> &mofificationDate,
                                 const std::shared_ptr<TrackNetworkModelManager> &modelManager,
                                 LandmarkCompletionHandler completionHandler);
    // The same for a route; the title only names the route in the error of an undecodable payload.
    static void routeFromData(const QByteArray &data, const QString &title,
                              const std::optional<platform::Date> &mofificationDate,
                              const std::shared_ptr<TrackNetworkModelManager> &modelManager,
                              RouteCompletionHandler completionHandler);

    // The model steps of the two readers, on the model manager's queue.
    static void applyImportLandmark(const std::shared_ptr<TNImportLandmark> &item,
                                    const std::shared_ptr<TrackNetworkModelManager> &modelManager,
                                    const LandmarkCompletionHandler &completionHandler);
    // `measuredTrack`: see DecodedRoute; a track of another course is left alone.
    static void applyImportRoute(const std::shared_ptr<TNImportRoute> &item, const QString &title,
                                 const std::shared_ptr<TrackNetworkModelManager> &modelManager,
                                 const RouteCompletionHandler &completionHandler,
                                 const std::shared_ptr<GeoLocationTrack> &measuredTrack = nullptr);

    // ---- The payload's object graph (TNModelSerialisation+Payload.cpp) ----

    // The classes a landmark payload and a route payload may hold.
    static const QSet<QString> &landmarkPayloadClasses();
    static const QSet<QString> &routePayloadClasses();
    static platform::ObjectGraphObjectPtr objectForImportLandmark(const TNImportLandmark &item);
    static platform::ObjectGraphObjectPtr objectForImportRoute(const TNImportRoute &item);
    static std::shared_ptr<TNImportLandmark> importLandmarkFromObject(const platform::ObjectGraphObject &object);
    static std::shared_ptr<TNImportRoute> importRouteFromObject(const platform::ObjectGraphObject &object);

    // gzip of the archive; empty input, or input that is gzip already, passes unchanged.
    static QByteArray compressedData(const QByteArray &archive);
    // The archive of a payload: gzip is inflated (at most MaximumPayloadSize), anything else is
    // taken as it stands; a null QByteArray with the error set for a damaged stream.
    static QByteArray decompressedData(const QByteArray &payload, platform::Error *error);

private:
    static QVariant decodedRoot(const QByteArray &data, const QSet<QString> &allowedClasses);
};
