#pragma once

#include "AbstractDocumentImporter.h"

#include "TCXParsedData.h"

#include "Platform/Foundation/Error.h"
#include "Platform/XML/XMLNode.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// Reads Training Center XML files (extension "tcx"): every activity and every course becomes
// one imported route whose course is the positions of its track points. Activities give the
// route an identifier, a title, a date and a sport; courses an identifier and a title.
//
// The bytes are read in one pass over their events by the TCX parser the converter reads
// through too; the entry points that take elements of a parsed tree walk the same events. The importer holds no state: one shared instance serves
// every caller on any thread.
//
// A track point needs a usable position: the given degrees are kept as they are (a point on
// the equator keeps latitude 0), and a point whose latitude or longitude is missing or no
// number, lies out of range or at (0, 0) is left out, so it never enters a course at the
// no-coordinate marker.
class TCXDocumentImporter : public AbstractDocumentImporter
{
public:
    // The activities and courses of a document where the schema puts them, in document order.
    struct Document
    {
        QList<TCXActivity> activities; // "./TrainingCenterDatabase/Activities/Activity"
        QList<TCXCourse> courses;      // "./TrainingCenterDatabase/Courses/Course"
        // Set when the bytes are not well-formed XML; nothing else is then.
        platform::Error error;
    };

    static std::shared_ptr<TCXDocumentImporter> sharedDocumentImporter();

    // One route per activity and per course with usable track points, activities first. The
    // block is called once, before this returns: with the XML layer's error for bytes that are
    // not well formed, with the no-GPS error when an activity had track points without any
    // position (unless the file has courses), else without error.
    void parseRoutesFromData(const QByteArray &data, const QString &identifierPrefix,
                             const std::optional<platform::Date> &creationDate, const ParseBlock &block) override;

    // The entry points of a parsed tree: activity, course and track-point elements. A missing
    // argument is reported and answers nothing.
    std::optional<TNImportRouteList> parseRoutesWithActivityNodes(const QList<platform::XMLNode> &activityNodes,
                                                                  const TNImportRoutePtr &metadataRoute,
                                                                  platform::Error *error);
    std::optional<TNImportRouteList> parseRoutesWithCourseNodes(const QList<platform::XMLNode> &courseNodes,
                                                                const TNImportRoutePtr &metadataRoute,
                                                                platform::Error *error);
    // 3 for "Running", 4 for "Biking", 0 for anything else.
    int activityTypeFromActivityNode(const platform::XMLNode &activityNode);
    // The first lap's "StartTime", else the time of the first track point directly under the
    // activity.
    std::optional<platform::Date> activityDateFromActivityNode(const platform::XMLNode &activityNode);
    // The locations of the usable track points in document order; nothing for no input, and
    // nothing with the no-GPS error when none of them is usable.
    std::optional<QList<platform::Location>> parseLocationsFromTrackpointNodes(const QList<platform::XMLNode> &nodes,
                                                                              platform::Error *error);

    // The older dictionary forms: "tracks" holds per activity (or course) "identifier" and
    // "name" (its "./Id" or "./Name") and "locations". Nothing when an activity has no laps, a
    // lap or course no track points or no usable one, or when the list is empty. Nothing in the
    // program calls them.
    std::optional<QVariantMap> parseActivityWithActivityNodes(const QList<platform::XMLNode> &activityNodes,
                                                              platform::Error *error);
    std::optional<QVariantMap> parseActivityWithCourseNodes(const QList<platform::XMLNode> &courseNodes,
                                                            platform::Error *error);

    // TCX is not written: reports "NOT YET IMPLEMENTED" and answers nothing.
    std::optional<platform::XMLDocument> xmlDocumentWithLocations(const QList<platform::Location> &locations,
                                                                  const QString &name,
                                                                  const QVariantMap &additionalAttributes) override;

    // The document as read from its bytes.
    static Document readDocument(const QByteArray &data);
    // The same steps over values already read.
    static int activityTypeForSport(const QString &sport);
    static std::optional<platform::Date> activityDate(const TCXActivity &activity);
    static std::optional<QList<platform::Location>> locationsFromTrackpoints(const QList<TCXTrackpoint> &trackpoints,
                                                                            platform::Error *error);
    TNImportRouteList routesForActivities(const QList<TCXActivity> &activities, const TNImportRoute &metadataRoute,
                                          platform::Error *error) const;
    TNImportRouteList routesForCourses(const QList<TCXCourse> &courses, const TNImportRoute &metadataRoute,
                                       platform::Error *error) const;

private:
    static std::optional<QVariantMap> tracksDictionary(const QList<QVariantMap> &tracks);
};
