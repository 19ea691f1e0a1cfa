/*
 * Reads typed values, attributes and tag contents from one workout lap, and builds elements that
 * are compared as XML text. The reading tests share the lap returned by lap() and do not change
 * it, so they can run in any order. Paths are relative to that lap and carry no prefix although
 * the sample declares a default namespace. Most readers answer a neutral value when nothing is
 * found; the tests also pin down where null, empty and zero differ.
 */
#include "XMLElement+HVKitCoreAdditions.h"
#include "XMLNode+HVKitCoreAdditions.h"

#include "OutputCapture.h"

#include "Platform/XML/XMLDocument.h"

#include <gtest/gtest.h>

using platform::XMLDocument;
using platform::XMLElement;
using platform::XMLNode;

namespace {

// A workout lap in a default namespace, read with unprefixed paths as the exchange readers do.
const char *const lapFixture = R"(<?xml version="1.0"?>
<TrainingCenterDatabase xmlns="http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2">
  <Lap StartTime="2026-03-01T08:00:00Z" Missing="">
    <TotalTimeSeconds> 3600.5
    </TotalTimeSeconds>
    <Calories>712</Calories>
    <Calories>713</Calories>
    <Duration>01:30:15</Duration>
    <Time>2026-03-01T09:00:00Z</Time>
    <Extensions><Speed unit="m/s">4.25</Speed></Extensions>
  </Lap>
</TrainingCenterDatabase>
)";

// The document is parsed on the first call and kept for the rest of the run. If the sample has no
// Lap, value(0) yields a default-constructed element instead of failing, which a test can detect
// with isNull().
XMLElement lap()
{
    static const XMLDocument document = XMLDocument::fromData(lapFixture);
    return document.rootElement().elementsForName("Lap").value(0);
}

TEST(XMLNodeHVKitCoreAdditions, TypedReadersOfAnXPath)
{
    const XMLElement node = lap();
    ASSERT_FALSE(node.isNull());
    using namespace HVKitCoreAdditions;
    // The source text has a leading blank and a trailing line end, both of which are trimmed.
    EXPECT_EQ(stringForXPath(node, "./TotalTimeSeconds"), "3600.5");
    EXPECT_EQ(doubleForXPath(node, "./TotalTimeSeconds"), 3600.5);
    EXPECT_EQ(numberForXPath(node, "./TotalTimeSeconds"), 3600.5);
    // Two Calories nodes match, 712 and 713, and the last one wins.
    EXPECT_EQ(intForXPath(node, "./Calories"), 713);
    // 4.25 is exact in single precision, so the comparison is not subject to rounding.
    EXPECT_EQ(floatForXPath(node, "./Extensions/Speed"), double(4.25f));
    // 01:30:15 is 3600 + 1800 + 15 = 5415 seconds.
    EXPECT_EQ(secondsForXPath(node, "./Duration"), 5415.0);
    ASSERT_TRUE(dateForXPath(node, "./Time").has_value());
    // The interval counts from the platform's reference date, so that offset is taken off the
    // seconds since 1970.
    EXPECT_EQ(timeIntervalForXPath(node, "./Time"), 1772355600.0 - platform::Date::referenceDateSince1970);
    EXPECT_TRUE(hasElementsForXPath(node, "./Extensions/Speed"));

    // A missing node reads as the neutral value.
    EXPECT_TRUE(stringForXPath(node, "./Nothing").isNull());
    EXPECT_FALSE(numberForXPath(node, "./Nothing").has_value());
    EXPECT_EQ(intForXPath(node, "./Nothing"), 0);
    EXPECT_EQ(floatForXPath(node, "./Nothing"), 0.0);
    // Zero is also the interval of the reference date itself, so only dateForXPath can show that a
    // date is missing.
    EXPECT_EQ(timeIntervalForXPath(node, "./Nothing"), 0.0);
    EXPECT_EQ(secondsForXPath(node, "./Nothing"), 0.0);
    EXPECT_FALSE(hasElementsForXPath(node, "./Nothing"));
    EXPECT_FALSE(dateForXPath(node, "./Calories").has_value());
}

