/*
 * Reads values from a GPX sample by XPath and compares them with what the external xmllint tool
 * prints for the same file and path. The sample goes to a temporary file, which both the document
 * loader and xmllint open, so the expected strings do not come from the code under test. The other
 * cases parse the sample from memory and check conversions, answers for missing nodes and writing
 * back to text.
 */
#include "XMLDocument+HVKitGDataAdditions.h"
#include "XMLNode+HVKitCoreAdditions.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::XMLDocument;

namespace {

// Several matches per path with different values, so that reading the first instead of the
// last match shows; blanks and line ends around numbers.
const char *const trackFixture = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1">
  <trk>
    <name>First track</name>
    <trkseg>
      <trkpt lat="47.1" lon="8.1"><ele>401.5</ele><time>2026-01-01T10:00:00Z</time></trkpt>
      <trkpt lat="47.2" lon="8.2"><ele>402.25</ele><time>2026-01-01T10:00:05Z</time></trkpt>
      <trkpt lat="47.3" lon="8.3"><ele>
          403.75
        </ele><time>2026-01-01T10:00:10Z</time></trkpt>
    </trkseg>
  </trk>
  <trk>
    <name>Second track</name>
    <trkseg>
      <trkpt lat="46.9" lon="7.9"><ele>1</ele></trkpt>
      <trkpt lat="46.8" lon="7.8"><ele>2</ele></trkpt>
    </trkseg>
  </trk>
  <extensions><speed> 0.1 </speed><duration>1:02:03</duration></extensions>
</gpx>
)";

// What xmllint prints for the last node the XPath finds (one node per line for text nodes).
QString xmllintLastMatch(const QString &file, const QString &xpath)
{
    // Needs xmllint on the search path. If it does not start or finish, the marker returned is not
    // empty, so it passes the caller's emptiness check and then shows up in the failed comparison.
    QProcess xmllint;
    xmllint.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), xpath, file});
    if (!xmllint.waitForFinished(30000))
        return QStringLiteral("<xmllint did not finish>");
    // A text node that spans lines prints as several; blank lines are its white space.
    QStringList lines = QString::fromUtf8(xmllint.readAllStandardOutput()).split('\n');
    // The elevation 403.75 stands between line ends, so without this step the last line could be
    // blank instead of the number.
    lines.removeIf([](const QString &line) { return line.trimmed().isEmpty(); });
    return lines.isEmpty() ? QString() : lines.last();
}

TEST(XMLDocumentHVKitGDataAdditions, ReadsTheLastMatchAsXmllintShowsIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("track.gpx");
    {
        // The inner scope closes the file, which flushes it to disk before the loader and xmllint
        // read it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(trackFixture);
    }
    platform::Error error;
    const XMLDocument document = XMLDocument::fromFile(file, &error);
    ASSERT_FALSE(document.isNull()) << error.localizedDescription().toStdString();

    // A position such as trkpt[1] counts within each parent: the fifth path matches 401.5 and 1,
    // one per track, and the last match is 1.
    const QString paths[] = {
        "/gpx/trk/name/text()",
        "//trkpt/ele/text()",
        "/gpx/trk[1]/trkseg/trkpt/ele/text()",
        "//trkpt/time/text()",
        "//trk/trkseg/trkpt[1]/ele/text()",
    };
    for (const QString &path : paths) {
        const QString expected = xmllintLastMatch(file, path).trimmed();
        ASSERT_FALSE(expected.isEmpty()) << path.toStdString();
        EXPECT_EQ(HVKitGDataAdditions::stringForXPath(document, path), expected) << path.toStdString();
        // The node readers take the same node, relative to the root element.
        const QString relative = path.startsWith("//") ? "." + path : "." + path.mid(4);
        // Dropping the four characters of "/gpx" turns "/gpx/trk/name/text()" into
        // "./trk/name/text()", since the root is already the context node. "//trkpt" becomes
        // ".//trkpt", which stays below that node.
        EXPECT_EQ(HVKitCoreAdditions::stringForXPath(document.rootElement(), relative), expected)
            << relative.toStdString();
    }
    // The last point of the whole document is in the second track, with elevation 2. Limited to
    // the first track, the last one is 403.75, whose line ends must not disturb the conversion.
    EXPECT_EQ(HVKitGDataAdditions::doubleForXPath(document, "//trkpt/ele"), 2.0);
    EXPECT_EQ(HVKitGDataAdditions::doubleForXPath(document, "/gpx/trk[1]/trkseg/trkpt/ele"), 403.75);

    // Attributes: xmllint prints them as ` lat="46.8"`.
    const QString attribute = xmllintLastMatch(file, "//trkpt/@lat").trimmed();
    EXPECT_EQ(attribute, "lat=\"46.8\"");
    // The path picks the element and the name picks the attribute on it, so the last trkpt
    // supplies both 46.8 and 7.8.
    EXPECT_EQ(HVKitCoreAdditions::stringForAttribute(document.rootElement(), "lat", ".//trkpt"), "46.8");
    EXPECT_EQ(HVKitCoreAdditions::doubleForAttribute(document.rootElement(), "lon", ".//trkpt"), 7.8);
}

