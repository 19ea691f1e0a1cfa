/*
 * Covers small helpers for URLs, attributed text, dictionaries and XML, from plain value checks up
 * to loading documents over HTTP. The XML tests build a tree, write it to a temporary file, and
 * have it read both by a separate Python parser and by the loader under test. Loading is then
 * tried with external entities, unsupported schemes, a missing file, a local server and a refused
 * connection. Failures are expected to come back as an empty optional together with a filled
 * error.
 */
#include "AttributedString+MRKitAdditions.h"
#include "Dictionary+MRKitAdditions.h"
#include "Object+MRKitLegacy.h"
#include "URL+MRKitAdditions.h"
#include "XMLDocument+HVKitAdditions.h"
#include "XMLElement+HVKitAdditions.h"

#include "LocalHttpServer.h"
#include "Platform/Net/URLError.h"
#include "Platform/XML/XMLDocument.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

TEST(URLMRKitAdditions, ParentsParametersAndEscapes)
{
    EXPECT_EQ(MRKitAdditions::URLByDeletingLastPathComponent(QUrl(QStringLiteral("https://example.org/a/b"))),
              QUrl(QStringLiteral("https://example.org/a")));
    // A trailing slash does not count as a component of its own: b goes, and so does the slash
    // that would be left after a.
    EXPECT_EQ(MRKitAdditions::URLByDeletingLastPathComponent(QUrl(QStringLiteral("file:///tmp/a/b/"))),
              QUrl(QStringLiteral("file:///tmp/a")));

    // A parameter is replaced only where the query already has it: b=2 becomes b=5, but c is not
    // added. The query is rebuilt on the way, so the repeated a=1&a=1 comes back as a single a=1
    // even though c was asked for.
    const struct
    {
        const char *url;
        const char *parameter;
        const char *expected;
    } cases[] = {
        {"http://h/p?a=1&b=2", "b", "http://h/p?a=1&b=5"},
        {"http://h/p?a=1&b=2", "c", "http://h/p?a=1&b=2"},
        {"http://h/p?a=1&a=1", "c", "http://h/p?a=1"},
        {"http://h/p", "a", "http://h/p"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MRKitAdditions::urlWithValue(QUrl(QString::fromLatin1(c.url)), QStringLiteral("5"),
                                               QString::fromLatin1(c.parameter)),
                  QUrl(QString::fromLatin1(c.expected)))
            << c.url << " " << c.parameter;

    // Colon, slash, question mark and ampersand are escaped, while the equals sign stays as it is.
    EXPECT_EQ(MRKitAdditions::absoluteStringWithURLEncoding(QUrl(QStringLiteral("http://h/p?a=1&b=2"))),
              QStringLiteral("http%3A%2F%2Fh%2Fp%3Fa=1%26b=2"));
    // Only the path part is kept, whatever the scheme, so a web address gives /c without its host.
    EXPECT_EQ(MRKitAdditions::pathsForURLs({QUrl::fromLocalFile(QStringLiteral("/a/b.gpx")), QUrl(QStringLiteral("http://h/c"))}),
              (QStringList{"/a/b.gpx", "/c"}));
}

TEST(AttributedStringMRKitAdditions, LinkTextAndAppend)
{
    platform::AttributedString text =
        NSMutableAttributedStringAdditions::attributedStringWithURL(QStringLiteral("Map"), QUrl(QStringLiteral("https://h/x")));
    // Index 2 is the last character of "Map", so the link covers the whole text. Its value is
    // expected as a string, not as a QUrl.
    EXPECT_EQ(text.attributeAtIndex(platform::AttributedString::LinkAttributeName, 2), QVariant(QStringLiteral("https://h/x")));
    EXPECT_EQ(text.attributeAtIndex(platform::AttributedString::UnderlineStyleAttributeName, 0).toInt(), 1);
    NSMutableAttributedStringAdditions::appendString(text, QStringLiteral(" here"));
    EXPECT_EQ(text.string(), QStringLiteral("Map here"));
    // Index 5 lies in the appended " here": text added behind a link must not become part of it.
    EXPECT_FALSE(text.attributeAtIndex(platform::AttributedString::LinkAttributeName, 5).isValid());
}

TEST(DictionaryMRKitAdditions, CopiesOneEntryAndLocksTheTwins)
{
    QVariantMap receiver{{"x", 1}};
    // The last argument is the source. If it lacks the key, the receiver stays as it was and no
    // empty entry is made for y.
    MRKitAdditions::addObjectForKey(receiver, QStringLiteral("y"), {});
    MRKitAdditions::addObjectForKey(receiver, QStringLiteral("y"), {{"z", 3}});
    EXPECT_EQ(receiver, (QVariantMap{{"x", 1}}));
    MRKitAdditions::addObjectForKey(receiver, QStringLiteral("z"), {{"z", 3}});
    EXPECT_EQ(receiver.value(QStringLiteral("z")), QVariant(3));

    // Four threads write 500 keys each while also reading and counting. Every key holds its thread
    // and its index, so none overwrites another and a lost write shows up as a count below 2000.
    HVLockedDictionary dictionary;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, because the loop goes on changing t while the
        // threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                MRKitAdditions::t_setObject(dictionary, i, QStringLiteral("%1-%2").arg(t).arg(i));
                MRKitAdditions::t_objectForKey(dictionary, QStringLiteral("0-0"));
                MRKitAdditions::t_count(dictionary);
            }
        });
    }
    // All writers must be finished before the count is checked and before the dictionary and the
    // vector go out of scope.
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(MRKitAdditions::t_count(dictionary), 2000);
    MRKitAdditions::t_removeObjectForKey(dictionary, QStringLiteral("0-0"));
    MRKitAdditions::t_addEntriesFromDictionary(dictionary, {{"extra", true}});
    // One key removed and one new key added: 2000 - 1 + 1.
    EXPECT_EQ(MRKitAdditions::t_allKeys(dictionary).size(), 2000);
    EXPECT_EQ(MRKitAdditions::t_allValues(dictionary).size(), 2000);
    MRKitAdditions::t_removeAllObjects(dictionary);
    EXPECT_EQ(MRKitAdditions::t_count(dictionary), 0);
    // Both calls hand back the very pointer they were given.
    EXPECT_EQ(MRKitLegacy::retain_env(&dictionary), &dictionary);
    EXPECT_EQ(MRKitLegacy::autorelease_env(&dictionary), &dictionary);
}

