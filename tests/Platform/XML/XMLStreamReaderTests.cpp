#include "Platform/XML/XMLDocument.h"
#include "Platform/XML/XMLStreamReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Every event of a reader as one line each, with all it carries.
QStringList events(XMLStreamReader &reader)
{
    QStringList out;
    for (;;) {
        switch (reader.readNext()) {
        case XMLStreamReader::Event::StartElement: {
            QString line = QStringLiteral("<%1 {%2} d%3 l%4").arg(reader.name(), reader.namespaceURI()).arg(reader.depth()).arg(reader.line());
            for (const auto &ns : reader.namespaceDeclarations())
                line += QStringLiteral(" xmlns:%1=%2").arg(ns.prefix, ns.namespaceURI);
            for (const auto &attribute : reader.attributes())
                line += QStringLiteral(" %1{%2}=%3").arg(attribute.name, attribute.namespaceURI, attribute.value);
            out << line;
            break;
        }
        case XMLStreamReader::Event::EndElement:
            out << QStringLiteral("</%1 d%2 l%3").arg(reader.name()).arg(reader.depth()).arg(reader.line());
            break;
        case XMLStreamReader::Event::Text:
            out << QStringLiteral("'%1' d%2 l%3").arg(reader.text()).arg(reader.depth()).arg(reader.line());
            break;
        case XMLStreamReader::Event::EndDocument:
            return out;
        case XMLStreamReader::Event::Invalid:
            out << QStringLiteral("invalid: ") + reader.error().localizedDescription();
            return out;
        case XMLStreamReader::Event::None:
            out << QStringLiteral("none");
            return out;
        }
    }
}

QStringList streamed(const QByteArray &data)
{
    XMLStreamReader reader(data);
    return events(reader);
}

QStringList walked(const XMLNode &node)
{
    XMLStreamReader reader(node);
    return events(reader);
}

const QByteArray Gpx = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- written by hand -->
<gpx xmlns="http://www.topografix.com/GPX/1/1" xmlns:gpxdata="http://www.cluetrust.com/XML/GPXDATA/1/0"
     xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" version="1.1" creator="Moravel">
  <wpt lat="47.5" lon="8.25">
    <name><![CDATA[Caf]]>é &amp; <!-- split -->Bar</name>
    <desc>   </desc>
  </wpt>
  <extensions><gpxdata:lap><gpxdata:elapsedTime>12.5</gpxdata:elapsedTime></gpxdata:lap></extensions>
  <trk><trkseg><trkpt lat="1" lon="2"/></trkseg></trk>
</gpx>
)";

// An element's line is the one where its start tag ends.
TEST(XMLStreamReader, ReadsElementsNamespacesAttributesAndMergedText)
{
    const QString gpx = QStringLiteral("http://www.topografix.com/GPX/1/1");
    const QString data = QStringLiteral("http://www.cluetrust.com/XML/GPXDATA/1/0");
    const QStringList expected = {
        QStringLiteral("<gpx {%1} d0 l4 xmlns:=%1 xmlns:gpxdata=%2 xmlns:xsi=http://www.w3.org/2001/XMLSchema-instance"
                       " version{}=1.1 creator{}=Moravel")
            .arg(gpx, data),
        QStringLiteral("<wpt {%1} d1 l5 lat{}=47.5 lon{}=8.25").arg(gpx),
        QStringLiteral("<name {%1} d2 l6").arg(gpx),
        QStringLiteral("'Café & Bar' d3 l6"),
        QStringLiteral("</name d2 l6"),
        QStringLiteral("<desc {%1} d2 l7").arg(gpx),
        QStringLiteral("</desc d2 l7"),
        QStringLiteral("</wpt d1 l5"),
        QStringLiteral("<extensions {%1} d1 l9").arg(gpx),
        QStringLiteral("<gpxdata:lap {%1} d2 l9").arg(data),
        QStringLiteral("<gpxdata:elapsedTime {%1} d3 l9").arg(data),
        QStringLiteral("'12.5' d4 l9"),
        QStringLiteral("</gpxdata:elapsedTime d3 l9"),
        QStringLiteral("</gpxdata:lap d2 l9"),
        QStringLiteral("</extensions d1 l9"),
        QStringLiteral("<trk {%1} d1 l10").arg(gpx),
        QStringLiteral("<trkseg {%1} d2 l10").arg(gpx),
        QStringLiteral("<trkpt {%1} d3 l10 lat{}=1 lon{}=2").arg(gpx),
        QStringLiteral("</trkpt d3 l10"),
        QStringLiteral("</trkseg d2 l10"),
        QStringLiteral("</trk d1 l10"),
        QStringLiteral("</gpx d0 l4"),
    };
    EXPECT_EQ(streamed(Gpx), expected);

    // The walk of the parsed tree gives the same events.
    const XMLDocument document = XMLDocument::fromData(Gpx);
    ASSERT_TRUE(document);
    EXPECT_EQ(walked(document.documentNode()), expected);
}

