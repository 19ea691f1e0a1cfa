// Entities in the documents every XML reader of the platform takes: XMLDocument (libxml2), the
// pull reader over libxml2, the XML property-list reader and the XML store (both
// QXmlStreamReader).

#include "Store/StoreTestModels.h"
#include "TestSupport.h"

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Store/XMLStore.h"
#include "Platform/XML/XMLDocument.h"
#include "Platform/Foundation/XMLParser.h"
#include "Platform/XML/XMLStreamReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;

namespace {

QByteArray repeated(const QByteArray &piece, int times)
{
    return piece.repeated(times);
}

// A document with the declarations in its internal subset and the body where the reader
// expects text.
struct Hostile
{
    const char *name;
    QByteArray declarations; // inside <!DOCTYPE root [ ... ]>, or the whole DOCTYPE
    QByteArray body;
    const char *message; // in the error
    bool storeReadsIt = true; // whether the XML store's reader comes to that body
};

void PrintTo(const Hostile &c, std::ostream *out)
{
    *out << c.name;
}

QByteArray doctype(const Hostile &c, const char *root)
{
    if (c.declarations.startsWith("<!DOCTYPE"))
        return c.declarations;
    return "<!DOCTYPE " + QByteArray(root) + " [" + c.declarations + "]>\n";
}

QByteArray asGpx(const Hostile &c)
{
    return "<?xml version=\"1.0\"?>\n" + doctype(c, "gpx") + "<gpx><name>" + c.body + "</name></gpx>\n";
}

QByteArray asPropertyList(const Hostile &c)
{
    return "<?xml version=\"1.0\"?>\n" + doctype(c, "plist") + "<plist><string>" + c.body + "</string></plist>\n";
}

QByteArray asStore(const Hostile &c)
{
    return "<?xml version=\"1.0\"?>\n" + doctype(c, "store") + "<store type=\"XML\"><metadata>" + c.body
           + "</metadata></store>\n";
}

// Each expands to 60 MB or more from at most 100 KB, within QXmlStreamReader's own bound of
// 4096 characters for one reference.
const QByteArray FourThousand(4000, 'A');

std::vector<Hostile> hostileDocuments()
{
    return {
        {"OneEntityManyTimes", "<!ENTITY e \"" + FourThousand + "\">", repeated("&e;", 20000),
         "Entity \"e\" expands the document beyond"},
        {"InAnAttribute", "<!ENTITY e \"" + FourThousand + "\">", "<b a=\"" + repeated("&e;", 20000) + "\"/>",
         "Entity \"e\" expands the document beyond"},
        {"NestedEntities", "<!ENTITY b \"" + QByteArray(100, 'B') + "\"><!ENTITY a \"" + repeated("&b;", 40) + "\">",
         repeated("&a;", 20000), "Entity \"a\" expands the document beyond"},
        {"ParameterEntities", "<!ENTITY % p \"<!ENTITY x '" + FourThousand + "'>\">" + repeated("%p;", 20000), "text",
         "Entity \"p\" expands the document beyond"},
        {"AttributeDefault",
         "<!ENTITY e \"" + FourThousand + "\"><!ATTLIST b a CDATA \"" + repeated("&e;", 20000) + "\">", "<b/>",
         "Entity \"e\" expands the document beyond"},
        {"ExternalEntity", "<!ENTITY xxe SYSTEM \"file:///etc/hostname\">", "before&xxe;after",
         "Unresolved entity \"xxe\""},
        {"UndeclaredBehindAnExternalDefinition", "<!DOCTYPE root SYSTEM \"file:///nowhere/definitions.dtd\">\n",
         "before&leak;after", "Unresolved entity \"leak\"", false},
    };
}

constexpr qint64 MemoryBound = 32 * 1024 * 1024;

class XMLEntityRefusal : public ::testing::TestWithParam<Hostile>
{
};

TEST_P(XMLEntityRefusal, EveryReaderRefusesItInBoundedMemory)
{
    const Hostile &c = GetParam();
    Error error;
    qint64 growth = moraveltest::peakMemoryGrowth([&] {
        const XMLDocument document = XMLDocument::fromData(asGpx(c), &error);
        EXPECT_FALSE(document) << document.rootElement().stringValue().size();
    });
    EXPECT_EQ(error.domain(), XMLDocument::ErrorDomain);
    EXPECT_TRUE(error.description().contains(QString::fromUtf8(c.message))) << error.description().toStdString();
    EXPECT_GE(growth, 0);
    EXPECT_LT(growth, MemoryBound);

    // The pull reader gives no text at all before it stops.
    growth = moraveltest::peakMemoryGrowth([&] {
        XMLStreamReader reader(asGpx(c));
        while (!reader.atEnd())
            EXPECT_NE(reader.readNext(), XMLStreamReader::Event::Text) << reader.text().size();
        EXPECT_EQ(reader.event(), XMLStreamReader::Event::Invalid);
        EXPECT_TRUE(reader.error().description().contains(QString::fromUtf8(c.message)))
            << reader.error().description().toStdString();
    });
    EXPECT_LT(growth, MemoryBound);

    error = Error();
    growth = moraveltest::peakMemoryGrowth([&] { EXPECT_FALSE(PropertyList::read(asPropertyList(c), &error).isValid()); });
    EXPECT_TRUE(error.description().contains(QString::fromUtf8(c.message))) << error.description().toStdString();
    EXPECT_LT(growth, MemoryBound);

    if (!c.storeReadsIt)
        return;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("store.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(asStore(c));
    file.close();
    error = Error();
    growth = moraveltest::peakMemoryGrowth([&] {
        EXPECT_TRUE(XMLStore::metadataForFile(path, &error).isEmpty());
        auto stack = storetest::openStack(path, storetest::companyModel(), {}, PersistentStore::XMLStoreType);
        EXPECT_FALSE(stack);
        EXPECT_TRUE(stack.error.description().contains(QString::fromUtf8(c.message)))
            << stack.error.description().toStdString();
    });
    EXPECT_TRUE(error.description().contains(QString::fromUtf8(c.message))) << error.description().toStdString();
    EXPECT_LT(growth, MemoryBound);
}

INSTANTIATE_TEST_SUITE_P(XMLEntities, XMLEntityRefusal, ::testing::ValuesIn(hostileDocuments()),
                         [](const auto &info) { return std::string(info.param.name); });

// Entities that stay within the bound read as before, in every reader.
TEST(XMLEntities, SmallEntitiesStillExpand)
{
    const Hostile c{"Small", "<!ENTITY place \"Z\xC3\xBCrich\"><!ENTITY both \"&place; &amp; &place;\">",
                    "&both;: &#x41;&place;", nullptr};
    const QString expected = QStringLiteral("Z\u00fcrich & Z\u00fcrich: AZ\u00fcrich");
    Error error;
    const XMLDocument document = XMLDocument::fromData(asGpx(c), &error);
    ASSERT_TRUE(document) << error.description().toStdString();
    EXPECT_EQ(document.rootElement().stringValue(), expected);
    EXPECT_EQ(PropertyList::read(asPropertyList(c), &error).toString(), expected) << error.description().toStdString();
}

// The bound grows with the document: what a large document may expand to, a small one may not.
TEST(XMLEntities, TheBoundIsAMultipleOfTheDocumentWithAFloor)
{
    EXPECT_EQ(XMLParser::entityExpansionLimit(100), XMLParser::MinimumEntityExpansion);
    EXPECT_EQ(XMLParser::entityExpansionLimit(10 * 1024 * 1024), 10 * 1024 * 1024 * XMLParser::EntityExpansionPerByte);

    // 1000 references of 3000 bytes: 3 MB, under the floor.
    const QByteArray declarations = "<!ENTITY e \"" + QByteArray(3000, 'e') + "\">";
    Error error;
    const XMLDocument within = XMLDocument::fromData(asGpx({"", declarations, repeated("&e;", 1000), nullptr}), &error);
    ASSERT_TRUE(within) << error.description().toStdString();
    EXPECT_EQ(within.rootElement().stringValue().size(), 3000 * 1000);
    // 2000 of them, 6 MB: beyond, unless the document is large enough to allow it.
    EXPECT_FALSE(XMLDocument::fromData(asGpx({"", declarations, repeated("&e;", 2000), nullptr}), &error));
    const QByteArray padding = "<!--" + QByteArray(1024 * 1024, ' ') + "-->";
    EXPECT_TRUE(XMLDocument::fromData(asGpx({"", declarations, repeated("&e;", 2000) + padding, nullptr}), &error))
        << error.description().toStdString();
}

} // namespace