TEST(XMLNodeHVKitCoreAdditions, AttributeReaders)
{
    const XMLElement node = lap();
    using namespace HVKitCoreAdditions;
    // An attribute that is present but empty reads as an empty string that is not null; one that
    // is not there reads as null. Comparing with "" alone would not separate the two.
    EXPECT_EQ(stringForAttribute(node, "Missing"), "");
    EXPECT_FALSE(stringForAttribute(node, "Missing").isNull());
    EXPECT_TRUE(stringForAttribute(node, "Absent").isNull());
    EXPECT_EQ(stringForAttribute(node, "unit", "./Extensions/Speed"), "m/s");
    EXPECT_TRUE(stringForAttribute(node, "unit", "./Extensions/Nothing").isNull());
    EXPECT_EQ(doubleForAttribute(node, "Absent"), 0.0);
    EXPECT_EQ(timeIntervalForAttribute(node, "StartTime"), 1772352000.0 - platform::Date::referenceDateSince1970);
    EXPECT_FALSE(dateForAttribute(node, "Absent").has_value());
    EXPECT_EQ(timeIntervalForAttribute(node, "Absent"), 0.0);
}

TEST(XMLNodeHVKitCoreAdditions, DoublesThroughAPointerOrABlock)
{
    const XMLElement node = lap();
    using namespace HVKitCoreAdditions;
    // Starting from -1, which the sample does not contain, shows whether the reader wrote to the
    // variable. On a missing node it returns false and leaves the variable alone.
    double value = -1;
    EXPECT_TRUE(getDoubleForXPath(node, "./Extensions/Speed", &value));
    EXPECT_EQ(value, 4.25);
    value = -1;
    EXPECT_FALSE(getDoubleForXPath(node, "./Nothing", &value));
    EXPECT_EQ(value, -1);

    int calls = 0;
    double seen = 0;
    platform::Error error;
    // The block form reports differently from the pointer form: it returns true even when no node
    // is found, and only the call count shows whether a value was delivered.
    EXPECT_TRUE(getDoubleForXPath(node, "./TotalTimeSeconds", &error, [&](double d) {
        ++calls;
        seen = d;
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, 3600.5);
    EXPECT_TRUE(getDoubleForXPath(node, "./Nothing", &error, [&](double) { ++calls; }));
    EXPECT_EQ(calls, 1);
    // An expression that does not evaluate finds no node: YES, without calling the block.
    EXPECT_TRUE(getDoubleForXPath(node, "./Bad[", &error, [&](double) { ++calls; }));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(error.isNull());

    OutputCapture capture;
    // A node is found but there is nowhere to store its value. The answer is still true, and only
    // the report on standard error tells of the null pointer.
    EXPECT_TRUE(getDoubleForXPath(node, "./Extensions/Speed", static_cast<double *>(nullptr)));
    EXPECT_TRUE(elementForXPath(node, QString()).isNull());
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for value != nil"));
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for xpath != nil"));
}

TEST(XMLNodeHVKitCoreAdditions, TagContentsOfTheNodeText)
{
    const XMLElement node = lap();
    using namespace HVKitCoreAdditions;
    // A nil XPath reads the receiver's own XML text.
    const XMLElement built = elementWithName("Lap", {XMLNode::elementWithName("Count", " 42 "),
                                                     XMLNode::elementWithName("Pace", "5.5")}, {});
    EXPECT_EQ(stringForTagInXPath(built, QString(), "Count"), "42");
    EXPECT_EQ(intForTagInXPath(built, QString(), "Count"), 42);
    EXPECT_EQ(doubleForTagInXPath(built, QString(), "Pace"), 5.5);
    EXPECT_EQ(doubleForTagInXPath(built, QString(), "None"), 0.0);
    // A path that finds nothing leaves no text to search, so the answer is 0.
    EXPECT_EQ(intForTagInXPath(node, "./Nothing", "Count"), 0);
    // With an XPath, the tag is looked for in the text of the node found there.
    EXPECT_EQ(stringForTagInXPath(node, ".", "Calories"), "712");
    // Speed is in that text, but its opening tag carries an attribute, and the lookup does not
    // find it.
    EXPECT_TRUE(stringForTagInXPath(node, ".", "Speed").isNull());
}

TEST(XMLNodeHVKitCoreAdditions, BuildsElementsWithChildrenAndAttributes)
{
    using namespace HVKitCoreAdditions;
    XMLElement element = elementWithName("wpt", {XMLNode::elementWithName("name", "Top")},
                                         {XMLNode::attributeWithName("lat", "47.5")});
    // The existing lat is overwritten in place and not added twice, and the number 8.25 is turned
    // into text. QVariantMap iterates by key, so lat comes before lon.
    setAttributesWithDictionary(element, QVariantMap{{"lon", 8.25}, {"lat", "47.6"}});
    EXPECT_EQ(element.XMLString(), "<wpt lat=\"47.6\" lon=\"8.25\"><name>Top</name></wpt>");
    EXPECT_EQ(doubleForAttribute(element, "lon"), 8.25);
}

} // namespace