TEST(XMLElementHVKitAdditions, BuildsADocumentThatLxmlReads)
{
    // Children are added in the order the Python check expects. The value types pick different
    // overloads, each with its own text form.
    platform::XMLElement root = HVKitAdditions::xmlElementWithName(QStringLiteral("workout"));
    HVKitAdditions::addChildWithName(root, QStringLiteral("name"), QStringLiteral("Run & <fun>"));
    HVKitAdditions::addChildWithName(root, QStringLiteral("distance"), 1.5);
    HVKitAdditions::addChildWithName(root, QStringLiteral("laps"), qint32(-3));
    // The number is an interval in seconds from the start of 2001, so 0.0 has to be written as
    // that first moment in UTC.
    HVKitAdditions::addChildWithNameTimeIntervalValue(root, QStringLiteral("start"), 0.0);
    // The onValue variants add nothing for a null string, an empty string or an empty optional;
    // neither "empty" nor "never" may appear in the tag list checked below.
    EXPECT_FALSE(HVKitAdditions::onValueAddChildWithName(root, QStringLiteral("empty"), QString()).has_value());
    EXPECT_FALSE(HVKitAdditions::onValueAddChildWithName(root, QStringLiteral("empty"), QStringLiteral("")).has_value());
    EXPECT_FALSE(HVKitAdditions::onValueAddChildWithName(root, QStringLiteral("never"), std::optional<platform::Date>()).has_value());
    // With two names the value goes into a nested element, heartRate/Value, but the outer element
    // is the one returned.
    const platform::XMLElement outer =
        HVKitAdditions::addChildWithName(root, QStringLiteral("heartRate"), QStringLiteral("Value"), qint32(150));
    EXPECT_EQ(outer.name(), QStringLiteral("heartRate"));
    HVKitAdditions::addChildWithName(root, QStringLiteral("notes"));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("workout.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(platform::XMLDocument(root).XMLData(platform::XMLDocument::Layout::Pretty));
    // Closing writes out what is still buffered; Python and the loader open the same path
    // afterwards.
    file.close();

    // A parser independent of the code under test checks tags, order and text. "Run & <fun>" must
    // come back unescaped and 1.5 must have been written with six decimals. A failed assert ends
    // Python with a non-zero exit code.
    const QString check = QStringLiteral(
        "import sys\n"
        "from lxml import etree\n"
        "root = etree.parse(sys.argv[1], etree.XMLParser(resolve_entities=False, no_network=True)).getroot()\n"
        "assert root.tag == 'workout'\n"
        "assert [c.tag for c in root] == ['name', 'distance', 'laps', 'start', 'heartRate', 'notes'], [c.tag for c in root]\n"
        "assert root.findtext('name') == 'Run & <fun>'\n"
        "assert root.findtext('distance') == '1.500000'\n"
        "assert root.findtext('laps') == '-3'\n"
        "assert root.findtext('start').startswith('2001-01-01T00:00:00')\n"
        "assert root.findtext('heartRate/Value') == '150'\n");
    QProcess python;
    // Python prints its traceback to standard error; merging the channels lets readAll put it into
    // the failure message.
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), check, path});
    // False if the interpreter cannot be started or is still running after 30 seconds; the exit
    // code means something only after this.
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAll().constData();

    platform::Error error;
    const auto read = HVKitAdditions::initWithContentsOfURL(QUrl::fromLocalFile(path), 0, &error);
    ASSERT_TRUE(read.has_value()) << qPrintable(error.localizedDescription());
    EXPECT_EQ(read->rootElement().elementsForName(QStringLiteral("laps")).value(0).stringValue(), QStringLiteral("-3"));
}

