/*
 * Reads a flight log line by line into at most one route. A first pass over the lines collects the
 * flight date and the position fixes; a second turns the fixes into locations, since the date
 * applies to all of them wherever it stands in the log. Lines of other kinds are ignored, and a
 * fix with an unusable position or time is skipped without failing the import. Without a readable
 * date the positions are kept, but carry no times.
 */
#include "IGCDocumentImporter.h"

#include "CLLocation+CLLocationAdditions.h"
#include "DocumentImporterSupport.h"
#include "HVDebug.h"
#include "String+Components.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

#include <mutex>

using platform::Date;
using platform::Location;

namespace IGCDocumentImporterFile {

const auto registration = platform::ClassRegistration<IGCDocumentImporter, AbstractDocumentImporter>(
    QStringLiteral("IGCDocumentImporter"));

// Time, latitude, hemisphere, longitude, hemisphere, validity, pressure altitude and, after it,
// the GNSS altitude, which may be negative.
const QRegularExpression &fixExpression()
{
    // Callers rely on the group numbers. "B1101355206343N00006198WA0058700558" gives 1 = 110135, 2
    // = 5206343, 3 = N, 4 = 00006198, 5 = W, 6 = 00587 and 7 = 00558. The validity letter is
    // matched but not captured, and group 7 may be absent.
    static const QRegularExpression expression(
        QStringLiteral(R"(B(\d{6})(\d{7})([N|S])(\d{8})([E|W])[A|V](\d{5})(\d{5}|-\d{4})?)"));
    return expression;
}

// The number of two digits at the position, or -1.
int twoDigits(QStringView text, qsizetype at)
{
    // Only ASCII digits count, because the subtraction of '0' below gives no digit value for those
    // of other scripts.
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    if (text.size() < at + 2 || !isDigit(text[at]) || !isDigit(text[at + 1]))
        return -1;
    return (text[at].unicode() - '0') * 10 + (text[at + 1].unicode() - '0');
}

// A time of day beyond this step back is the next day.
constexpr int HalfADay = 12 * 3600;

// The time stays text until the whole log is read, because the date it belongs to may not be known
// yet.
struct Fix
{
    CLLocationCoordinate2D coordinate;
    double altitude = 0;
    QString time;
};

} // namespace IGCDocumentImporterFile

using namespace IGCDocumentImporterFile;


std::shared_ptr<IGCDocumentImporter> IGCDocumentImporter::sharedDocumentImporter()
{
    static std::once_flag once;
    static std::shared_ptr<IGCDocumentImporter> shared;
    std::call_once(once, [] { shared = std::make_shared<IGCDocumentImporter>(); });
    return shared;
}

std::optional<Date> IGCDocumentImporter::dateFromTimeString(const QString &timeString, const QString &dateString) const
{
    // The text is day, month, year: "150710" is 15 July 2010, and anything after the sixth
    // character is ignored. A day or month of -1 makes the date invalid, but a year of -1 would
    // give a valid 1999, so it is tested on its own.
    const QDate day(2000 + twoDigits(dateString, 4), twoDigits(dateString, 2), twoDigits(dateString, 0));
    if (twoDigits(dateString, 4) < 0 || !day.isValid())
        return std::nullopt;
    QTime time(0, 0);
    // A null time means midnight, the start of the flight day; an empty text that is not null
    // reads as no time and gives nothing.
    if (!timeString.isNull()) {
        time = QTime(twoDigits(timeString, 0), twoDigits(timeString, 2), twoDigits(timeString, 4));
        if (!time.isValid())
            return std::nullopt;
    }
    return Date::fromDateTime(QDateTime(day, time, QTimeZone::utc()));
}

double IGCDocumentImporter::degreesFromString(const QString &string) const
{
    // The last five digits are thousandths of a minute, the digits before them whole degrees.
    // "5206343" is 52 degrees and 6.343 minutes: 52 + 6343 / 60000, about 52.1057.
    const double minutes = string.right(5).toDouble() / 60000.0;
    // The lower bound matters because QString::left returns the whole string for a negative
    // length.
    return string.left(qMax<qsizetype>(0, string.size() - 5)).toDouble() + minutes;
}

