#pragma once

#include "KMLParsedData.h"
#include "MRExchangeEventReader.h"
#include "MRExchangeXMLNames.h"

#include "Platform/XML/XMLStreamReader.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The one reading of KML that the exchange converter and the track network import share: one
// pass over the events of a document (its bytes or a parsed tree) into KMLParsedData, with the
// bound on texts and the namespace rules of the exchange readers. What is made of the values is
// each reader's business.
//
// Names are matched as in a path expression without prefixes ("./kml/Document/Placemark"): in
// the root element's default namespace, or in none when the root declares none, so KML 2.0, 2.2
// and files without a namespace read alike; "gx:Track" is matched by the namespace the root
// declares for "gx".
class KMLParser : private MRExchangeEventReader
{
public:
    explicit KMLParser(platform::XMLStreamReader &reader);
    // For reading elements of a document whose root declares these names.
    KMLParser(platform::XMLStreamReader &reader, const MRExchangeXMLNames &names);

    // Whether a step without prefix also names an element in no namespace inside a document
    // that declares a default one (written with xmlns=""), as a relative query does that finds
    // such an element before it tries the default namespace. Off unless set.
    void setMatchesUnprefixedStepsInNoNamespace(bool matches) { _unprefixedInNoNamespace = matches; }
    // Whether the times and coordinates of gx:Track elements are kept (on unless set): a reader
    // that has no use for them passes over a long recording without a string of it.
    void setReadsTracks(bool reads) { _readsTracks = reads; }

    // Reads to the end into data; false when the input is not well formed (the reader holds the
    // error, and data is left empty).
    bool read();
    // Reads the reader's first element as a placemark, whatever its name; nothing at the end.
    std::optional<KMLParsedPlacemark> readPlacemarkElement();
    // Reads the reader's first element as a line string: the text of its last "coordinates"
    // child, null without one; nothing at the end.
    std::optional<QString> readLineStringElement();

    KMLParsedData data;

    // Coordinate text without white space on either side of its commas, in one pass however
    // long the runs of blanks are, so that a tuple written with blanks around its commas stays
    // one tuple.
    static QString withoutSpaceAroundCommas(const QString &text);
    // The pieces of coordinate text between single white-space characters, the empty ones
    // between consecutive white space included.
    static QList<QStringView> coordinatePieces(QStringView text);

private:
    bool isStep(QStringView step) const;
    // A text as the file has it: empty, not null, for an element without text.
    QString readPresentText();

    qsizetype addContainer(KMLParsedContainer::Kind kind, qsizetype parent);
    void readContainer(qsizetype index);
    // The placemarks at any depth below the current element, in one container of their own
    // (made at the first of them).
    void readOther(qsizetype parent);
    void addPlacemark(qsizetype container);
    // A placemark's children into the feature; collections is null when reading a geometry
    // collection, whose own collections give only their line strings.
    void readFeature(KMLParsedFeature &feature, QList<KMLParsedFeature> *collections);
    void readTrack(KMLParsedFeature &feature);
    // The text of the last child named by the step, or current when there is none.
    QString readLastChildText(QStringView step, QString current);
    void readLineStrings(QStringList &into);
    QString readLineString();

    bool _unprefixedInNoNamespace = false;
    bool _readsTracks = true;
};
