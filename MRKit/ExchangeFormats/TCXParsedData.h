#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// What a Training Center XML document holds, as TCXParser reads it: values, no model objects.
// The converter makes workouts of it, the track network import routes; each takes the values
// it needs, so what the two keep of a file may differ while the file is read once, alike.
//
// Where an element is written more than once, the value is that of its last occurrence, as a
// path expression reads it; extension values are the first non-empty one. A number is the
// number at the start of the text (after white space), in the C locale; a text that is no
// finite number reads as no value.

// One "Trackpoint" element.
struct TCXTrackpoint
{
    // "Position/LongitudeDegrees", "Position/LatitudeDegrees"
    std::optional<double> longitude;
    std::optional<double> latitude;
    std::optional<double> altitude; // "AltitudeMeters"
    // Seconds since the reference date, when "Time" reads as an ISO 8601 date.
    std::optional<double> time;
    // The number the "Time" text begins with (its year, for a date); 0 without one.
    double timeNumber = 0;
    std::optional<double> distance;     // "DistanceMeters"
    std::optional<double> speedElement; // a "Speed" element of the point itself
    // Integers as written; a fraction is cut, a value beyond 64 bits is held at the bound, and
    // what does not read is 0.
    std::int64_t heartRate = 0;        // "HeartRateBpm/Value"
    std::int64_t heartRateElement = 0; // the whole "HeartRateBpm" text, for writers without "Value"
    std::int64_t cadence = 0;          // "Cadence"
    // Below "Extensions", by local name at any depth under any prefix or none: Garmin writes
    // them as "ns3:TPX/ns3:Speed", other programs unprefixed in a default namespace.
    std::optional<double> speed; // "Speed"
    std::int64_t runCadence = 0; // "RunCadence"
    std::optional<double> watts; // "Watts"
    std::int64_t wattsInteger = 0;
};

// One "Lap" element. Its totals are 0 when absent or not a number.
struct TCXLap
{
    QString startTimeText; // the attribute "StartTime" as written, null when absent
    // Seconds since the reference date, when the trimmed attribute reads as a date.
    std::optional<double> startTime;
    double totalTimeSeconds = 0;
    double distanceMeters = 0;
    QString intensity; // "Intensity"
    double maximumSpeed = 0;
    double calories = 0;
    double averageHeartRate = 0; // "AverageHeartRateBpm/Value"
    double maximumHeartRate = 0; // "MaximumHeartRateBpm/Value"
    double cadence = 0;          // the whole "Cadence" text
    double cadenceValue = 0;     // "Cadence/Value"
    // Below "Extensions", by local name.
    double averageSpeed = 0;      // "AvgSpeed"
    double averageRunCadence = 0; // "AvgRunCadence"
    double maximumRunCadence = 0; // "MaxRunCadence"
    QList<TCXTrackpoint> trackpoints; // "Track/Trackpoint", of all its tracks
};

// One "Activity" element.
struct TCXActivity
{
    QString sport; // the attribute "Sport", null when absent
    // The texts of the child elements, trimmed; nothing when the element is absent.
    std::optional<QString> identifier; // "Id"
    std::optional<QString> name;
    std::optional<QString> diary;
    std::optional<QString> notes;
    std::optional<QString> equipment;
    std::optional<QString> unitType;
    // Present when the element is there: its attribute "id", null when it has none.
    std::optional<QString> moodIndex;
    std::optional<QString> weatherConditionIndex;
    std::optional<double> temperatureCelsius; // 0 when the text is no number
    QList<TCXLap> laps;
    // The first point of a "Track" directly under the activity (of the last such track that
    // has one): some writers put the points there instead of in laps.
    std::optional<TCXTrackpoint> trackFirstPoint;
    // Whether it stands at "TrainingCenterDatabase/Activities/Activity", where the schema puts it.
    bool atSchemaPath = false;
};

// One "Course" element.
struct TCXCourse
{
    std::optional<QString> name; // "Name", trimmed
    QList<TCXTrackpoint> trackpoints; // "Track/Trackpoint", of all its tracks
    // Whether it stands at "TrainingCenterDatabase/Courses/Course".
    bool atSchemaPath = false;
};

// The activities and courses anywhere in a document, in document order; an activity or course
// inside another is part of that one.
struct TCXDocument
{
    QList<TCXActivity> activities;
    QList<TCXCourse> courses;
    // Whether the input had an element at all.
    bool hadElement = false;
};
