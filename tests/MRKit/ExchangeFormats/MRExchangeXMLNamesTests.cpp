// Element names as the exchange readers match them while they read event by event.

#include "MRExchangeXMLNames.h"

#include "Platform/XML/XMLDocument.h"
#include "Platform/XML/XMLStreamReader.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The steps that name each start element of the document, in document order, from a list of
// candidates.
QStringList matchedSteps(platform::XMLStreamReader &reader, const QList<QStringView> &steps)
{
    QStringList out;
    std::optional<MRExchangeXMLNames> names;
    while (reader.readNext() != platform::XMLStreamReader::Event::EndDocument) {
        if (reader.atEnd())
            return {QStringLiteral("invalid")};
        if (!reader.isStartElement())
            continue;
        if (!names)
            names.emplace(reader);
        QStringList matched;
        for (const QStringView step : steps)
            if (names->matches(reader, step))
                matched << step.toString();
        out << reader.name() + QStringLiteral(": ") + matched.join(u' ');
    }
    return out;
}

TEST(MRExchangeXMLNames, StepsNameElementsByTheRootsNamespaces)
{
    // The root's default namespace for steps without prefix, the root's prefixes for the others
    // whatever prefix the file writes; names beyond ASCII compare as characters.
    const QByteArray data = "<gpx xmlns=\"urn:gpx\" xmlns:gd=\"urn:data\">"
                            "<wpt/><gd:lap/><other:lap xmlns:other=\"urn:data\"/><lap xmlns=\"urn:else\"/>"
                            "<caf\xc3\xa9/><gd:caf\xc3\xa9/><pt/></gpx>";
    const QList<QStringView> steps = {u"gpx",     u"wpt",  u"lap",  u"gd:lap", u"x:lap", u"pt", u"d:lap", u"gd:ap",
                                      u"caf\u00e9", u"gd:caf\u00e9", u"cafe", u"caf\u00c3", u"caf\u00c3\u00a9"};
    const QStringList expected = {
        QStringLiteral("gpx: gpx"),          QStringLiteral("wpt: wpt"),
        QStringLiteral("gd:lap: gd:lap"),    QStringLiteral("other:lap: gd:lap"),
        QStringLiteral("lap: "),             QString::fromUtf8("caf\xc3\xa9: caf\xc3\xa9"),
        QString::fromUtf8("gd:caf\xc3\xa9: gd:caf\xc3\xa9"), QStringLiteral("pt: pt"),
    };
    platform::XMLStreamReader streamed(data);
    EXPECT_EQ(matchedSteps(streamed, steps), expected);
    const auto document = platform::XMLDocument::fromData(data);
    ASSERT_TRUE(document);
    platform::XMLStreamReader walked(document.documentNode());
    EXPECT_EQ(matchedSteps(walked, steps), expected);
}

} // namespace
