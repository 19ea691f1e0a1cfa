#pragma once

#include "GPXParsedData.h"
#include "MRExchangeEventReader.h"
#include "MRExchangeXMLNames.h"

#include "Platform/Foundation/Scanner.h"
#include "Platform/XML/XMLStreamReader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

// The one pass over the events of a GPX document that every GPX reader goes through: it hands
// what the file says to its delegate as plain values while it reads, a point at a time, so a
// long recording is never held twice; no tree is built, and a parsed tree is walked through the
// same events. Texts are bounded as every exchange reader bounds them.
//
// Names match as the readers' path expressions do: an unprefixed step ("trk") is the local name
// in the root's default namespace; extension tags ("gpxtpx:hr") match as written or by the
// namespace their usual prefix stands for; the own extension ("mrv") is the namespace the root
// declares for that prefix, whatever prefix an element uses.
class GPXParser : private MRExchangeEventReader
{
public:
    // The namespace and element that mark times we planned rather than recorded on a track.
    static constexpr QByteArrayView RouteExtensionNamespace = "http://www.halvern.com/xmlschemas/MoravelRoute/v1";
    static constexpr QByteArrayView PlannedTimesElementName = "PlannedTimes";
    // The prefix the root declares for the own extension.
    static constexpr QStringView OwnExtensionPrefix = u"mrv";
    using MRExchangeEventReader::MaximumTextLength;
    // Seconds since the reference date of an ISO 8601 text; nothing when it does not read.
    using MRExchangeEventReader::timeOf;

    // Where the readers of GPX differ in what they take of a file.
    struct Options
    {
        // Track points as children of a "trk" element and anywhere below a "trkseg" element
        // (and data points in a segment's extensions), not only where the format puts them.
        bool searchesNestedPoints = false;
        // Elements in no namespace read as unprefixed steps too, where the root declares a
        // default namespace (as the track network's queries try both).
        bool acceptsElementsWithoutNamespace = false;
    };

    // Told what the file says, in document order.
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        // A "time" child of the root: the date of its text, nothing when it reads no date.
        virtual void parserFoundDocumentTime(const std::optional<platform::Date> &time) { (void)time; }
        virtual void parserFoundMetadata(const GPXParsedMetadata &metadata) { (void)metadata; }
        virtual void parserFoundWayPoint(const GPXParsedPoint &point) { (void)point; }
        virtual void parserFoundLap(const GPXParsedLap &lap) { (void)lap; }
        // A "trk" or "rte" element begins: its points follow, then its end with its texts.
        virtual void parserBeganTrack(bool isRoute) { (void)isRoute; }
        // firstOfSegment: the first "trkpt" child of its segment.
        virtual void parserFoundTrackPoint(const GPXParsedPoint &point, GPXPointPlace place, bool firstOfSegment)
        {
            (void)point;
            (void)place;
            (void)firstOfSegment;
        }
        virtual void parserEndedTrack(const GPXParsedTrack &track) { (void)track; }
    };

    GPXParser(platform::XMLStreamReader &reader, Delegate &delegate, Options options);
    // For reading elements of a document whose root declares these names.
    GPXParser(platform::XMLStreamReader &reader, const MRExchangeXMLNames &names, Delegate &delegate, Options options);

    // Reads the whole input; false when it is not well formed (the reader holds the error).
    // Nothing is told of a document whose root is no "gpx" element.
    bool parseDocument();
    // Whether the document's root is a "gpx" element.
    bool isGPX() const { return _isGPX; }
    // Whether the root declares the own extension's namespace.
    bool declaresOwnExtension() const { return _ownExtension.has_value(); }

    // Reads the reader's first element as a "trk" or "rte" element; false when it is neither.
    bool parseTrackElement();
    // Reads the reader's first element as a point element, whatever its name.
    GPXParsedPoint parsePointElement();
    // Reads the reader's first element as a "gpxdata:lap", told to the delegate.
    void parseLapElement();
    // Reads the reader's first element as an "mrv:collections" element.
    QList<GPXParsedCollection> parseCollectionsElement();
    // From the start of a "trk" or "rte" element: told to the delegate, read up to its end.
    void parseTrack(bool isRoute);

    // The number of a text as the platform reads it; nothing when no finite number stands at
    // its start (XML Schema decimals have no infinities).
    static std::optional<double> numberOfText(QByteArrayView text)
    {
        bool ok = false;
        const double value = platform::Scanner::doubleValueOfUtf8(text, &ok);
        if (!ok || !std::isfinite(value))
            return std::nullopt;
        return value;
    }
    // A count of a text: only a positive value counts, beyond the range it is the largest.
    static std::uint64_t countOfText(QByteArrayView text);

private:
    void setNames(const MRExchangeXMLNames &names);
    // Whether the element the reader stands on is named by the unprefixed step, in ASCII.
    template <std::size_t N>
    bool isStep(const char (&name)[N]) const
    {
        return MRExchangeXMLNames::isBytes(_reader.localNameUtf8(), name) && isInStepNamespace();
    }
    bool isInStepNamespace() const;
    bool isOwnExtension() const;
    // The element's trimmed text; never null when as the readers of the own extension take it.
    QString readOwnText();

    // From the start of a point element: its values, read up to its end.
    void parsePoint(GPXParsedPoint &point);
    void parseMetadata(GPXParsedMetadata &metadata);
    void parseCollections(GPXParsedMetadata &metadata);
    void parseSegment();
    void parseTrackExtensions(GPXParsedTrack &track);
    void parsePointExtensions(GPXParsedPoint &point);
    void parseRootExtensions();
    void parseLap();

    Delegate &_delegate;
    Options _options;
    bool _isGPX = false;
    std::optional<QByteArray> _ownExtension;
    // Reused from point to point so that reading a point allocates nothing.
    GPXParsedPoint _point;
    QByteArray _extensionTexts[10];
};
