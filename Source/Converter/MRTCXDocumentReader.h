#pragma once

#include "MRExchangeEventReader.h"

#include "Platform/XML/XMLStreamReader.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// One pass over the events of a TCX document, gathering the values the converter makes
// workouts of: every Activity and Course element at any depth, with their laps and track
// points as numbers. No tree is built, so a long recording costs only its values.
//
// Element names are matched as the exchange readers match them (MRExchangeXMLNames); extension
// values ("Speed", "Watts", "AvgSpeed", ...) are found by their local name at any depth below
// the "Extensions" element, with any prefix or none.
// A number that is absent, does not read or is not finite reads as 0.
class MRTCXDocumentReader : private MRExchangeEventReader
{
public:
    struct Trackpoint
    {
        double longitude = 0;
        double latitude = 0;
        double altitude = 0; // read in single precision
        // Seconds since the reference date; 0 when absent or not a date.
        double time = 0;
        // Whether "Time" read as a date.
        bool hasDate = false;
        // The leading number of the "Time" text (its year for a date).
        double timeNumber = 0;
        double distance = 0;
        double speed = 0; // extension "Speed"
        std::int64_t heartRate = 0;        // "HeartRateBpm/Value"
        std::int64_t heartRateElement = 0; // the whole "HeartRateBpm" text
        std::int64_t cadence = 0;
        std::int64_t runCadence = 0; // extension "RunCadence"
        double watts = 0;            // extension "Watts"
        std::int64_t wattsInteger = 0;
    };

    struct Lap
    {
        QString startTimeText;
        double startTime = 0;
        double totalTimeSeconds = 0;
        double distanceMeters = 0;
        QString intensity;
        double maximumSpeed = 0;
        double averageSpeed = 0; // extension "AvgSpeed"
        double calories = 0;
        double averageHeartRate = 0; // read in single precision
        double maximumHeartRate = 0; // read in single precision
        double cadence = 0;          // the whole "Cadence" text, in single precision
        double cadenceValue = 0;     // "Cadence/Value"
        double averageRunCadence = 0;
        double maximumRunCadence = 0;
        QList<Trackpoint> trackpoints; // of all its "Track" children
    };

    struct Activity
    {
        QString identifier; // "Id"
        QString sport;      // attribute "Sport"
        std::optional<QString> name;
        std::optional<QString> diary;
        std::optional<QString> notes;
        std::optional<QString> equipment;
        std::optional<QString> unitType;
        // Present when the element is there: the attribute "id", null when it has none.
        std::optional<QString> moodIndex;
        std::optional<QString> weatherConditionIndex;
        std::optional<double> temperatureCelsius;
        QList<Lap> laps;
    };

    struct Course
    {
        std::optional<QString> name;
        QList<Trackpoint> trackpoints;
    };

    explicit MRTCXDocumentReader(platform::XMLStreamReader &reader);
    // For reading one element of a document whose root declares these names.
    MRTCXDocumentReader(platform::XMLStreamReader &reader, const MRExchangeXMLNames &names);

    // Reads to the end; false when the input is not well formed (the reader holds the error).
    bool read();

    // Each reads the reader's first element as such an element; nothing when it is another.
    std::optional<Activity> readActivityElement();
    std::optional<Course> readCourseElement();
    std::optional<Lap> readLapElement();

    QList<Activity> activities; // ".//Activity", in document order
    QList<Course> courses;      // ".//Course"

private:
    // Moves to the first start element; whether it is named by the step.
    bool toFirstElement(QStringView step);
    Activity readActivity();
    Course readCourse();
    Lap readLap();
    void readTrack(QList<Trackpoint> &trackpoints);
    Trackpoint readTrackpoint();
    void readPosition(Trackpoint &point);
    // From a start element: its whole text into _wholeText, and the text of its last "Value"
    // child into _valueText (empty when it has none), both trimmed.
    void readValueElement();
    // Extension values by their local name: Garmin's own files write them with the prefix of
    // their namespace ("ns3:Watts"), others unprefixed under a default namespace.
    void readExtensionTags(std::initializer_list<std::pair<QByteArrayView, QByteArray *>> tags);

    // Kept from point to point so that reading a point allocates nothing.
    QByteArray _wholeText;
    QByteArray _valueText;
    QByteArray _trimmedText;
    QByteArray _timeText;
    QByteArray _extensionTexts[3];
};
