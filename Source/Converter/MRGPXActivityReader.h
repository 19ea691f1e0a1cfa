#pragma once

#include "GPXParser.h"
#include "MRExchangeEventReader.h"

#include "Platform/XML/XMLStreamReader.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class MRWorkoutPoint;

// One pass over the events of a GPX activity file of a phone fitness application, whose own
// extensions carry the prefix "abvio": what the root's last "./trk" child and its last
// "./extensions" child hold. Each track is read by the GPX parser, its points as every GPX
// reader reads them. The application's tags are found by their literal names at any depth
// below "extensions": that is no GPX the parser knows, so the root's children are walked here.
class MRGPXActivityReader : private MRExchangeEventReader, private GPXParser::Delegate
{
public:
    // The workout samples of one "trkseg", in document order.
    using Segment = QList<std::shared_ptr<MRWorkoutPoint>>;

    explicit MRGPXActivityReader(platform::XMLStreamReader &reader);
    // For reading one element of a document whose root declares these names.
    MRGPXActivityReader(platform::XMLStreamReader &reader, const MRExchangeXMLNames &names);

    // Reads the first element as the activity's root, up to the end of the input; false when
    // the input is not well formed (the reader holds the error).
    bool read();

    // The "trk" elements at any depth, as ".//trk" finds them; nothing when the input is not
    // well formed (the reader holds the error).
    static std::optional<qsizetype> countTrackElements(platform::XMLStreamReader &reader);

    // Whether the root is a "gpx" element.
    bool isGPX = false;
    // Of the last track: its "name" and "type" children (absent when it has none), and its
    // segments that hold at least one "trkpt".
    std::optional<QString> trackName;
    std::optional<QString> trackType;
    QList<Segment> segments;
    // The application's values in the last "extensions" child of the root; null when absent.
    QString activityName;
    QString runTime;
    QString calories;
    QString maxSpeed;

private:
    void readExtensions();

    void parserBeganTrack(bool isRoute) override;
    void parserFoundTrackPoint(const GPXParsedPoint &point, GPXPointPlace place, bool firstOfSegment) override;
    void parserEndedTrack(const GPXParsedTrack &track) override;

    // Whether the names were given, or are to be read from the root.
    bool _hasNames = false;
};
