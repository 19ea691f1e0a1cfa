#include "Platform/XML/XMLDocument.h"
#include "Platform/XML/XMLElement.h"
#include "Platform/XML/XMLXPathQuery.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::Date;
using platform::Error;
using platform::XMLDocument;
using platform::XMLElement;
using platform::XMLNode;
using platform::XMLXPathQuery;

namespace {

const char *const PlainGpx =
    "<?xml version=\"1.0\"?>\n"
    "<gpx version=\"1.1\" creator=\"test\">\n"
    "  <wpt lat=\"47.1\" lon=\"8.5\"><name>Gipfel &amp; Hütte</name><ele> 2100.5 </ele></wpt>\n"
    "  <wpt lat=\"46.0\" lon=\"7.0\"><name>Tal</name><time>2023-05-01T10:00:00.125Z</time></wpt>\n"
    "  <trk><name>Runde</name><trkseg><trkpt lat=\"1\" lon=\"2\"/><trkpt lat=\"3\" lon=\"4\"/></trkseg>\n"
    "       <trkseg><trkpt lat=\"5\" lon=\"6\"><![CDATA[a<b]]></trkpt></trkseg></trk>\n"
    "</gpx>\n";

const char *const NamespacedGpx =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" xmlns:gpxdata=\"http://www.cluetrust.com/XML/GPXDATA/1/0\"\n"
    "     version=\"1.1\">\n"
    "  <wpt lat=\"47.1\" lon=\"8.5\"><name>Gipfel</name></wpt>\n"
    "  <wpt lat=\"46.0\" lon=\"7.0\"><name>Tal</name></wpt>\n"
    "  <trk><name>Runde</name><trkseg><trkpt lat=\"1\" lon=\"2\"><extensions><gpxdata:hr>140</gpxdata:hr></extensions></trkpt>\n"
    "  <trkpt lat=\"3\" lon=\"4\"/></trkseg></trk>\n"
    "  <extensions><gpxdata:lap><gpxdata:elapsedTime>600</gpxdata:elapsedTime></gpxdata:lap>\n"
    "              <gpxdata:lap><gpxdata:elapsedTime>300</gpxdata:elapsedTime></gpxdata:lap></extensions>\n"
    "</gpx>\n";

// A default namespace, but the gpxdata prefix is not declared on the root element.
const char *const UndeclaredPrefixGpx =
    "<gpx xmlns=\"http://www.topografix.com/GPX/1/0\"><extensions><lap>1</lap></extensions><wpt lat=\"1\" lon=\"2\"/></gpx>\n";

QString xmllint(const QString &file, const QString &xpath)
{
    QProcess process;
    process.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), xpath, file});
    if (!process.waitForFinished(30000))
        return QStringLiteral("xmllint did not run");
    // Exit code 10 with "XPath set is empty" means no node.
    if (process.exitCode() == 10)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString dump(const QList<XMLNode> &nodes)
{
    QString out;
    for (const XMLNode &node : nodes)
        out += node.XMLString() + QLatin1Char('\n');
    return out;
}

struct XPathCase
{
    const char *name;
    const char *document;
    const char *ours;    // our query, relative to the document node
    const char *xmllint; // the same selection as xmllint sees it (it knows no prefixes)
    int count;
};

class XMLXPathAgainstXmllint : public ::testing::TestWithParam<XPathCase>
{
};

