#include "MRGPXActivityReader.h"

#include "MRGPXDocumentReader.h"
#include "MRWorkoutPoint.h"

using platform::XMLStreamReader;

MRGPXActivityReader::MRGPXActivityReader(XMLStreamReader &reader)
    : _reader(reader)
{
}

MRGPXActivityReader::MRGPXActivityReader(XMLStreamReader &reader, const MRExchangeXMLNames &names)
    : _reader(reader)
    , _names(names)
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
    while (_reader.readNext() != XMLStreamReader::Event::StartElement)
        if (_reader.atEnd())
            return !_reader.hasError();
    if (!_names)
        _names = MRExchangeXMLNames(_reader);
    isGPX = _names->matches(_reader, u"gpx");
    MRGPXDocumentReader points(_reader, *_names);
    const int depth = _reader.depth();
    while (!_reader.atEnd()) {
        _reader.readNext();
        if (_reader.isEndElement() && _reader.depth() == depth)
            break;
        if (!_reader.isStartElement())
            continue;
        if (_names->matches(_reader, u"trk"))
            readTrack(points);
        else if (_names->matches(_reader, u"extensions"))
            readExtensions(points);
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
    while (!_reader.atEnd()) {
        _reader.readNext();
        if (_reader.isEndElement() && _reader.depth() == depth)
            return;
        if (!_reader.isStartElement())
            continue;
        if (_names->matches(_reader, u"name"))
            trackName = _reader.readElementText().trimmed();
        else if (_names->matches(_reader, u"type"))
            trackType = _reader.readElementText().trimmed();
        else if (_names->matches(_reader, u"trkseg"))
            readSegment(points);
        else
            _reader.skipCurrentElement();
    }
}

void MRGPXActivityReader::readSegment(MRGPXDocumentReader &points)
{
    Segment segment;
    const int depth = _reader.depth();
    while (!_reader.atEnd()) {
        _reader.readNext();
        if (_reader.isEndElement() && _reader.depth() == depth)
            break;
        if (!_reader.isStartElement())
            continue;
        if (_names->matches(_reader, u"trkpt"))
            segment.append(MRGPXDocumentReader::workoutPointOf(points.readPoint()));
        else
            _reader.skipCurrentElement();
    }
    // A segment without points makes no lap and takes no lap number.
    if (!segment.isEmpty())
        segments.append(segment);
}

void MRGPXActivityReader::readExtensions(MRGPXDocumentReader &tags)
{
    // Only the last "extensions" child counts.
    activityName = runTime = calories = maxSpeed = QString();
    tags.readTags({{u"abvio:activityName", &activityName},
                   {u"abvio:runTime", &runTime},
                   {u"abvio:calories", &calories},
                   {u"abvio:maxSpeed", &maxSpeed}});
}
