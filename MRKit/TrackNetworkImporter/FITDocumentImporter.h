#pragma once

#include "AbstractDocumentImporter.h"
#include "FITMessages.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// Reads FIT activity files (extension "fit"): the records (track points) of a file become the
// course of one imported route, dated by the start of its first session and carrying that
// session's sport. It also maps FIT sport numbers to the program's sport kinds for the
// application's workout import.
//
// The bytes are decoded in memory into typed messages (FITDecoder): no scratch file, so imports
// running at once never meet, and nothing is written where another user could plant a link.
// A damaged or malformed file gives no route. The importer holds no state: one shared instance
// serves every caller on any thread.
//
// A record needs a usable position: given degrees are kept as they are (a record on the equator
// keeps latitude 0), and a record whose latitude or longitude is missing, lies out of range or
// at (0, 0) is left out, so it never enters a course at the no-coordinate marker.
class FITDocumentImporter : public AbstractDocumentImporter
{
public:
    // The values of one track point the importer reads, from a record or from a track-point
    // dictionary of FITParseFile.
    struct TrackPoint
    {
        std::optional<double> latitude;
        std::optional<double> longitude;
        std::optional<double> altitude;
        std::optional<double> speed;
        std::optional<platform::Date> time;
    };

    static std::shared_ptr<FITDocumentImporter> sharedDocumentImporter();

    // One route when the file has a record with a usable position, none otherwise. The block
    // is called once, before this returns, always without error.
    void parseRoutesFromData(const QByteArray &data, const QString &identifierPrefix,
                             const std::optional<platform::Date> &creationDate, const ParseBlock &block) override;

    // The locations of the usable track-point dictionaries ("latitude", "longitude",
    // "altitude", "speed", "time") in order; nothing for no input, and nothing with the no-GPS
    // error when none of them is usable.
    std::optional<QList<platform::Location>> parseLocationsFromTrackpointNodes(const QVariantList &trackPoints,
                                                                              platform::Error *error);
    // The same for track points already read.
    std::optional<QList<platform::Location>> locationsForTrackPoints(const QList<TrackPoint> &trackPoints,
                                                                    platform::Error *error) const;

    // The sport kind of a FIT sport: running 3, cycling 4, swimming 8, cross-country skiing 10,
    // alpine skiing and snowboarding 9, every other number 0. Safe on any thread.
    static unsigned sportActivityTypeForSportIndex(unsigned sportIndex);

    // An error of the URL domain with code 256, the description "cannotImportFile" and the issue
    // as failure reason.
    platform::Error makeErrorWithParseIssue(const QString &issue) const;

    // FIT is not written: reports "NOT YET IMPLEMENTED" and answers nothing.
    std::optional<platform::XMLDocument> xmlDocumentWithLocations(const QList<platform::Location> &locations,
                                                                  const QString &name,
                                                                  const QVariantMap &additionalAttributes) override;

    static TrackPoint trackPointForRecord(const FITRecordMesg &record);
    static TrackPoint trackPointForDictionary(const QVariantMap &trackPoint);
};