TEST_P(XMLXPathAgainstXmllint, FindsWhatXmllintFinds)
{
    const XPathCase &c = GetParam();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("doc.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.document);
    file.close();

    Error error;
    const XMLDocument document = XMLDocument::fromFile(path, &error);
    ASSERT_TRUE(document) << error.description().toStdString();
    const QList<XMLNode> nodes = document.nodesForXPath(QString::fromUtf8(c.ours), &error);
    EXPECT_EQ(nodes.size(), c.count);
    // xmllint parses without dropping blanks or CDATA; the selected nodes here have neither.
    EXPECT_EQ(dump(nodes).toStdString(), xmllint(path, QString::fromUtf8(c.xmllint)).toStdString());
}

INSTANTIATE_TEST_SUITE_P(XMLDocument, XMLXPathAgainstXmllint, ::testing::Values(
    XPathCase{"RelativeSteps", PlainGpx, "./gpx/wpt", "/gpx/wpt", 2},
    XPathCase{"Children", PlainGpx, "./gpx/wpt/name", "/gpx/wpt/name", 2},
    XPathCase{"AnyDepth", PlainGpx, ".//name", "//name", 3},
    XPathCase{"Attributes", PlainGpx, "./gpx/wpt/@lat", "/gpx/wpt/@lat", 2},
    XPathCase{"Predicate", PlainGpx, "./gpx/trk/trkseg/trkpt[@lat='3']", "/gpx/trk/trkseg/trkpt[@lat='3']", 1},
    XPathCase{"Absolute", PlainGpx, "/gpx/trk/name", "/gpx/trk/name", 1},
    XPathCase{"Nothing", PlainGpx, "./gpx/rte", "/gpx/rte", 0},
    XPathCase{"DefaultNamespaceRetried", NamespacedGpx, "./gpx/wpt",
              "/*[local-name()='gpx']/*[local-name()='wpt']", 2},
    XPathCase{"DefaultNamespaceAnyDepth", NamespacedGpx, ".//trkpt", "//*[local-name()='trkpt']", 2},
    XPathCase{"DeclaredPrefix", NamespacedGpx, "./gpx/extensions/gpxdata:lap",
              "/*[local-name()='gpx']/*[local-name()='extensions']/*[name()='gpxdata:lap']", 2},
    XPathCase{"PrefixedAtAnyDepth", NamespacedGpx, ".//gpxdata:hr", "//*[name()='gpxdata:hr']", 1},
    XPathCase{"PrefixedStepWithPredicate", NamespacedGpx, "./gpx/trk/trkseg/trkpt[2]",
              "/*[local-name()='gpx']/*[local-name()='trk']/*[local-name()='trkseg']/*[local-name()='trkpt'][2]", 1},
    XPathCase{"AttributeAfterRetry", NamespacedGpx, "./gpx/wpt/@lon",
              "/*[local-name()='gpx']/*[local-name()='wpt']/@lon", 2},
    // An absolute expression is not retried: like xmllint, it finds nothing in the namespace.
    XPathCase{"AbsoluteNotRetried", NamespacedGpx, "/gpx/wpt", "/gpx/wpt", 0},
    XPathCase{"UndeclaredPrefixFindsNothing", UndeclaredPrefixGpx, "./gpx/extensions/gpxdata:lap", "/nothing", 0},
    XPathCase{"OtherDefaultNamespace", UndeclaredPrefixGpx, "./gpx/wpt", "/*[local-name()='gpx']/*[local-name()='wpt']", 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(XMLDocument, QueriesRelativeToAnElementUseTheRootsNamespaces)
{
    const XMLDocument document = XMLDocument::fromData(NamespacedGpx);
    const QList<XMLNode> points = document.nodesForXPath(QStringLiteral("./gpx/trk/trkseg/trkpt"));
    ASSERT_EQ(points.size(), 2);
    const QList<XMLNode> heartRate = points.first().nodesForXPath(QStringLiteral("./extensions/gpxdata:hr"));
    ASSERT_EQ(heartRate.size(), 1);
    EXPECT_EQ(heartRate.first().integerValue(), 140);
    EXPECT_EQ(heartRate.first().name(), QStringLiteral("gpxdata:hr"));
    EXPECT_EQ(heartRate.first().localName(), QStringLiteral("hr"));
    EXPECT_EQ(heartRate.first().URI(), QStringLiteral("http://www.cluetrust.com/XML/GPXDATA/1/0"));
    EXPECT_TRUE(points.last().nodesForXPath(QStringLiteral("./extensions/gpxdata:hr")).isEmpty());

    // Explicit prefixes, no retry.
    const QHash<QString, QString> prefixes{{QStringLiteral("g"), QStringLiteral("http://www.topografix.com/GPX/1/1")}};
    EXPECT_EQ(document.nodesForXPath(QStringLiteral("/g:gpx/g:wpt"), prefixes).size(), 2);
    EXPECT_TRUE(document.nodesForXPath(QStringLiteral("./gpx/wpt"), prefixes).isEmpty());
}

// Every declaration of the root counts, also one listed before its default namespace: another
// writer's file that declares its extension prefix first keeps its extensions.
TEST(XMLDocument, PrefixesDeclaredBeforeTheDefaultNamespaceAreSeen)
{
    QByteArray text(NamespacedGpx);
    text.replace("<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" xmlns:gpxdata=\"http://www.cluetrust.com/XML/GPXDATA/1/0\"",
                 "<gpx xmlns:gpxdata=\"http://www.cluetrust.com/XML/GPXDATA/1/0\" xmlns=\"http://www.topografix.com/GPX/1/1\"");
    ASSERT_TRUE(text.contains("<gpx xmlns:gpxdata="));
    const XMLDocument document = XMLDocument::fromData(text);
    Error error;
    EXPECT_EQ(document.nodesForXPath(QStringLiteral("./gpx/extensions/gpxdata:lap"), &error).size(), 2);
    EXPECT_TRUE(error.isNull());
    const QList<XMLNode> points = document.nodesForXPath(QStringLiteral("./gpx/trk/trkseg/trkpt"));
    ASSERT_EQ(points.size(), 2);
    EXPECT_EQ(points.first().nodesForXPath(QStringLiteral("./extensions/gpxdata:hr")).size(), 1);
}

TEST(XMLDocument, InvalidExpressionsReportAnError)
{
    const XMLDocument document = XMLDocument::fromData(PlainGpx);
    Error error;
    EXPECT_TRUE(document.nodesForXPath(QStringLiteral("./gpx/[["), &error).isEmpty());
    EXPECT_EQ(error.domain(), XMLDocument::ErrorDomain);
    Error none;
    EXPECT_TRUE(document.nodesForXPath(QStringLiteral("./gpx/nothing"), &none).isEmpty());
    EXPECT_TRUE(none.isNull()) << "finding nothing is no error";
    // Non-node results (numbers, strings) select no nodes.
    EXPECT_TRUE(document.nodesForXPath(QStringLiteral("count(//wpt)"), &none).isEmpty());
}

TEST(XMLXPathQuery, BindsOnlyUnprefixedElementSteps)
{
    const std::pair<const char *, const char *> cases[] = {
        {"./gpx/wpt", "./p:gpx/p:wpt"},
        {".//trkpt", ".//p:trkpt"},
        {"//trkpt/name", "//p:trkpt/p:name"},
        {"./gpx/extensions/gpxdata:lap", "./p:gpx/p:extensions/gpxdata:lap"},
        {"./trk[name='a/b']/@lat", "./p:trk[name='a/b']/@lat"},
        {"../name/text()", "../p:name/text()"},
        {"child::wpt", "child::wpt"},
        {"wpt", "p:wpt"},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(XMLXPathQuery::bindingUnprefixedSteps(QString::fromUtf8(input), QStringLiteral("p")),
                  QString::fromUtf8(expected))
            << input;
    EXPECT_FALSE(XMLXPathQuery::bindingUnprefixedSteps(QStringLiteral("/gpx/wpt"), QStringLiteral("p")));
}

TEST(XMLDocument, ParsingMergesCdataDropsBlanksAndReportsTheLine)
{
    const XMLDocument document = XMLDocument::fromData(PlainGpx);
    ASSERT_TRUE(document);
    const XMLElement root = document.rootElement();
    EXPECT_EQ(root.name(), QStringLiteral("gpx"));
    // Blank text between elements is gone: the children are the three elements.
    EXPECT_EQ(root.childCount(), 3);
    const QList<XMLNode> cdata = document.nodesForXPath(QStringLiteral(".//trkpt[@lat='5']"));
    ASSERT_EQ(cdata.size(), 1);
    EXPECT_EQ(cdata.first().childAtIndex(0).kind(), XMLNode::Kind::Text);
    EXPECT_EQ(cdata.first().stringValue(), QStringLiteral("a<b"));

    Error error;
    EXPECT_FALSE(XMLDocument::fromData("<gpx>\n<wpt>\n</gpx>", &error));
    EXPECT_EQ(error.domain(), XMLDocument::ErrorDomain);
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("line 3"))) << error.localizedDescription().toStdString();
    EXPECT_FALSE(XMLDocument::fromData("", &error));
    EXPECT_FALSE(XMLDocument::fromFile(QStringLiteral("/nonexistent/file.gpx"), &error));
    EXPECT_EQ(error.code(), 260);
}

TEST(XMLDocument, TypedValuesOfNodes)
{
    const XMLDocument document = XMLDocument::fromData(PlainGpx);
    const XMLElement first = document.nodesForXPath(QStringLiteral("./gpx/wpt")).first().toElement();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.attributeValue(QStringLiteral("lat")), QStringLiteral("47.1"));
    EXPECT_TRUE(first.attributeValue(QStringLiteral("missing")).isNull());
    EXPECT_DOUBLE_EQ(first.attributeForName(QStringLiteral("lon")).doubleValue(), 8.5);
    EXPECT_EQ(first.elementsForName(QStringLiteral("name")).first().stringValue(), QStringLiteral("Gipfel & Hütte"));
    bool ok = false;
    EXPECT_DOUBLE_EQ(first.elementsForName(QStringLiteral("ele")).first().doubleValue(&ok), 2100.5);
    EXPECT_TRUE(ok);
    first.elementsForName(QStringLiteral("name")).first().integerValue(&ok);
    EXPECT_FALSE(ok);

    const XMLNode time = document.nodesForXPath(QStringLiteral("./gpx/wpt/time")).first();
    const auto date = time.dateValue();
    ASSERT_TRUE(date);
    EXPECT_DOUBLE_EQ(date->timeIntervalSince1970(), 1682935200.125);
    struct DateCase
    {
        const char *text;
        double since1970;
    };
    for (const DateCase &c : {DateCase{"2001-01-01T00:00:00Z", 978307200.0}, DateCase{" 2001-01-01T02:00:00+02:00 ", 978307200.0},
                              DateCase{"2001-01-01T00:00:00", 978307200.0}, DateCase{"2001-01-01T00:00:00.0005Z", 978307200.0005}}) {
        const auto parsed = XMLNode::elementWithName(QStringLiteral("t"), QString::fromUtf8(c.text)).dateValue();
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_NEAR(parsed->timeIntervalSince1970(), c.since1970, 1e-6) << c.text;
    }
    EXPECT_FALSE(XMLNode::elementWithName(QStringLiteral("t"), QStringLiteral("yesterday")).dateValue());
}

TEST(XMLDocument, ExternalEntitiesAndDefinitionsAreNeverRead)
{
    QTemporaryDir folder;
    const QString secret = folder.filePath(QStringLiteral("secret.txt"));
    const QString definitions = folder.filePath(QStringLiteral("definitions.dtd"));
    QFile file(secret);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("TOP-SECRET-LINE\n");
    file.close();
    QFile dtd(definitions);
    ASSERT_TRUE(dtd.open(QIODevice::WriteOnly));
    dtd.write("<!ENTITY leak \"TOP-SECRET-DTD\">\n");
    dtd.close();

    const QByteArray documents[] = {
        "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [ <!ENTITY s SYSTEM \"file://" + secret.toUtf8()
            + "\"> ]>\n<gpx><name>&s;</name></gpx>",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [ <!ENTITY % p SYSTEM \"file://" + definitions.toUtf8()
            + "\"> %p; ]>\n<gpx><name>&leak;</name></gpx>",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx SYSTEM \"file://" + definitions.toUtf8() + "\">\n<gpx><name>&leak;</name></gpx>",
    };
    for (const QByteArray &text : documents) {
        Error error;
        const XMLDocument document = XMLDocument::fromData(text, &error);
        if (!document)
            continue; // refusing the document is as safe as not reading the file
        EXPECT_FALSE(document.XMLString().contains(QStringLiteral("TOP-SECRET"))) << text.constData();
        for (const XMLNode &name : document.nodesForXPath(QStringLiteral("./gpx/name")))
            EXPECT_FALSE(name.stringValue().contains(QStringLiteral("TOP-SECRET"))) << text.constData();
    }
}

TEST(XMLDocument, EntityExpansionBombIsRefused)
{
    QByteArray text = "<?xml version=\"1.0\"?>\n<!DOCTYPE bomb [\n <!ENTITY e0 \"boom boom boom boom boom\">\n";
    for (int level = 1; level < 10; ++level) {
        text += " <!ENTITY e" + QByteArray::number(level) + " \"";
        for (int i = 0; i < 10; ++i)
            text += "&e" + QByteArray::number(level - 1) + ";";
        text += "\">\n";
    }
    text += "]>\n<bomb>&e9;</bomb>";
    Error error;
    const XMLDocument document = XMLDocument::fromData(text, &error);
    // Either refused, or kept unexpanded: never billions of characters.
    if (document) {
        EXPECT_LT(document.rootElement().stringValue().size(), 10 * 1024 * 1024);
    } else {
        EXPECT_EQ(error.domain(), XMLDocument::ErrorDomain);
    }
}

TEST(XMLDocument, BuildsAndWritesEscapedTrees)
{
    XMLElement root = XMLNode::elementWithName(QStringLiteral("gpx"));
    root.addNamespace(QString(), QStringLiteral("http://www.topografix.com/GPX/1/1"));
    root.addNamespace(QStringLiteral("gpxdata"), QStringLiteral("http://www.cluetrust.com/XML/GPXDATA/1/0"));
    root.addAttribute(XMLNode::attributeWithName(QStringLiteral("creator"), QStringLiteral("A & B <\"x\">")));
    XMLElement point = XMLNode::elementWithName(QStringLiteral("wpt"));
    point.addAttribute(XMLNode::attributeWithName(QStringLiteral("lat"), QStringLiteral("1")));
    point.addAttribute(XMLNode::attributeWithName(QStringLiteral("lat"), QStringLiteral("2")));
    point.addChild(XMLNode::elementWithName(QStringLiteral("name"), QStringLiteral("&amp; <Zürich>")));
    root.addChild(point);
    XMLElement extensions = root.addChild(XMLNode::elementWithName(QStringLiteral("extensions"))).toElement();
    extensions.addChild(XMLNode::elementWithName(QStringLiteral("gpxdata:lap"), QStringLiteral("1")));
    const XMLDocument document(root);

    const QByteArray compact = document.XMLData();
    EXPECT_EQ(compact.toStdString(),
              "<?xml version=\"1.0\"?>\n"
              "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" xmlns:gpxdata=\"http://www.cluetrust.com/XML/GPXDATA/1/0\""
              " creator=\"A &amp; B &lt;&quot;x&quot;&gt;\"><wpt lat=\"2\"><name>&amp;amp; &lt;Zürich&gt;</name></wpt>"
              "<extensions><gpxdata:lap>1</gpxdata:lap></extensions></gpx>\n");
    const QByteArray pretty = document.XMLData(XMLDocument::Layout::Pretty);
    EXPECT_TRUE(pretty.contains("\n  <wpt lat=\"2\">\n    <name>")) << pretty.constData();

    // What was written reads back to the same values, prefixes bound.
    for (const QByteArray &written : {compact, pretty}) {
        const XMLDocument reread = XMLDocument::fromData(written);
        ASSERT_TRUE(reread);
        EXPECT_EQ(reread.rootElement().attributeValue(QStringLiteral("creator")), QStringLiteral("A & B <\"x\">"));
        EXPECT_EQ(reread.nodesForXPath(QStringLiteral("./gpx/wpt/name")).first().stringValue(),
                  QStringLiteral("&amp; <Zürich>"));
        EXPECT_EQ(reread.nodesForXPath(QStringLiteral("./gpx/extensions/gpxdata:lap")).size(), 1);
    }
    // The built tree answers the same queries before it is written.
    EXPECT_EQ(document.nodesForXPath(QStringLiteral("./gpx/extensions/gpxdata:lap")).size(), 1);
}

TEST(XMLDocument, WrittenOutputIsWellFormedForXmllint)
{
    XMLElement root = XMLNode::elementWithName(QStringLiteral("kml"));
    root.addChild(XMLNode::elementWithName(QStringLiteral("name"), QStringLiteral("]]> & <!-- -->")));
    root.addChild(XMLNode::commentWithStringValue(QStringLiteral(" made by Moravel ")));
    root.addChild(XMLNode::textWithStringValue(QStringLiteral("tail <&>")));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("out.kml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(XMLDocument(root).XMLData());
    file.close();
    QProcess process;
    process.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(xmllint(path, QStringLiteral("string(/kml/name)")).toStdString(), "]]> & <!-- -->\n");
}

TEST(XMLDocument, NodesKeepTheirTreeAlive)
{
    XMLNode name;
    {
        const XMLDocument document = XMLDocument::fromData(PlainGpx);
        name = document.nodesForXPath(QStringLiteral("./gpx/trk/name")).first();
    }
    EXPECT_EQ(name.stringValue(), QStringLiteral("Runde"));
    EXPECT_EQ(name.parent().name(), QStringLiteral("trk"));
    EXPECT_EQ(name.XMLString(), QStringLiteral("<name>Runde</name>"));
}

TEST(XMLDocument, ChildrenAreRemovedAndInsertedAfterOthers)
{
    XMLDocument document = XMLDocument::fromString(
        QStringLiteral("<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" xmlns:mrv=\"urn:mrv\"><wpt/><rte/><trk/></gpx>"));
    XMLElement root = document.rootElement();
    XMLNode wayPoint = document.nodesForXPath(QStringLiteral("./gpx/wpt")).first();
    XMLElement extra = XMLNode::elementWithName(QStringLiteral("wpt"));
    extra.addChild(XMLNode::elementWithName(QStringLiteral("mrv:note"), QStringLiteral("second")));
    XMLNode inserted = wayPoint.insertNextSibling(extra);
    ASSERT_TRUE(inserted);
    EXPECT_EQ(inserted.parent(), XMLNode(root));
    // Names are bound in their new place: the default namespace and the root's prefix.
    EXPECT_EQ(inserted.URI(), QStringLiteral("http://www.topografix.com/GPX/1/1"));
    EXPECT_EQ(inserted.childAtIndex(0).URI(), QStringLiteral("urn:mrv"));
    EXPECT_EQ(document.nodesForXPath(QStringLiteral("./gpx/wpt")).size(), 2);

    XMLNode route = document.nodesForXPath(QStringLiteral("./gpx/rte")).first();
    route.detach();
    route.detach();
    EXPECT_TRUE(document.nodesForXPath(QStringLiteral("./gpx/rte")).isEmpty());
    // A handle of a removed node still reads; the tree frees it.
    EXPECT_EQ(route.localName(), QStringLiteral("rte"));
    EXPECT_FALSE(route.parent());
    EXPECT_EQ(document.XMLString(),
              QStringLiteral("<?xml version=\"1.0\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" "
                             "xmlns:mrv=\"urn:mrv\"><wpt/><wpt><mrv:note>second</mrv:note></wpt><trk/></gpx>\n"));
    EXPECT_FALSE(XMLNode().insertNextSibling(extra));
    // A document keeps one root element.
    EXPECT_FALSE(XMLNode(root).insertNextSibling(extra));
}

} // namespace