TEST(XMLStreamReader, AWalkOfOneElementStartsAtDepthZero)
{
    const XMLDocument document = XMLDocument::fromData(Gpx);
    const QList<XMLNode> laps = document.nodesForXPath(QStringLiteral("./gpx/extensions/gpxdata:lap"));
    ASSERT_EQ(laps.size(), 1);
    const QStringList lapEvents = walked(laps.first());
    ASSERT_EQ(lapEvents.size(), 5);
    EXPECT_TRUE(lapEvents.first().startsWith(QStringLiteral("<gpxdata:lap {http://www.cluetrust.com/XML/GPXDATA/1/0} d0")));
    EXPECT_EQ(lapEvents[2], QStringLiteral("'12.5' d2 l9"));
    EXPECT_EQ(lapEvents.last(), QStringLiteral("</gpxdata:lap d0 l9"));

    // Nothing after the element: the walk ends with it.
    XMLStreamReader reader(document.nodesForXPath(QStringLiteral("./gpx/wpt")).first());
    ASSERT_EQ(reader.readNext(), XMLStreamReader::Event::StartElement);
    reader.skipCurrentElement();
    EXPECT_EQ(reader.event(), XMLStreamReader::Event::EndElement);
    EXPECT_EQ(reader.name(), QStringLiteral("wpt"));
    EXPECT_EQ(reader.readNext(), XMLStreamReader::Event::EndDocument);
}

TEST(XMLStreamReader, ReadElementTextTakesEverythingInsideAndStopsAtTheEnd)
{
    XMLStreamReader reader(QByteArray("<a><b>x<c>y</c>z</b><d>after</d></a>"));
    ASSERT_EQ(reader.readNext(), XMLStreamReader::Event::StartElement);
    ASSERT_EQ(reader.readNext(), XMLStreamReader::Event::StartElement);
    EXPECT_EQ(reader.readElementText(), QStringLiteral("xyz"));
    EXPECT_EQ(reader.name(), QStringLiteral("b"));
    ASSERT_EQ(reader.readNext(), XMLStreamReader::Event::StartElement);
    EXPECT_EQ(reader.name(), QStringLiteral("d"));
    EXPECT_EQ(reader.attribute(u"missing"), QString());
    EXPECT_FALSE(reader.hasAttribute(u"missing"));
}

TEST(XMLStreamReader, LinesBeyondSixtyFiveThousandAreKept)
{
    QByteArray data("<r>\n");
    for (int i = 0; i < 70000; ++i)
        data += "<p/>\n";
    data += "<last>t</last></r>\n";
    const QStringList stream = streamed(data);
    ASSERT_GE(stream.size(), 4);
    EXPECT_EQ(stream[stream.size() - 4], QStringLiteral("<last {} d1 l70002"));
    EXPECT_EQ(walked(XMLDocument::fromData(data).documentNode()), stream);
}