TEST(XMLDocumentHVKitGDataAdditions, TrimsConvertsAndAnswersNeutralValues)
{
    const XMLDocument document = XMLDocument::fromData(trackFixture);
    ASSERT_FALSE(document.isNull());

    EXPECT_EQ(HVKitGDataAdditions::stringForXPath(document, "/gpx/trk[1]/trkseg/trkpt[3]/ele"), "403.75");
    // The value passes through single precision: 0.1 rounded to a float and widened again is
    // 0.10000000149011612, while the double reader keeps 0.1.
    EXPECT_EQ(HVKitGDataAdditions::floatForXPath(document, "//speed"), 0.10000000149011612);
    EXPECT_EQ(HVKitGDataAdditions::doubleForXPath(document, "//speed"), 0.1);
    const auto date = HVKitGDataAdditions::dateForXPath(document, "/gpx/trk[1]//trkpt/time");
    ASSERT_TRUE(date.has_value());
    // This is 2026-01-01T10:00:10Z, the last time in the first track.
    EXPECT_EQ(date->timeIntervalSince1970(), 1767261610.0);
    EXPECT_TRUE(HVKitGDataAdditions::hasElementsForXPath(document, "//speed"));

    EXPECT_FALSE(HVKitGDataAdditions::hasElementsForXPath(document, "//missing"));
    // The string is null and not merely empty, whereas the number readers answer 0, which a real
    // value could also be. Use hasElementsForXPath to tell the two apart.
    EXPECT_TRUE(HVKitGDataAdditions::stringForXPath(document, "//missing").isNull());
    EXPECT_EQ(HVKitGDataAdditions::doubleForXPath(document, "//missing"), 0.0);
    EXPECT_EQ(HVKitGDataAdditions::floatForXPath(document, "//missing"), 0.0);
    EXPECT_FALSE(HVKitGDataAdditions::dateForXPath(document, "//missing").has_value());
    // The node exists here, but a track name does not parse as a date.
    EXPECT_FALSE(HVKitGDataAdditions::dateForXPath(document, "//name").has_value());

    // An expression that cannot be evaluated reports through the error only.
    platform::Error error;
    EXPECT_TRUE(HVKitGDataAdditions::stringForXPath(document, "//trkpt[", &error).isNull());
    EXPECT_FALSE(error.isNull());
}

TEST(XMLDocumentHVKitGDataAdditions, WritesTheDocumentAsText)
{
    const XMLDocument document = XMLDocument::fromData("<a><b x=\"1\">\xc3\xa4</b></a>");
    const QString text = HVKitGDataAdditions::XMLString(document);
    // The two bytes c3 a4 are one character in UTF-8. It must come back as itself, not as an
    // entity or as two characters.
    EXPECT_TRUE(text.contains(QString::fromUtf8("<b x=\"1\">\xc3\xa4</b>"))) << text.toStdString();
    // For this document, setting all sixteen low option bits gives the same bytes as the plain
    // call.
    EXPECT_EQ(HVKitGDataAdditions::XMLDataWithOptions(document, 0xffff), document.XMLData());
}

} // namespace
