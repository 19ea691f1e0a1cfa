#pragma once

// The messages of a FIT activity file that the program reads, as plain records: the file's
// identity, its sessions, its laps and its records (track points). A field a file does not
// carry, or carries with its base type's invalid value, is empty. Numbers are in the units of
// the FIT profile: times are FIT times (seconds since 1989-12-31T00:00:00Z), positions are
// semicircles, scaled fields already have the profile's scale and offset applied.

#include <QtGlobal>

#include <optional>
#include <variant>
#include <vector>

// Global message numbers of the FIT profile that are read.
enum class FITMesgNum : quint16 {
    FileId = 0,
    Session = 18,
    Lap = 19,
    Record = 20,
};

// file_id (0)
struct FITFileIdMesg
{
    std::optional<quint8> type;           // 0, enumeration "file"
    std::optional<quint16> manufacturer;  // 1
    std::optional<quint16> product;       // 2
    std::optional<quint32> serialNumber;  // 3, uint32z: 0 is invalid
    std::optional<quint32> timeCreated;   // 4, FIT time
    std::optional<quint16> number;        // 5

    friend bool operator==(const FITFileIdMesg &, const FITFileIdMesg &) = default;
};

// session (18)
struct FITSessionMesg
{
    std::optional<quint32> startTime;           // 2, FIT time
    std::optional<quint8> sport;                // 5, enumeration "sport"
    std::optional<quint8> subSport;             // 6, enumeration "sub_sport"
    std::optional<float> totalElapsedTime;      // 7, s (raw / 1000)
    std::optional<float> totalTimerTime;        // 8, s (raw / 1000)
    std::optional<quint16> totalAscent;         // 22, m
    std::optional<quint16> totalDescent;        // 23, m
    std::optional<float> totalTrainingEffect;   // 24, raw / 10
    std::optional<quint16> firstLapIndex;       // 25
    std::optional<quint16> numLaps;             // 26
    std::optional<qint8> avgTemperature;        // 57, °C

    friend bool operator==(const FITSessionMesg &, const FITSessionMesg &) = default;
};

// lap (19)
struct FITLapMesg
{
    std::optional<quint32> startTime;               // 2, FIT time
    std::optional<float> totalElapsedTime;          // 7, s (raw / 1000)
    std::optional<float> totalTimerTime;            // 8, s (raw / 1000)
    std::optional<float> totalDistance;             // 9, m (raw / 100)
    std::optional<quint16> totalCalories;           // 11, kcal
    std::optional<float> avgSpeed;                  // 13, m/s (raw / 1000)
    std::optional<float> maxSpeed;                  // 14, m/s (raw / 1000)
    std::optional<quint8> avgHeartRate;             // 15, bpm
    std::optional<quint8> maxHeartRate;             // 16, bpm
    std::optional<quint8> avgCadence;               // 17, rpm
    std::optional<quint8> maxCadence;               // 18, rpm
    std::optional<quint16> avgPower;                // 19, W
    std::optional<quint16> maxPower;                // 20, W
    std::optional<quint16> totalAscent;             // 21, m
    std::optional<quint16> totalDescent;            // 22, m
    std::optional<float> avgVerticalOscillation;    // 77, mm (raw / 10)

    friend bool operator==(const FITLapMesg &, const FITLapMesg &) = default;
};

// record (20)
struct FITRecordMesg
{
    std::optional<quint32> timestamp;             // 253, FIT time; filled from a compressed header too
    std::optional<qint32> positionLat;            // 0, semicircles
    std::optional<qint32> positionLong;           // 1, semicircles
    // 2, m (raw / 5 − 500). Devices that write only the enhanced altitude get that one here.
    std::optional<float> altitude;
    std::optional<quint8> heartRate;              // 3, bpm
    std::optional<quint8> cadence;                // 4, rpm
    std::optional<float> distance;                // 5, m (raw / 100)
    // 6, m/s (raw / 1000). Devices that write only the enhanced speed get that one here.
    std::optional<float> speed;
    std::optional<quint16> power;                 // 7, W
    std::optional<float> grade;                   // 9, % (raw / 100)
    std::optional<quint8> resistance;             // 10
    std::optional<qint8> temperature;             // 13, °C
    std::optional<float> verticalSpeed;           // 32, m/s (raw / 1000)
    std::optional<quint16> calories;              // 33, kcal
    std::optional<float> verticalOscillation;     // 39, mm (raw / 10)
    std::optional<float> enhancedSpeed;           // 73, m/s (raw / 1000)
    std::optional<float> enhancedAltitude;        // 78, m (raw / 5 − 500)

    friend bool operator==(const FITRecordMesg &, const FITRecordMesg &) = default;
};

// One decoded message as the decoder hands it to its listener.
using FITMesg = std::variant<FITFileIdMesg, FITSessionMesg, FITLapMesg, FITRecordMesg>;

// Every message read from a file, each kind in file order.
struct FITActivity
{
    std::vector<FITFileIdMesg> fileIds;
    std::vector<FITSessionMesg> sessions;
    std::vector<FITLapMesg> laps;
    std::vector<FITRecordMesg> records;
};