// Elements with nothing inside them have no text to take a line from: theirs is kept all the
// same, in the stream and in the tree.
TEST(XMLStreamReader, EmptyElementsBeyondSixtyFiveThousandKeepTheirLines)
{
    QByteArray data("<r>\n");
    for (int i = 0; i < 70000; ++i)
        data += "<p/>\n";
    data += "</r>\n";
    const QStringList stream = streamed(data);
    ASSERT_EQ(stream.size(), 2 * 70000 + 2);
    for (const int line : {65534, 65535, 65536, 69999, 70001}) {
        const int event = 1 + 2 * (line - 2);
        EXPECT_EQ(stream[event], QStringLiteral("<p {} d1 l%1").arg(line));
        EXPECT_EQ(stream[event + 1], QStringLiteral("</p d1 l%1").arg(line));
    }
    EXPECT_EQ(walked(XMLDocument::fromData(data).documentNode()), stream);
}

// The reader takes the bytes in pieces of 64 KiB: whatever falls across the end of a piece
// reads as it does in the tree of the whole document.
struct AcrossPieces
{
    const char *name;
    QByteArray content; // inside the root, placed to start a few bytes before a piece ends
};

class XMLStreamReaderAcrossPieces : public ::testing::TestWithParam<AcrossPieces>
{
};