// The child answered is the one in the tree: what is added to it is part of the document.
TEST(XMLElementHVKitAdditions, TheAnsweredChildIsTheOneInTheTree)
{
    platform::XMLElement root = HVKitAdditions::xmlElementWithName(QStringLiteral("trkseg"));
    platform::XMLElement point = HVKitAdditions::addChildWithName(root, QStringLiteral("trkpt"));
    // Both the attribute and the nested elements are added through the returned handles and not
    // through root, so they appear in root's text only if the handles refer to the tree itself and
    // not to copies.
    point.addAttribute(platform::XMLNode::attributeWithName(QStringLiteral("lat"), QStringLiteral("47")));
    // Here a null string still creates the element, unlike with the onValue variants.
    platform::XMLElement extensions = HVKitAdditions::addChildWithName(point, QStringLiteral("extensions"), QString());
    HVKitAdditions::addChildWithName(extensions, QStringLiteral("note"), QStringLiteral("x"));
    EXPECT_EQ(point.parent(), platform::XMLNode(root));
    EXPECT_EQ(root.XMLString(), QStringLiteral("<trkseg><trkpt lat=\"47\"><extensions><note>x</note></extensions></trkpt></trkseg>"));
}

TEST(XMLDocumentHVKitAdditions, RefusesOtherSchemesAndNeverLoadsExternalEntities)
{
    QTemporaryDir folder;
    const QString secret = folder.filePath(QStringLiteral("secret.txt"));
    QFile secretFile(secret);
    ASSERT_TRUE(secretFile.open(QIODevice::WriteOnly));
    secretFile.write("classified");
    secretFile.close();
    const QString path = folder.filePath(QStringLiteral("entity.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The document's only text is the entity e, which points at the other file, so loading it
    // would put "classified" into the root element.
    file.write(QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e SYSTEM \"file://%1\">]><r>&e;</r>")
                   .arg(secret)
                   .toUtf8());
    file.close();
    platform::Error error;
    const auto document = HVKitAdditions::initWithContentsOfURL(QUrl::fromLocalFile(path), 2 /* entity substitution */, &error);
    // Two outcomes are accepted: the document is refused, or it is read without the other file's
    // text.
    EXPECT_TRUE(!document || !document->XMLString().contains(QStringLiteral("classified")));

    // Each scheme must be refused with the same code. A fresh error object per round keeps one
    // result from standing in for the next.
    for (const char *address : {"ftp://example.org/doc.xml", "data:text/xml,<r/>", "qrc:/doc.xml"}) {
        platform::Error refused;
        EXPECT_FALSE(HVKitAdditions::initWithContentsOfURL(QUrl(QString::fromLatin1(address)), 0, &refused).has_value());
        EXPECT_EQ(refused.code(), HVKitAdditions::XMLDocumentUnsupportedURLError) << address;
    }
    platform::Error missing;
    EXPECT_FALSE(HVKitAdditions::initWithContentsOfURL(QUrl::fromLocalFile(folder.filePath(QStringLiteral("none.xml"))), 0, &missing)
                     .has_value());
    EXPECT_TRUE(missing);
}

// The load blocks its caller, so it runs on a thread of its own while this thread's event loop
// lets the local server answer.
std::optional<platform::XMLDocument> loadWhileServing(const QString &address, platform::Error *error)
{
    // std::launch::async is needed: a deferred task would not start while the loop below polls,
    // and the loop would not end. Capturing by reference is sound because the function does not
    // return before the task is done.
    auto load = std::async(std::launch::async, [&] { return HVKitAdditions::initWithContentsOfURL(QUrl(address), 0, error); });
    // Waits at most 5 ms at a time and then handles events; calling get() at once would stop the
    // event loop that the server on this thread needs.
    while (load.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return load.get();
}

TEST(XMLDocumentHVKitAdditions, ReadsWebAddressesAndTurnsErrorPagesIntoErrors)
{
    LocalHttpServer server;
    server.setPage(QStringLiteral("/doc.xml"), "<?xml version=\"1.0\"?><gpx><name>Loop</name></gpx>");
    LocalHttpServer::Route missing;
    missing.status = 404;
    // This page is well-formed and would parse as XML, so only the status can turn it into an
    // error.
    missing.body = "<html><head><title>404 Not Found</title></head></html>";
    server.setRoute(QStringLiteral("/gone.xml"), missing);

    platform::Error error;
    const auto document = loadWhileServing(server.address(QStringLiteral("/doc.xml")), &error);
    ASSERT_TRUE(document.has_value()) << qPrintable(error.description());
    EXPECT_EQ(document->rootElement().elementsForName(QStringLiteral("name")).value(0).stringValue(), QStringLiteral("Loop"));

    platform::Error notFound;
    EXPECT_FALSE(loadWhileServing(server.address(QStringLiteral("/gone.xml")), &notFound).has_value());
    EXPECT_EQ(notFound.domain(), platform::Error::UrlDomain);
    EXPECT_EQ(notFound.code(), platform::URLError::BadServerResponse);
    // The HTTP status travels in the user info, while the code only says that the server's answer
    // was bad.
    EXPECT_EQ(notFound.userInfo().value(QStringLiteral("statusCode")).toInt(), 404);

    platform::Error refused;
    // Nothing is expected to listen on this local port, so the connection itself fails and no HTTP
    // status is involved.
    EXPECT_FALSE(loadWhileServing(QStringLiteral("http://127.0.0.1:9/doc.xml"), &refused).has_value());
    EXPECT_EQ(refused.domain(), platform::Error::UrlDomain);
    EXPECT_EQ(refused.code(), platform::URLError::CannotConnectToHost);
}

} // namespace