void IGCDocumentImporter::parseRoutesFromData(const QByteArray &data, const QString &identifierPrefix,
                                              const std::optional<Date> &creationDate, const ParseBlock &block)
{
    DocumentImporterSupport::ensureParseArguments(data, identifierPrefix, creationDate);
    QString flightDate;
    bool hasFlightDate = false;
    QList<Fix> fixes;
    const QStringList lines = Components::stringFromArbitraryData(data).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("HFDTE"))) {
            // "HFDTE150710", or since 2016 "HFDTEDATE:150710,01".
            QString rest = line.mid(5);
            if (rest.startsWith(QLatin1String("DATE:")))
                rest = rest.mid(5);
            // Leading blanks must go, since dateFromTimeString reads digits at fixed positions.
            // When several date lines occur, the last one holds for every fix.
            flightDate = rest.trimmed();
            hasFlightDate = true;
            continue;
        }
        if (!line.startsWith(QLatin1Char('B')))
            continue;
        // The expression is not anchored, so a line can match more than once; the last match is
        // the one used.
        QRegularExpressionMatch last;
        for (auto it = fixExpression().globalMatch(line); it.hasNext();)
            last = it.next();
        if (!last.hasMatch())
            continue;
        // Minutes at or beyond 60 are no position.
        if (last.capturedView(2).right(5).toInt() >= 60000 || last.capturedView(4).right(5).toInt() >= 60000)
            continue;
        Fix fix;
        fix.coordinate.latitude = degreesFromString(last.captured(2)) * (last.capturedView(3) == u"S" ? -1 : 1);
        fix.coordinate.longitude = degreesFromString(last.captured(4)) * (last.capturedView(5) == u"W" ? -1 : 1);
        if (!DocumentImporterSupport::isUsableCoordinate(fix.coordinate.latitude, fix.coordinate.longitude))
            continue;
        // The pressure altitude comes first. The GNSS altitude replaces it only when it reads
        // exactly 0: "00000" followed by "-0012" gives -12.
        fix.altitude = last.captured(6).toDouble();
        if (fix.altitude == 0 && last.hasCaptured(7))
            fix.altitude = last.captured(7).toDouble();
        fix.time = last.captured(1);
        fixes << fix;
    }

    TNImportRouteList routes;
    const std::optional<Date> day = hasFlightDate ? dateFromTimeString(QString(), flightDate) : std::nullopt;
    QList<Location> locations;
    locations.reserve(fixes.size());
    int dayOffset = 0;
    // -1 stands for no earlier fix, so the first one cannot count as a change of day.
    int previousSeconds = -1;
    for (const Fix &fix : fixes) {
        if (!day) {
            locations << CLLocationAdditions::locationWithCoordinate2D(fix.coordinate, fix.altitude);
            continue;
        }
        const std::optional<Date> time = dateFromTimeString(fix.time, flightDate);
        // A clock time that does not read (25:61:00) is no fix of this flight.
        if (!time)
            continue;
        // Seconds since midnight of the flight date. From 23:59:50 (86390) to 00:00:10 (10) the
        // step back exceeds 43200, so the offset grows by one day and 86400 seconds are added from
        // there on. A fix a few seconds out of order stays on the same day.
        const int seconds = int(time->timeIntervalSinceDate(*day));
        if (previousSeconds >= 0 && seconds < previousSeconds - HalfADay)
            ++dayOffset;
        // Kept as time of day, without the offset, so that the next comparison is between two
        // clock times.
        previousSeconds = seconds;
        locations << CLLocationAdditions::locationWithCoordinate2D(fix.coordinate, fix.altitude,
                                                                   time->addingTimeInterval(dayOffset * 86400.0));
    }
    if (!locations.isEmpty()) {
        auto route = std::make_shared<TNImportRoute>();
        route->setTitle(identifierPrefix);
        if (day)
            route->setCreationDate(day);
        route->setCourseLocations(locations);
        route->setActivityType(ActivityType);
        routes << route;
    }
    // Called once all the work is done, also with an empty list when no fix was usable; the error
    // passed is always an empty one.
    if (block)
        block(routes, platform::Error());
}

std::optional<platform::XMLDocument> IGCDocumentImporter::xmlDocumentWithLocations(const QList<Location> &, const QString &,
                                                                                   const QVariantMap &)
{
    HVDebugBreak(QStringLiteral("NOT YET IMPLEMENTED"));
    return std::nullopt;
}
