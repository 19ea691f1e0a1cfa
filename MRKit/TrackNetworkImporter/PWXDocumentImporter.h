#pragma once

#include "AbstractDocumentImporter.h"
#include "DocumentImporterEventReader.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// Reads PWX workout files (extension "pwx"): every workout becomes one imported route whose
// course is the positions of its samples, timed from the workout's start plus each sample's
// offset and kept in time order when the times allow it.
//
// The bytes are read in one pass over their events. The importer holds no state: one shared
// instance serves every caller on any thread.
//
// A sample needs a usable position: the given degrees are kept as they are, and a sample whose
// latitude or longitude is missing or no number, lies out of range or at (0, 0) is left out, so
// it never enters a course at the no-coordinate marker.
class PWXDocumentImporter : public AbstractDocumentImporter
{
public:
    // What one "sample" element gives: the last match of each value.
    struct Sample
    {
        bool hasLatitudeElement = false;  // whether "./lat" is there at all
        std::optional<double> latitude;   // "./lat"
        std::optional<double> longitude;  // "./lon"
        std::optional<double> altitude;   // "./alt"
        std::optional<double> timeOffset; // "./timeoffset", seconds
    };

    struct Workout
    {
        QString startTime; // "./time", null when absent
        QList<Sample> samples;
    };

    struct Document
    {
        QList<Workout> workouts; // "./pwx/workout"
        bool wellFormed = true;
    };

    static std::shared_ptr<PWXDocumentImporter> sharedDocumentImporter();

    // One route per workout with a usable sample, titled and dated as the file. The block is
    // called once, before this returns, always without error.
    void parseRoutesFromData(const QByteArray &data, const QString &identifierPrefix,
                             const std::optional<platform::Date> &creationDate, const ParseBlock &block) override;

    // PWX is not written: reports "NOT YET IMPLEMENTED" and answers nothing.
    std::optional<platform::XMLDocument> xmlDocumentWithLocations(const QList<platform::Location> &locations,
                                                                  const QString &name,
                                                                  const QVariantMap &additionalAttributes) override;

    // The document as read from its bytes; no workouts when they are not well-formed XML.
    static Document readDocument(const QByteArray &data);
    // The locations of the usable samples in document order.
    static QList<platform::Location> locationsForWorkout(const Workout &workout);

private:
    static Workout readWorkout(DocumentImporterEventReader &reader);
    static Sample readSample(DocumentImporterEventReader &reader);
};
