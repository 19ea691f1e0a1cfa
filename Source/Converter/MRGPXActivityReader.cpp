#include "MRGPXActivityReader.h"

#include "MRGPXDocumentReader.h"
#include "MRWorkoutPoint.h"

using platform::XMLStreamReader;

MRGPXActivityReader::MRGPXActivityReader(XMLStreamReader &reader)
    : MRExchangeEventReader(reader)
{
}

MRGPXActivityReader::MRGPXActivityReader(XMLStreamReader &reader, const MRExchangeXMLNames &names)
    : MRExchangeEventReader(reader, names)
    , _hasNames(true)
{
}

std::optional<qsizetype> MRGPXActivityReader::countTrackElements(XMLStreamReader &reader)
{
    qsizetype count = 0;
    std::optional<MRExchangeXMLNames> names;
    while (!reader.atEnd()) {
        if (reader.readNext() != XMLStreamReader::Event::StartElement)
            continue;
        if (!names)
            names = MRExchangeXMLNames(reader);
        count += names->matches(reader, u"trk");
    }
    if (reader.hasError())
        return std::nullopt;
    return count;
}

bool MRGPXActivityReader::read()
{
    if (!toFirstElement())
        return !_reader.hasError();
    if (!_hasNames)
        _names = MRExchangeXMLNames(_reader);
    isGPX = _names.matches(_reader, u"gpx");
    MRGPXDocumentReader points(_reader, _names);
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (_names.matches(_reader, u"trk"))
            readTrack(points);
        else if (_names.matches(_reader, u"extensions"))
            readExtensions();
        else
            _reader.skipCurrentElement();
    }
    // What follows the root can still be malformed.
    while (!_reader.atEnd())
        _reader.readNext();
    return !_reader.hasError();
}

void MRGPXActivityReader::readTrack(MRGPXDocumentReader &points)
{
    // Only the last track counts.
    trackName.reset();
    trackType.reset();
    segments.clear();
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (_names.matches(_reader, u"name"))
            trackName = readText();
        else if (_names.matches(_reader, u"type"))
            trackType = readText();
        else if (_names.matches(_reader, u"trkseg"))
            readSegment(points);
        else
            _reader.skipCurrentElement();
    }
}

void MRGPXActivityReader::readSegment(MRGPXDocumentReader &points)
{
    Segment segment;
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (_names.matches(_reader, u"trkpt"))
            segment.append(MRGPXDocumentReader::workoutPointOf(points.readPoint()));
        else
            _reader.skipCurrentElement();
    }
    // A segment without points makes no lap and takes no lap number.
    if (!segment.isEmpty())
        segments.append(segment);
}

void MRGPXActivityReader::readExtensions()
{
    // Only the last "extensions" child counts.
    activityName = runTime = calories = maxSpeed = QString();
    readTags({{u"abvio:activityName", &activityName},
              {u"abvio:runTime", &runTime},
              {u"abvio:calories", &calories},
              {u"abvio:maxSpeed", &maxSpeed}},
             TagMatch::QualifiedName);
}
