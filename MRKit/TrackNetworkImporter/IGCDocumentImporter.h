#pragma once

#include "AbstractDocumentImporter.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// Reads IGC flight-recorder files (extension "igc"), the line format of gliding: the fixes (B
// records) of a file become the course of one imported route, dated by the flight date of the
// date header (HFDTE).
//
// Each fix is timed on the flight date, the day counted on when the time of day runs past
// midnight; a file without a flight date gives fixes without times. A fix whose pressure
// altitude is 0 (a recorder without a barometer) takes its GNSS altitude. A file without any
// usable fix gives no route. The importer holds no state: one shared instance serves every
// caller on any thread.
class IGCDocumentImporter : public AbstractDocumentImporter
{
public:
    // The sport kind of every route read here (driving).
    static constexpr int ActivityType = 11;

    static std::shared_ptr<IGCDocumentImporter> sharedDocumentImporter();

    // One route titled by the identifier prefix when the file has a usable fix, none otherwise.
    // The block is called once, before this returns, always without error.
    void parseRoutesFromData(const QByteArray &data, const QString &identifierPrefix,
                             const std::optional<platform::Date> &creationDate, const ParseBlock &block) override;

    // The UTC date of a date text DDMMYY (year 2000 + YY) and a time text HHMMSS, or of the
    // day's start without a time text; nothing when a text is missing, too short or no
    // calendar date or clock time.
    std::optional<platform::Date> dateFromTimeString(const QString &timeString, const QString &dateString) const;
    // Degrees of DDMMmmm or DDDMMmmm: the last five digits are minutes in thousandths.
    double degreesFromString(const QString &string) const;

    // IGC is not written: reports "NOT YET IMPLEMENTED" and answers nothing.
    std::optional<platform::XMLDocument> xmlDocumentWithLocations(const QList<platform::Location> &locations,
                                                                  const QString &name,
                                                                  const QVariantMap &additionalAttributes) override;
};
