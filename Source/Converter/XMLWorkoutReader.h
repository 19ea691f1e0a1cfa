#pragma once

#include "Workouts/MRImportResult.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"
#include "Platform/XML/XMLDocument.h"
#include "Platform/XML/XMLElement.h"
#include "Platform/XML/XMLNode.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class AbstractHistoryImporter;
class MRImportItem;
class MRWorkout;
class MRWorkoutLap;
class MRTrackPoint;

// What the XML workout readers (PWX, FitLog, Polar exercise, Moveslink logs) share: how they
// read values from a parsed file, when a number counts as given, how recorded samples are cut
// into laps, and the import result they answer.
//
// Paths are relative element paths written without prefixes ("./summarydata/hr"). Whether the
// file's elements live in its default namespace is decided once, from the root element; a step
// then matches an element of that local name in no namespace or in the default one. Paths are
// walked over the tree directly rather than through XPath: a workout holds tens of thousands of
// samples, each read field by field.
class XMLWorkoutReader
{
public:
    // Values within 1e-5 of 0 are no value: a missing element, an explicit 0 and a coordinate
    // of exactly 0 all leave their target alone.
    static constexpr double PresenceTolerance = 0.00001;
    // Workouts shorter than this are not imported.
    static constexpr double MinimumWorkoutDuration = 60.0;

    // A reader for the document the node belongs to.
    explicit XMLWorkoutReader(const platform::XMLNode &anyNodeOfDocument);

    const QString &defaultNamespace() const { return _defaultNamespace; }

    // ---- Elements ----

    // Every element the path finds below the node, in document order.
    QList<platform::XMLElement> elements(const platform::XMLNode &node, const QString &path) const;
    // The last element the path finds, or a null one.
    platform::XMLElement element(const platform::XMLNode &node, const QString &path) const;
    bool matches(const platform::XMLNode &node, const QString &localName) const;
    // Every element of that name at any depth below the node, in document order (".//name"),
    // found in one walk of the tree.
    QList<platform::XMLElement> descendants(const platform::XMLNode &node, const QString &localName) const;

    // ---- Values at a path (the last match) ----

    // The trimmed text; a null string when no element is found.
    QString text(const platform::XMLNode &node, const QString &path) const;
    // The decimal number of the text; 0 when missing or not a finite number.
    double number(const platform::XMLNode &node, const QString &path) const;
    // The ISO 8601 date of the text; nothing when missing or unreadable.
    std::optional<platform::Date> date(const platform::XMLNode &node, const QString &path) const;
    // That date in seconds since the reference date; 0 without one.
    double timeInterval(const platform::XMLNode &node, const QString &path) const;

    // ---- Attributes of an element ----

    static QString attributeText(const platform::XMLElement &element, const QString &name);
    static double attributeNumber(const platform::XMLElement &element, const QString &name);
    static std::optional<platform::Date> attributeDate(const platform::XMLElement &element, const QString &name);
    static double attributeTimeInterval(const platform::XMLElement &element, const QString &name);

    // The last child element of each local name, for reading a sample's many fields in one walk
    // over its children.
    class Children
    {
    public:
        platform::XMLElement element(const QString &localName) const { return _byName.value(localName); }
        QString text(const QString &localName) const;
        double number(const QString &localName) const;

    private:
        friend class XMLWorkoutReader;
        QHash<QString, platform::XMLElement> _byName;
    };
    Children children(const platform::XMLNode &node) const;

    // ---- Conversions ----

    // The decimal value of the trimmed text ("12.5", "-3", "1e3"); 0 for anything else,
    // including texts that overflow a double, "nan" and "inf".
    static double numberFromText(const QString &text);
    // Year-month-day, one separator character, hours:minutes:seconds with an optional fraction,
    // then "Z", a numeric offset ("+02:00", "+0200", "+02") or nothing: with a zone the time is
    // UTC shifted by it, with nothing it is the computer's local time. A date without a time
    // part is midnight UTC. Anything else, or a calendar date that does not exist, gives nothing.
    static std::optional<platform::Date> dateFromText(const QString &text);
    static double timeIntervalOf(const std::optional<platform::Date> &date);
    // A clock text of hours, minutes and seconds ("01:02:03.5") in seconds; 0 for anything else.
    static double secondsFromClockText(const QString &text);

    // Whether the number is given: not 0 and at least 1e-5 in magnitude (NaN is not given).
    static bool isPresent(double value);
    // A count (heart rate, cadence, power) with its fraction cut off; nothing when the value is
    // not given, negative or beyond what such a count can be, so that a hostile file cannot wrap
    // it into a huge value.
    static std::optional<std::uint64_t> countValue(double value);
    // Latitudes within ±90 and longitudes within ±180 that are given; anything else counts as
    // missing, so that a damaged sample does not put the track elsewhere on the map.
    static bool isLatitude(double value);
    static bool isLongitude(double value);

    // ---- Laps and the import result ----

    // Cuts the points into the laps (in file order) by the converter's join and gives the workout
    // the laps that keep at least 2 points. When no lap keeps any, the workout keeps the points
    // of its own time window, so a file without laps still imports its track.
    static void joinPointsToLaps(const std::shared_ptr<MRWorkout> &workout,
                                 const QList<std::shared_ptr<MRWorkoutLap>> &laps,
                                 const QList<std::shared_ptr<MRTrackPoint>> &points);
    // The workout with its route and lap points; nothing for a workout under a minute long.
    static std::optional<MRImportResult> importResultForWorkout(const std::shared_ptr<MRWorkout> &workout);

    // ---- The two passes of a reader ----

    using WorkoutElements = std::function<QList<platform::XMLElement>(const XMLWorkoutReader &, const platform::XMLDocument &)>;
    using ItemDate = std::function<std::optional<platform::Date>(const XMLWorkoutReader &, const platform::XMLElement &)>;
    using WorkoutDecoder = std::function<bool(std::shared_ptr<MRWorkout> *, const platform::XMLElement &, platform::Error *)>;
    // Reads the importer's file and lists one item per workout element, dated, named by the file
    // and its place in it, the element as its decode data; the document stays with the importer
    // for the second pass. The platform's parser never expands entities nor loads a DTD or
    // anything from the net; a file it cannot read lists nothing.
    static void listWorkoutElements(AbstractHistoryImporter &importer, const WorkoutElements &workoutElements,
                                    const ItemDate &itemDate);
    // The item's workout element decoded; nothing when it does not decode or is too short.
    static std::optional<MRImportResult> importResultForItem(const std::shared_ptr<MRImportItem> &item,
                                                             const WorkoutDecoder &decode);

private:
    QString _defaultNamespace;
};