TEST_P(XMLStreamReaderAcrossPieces, ReadsAsTheTreeOfTheWholeDocument)
{
    constexpr int Piece = 64 * 1024;
    const AcrossPieces &c = GetParam();
    for (int before = 1; before <= 24; ++before) {
        // A comment of the right length puts the content where the piece ends.
        const QByteArray head = "<r xmlns='urn:r' xmlns:p='urn:p'>\n<!--";
        const QByteArray data = head + QByteArray(Piece - before - int(head.size()) - 4, 'c') + "-->\n" + c.content + "</r>\n";
        ASSERT_EQ(data.indexOf(c.content), Piece - before);
        const XMLDocument document = XMLDocument::fromData(data);
        ASSERT_TRUE(document) << c.name;
        const QStringList stream = streamed(data);
        EXPECT_EQ(stream, walked(document.documentNode())) << c.name << " " << before;
        EXPECT_GT(stream.size(), 2) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    XMLStreamReader, XMLStreamReaderAcrossPieces,
    ::testing::Values(AcrossPieces{"Text", "<t>0123456789abcdefghijklmnopqrstuvwxyz</t>"},
                      AcrossPieces{"TextBeyondAscii", "<t>\xc3\xa9\xc3\xa9\xe2\x82\xac\xe2\x82\xac\xf0\x9f\x9a\xb4\xf0\x9f\x9a\xb4 caf\xc3\xa9</t>"},
                      AcrossPieces{"LongText", "<t>" + QByteArray(700, 'x') + "</t>"},
                      AcrossPieces{"References", "<t>a&amp;b&#233;c&#x20AC;d&lt;e</t>"},
                      AcrossPieces{"CData", "<t>lead<![CDATA[ <inside> ]]>tail</t>"},
                      AcrossPieces{"Names", "<p:elementWithALongName p:attributeWithALongName='v'/>"},
                      AcrossPieces{"AttributeValue", "<e a='0123456789 &amp; abcdefghij' b=\"x\"/>"},
                      AcrossPieces{"Declarations", "<e xmlns:q='urn:q-with-a-long-name'><q:f q:g='1'/></e>"},
                      AcrossPieces{"LineBreaks", "<t>x</t>\r\n<u>y</u>\r\n\r\n<v>z</v>"},
                      AcrossPieces{"TextAfterComment", "<t>a<!-- c -->b</t>"}),
    [](const auto &info) { return std::string(info.param.name); });

// Texts are read where the parser keeps them while the next node is at hand: an element's
// text with children between its pieces, wherever the parser's pieces end, reads whole, and a
// text given at its event stays as it was read when the reader moves on.
TEST(XMLStreamReader, ElementTextsReadWholeWhereverThePiecesEnd)
{
    constexpr int Piece = 64 * 1024;
    const QByteArray content = "<t>first<c>inner<d/>more</c>last</t><u>one</u><v>two<!-- c -->three</v>";
    for (int before = 1; before <= 48; ++before) {
        const QByteArray head = "<r>\n<!--";
        const QByteArray data = head + QByteArray(Piece - before - int(head.size()) - 4, 'c') + "-->\n" + content + "</r>\n";
        XMLStreamReader reader(data);
        QStringList texts;
        while (reader.readToStartElement()) {
            if (reader.name() == u"r")
                continue;
            const QString name = reader.name();
            const QByteArrayView text = reader.readElementTextUtf8();
            // Held in a copy of its own only after the reader has read on once more.
            const QByteArray kept = text.toByteArray();
            texts << name + QLatin1Char('=') + QString::fromUtf8(kept);
        }
        EXPECT_EQ(texts, QStringList({QStringLiteral("t=firstinnermorelast"), QStringLiteral("u=one"),
                                      QStringLiteral("v=twothree")}))
            << before;
        EXPECT_FALSE(reader.hasError()) << before;
    }
}

// A fault beyond the first piece is told with its line, as the document parser tells it.
TEST(XMLStreamReader, AFaultInTheLastPieceNamesItsLine)
{
    QByteArray data("<r>\n");
    while (data.size() < 200 * 1024)
        data += "<p a='1'>text</p>\n";
    const int lines = int(data.count('\n'));
    for (const QByteArray &end : {QByteArray("<p>\n</q>\n</r>\n"), QByteArray("<p>\n"), QByteArray("</r>\n<extra/>\n")}) {
        Error expected;
        EXPECT_FALSE(XMLDocument::fromData(data + end, &expected));
        XMLStreamReader reader(data + end);
        while (!reader.atEnd())
            reader.readNext();
        EXPECT_EQ(reader.event(), XMLStreamReader::Event::Invalid) << end.constData();
        EXPECT_EQ(reader.error().localizedDescription(), expected.localizedDescription()) << end.constData();
        EXPECT_GT(reader.error().localizedDescription().section(QLatin1Char(' '), 4, 4).chopped(1).toInt(), lines)
            << reader.error().localizedDescription().toStdString();
    }
}

// What a reader says in UTF-8 against what it says in strings, event by event; attributes
// are asked for by name before the list is read, and once more after.
QStringList utf8Mismatches(XMLStreamReader &reader)
{
    QStringList out;
    const auto differ = [&](const char *what, QByteArrayView utf8, const QString &text) {
        if (utf8 != QByteArrayView(text.toUtf8()))
            out << QStringLiteral("%1: %2 / %3").arg(QLatin1String(what), QString::fromUtf8(utf8), text);
    };
    while (!reader.atEnd()) {
        reader.readNext();
        differ("local name", reader.localNameUtf8(), reader.localName());
        differ("prefix", reader.prefixUtf8(), reader.prefix());
        differ("namespace", reader.namespaceURIUtf8(), reader.namespaceURI());
        differ("text", reader.textUtf8(), reader.text());
        if (!reader.isStartElement())
            continue;
        QByteArray value("kept");
        if (reader.attributeUtf8("xmlns", &value) || reader.attributeUtf8("xmlns:q", &value)
            || reader.attributeUtf8("missing", &value) || value != "kept")
            out << QStringLiteral("a declaration or nothing read as an attribute of ") + reader.name();
        const auto attributes = reader.attributes();
        for (int pass = 0; pass < 2; ++pass) {
            for (const auto &attribute : attributes) {
                if (!reader.attributeUtf8(attribute.name.toUtf8(), &value))
                    out << QStringLiteral("no attribute ") + attribute.name;
                differ("attribute", value, attribute.value);
                // The same where the reader keeps it; read before the next attribute is asked for.
                QByteArrayView view;
                if (!reader.attributeUtf8(attribute.name.toUtf8(), &view))
                    out << QStringLiteral("no attribute view ") + attribute.name;
                differ("attribute view", view, attribute.value);
            }
        }
        QByteArrayView none("kept");
        if (reader.attributeUtf8("missing", &none) || none != "kept")
            out << QStringLiteral("a view of nothing read as an attribute of ") + reader.name();
    }
    return out;
}

TEST(XMLStreamReader, TheUtf8ViewsSayWhatTheStringsSay)
{
    // The element after a text (read ahead past the comment) still has its attributes; names
    // with and without a prefix, character and entity references, text beyond ASCII.
    const QByteArray data = R"(<r xmlns="urn:d" xmlns:p="urn:p">lead<!--c--><p:e p:a="1" b="x &amp; y" xmlns:q="urn:q">té<!--c-->xt<f g="&#233;"/></p:e>caf&#233;</r>)";
    XMLStreamReader streamedReader(data);
    EXPECT_EQ(utf8Mismatches(streamedReader), QStringList());
    EXPECT_FALSE(streamedReader.hasError());
    const XMLDocument document = XMLDocument::fromData(data);
    ASSERT_TRUE(document);
    XMLStreamReader walkedReader(document.documentNode());
    EXPECT_EQ(utf8Mismatches(walkedReader), QStringList());

    XMLStreamReader asString(data), asUtf8(data);
    ASSERT_EQ(asString.readNext(), XMLStreamReader::Event::StartElement);
    ASSERT_EQ(asUtf8.readNext(), XMLStreamReader::Event::StartElement);
    const QString text = asString.readElementText();
    EXPECT_EQ(text, QString::fromUtf8("leadt\xc3\xa9xtcaf\xc3\xa9"));
    EXPECT_EQ(asUtf8.readElementTextUtf8(), QByteArrayView(text.toUtf8()));
    EXPECT_TRUE(asUtf8.isEndElement());
}

TEST(XMLStreamReader, AnAttributeWithAReferenceReadsTheSameInUtf8)
{
    // A declared entity leaves the attribute in pieces rather than one text; a prefixed
    // attribute after it is still found by its qualified name.
    const QByteArray data = R"(<!DOCTYPE r [<!ENTITY n "nn">]><r xmlns:p="urn:p" a="x&n;y" p:b="1"><e c="&n;"/></r>)";
    XMLStreamReader reader(data);
    EXPECT_EQ(utf8Mismatches(reader), QStringList());
    EXPECT_FALSE(reader.hasError());
}

struct Malformed
{
    const char *name;
    QByteArray data;
    int line;
};

class XMLStreamReaderMalformed : public ::testing::TestWithParam<Malformed>
{
};

TEST_P(XMLStreamReaderMalformed, EndsInvalidWithAnErrorNamingTheLine)
{
    const Malformed &c = GetParam();
    XMLStreamReader reader(c.data);
    while (!reader.atEnd())
        reader.readNext();
    EXPECT_EQ(reader.event(), XMLStreamReader::Event::Invalid);
    ASSERT_TRUE(reader.hasError());
    EXPECT_EQ(reader.error().domain(), XMLDocument::ErrorDomain);
    EXPECT_TRUE(reader.error().localizedDescription().startsWith(QStringLiteral("XML error at line %1:").arg(c.line)))
        << reader.error().localizedDescription().toStdString();
    // It stays at the end.
    EXPECT_EQ(reader.readNext(), XMLStreamReader::Event::Invalid);
}

INSTANTIATE_TEST_SUITE_P(XMLStreamReader, XMLStreamReaderMalformed,
                         ::testing::Values(Malformed{"Empty", "", 1},
                                           Malformed{"UnclosedRoot", "<gpx>\n<wpt>\n</wpt>\n", 4},
                                           Malformed{"MismatchedTag", "<gpx>\n<wpt>\n</trk>\n</gpx>", 3},
                                           Malformed{"BadAttribute", "<gpx>\n\n<wpt lat=1/>\n</gpx>", 3},
                                           Malformed{"TwoRoots", "<a/>\n<b/>\n", 2},
                                           Malformed{"BrokenUtf8", "<a>\n\xff\xfe</a>", 2},
                                           // Refused at the parser's bound on nesting, well within
                                           // the stack it parses on.
                                           Malformed{"NestedTooDeep", "<a>\n" + QByteArray("<a>").repeated(200000), 2}),
                         [](const auto &info) { return std::string(info.param.name); });

// The text of the one element of a document as the stream reader and the tree give it.
QString streamedText(XMLStreamReader &reader)
{
    return reader.readNext() == XMLStreamReader::Event::StartElement ? reader.readElementText() : reader.error().description();
}

QString treeText(const XMLDocument &document)
{
    return document ? document.rootElement().stringValue() : QStringLiteral("not parsed");
}

// Bytes are decoded as the document declares; a text's characters are read as they are, as
// the declaration it carries names the encoding of the file it was once stored in.
TEST(XMLStreamReader, BytesAreDecodedAsDeclaredAndTextsAsTheyAre)
{
    const QString name = QStringLiteral("München €");
    for (const char *declared : {"ISO-8859-1", "windows-1252", "UTF-16", "UTF-8", ""}) {
        SCOPED_TRACE(declared);
        const QString declaration = *declared ? QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n").arg(QLatin1String(declared))
                                              : QString();
        const QString text = declaration + QStringLiteral("<name>") + name + QStringLiteral("</name>");
        EXPECT_EQ(streamedText(*XMLStreamReader::fromText(text)), name);
        EXPECT_EQ(treeText(XMLDocument::fromString(text)), name);
    }

    const QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><name>M\xfcnchen</name>";
    XMLStreamReader fromLatin1(latin1);
    EXPECT_EQ(streamedText(fromLatin1), QStringLiteral("München"));
    EXPECT_EQ(treeText(XMLDocument::fromData(latin1)), QStringLiteral("München"));
    // The same bytes without their declaration are no UTF-8 and no document.
    const QByteArray undeclared = "<name>M\xfcnchen</name>";
    XMLStreamReader fromUndeclared(undeclared);
    EXPECT_EQ(fromUndeclared.readNext(), XMLStreamReader::Event::Invalid);
    EXPECT_FALSE(XMLDocument::fromData(undeclared));
}

// A bounded reader keeps the beginning of a long text, cut before the character the limit goes
// through, and passes over the rest; texts of an element read together count together.
TEST(XMLStreamReader, ALimitCutsTextsAtWholeCharacters)
{
    struct Case
    {
        const char *name;
        QByteArray document;
        qsizetype limit;
        QString text; // of the first element, by readElementText
        bool cut;
    };
    const Case cases[] = {
        {"short text", "<a>abc</a>", 3, QStringLiteral("abc"), false},
        {"ASCII", "<a>abcdef</a>", 4, QStringLiteral("abcd"), true},
        {"through a two-byte character", "<a>ab\xc3\xa9</a>", 3, QStringLiteral("ab"), true},
        {"through a four-byte character", "<a>a\xf0\x9d\x84\x9ez</a>", 4, QStringLiteral("a"), true},
        {"after a four-byte character", "<a>a\xf0\x9d\x84\x9ez</a>", 5, QStringLiteral("a\U0001d11e"), true},
        {"pieces of one text", "<a>ab<!--x-->cd<![CDATA[ef]]></a>", 5, QStringLiteral("abcde"), true},
        {"texts around an element", "<a>ab<b>cd</b>ef</a>", 5, QStringLiteral("abcde"), true},
        {"a cut character is not followed by more", "<a>a\xc3\xa9<b>z</b></a>", 2, QStringLiteral("a"), true},
        {"no limit", "<a>abcdef</a>", -1, QStringLiteral("abcdef"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        XMLStreamReader reader(c.document);
        reader.setTextLimit(c.limit);
        ASSERT_EQ(reader.readNext(), XMLStreamReader::Event::StartElement);
        EXPECT_EQ(reader.readElementText(), c.text);
        EXPECT_EQ(reader.textWasCut(), c.cut);
        EXPECT_EQ(reader.readNext(), XMLStreamReader::Event::EndDocument);
    }

    // Across the pieces the parser is fed in, in a tree as in bytes, and the event's own text.
    const QByteArray longText = "<r><a>" + QByteArray(300000, 'x') + "</a><b>after</b></r>";
    XMLStreamReader streamed(longText);
    const XMLDocument document = XMLDocument::fromData(longText);
    XMLStreamReader walked(document.documentNode());
    for (XMLStreamReader *reader : {&streamed, &walked}) {
        reader->setTextLimit(1000);
        ASSERT_EQ(reader->readNext(), XMLStreamReader::Event::StartElement);
        ASSERT_EQ(reader->readNext(), XMLStreamReader::Event::StartElement);
        ASSERT_EQ(reader->readNext(), XMLStreamReader::Event::Text);
        EXPECT_EQ(reader->text(), QString(1000, u'x'));
        EXPECT_TRUE(reader->textWasCut());
        ASSERT_EQ(reader->readNext(), XMLStreamReader::Event::EndElement);
        ASSERT_EQ(reader->readNext(), XMLStreamReader::Event::StartElement);
        EXPECT_EQ(reader->readElementText(), QStringLiteral("after"));
        EXPECT_FALSE(reader->textWasCut());
    }
}

// A file is read on as the parser goes, and reads as its bytes do: a long one, one with a fault
// far in, one with a fault in its first piece, and ones that declare entities (checked whole).
TEST(XMLStreamReader, AFileReadsAsItsBytes)
{
    QByteArray points;
    for (int i = 0; i < 4000; ++i)
        points += "<trkpt lat=\"47." + QByteArray::number(i) + "\" lon=\"8.1\"><name>Punkt \xc3\xa9 " + QByteArray::number(i)
                  + "</name></trkpt>\n";
    const QByteArray declared = "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [<!ENTITY place \"Ort\">]>\n";
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"long", "<gpx>\n" + points + "</gpx>\n"},
        {"long in Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<gpx>" + QByteArray(200000, ' ') + "<n>\xe9</n></gpx>"},
        {"a fault far in", "<gpx>\n" + points + "<trkpt lat=1/>\n</gpx>\n"},
        {"a fault at once", "<gpx>\n<a></b>\n" + points + "</gpx>\n"},
        {"short", "<gpx><name>kurz</name></gpx>"},
        {"entities declared", declared + "<gpx><name>&place;</name>\n" + points + "</gpx>\n"},
        {"an entity not declared", "<gpx>\n" + points + "<name>&nowhere;</name></gpx>\n"},
    };
    QTemporaryDir folder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromLatin1(c.name) + QStringLiteral(".xml"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        const auto fromFile = XMLStreamReader::fromFile(path);
        EXPECT_EQ(events(*fromFile), streamed(c.bytes));
    }
}

// A reader asked to read up to a fault gives every element that ended before it, whole, and
// then the same fault; by default the fault comes first, whatever of its piece came before it.
TEST(XMLStreamReader, ReadingUpToAFaultGivesWhatCameBeforeIt)
{
    QByteArray points;
    for (int i = 0; i < 4000; ++i)
        points += "<trkpt lat=\"47." + QByteArray::number(i) + "\" lon=\"8.1\"/>\n";
    const QByteArray whole = "<gpx>\n" + points + "</gpx>\n";
    struct Case
    {
        const char *name;
        QByteArray bytes;
        int points; // whole points before the fault
    };
    const Case cases[] = {
        {"cut in the only piece", whole.left(whole.indexOf("<trkpt lat=\"47.10\"") + 8), 10},
        {"cut in the last of several pieces", whole.left(whole.indexOf("<trkpt lat=\"47.3990\"") + 8), 3990},
        {"without the end of the root", whole.left(whole.lastIndexOf("</gpx>")), 4000},
        {"a fault after the points", "<gpx>\n" + points + "<a></b>\n</gpx>\n", 4000},
    };
    QTemporaryDir folder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QStringLiteral("cut.xml"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        const auto check = [&](XMLStreamReader &reader) {
            reader.setReadsUpToFault(true);
            const QStringList read = events(reader);
            EXPECT_EQ(read.filter(QStringLiteral("</trkpt")).size(), c.points);
            ASSERT_FALSE(read.isEmpty());
            EXPECT_TRUE(read.last().startsWith(QStringLiteral("invalid: "))) << read.last().toStdString();
            // The fault is named as it is without reading up to it.
            EXPECT_EQ(read.last(), streamed(c.bytes).last());
        };
        XMLStreamReader fromBytes(c.bytes);
        check(fromBytes);
        check(*XMLStreamReader::fromFile(path));
    }
    // By default a fault in the only piece leaves nothing of it.
    EXPECT_EQ(streamed(cases[0].bytes).size(), 1);
}

// Each reader's parser keeps its own place: two long documents read in turn, event by event,
// read as each does alone, and a reader let go in the middle of a document (its parser halfway
// through a piece) leaves the next reader nothing of it.
TEST(XMLStreamReader, ReadersReadInTurnOrLetGoHalfwayKeepTheirOwnPlace)
{
    const auto document = [](const QByteArray &name, int count) {
        QByteArray points;
        for (int i = 0; i < count; ++i)
            points += "<" + name + " n=\"" + QByteArray::number(i) + "\">t" + QByteArray::number(i) + "</" + name + ">\n";
        return "<gpx>\n" + points + "</gpx>\n";
    };
    // Several pieces each, of different lengths, so that their batches end at different events.
    const QByteArray first = document("a", 12000);
    const QByteArray second = document("bb", 8000);
    ASSERT_GT(second.size(), 2 * 64 * 1024);

    // One event's line, or nothing for the events between.
    const auto step = [](XMLStreamReader &reader, QStringList *out) {
        const auto event = reader.readNext();
        if (event == XMLStreamReader::Event::StartElement)
            *out << reader.name() + QLatin1Char('=') + reader.attribute(u"n");
        else if (event == XMLStreamReader::Event::Text)
            *out << reader.text();
        else if (event == XMLStreamReader::Event::Invalid)
            *out << reader.error().localizedDescription();
        return !reader.atEnd();
    };
    QStringList alone[2];
    for (int r = 0; r < 2; ++r) {
        XMLStreamReader reader(r == 0 ? first : second);
        while (step(reader, &alone[r])) {
        }
    }
    EXPECT_EQ(alone[0].size(), 1 + 2 * 12000);
    EXPECT_EQ(alone[1].size(), 1 + 2 * 8000);
    EXPECT_EQ(alone[1].last(), QStringLiteral("t7999"));

    QStringList inTurn[2];
    {
        XMLStreamReader one(first);
        XMLStreamReader other(second);
        bool going[2] = {true, true};
        while (going[0] || going[1]) {
            if (going[0])
                going[0] = step(one, &inTurn[0]);
            if (going[1])
                going[1] = step(other, &inTurn[1]);
        }
    }
    EXPECT_EQ(inTurn[0], alone[0]);
    EXPECT_EQ(inTurn[1], alone[1]);

    const QStringList secondAlone = streamed(second);
    ASSERT_FALSE(secondAlone.last().startsWith(QStringLiteral("invalid")));
    for (const int stopAt : {1, 5000, 30000}) {
        SCOPED_TRACE(stopAt);
        {
            XMLStreamReader halfway(first);
            for (int i = 0; i < stopAt; ++i)
                ASSERT_NE(halfway.readNext(), XMLStreamReader::Event::Invalid);
        }
        EXPECT_EQ(streamed(second), secondAlone);
    }
}

TEST(XMLStreamReader, AMissingFileIsAnError)
{
    QTemporaryDir folder;
    auto reader = XMLStreamReader::fromFile(folder.filePath(QStringLiteral("missing.gpx")));
    EXPECT_EQ(reader->readNext(), XMLStreamReader::Event::Invalid);
    EXPECT_TRUE(reader->hasError());
}

} // namespace
