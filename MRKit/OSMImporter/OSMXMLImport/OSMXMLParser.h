#pragma once

#include "OSMNetworkTypes.h"

#include "Platform/Foundation/Error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace platform {
class XMLStreamReader;
}

// Turns OpenStreetMap XML (the format of the OSM API and of .osm exports) into OSMNode and OSMWay
// objects, keeping only the ways that motor vehicles, bicycles or pedestrians may use (by a small
// tag table of its own) and only the nodes those ways reference.
//
// The text is streamed through the platform's XML reader, never held whole and never built into
// a tree: a file is read piece by piece, data in memory is read in place. Attributes are read by
// name, so an attribute that merely contains another's name (user="Platon") is never taken for
// it. Nodes are read before the ways that use them, as OSM XML lists them: a way that references
// a node not read yet is given up (after a report), and the nodes it settled stay settled.
//
// Malformed or truncated input is not reported: elements without the attributes they need are
// skipped, and the reading ends at the first fault of the document (the elements of the piece
// of input that holds the fault are not kept). parse() answers true and error() nothing in every
// case.
//
// Nodes carry identifier strings, coordinates, and ways carry identifiers, way types and node
// lists (the legacy forms of OSMNode and OSMWay); no tags. A parser parses at most once, on the
// first request for nodes, ways or error; afterwards it holds only the two result tables. Not
// synchronised: one caller uses it on one queue.
class OSMXMLParser
{
public:
    // A parser of the file; a missing file is reported and gives empty results.
    static std::shared_ptr<OSMXMLParser> parserWithContentsOfURL(const QUrl &fileURL);
    static std::shared_ptr<OSMXMLParser> parserWithData(const QByteArray &data);
    // Keeps the data; nothing is parsed yet.
    explicit OSMXMLParser(QByteArray data);
    ~OSMXMLParser();
    OSMXMLParser(const OSMXMLParser &) = delete;
    OSMXMLParser &operator=(const OSMXMLParser &) = delete;

    // ---- Results (each parses first when that has not happened) ----
    // The settled nodes (those an accepted way references), by identifier.
    const QHash<QString, OSMNodePtr> &nodes();
    // The accepted ways, by identifier.
    const QHash<QString, OSMWayPtr> &ways();
    // Always none: the parser reports no errors.
    platform::Error error();

    // Parses once.
    void ensureParse();
    // The scan; answers true.
    bool parse();

    // ---- The parser's way types ----
    // The union of the bits whose table lists exactly this tag: highway=motorway, primary,
    // secondary, tertiary, residential, living_street, unclassified (motorized); highway=cycleway,
    // bicycle=yes (bike); highway=pedestrian, path, track, footway, steps, foot=yes (foot);
    // railway=rail (train); waterway=river (boat); highway=service (unknown).
    static OSMWayTypes wayTypesForTagKey(const QString &key, const QString &value);
    // wayTypesForTagKey() of the "k" and "v" attributes of one tag element's text.
    static OSMWayTypes wayTypesFromTagString(const QString &text);
    // Whether the bits hold a means of travel (motorized, bike or foot).
    static bool isValidWayType(OSMWayTypes bits);

    // ---- Element texts ----
    // The node of a node element's text: identifier "id", position ("lat", "lon", read as
    // doubles); none unless all three are present.
    OSMNodePtr nodeFromXMLString(const QString &string);
    // The way of a way element's text (from "<way" to "</way>"): identifier "id", way types from
    // its "tag" elements, nodes from its "nd" elements through settledNodeForID(); none without
    // an identifier, without a means of travel, or with a reference to a node not read.
    OSMWayPtr wayFromXMLString(const QString &string);
    // Keep the node among the read ones, the way among the accepted ones; nothing for none.
    void appendNodeFromString(const QString &string);
    void appendWayFromString(const QString &string);
    // The node of that identifier, moved from the read nodes to the settled ones when it was
    // only read; none when it was never read.
    OSMNodePtr settledNodeForID(const QString &identifier);

    // ---- The scan's state ----
    // Whether input is left to read.
    bool hasMoreData() const;
    // New empty tables, a new reader at the start of the input.
    void resetParser();
    // Lets the input and the reader go and empties the table of read nodes.
    void cleaupParser();

private:
    // A node of the identifier at (lat, lon); none when any of them is missing.
    static OSMNodePtr makeNode(const QString &identifier, QByteArrayView latitude, QByteArrayView longitude);
    // The way of the identifier with the bits and the nodes of the references; none when the
    // bits hold no means of travel or a reference has no node.
    struct NodeReference
    {
        std::optional<qint64> number;
        QString text; // for a reference that is no number written the plain way
    };
    static NodeReference referenceOf(QByteArrayView identifier);
    OSMWayPtr makeWay(const QString &identifier, OSMWayTypes bits, const std::vector<NodeReference> &references);
    // Reads the way whose start tag is the reader's current event, up to its end tag.
    void readWay();
    // Reads the node whose start tag is the reader's current event and skips what it holds.
    void readNode();

    // The nodes read, by identifier, each marked once an accepted way settled it: one table for
    // both, so that settling a node is one lookup. OSM identifiers are integers (negative for
    // objects an editor has not uploaded yet); those written the plain way are kept by number,
    // which hashes and compares far faster than text (a city has some hundred thousand nodes,
    // each looked up once or more), and any other identifier by its text.
    struct NodeEntry
    {
        OSMNodePtr node;
        bool settled = false;
    };
    struct NodeTable
    {
        QHash<qint64, NodeEntry> numbered;
        QHash<QString, NodeEntry> named;

        void clear();
        // Keeps the node as read; a node of the same identifier that a way settled stays.
        void insert(const OSMNodePtr &node);
        // Drops the nodes no way settled.
        void dropUnsettled();
        qsizetype countSettled() const;
    };
    // The number of an identifier written the plain way ("-12", "7", not "+7" or "007").
    static std::optional<qint64> numberOfIdentifier(QByteArrayView identifier);
    // settledNodeForID() of an identifier given by number.
    OSMNodePtr settledNodeForNumber(qint64 number);
    // Marks the entry's node settled and answers it; none without an entry.
    OSMNodePtr settle(NodeEntry *entry);

    QByteArray _data;
    QString _path; // of a file to read piece by piece; empty for data in memory
    bool _didParse = false;
    std::unique_ptr<platform::XMLStreamReader> _reader;
    NodeTable _nodeTable;
    // The settled nodes by identifier text, made when asked for after they changed.
    QHash<QString, OSMNodePtr> _nodeIDtoNode;
    bool _nodeIDtoNodeIsCurrent = true;
    QHash<QString, OSMWayPtr> _wayIDtoWay;
};
