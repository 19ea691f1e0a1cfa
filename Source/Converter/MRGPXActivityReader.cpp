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
    // Only a segment's own points, as the application writes them.
    GPXParser parser(_reader, _names, *this, GPXParser::Options());
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (_names.matches(_reader, u"trk"))
            parser.parseTrack(false);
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

void MRGPXActivityReader::parserBeganTrack(bool)
{
    // Only the last track counts.
    trackName.reset();
    trackType.reset();
    segments.clear();
}

void MRGPXActivityReader::parserFoundTrackPoint(const GPXParsedPoint &point, GPXPointPlace place, bool firstOfSegment)
{
    // A track's "rtept" children are no samples. A segment without points makes no lap and
    // takes no lap number: a segment begins with its first point.
    if (place != GPXPointPlace::SegmentPoint)
        return;
    if (firstOfSegment || segments.isEmpty())
        segments.append(Segment());
    segments.last().append(MRGPXDocumentReader::workoutPointOf(MRGPXDocumentReader::pointOf(point)));
}

void MRGPXActivityReader::parserEndedTrack(const GPXParsedTrack &track)
{
    if (track.hasName)
        trackName = track.name;
    if (track.hasType)
        trackType = track.type;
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
