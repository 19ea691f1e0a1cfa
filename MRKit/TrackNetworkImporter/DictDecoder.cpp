#include "DictDecoder.h"

#include "FITDictionaryValues.h"
#include "FITParseFile.h"

#include <cstdio>

// A namespace of its own: the sources of a library are compiled in batches.
namespace dictdecoder {

constexpr quint32 FITTimeInvalid = 0xFFFFFFFFu;

} // namespace dictdecoder

using namespace dictdecoder;
using namespace fitdictionary;

bool DictDecoder::Run(QByteArrayView bytes)
{
    FITRecordList::registerConversion();
    _root = QVariantMap();
    _sessions.clear();
    _laps.clear();
    _trackPoints.clear();
    _errorText.clear();

    FITDecoder decoder;
    if (!decoder.checkIntegrity(bytes)) {
        std::fputs("FIT file integrity failed.\n", stdout);
        return false;
    }
    const bool complete = decoder.read(bytes, *this);
    _errorText = decoder.errorText();
    if (!_sessions.isEmpty())
        _root.insert(QStringLiteral("sessions"), std::move(_sessions));
    if (!_laps.isEmpty())
        _root.insert(QStringLiteral("laps"), std::move(_laps));
    if (!_trackPoints.isEmpty()) {
        _trackPoints.squeeze();
        _root.insert(QStringLiteral("trackPoints"), QVariant::fromValue(_trackPoints));
    }
    _sessions = _laps = QVariantList();
    _trackPoints = FITRecordList();
    return complete;
}

void DictDecoder::OnMesg(const FITMesg &mesg)
{
    if (const auto *record = std::get_if<FITRecordMesg>(&mesg))
        appendRecordMesg(*record);
    else if (const auto *lap = std::get_if<FITLapMesg>(&mesg))
        appendLapMesg(*lap);
    else if (const auto *session = std::get_if<FITSessionMesg>(&mesg))
        appendSessionMesg(*session);
    else if (const auto *fileId = std::get_if<FITFileIdMesg>(&mesg))
        appendFileIdMesg(*fileId);
}

void DictDecoder::appendFileIdMesg(const FITFileIdMesg &m)
{
    // Later file_id messages (of chained files among them) do not replace the first.
    if (_root.contains(QStringLiteral("fileID")))
        return;
    QVariantMap d;
    // The enumeration byte as a signed 8-bit number and the manufacturer as a signed 16-bit one,
    // as readers of this dictionary have always received them.
    if (m.type)
        d.insert(QStringLiteral("type"), QVariant::fromValue(qint8(*m.type)));
    if (m.manufacturer)
        d.insert(QStringLiteral("manufacturer"), QVariant::fromValue(qint16(*m.manufacturer)));
    addInteger(d, QStringLiteral("product"), m.product);
    addInteger(d, QStringLiteral("serialNumber"), m.serialNumber);
    addInteger(d, QStringLiteral("number"), m.number);
    _root.insert(QStringLiteral("fileID"), d);
}

void DictDecoder::appendSessionMesg(const FITSessionMesg &m)
{
    QVariantMap d;
    CFDictionaryAddFITDateValue(d, QStringLiteral("startTime"), m.startTime.value_or(FITTimeInvalid));
    addInteger(d, QStringLiteral("laps"), m.numLaps);
    addInteger(d, QStringLiteral("firstLapIndex"), m.firstLapIndex);
    addInteger(d, QStringLiteral("sport"), m.sport);
    addInteger(d, QStringLiteral("subSport"), m.subSport);
    addFloat(d, QStringLiteral("totalElapsedTime"), m.totalElapsedTime);
    addFloat(d, QStringLiteral("totalTimerTime"), m.totalTimerTime);
    addInteger(d, QStringLiteral("totalAscent"), m.totalAscent);
    addInteger(d, QStringLiteral("totalDescent"), m.totalDescent);
    if (m.totalTrainingEffect && *m.totalTrainingEffect < 65535.0f)
        d.insert(QStringLiteral("totalTrainingEffect"), *m.totalTrainingEffect);
    addInteger(d, QStringLiteral("avgTemperature"), m.avgTemperature);
    _sessions.append(std::move(d));
}

void DictDecoder::appendLapMesg(const FITLapMesg &m)
{
    QVariantMap d;
    CFDictionaryAddFITDateValue(d, QStringLiteral("startTime"), m.startTime.value_or(FITTimeInvalid));
    addFloat(d, QStringLiteral("totalElapsedTime"), m.totalElapsedTime);
    addFloat(d, QStringLiteral("totalTimerTime"), m.totalTimerTime);
    addFloat(d, QStringLiteral("distanceMeters"), m.totalDistance);
    addFloat(d, QStringLiteral("averageSpeed"), m.avgSpeed);
    addFloat(d, QStringLiteral("maximumSpeed"), m.maxSpeed);
    addInteger(d, QStringLiteral("calories"), m.totalCalories);
    addInteger(d, QStringLiteral("averageHeartRate"), m.avgHeartRate);
    addInteger(d, QStringLiteral("maximumHeartRate"), m.maxHeartRate);
    addInteger(d, QStringLiteral("averageCadence"), m.avgCadence);
    addInteger(d, QStringLiteral("maximumCadence"), m.maxCadence);
    addInteger(d, QStringLiteral("averagePower"), m.avgPower);
    addInteger(d, QStringLiteral("maximumPower"), m.maxPower);
    if (m.avgVerticalOscillation && *m.avgVerticalOscillation < 65535.0f)
        d.insert(QStringLiteral("averageVerticalOscillation"), *m.avgVerticalOscillation);
    addInteger(d, QStringLiteral("totalAscent"), m.totalAscent);
    addInteger(d, QStringLiteral("totalDescent"), m.totalDescent);
    _laps.append(std::move(d));
}

void DictDecoder::appendRecordMesg(const FITRecordMesg &m)
{
    _trackPoints.append(m);
}
