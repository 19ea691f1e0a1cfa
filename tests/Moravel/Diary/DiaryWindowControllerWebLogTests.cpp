// The diary's web log: the site written from the public entries (checked by lxml, feedparser
// and xmllint), hostile text kept as text, and publishing to a local FTP server with the blog
// ping on a local HTTP server.

#include "DiaryTestSupport.h"

#include "../GeoViewPackage/UrlOpeningRecorder.h"
#include "Converter/MRWebUpload.h"
#include "Diary/WebLogMarkup.h"
#include "Diary/WebLogPublishSheet.h"
#include "LocalFTPServer.h"
#include "LocalHttpServer.h"
#include "MRRoute.h"
#include "MRTrackPoint.h"
#include "OutputCapture.h"
#include "ShotSupport.h"
#include "String+MRKitAdditions.h"
#include "TestSupport.h"
#include "UXDispatchingAlertView.h"

#include "Platform/Foundation/SecretStore.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QProgressBar>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTabWidget>

using namespace diarytest;

namespace DiaryWindowControllerWebLogTests {

using moraveltest::runMainLoopUntil;

// The scripts passed to this interpreter import lxml and feedparser, so both must be installed for
// it.
const QString Python = QStringLiteral("/usr/bin/python3");

// A file that can't be opened gives the marker "<missing>" instead of empty bytes, so comparing it
// with a file that exists but is empty still fails.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Runs a checker; answers its output, with the exit status in front when it failed.
QString run(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!input.isEmpty())
        process.write(input);
    // Closing the channel gives the checker its end of input. One that reads standard input would
    // otherwise wait for more until the 60 s below run out.
    process.closeWriteChannel();
    // waitForFinished also answers false for a program that could not be started, so a checker
    // that isn't installed ends up here too.
    if (!process.waitForFinished(60000))
        return QStringLiteral("timed out");
    // Standard error follows standard output in the same text, so a check that expects an empty
    // answer also demands that the checker gave no warnings.
    const QString output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("exit %1: %2").arg(process.exitCode()).arg(output);
    // Trimming drops the newline after the last print, so ten printed lines split into ten strings
    // and not eleven, and a silent checker gives an empty string.
    return output.trimmed();
}

// Five points in a straight line from 46.000, 7.000 to 46.004, 7.002, climbing from 400 to 440.
// The middle one, i = 2, lies at 46.002, 7.001, which is where the tests get the expected midpoint
// "46.002000, 7.001000". Changing the steps or the number of points changes that text.
std::shared_ptr<MRRoute> lakeLoop()
{
    MRTrack::TrackPoints points;
    for (int i = 0; i < 5; ++i) {
        GeoPoint p = HVZeroGeoPoint;
        p.lat = 46.0 + 0.001 * i;
        p.lon = 7.0 + 0.0005 * i;
        p.alt = 400 + 10 * i;
        points.append(MRTrackPoint::trackPointWithGeoPosition(p));
    }
    auto route = MRRoute::routeWithTrackPoints(points);
    route->setIdentifier(QStringLiteral("route-lake"));
    route->setName(QStringLiteral("Lake loop"));
    return route;
}

// Every setting that these tests write or depend on. The fixture removes them before and after
// each test, so a new test that sets another key has to add it here, or its value carries over
// into the tests that follow.
const QStringList WeblogDefaults = {
    DiaryWindowController::WeblogTitleKey,        DiaryWindowController::WeblogSubtitleKey,
    DiaryWindowController::WeblogDescriptionKey,  DiaryWindowController::WeblogCustomStyleLocationKey,
    DiaryWindowController::PublishServerPathKey,  DiaryWindowController::PublishAccountKey,
    DiaryWindowController::PublishPasswordKey,    DiaryWindowController::PublishSiteURLKey,
    DiaryWindowController::BlogPingBaseAddressKey, MRWebUpload::AllowsPlainFTPDefaultsKey,
};

// Replaces what the whole process shares (the handlers for opened addresses, the secret store, the
// web log's defaults) for the length of one test, so that a test neither opens a browser nor reads
// settings left by another.
class WebLog : public DiaryTest
{
protected:
    void SetUp() override
    {
        DiaryTest::SetUp();
        for (const QString &key : WeblogDefaults)
            platform::UserDefaults::standard().removeObjectForKey(key);
        // Pages the diary opens through QDesktopServices go to the recorder's openUrl slot instead
        // of a browser. Only these two schemes are redirected: file for the preview, http for the
        // published site.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &opened, "openUrl");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "openUrl");
        // The fixture keeps its own pointer to the store as well, so a test can read back which
        // password the publish sheet put there.
        secrets = std::make_shared<platform::MemorySecretStore>();
        platform::SecretStore::setShared(secrets);
    }
    void TearDown() override
    {
        // Hides dialogs that a test left open, such as an alert it never looked for. The publish
        // sheet is passed over here. This has to come before the base class's TearDown, because it
        // still asks the window for its sheet.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible() && dialog != window->publishSheet())
                dialog->hide();
        DiaryTest::TearDown();
        // Removed only after the base class has torn down, so that an address opened during that
        // step still goes to the recorder.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        platform::SecretStore::setShared(nullptr);
        for (const QString &key : WeblogDefaults)
            platform::UserDefaults::standard().removeObjectForKey(key);
        // The shared instance outlives the test. Without this it would keep the certificate path
        // of a local server that is gone by the next test.
        MRWebUpload::sharedInstance()->setTrustedCertificatesPath(QString());
    }

    // A public entry with the comment, dated days before the first of May 2024.
    std::shared_ptr<ASActivity> publicEntry(const QString &comment, int day = 1)
    {
        // The day of May 2024, padded to two digits: 2 gives 2024-05-02T08:00:00. A larger day is
        // therefore a later entry, and the order of the entries in the feed follows from that.
        const auto e = entry(at(QStringLiteral("2024-05-%1T08:00:00").arg(day, 2, 10, QLatin1Char('0'))));
        e->setComment(comment);
        // Only entries marked public go into the web log; NothingToPublishWarnsAndWritesNoPage
        // clears this mark again to leave nothing to export.
        e->setAnnotationsArePublic(true);
        return e;
    }

    // The alert that says the text, once the main task queue has put it up; nullptr when none.
    QDialog *alertShowing(const QString &text)
    {
        QDialog *alert = nullptr;
        // The alert's own labels only: an alert on the sheet is the sheet's child, and the sheet
        // must not be taken for it.
        const auto find = [&text]() -> QDialog * {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QDialog *>(widget);
                if (!dialog || !dialog->isVisible())
                    continue;
                for (const QLabel *label : dialog->findChildren<QLabel *>())
                    if (label->window() == dialog && label->text().contains(text))
                        return dialog;
            }
            return nullptr;
        };
        // The loop's own answer is ignored, since the captured pointer already tells whether the
        // alert came. Each turn also moves the test clock on by 0.2 s, so work that waits for a
        // time becomes due.
        runMainLoopUntil([&] {
            advance(0.2);
            return (alert = find()) != nullptr;
        });
        // The search takes visible dialogs only, so hiding this one keeps a later call from
        // finding the same alert again. It is hidden and not deleted here, and a caller may still
        // read its labels afterwards.
        if (alert)
            alert->hide();
        return alert;
    }

    // Of use only once an export has set the folder. With an empty folder name QDir means the
    // current directory, so a test that may run without an export has to check for the empty name
    // first.
    QString exported(const QString &name) const { return QDir(window->weblogExportFolder()).filePath(name); }

    // The URL is the address the page will have on the web. The feed's link, the feed's own
    // address and the map links are built from it, while the files themselves go to the local
    // export folder.
    bool exportFor(const QString &url, platform::Error *error = nullptr)
    {
        return window->exportBlogEntriesForRemoteURL(QUrl(url), error);
    }

    UrlOpeningRecorder opened;
    std::shared_ptr<platform::MemorySecretStore> secrets;
};

TEST(WebLogText, Base24AndPictureSizes)
{
    // The lowest digit comes first, with A for 0, C for 1 and 9 for 23. So 24 = 0 + 1 * 24 gives
    // "AC", 25 = 1 + 1 * 24 gives "CC" and 576 = 1 * 24 * 24 gives "AAC". Zero has no digits at
    // all and gives an empty string.
    const std::pair<std::uint64_t, const char *> digits[] = {{0, ""}, {23, "9"}, {24, "AC"}, {25, "CC"}, {24 * 24, "AAC"}};
    for (const auto &[value, text] : digits)
        EXPECT_EQ(MRKitAdditions::stringAsBase24ForInteger(value), QString::fromLatin1(text)) << value;

    struct Case
    {
        QSize picture;
        double scale;
        QSize reduced;
    };
    // The longer side becomes 150 / scale and the other keeps the ratio: 300 x 200 at scale 2
    // gives 75 x 50. Smaller pictures are enlarged, 100 x 100 to 150 x 150. A zero side or a zero
    // scale gives the invalid QSize, which is -1 x -1 and not 0 x 0.
    const Case cases[] = {
        {{300, 200}, 2, {75, 50}}, {{200, 300}, 2, {50, 75}}, {{300, 200}, 1, {150, 100}},
        {{100, 100}, 1, {150, 150}}, {{0, 200}, 1, {}},        {{300, 200}, 0, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DiaryWindowController::reducedWeblogPictureSize(c.picture, c.scale), c.reduced)
            << c.picture.width() << "x" << c.picture.height() << "@" << c.scale;
}

TEST(WebLogText, PlaceholdersAreFilledOnceAndValuesStayText)
{
    using WebLogMarkup::filled;
    const QList<WebLogMarkup::Placeholder> placeholders = {
        {QStringLiteral("@a@"), QStringLiteral("@b@ & <i>")},
        {QStringLiteral("@b@"), QStringLiteral("B")},
    };
    // The text is filled in a single pass: the "@b@" that arrives with the value of @a@ stays as
    // it is, while the template's own @b@ becomes B. Values go in unescaped, as "& <i>" shows, so
    // escaping has to be done before a value is handed over.
    EXPECT_EQ(filled(QStringLiteral("[@a@|@b@|@a@]"), placeholders), QStringLiteral("[@b@ & <i>|B|@b@ & <i>]"));
    EXPECT_EQ(WebLogMarkup::escaped(QStringLiteral("<a href=\"x\">'&'</a>")),
              QStringLiteral("&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;"));
    // "\r\n" counts as one line end and gives one break, not two. The markup in the comment is
    // escaped, while the breaks added for its line ends stay real tags.
    EXPECT_EQ(WebLogMarkup::htmlForComment(QStringLiteral("one <b>\r\ntwo\nthree")),
              QStringLiteral("one &lt;b&gt;<br />two<br />three"));

    // Accepted are http, https and relative locations. Other schemes and the empty string are
    // refused.
    const std::pair<const char *, bool> styles[] = {
        {"https://cdn.example.org/blog.css", true}, {"http://example.org/a.css", true}, {"css/blog.css", true},
        {"javascript:alert(1)", false},             {"data:text/css,body{}", false},    {"", false},
        {"file:///etc/passwd", false},
    };
    for (const auto &[location, acceptable] : styles)
        EXPECT_EQ(WebLogMarkup::isAcceptableStyleLocation(QString::fromLatin1(location)), acceptable) << location;
}

TEST(WebLogText, ServerPathsAndThePingRequest)
{
    // A nullptr here stands for a null QString. A server without a folder, with or without the
    // closing slash, has a null sub-path, and an empty path gives null for both parts.
    const std::tuple<const char *, const char *, const char *> paths[] = {
        {"ftp://ftp.example.org/public/html", "ftp.example.org", "public/html"},
        {"ftp.example.org", "ftp.example.org", nullptr},
        {"ftp.example.org/", "ftp.example.org", nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto &[path, server, subPath] : paths) {
        const auto [foundServer, foundSubPath] = DiaryWindowController::serverAndSubPathForServerPath(QString::fromLatin1(path));
        EXPECT_EQ(foundServer, server ? QString::fromLatin1(server) : QString()) << path;
        // QString compares null and empty as equal, so the comparison below can't tell them apart
        // and the null state is checked on its own.
        EXPECT_EQ(foundSubPath.isNull(), subPath == nullptr) << path;
        EXPECT_EQ(foundSubPath, subPath ? QString::fromLatin1(subPath) : QString()) << path;
    }

    // The title and both addresses contain an ampersand. Inside a value it has to arrive as %26,
    // because a bare one would end the parameter and start another.
    const QUrl ping = DiaryWindowController::blogPingURL(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("Runs & Rides"),
                                                        QUrl(QStringLiteral("http://example.org/a&b/moravel/weblog.html")),
                                                        QUrl(QStringLiteral("http://example.org/a&b/moravel/weblog.xml")));
    EXPECT_EQ(ping.path(), QStringLiteral("/ping/"));
    // The default form of query() may decode some escapes for reading, so the fully encoded form
    // is asked for and compared.
    const QString query = ping.query(QUrl::FullyEncoded);
    EXPECT_TRUE(query.startsWith(QStringLiteral("title=Runs%20%26%20Rides&blogurl=http%3A%2F%2Fexample.org%2Fa%26b%2Fmoravel%2Fweblog.html"
                                                "&rssurl=http%3A%2F%2Fexample.org%2Fa%26b%2Fmoravel%2Fweblog.xml&chk_weblogscom=on")))
        << query.toStdString();
    // Only the first directory and the last two are checked, which leaves the list between them
    // free to change.
    EXPECT_TRUE(query.endsWith(QStringLiteral("&chk_newsisfree=on&chk_topicexchange=on"))) << query.toStdString();
}

TEST_F(WebLog, TheSiteIsValidAndHostileTextStaysText)
{
    platform::UserDefaults::standard().setObject(QStringLiteral("Trail & <Error>"), DiaryWindowController::WeblogTitleKey);
    platform::UserDefaults::standard().setObject(QStringLiteral("Say \"hi\" & bye"), DiaryWindowController::WeblogDescriptionKey);
    // This location isn't acceptable for a style sheet, so the page is expected to link the
    // exported blog-styles.css instead.
    platform::UserDefaults::standard().setObject(QStringLiteral("javascript:alert(1)"),
                                                 DiaryWindowController::WeblogCustomStyleLocationKey);
    // The comment carries a script tag, an ampersand and names written like the template's
    // placeholders. All of it has to come out as plain text, and the one line end as one break.
    // Day 2 makes this the later of the two entries.
    const auto hostile = publicEntry(QStringLiteral("<script>alert(1)</script> & @weblog-entry-guid@ @weblog-profile@\nsecond line"), 2);
    hostile->setValueForKey(QStringLiteral("Run \"&\" <b>"), QStringLiteral("title"));
    hostile->setRoute(lakeLoop());
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    hostile->setImage(picture);
    const auto plain = publicEntry(QStringLiteral("Easy run"), 1);
    ASSERT_TRUE(context->save());

    platform::Error error;
    ASSERT_TRUE(exportFor(QStringLiteral("http://example.org/~walker/moravel/weblog.html"), &error))
        << error.localizedDescription().toStdString();
    const QString folder = window->weblogExportFolder();
    // The export goes to a folder other than the fixed /tmp/moravel, with every permission bit for
    // group and others clear: Permissions() is the empty set.
    EXPECT_NE(folder, QStringLiteral("/tmp/moravel"));
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                 | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());

    const QString id = DiaryWindowController::encodedBlogEntryIdentifier(hostile);
    ASSERT_FALSE(id.isEmpty());
    // Asking twice has to give the same identifier, since it names the entry's files, appears in
    // the page's links and is the entry's id in the feed. Two entries must not share one.
    EXPECT_EQ(DiaryWindowController::encodedBlogEntryIdentifier(hostile), id);
    EXPECT_NE(DiaryWindowController::encodedBlogEntryIdentifier(plain), id);
    // xmllint with --noout prints nothing for a well-formed file, so the empty string stands for
    // exit status 0 and no message.
    for (const QString &name : {id + QStringLiteral(".gpx"), id + QStringLiteral(".kml"), QStringLiteral("weblog.xml")})
        EXPECT_EQ(run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), exported(name)}), QString()) << name.toStdString();
    EXPECT_EQ(QImage(exported(id + QStringLiteral("-zoom.png"))).size(), QSize(300, 200));
    // The page's picture is the reduced size at scale 1: 300 x 200 becomes 150 x 100. The zoom
    // file beside it keeps the full size.
    EXPECT_EQ(QImage(exported(id + QStringLiteral(".png"))).size(), QSize(150, 100));
    // The plain entry has no route, so no track file is written for it.
    EXPECT_FALSE(QFileInfo::exists(exported(DiaryWindowController::encodedBlogEntryIdentifier(plain) + QStringLiteral(".gpx"))));
    EXPECT_EQ(readFile(exported(QStringLiteral("blog-styles.css"))).isEmpty(), false);

    // The page, parsed strictly as XML: the comment's markup is text, its line end a <br/>.
    const QString page = run(Python, {QStringLiteral("-c"), QStringLiteral(R"(
import sys
from lxml import etree
ns = {'h': 'http://www.w3.org/1999/xhtml'}
doc = etree.parse(sys.argv[1], etree.XMLParser(recover=False, no_network=True, load_dtd=False))
print(len(doc.xpath('//h:script', namespaces=ns)))
print(doc.xpath('string(//h:title)', namespaces=ns))
print(doc.xpath('//h:link[@rel="stylesheet"]/@href', namespaces=ns)[0])
print(doc.xpath('//h:meta[@name="description"]/@content', namespaces=ns)[0])
print(doc.xpath('//h:meta[@name="ICBM"]/@content', namespaces=ns)[0])
bodies = doc.xpath('//h:div[@class="entry-body"]/h:p', namespaces=ns)
print(len(bodies))
print(bodies[0].text)
print(len(bodies[0].xpath('h:br', namespaces=ns)))
print(doc.xpath('string(//h:div[@class="entry-route"]//h:td)', namespaces=ns))
print(' '.join(doc.xpath('//h:div[@class="entry-route"]//h:a/@href', namespaces=ns)))
)"), exported(QStringLiteral("weblog.html"))});
    const QStringList lines = page.split(QLatin1Char('\n'));
    // The script prints ten values, one to a line. This has to be fatal, because the checks below
    // index into the list. bodies[0].text ends at the first break, so the comment's second line
    // adds no line of its own.
    ASSERT_EQ(lines.size(), 10) << page.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("0"));
    EXPECT_EQ(lines[1], QStringLiteral("Trail & <Error>"));
    EXPECT_EQ(lines[2], QStringLiteral("blog-styles.css"));
    // In the meta description, double quotes become underscores, while the ampersand stays.
    EXPECT_EQ(lines[3], QStringLiteral("Say _hi_ & bye"));
    EXPECT_EQ(lines[4], QStringLiteral("46.002000, 7.001000"));
    EXPECT_EQ(lines[5], QStringLiteral("2"));
    EXPECT_EQ(lines[6], QStringLiteral("<script>alert(1)</script> & @weblog-entry-guid@ @weblog-profile@"));
    EXPECT_EQ(lines[7], QStringLiteral("1"));
    EXPECT_EQ(lines[8], QStringLiteral("Run \"&\" <b>"));
    // The first cell of the route block shows the entry's title, not the route's name "Lake loop".
    EXPECT_TRUE(lines[9].contains(id + QStringLiteral(".gpx ") + id + QStringLiteral(".kml"))) << lines[9].toStdString();
    // The map service gets the public address of the GPX file as a parameter: the page's folder
    // plus the identifier, percent-encoded so that its colon and slashes don't mix with the outer
    // address.
    EXPECT_TRUE(lines[9].contains(QStringLiteral("/map.do?url=http%3A%2F%2Fexample.org%2F~walker%2Fmoravel%2F") + id
                                  + QStringLiteral(".gpx")))
        << lines[9].toStdString();

    // The feed, read by a feed reader: well formed, the entries' HTML carried as text.
    const QString feed = run(Python, {QStringLiteral("-c"), QStringLiteral(R"(
import sys, feedparser
d = feedparser.parse(sys.argv[1])
print(d.bozo)
print(d.feed.title)
print(d.feed.link)
print(len(d.entries))
print(d.entries[0].id)
print(d.entries[0].description)
)"), exported(QStringLiteral("weblog.xml"))});
    const QStringList items = feed.split(QLatin1Char('\n'));
    // At least six and not exactly six, because the description printed last may run over several
    // lines.
    ASSERT_GE(items.size(), 6) << feed.toStdString();
    // bozo is feedparser's mark for a feed that isn't well formed, so False is the result wanted.
    EXPECT_EQ(items[0], QStringLiteral("False")) << feed.toStdString();
    EXPECT_EQ(items[1], QStringLiteral("Trail & <Error>"));
    EXPECT_EQ(items[2], QStringLiteral("http://example.org/~walker/moravel/weblog.html"));
    EXPECT_EQ(items[3], QStringLiteral("2"));
    // The entry of 2 May comes before that of 1 May, so the later entry leads the feed.
    EXPECT_EQ(items[4], id);
    // The reader has already undone the feed's own XML escaping. What is left is the entry's HTML,
    // where the comment's tag must still be escaped or a reader would take it for markup.
    EXPECT_TRUE(feed.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt; &amp; @weblog-entry-guid@"))) << feed.toStdString();
}

TEST_F(WebLog, TitlesDefaultTogetherAndDescriptionsKeepTheirQuotes)
{
    publicEntry(QStringLiteral("Hill repeats"));
    const QString text = QStringLiteral("<weblog-entry-iterator>x</weblog-entry-iterator>[@weblog-title@|@weblog-subtitle@]"
                                        "[@weblog-meta-description@|@weblog-description@][@weblog-feed-url@]");
    const QUrl url(QStringLiteral("http://example.org/moravel/weblog.html"));
    const auto entries = *window->weblogEntries();
    // The block between the iterator tags is written once per entry with a newline after it, so
    // one entry gives "x\n". With neither title nor subtitle set, both defaults appear.
    EXPECT_EQ(window->replaceTemplate(text, entries, url),
              QStringLiteral("x\n[Moravel Weblog|Mac OS X route planning and training software for Garmin GPS or Nike+ SportBand]"
                             "[|][http://example.org/moravel/weblog.xml]"));
    platform::UserDefaults::standard().setObject(QStringLiteral("Miles"), DiaryWindowController::WeblogTitleKey);
    platform::UserDefaults::standard().setObject(QStringLiteral("a \"b\""), DiaryWindowController::WeblogDescriptionKey);
    // Once a title is set, the missing subtitle stays empty and no longer takes its default. The
    // same description is written in two ways: underscores for quotes in the meta form, &quot; in
    // the other.
    EXPECT_EQ(window->replaceTemplate(text, entries, url),
              QStringLiteral("x\n[Miles|][a _b_|a &quot;b&quot;][http://example.org/moravel/weblog.xml]"));
    // Without entries the answer is a null string, so a caller can tell it from a template that
    // came out empty.
    EXPECT_TRUE(window->replaceTemplate(text, {}, url).isNull());
}

TEST_F(WebLog, NothingToPublishWarnsAndWritesNoPage)
{
    const auto hidden = publicEntry(QStringLiteral("Only for me"));
    hidden->setAnnotationsArePublic(false);
    // The count covers the whole process, not this test alone, so it is compared with its value
    // before the export.
    const int alerts = UXDispatchingAlertView::presentedAlertCount();
    EXPECT_FALSE(exportFor(QStringLiteral("http://example.org/moravel/weblog.html")));
    advance(0.2);
    EXPECT_GT(UXDispatchingAlertView::presentedAlertCount(), alerts);
    EXPECT_NE(alertShowing(QStringLiteral("No entries for the web log")), nullptr);
    EXPECT_TRUE(window->weblogExportFolder().isEmpty() || !QFileInfo::exists(exported(QStringLiteral("weblog.html"))));
}

TEST_F(WebLog, AFileThatCannotBeWrittenFailsTheExportNamingIt)
{
    publicEntry(QStringLiteral("Tempo"));
    // The first export creates the folder and its files. Removing the feed and the page afterwards
    // lets the checks below speak only of what the second export writes.
    ASSERT_TRUE(exportFor(QStringLiteral("http://example.org/moravel/weblog.html")));
    ASSERT_TRUE(QFile::remove(exported(QStringLiteral("weblog.xml"))));
    ASSERT_TRUE(QFile::remove(exported(QStringLiteral("weblog.html"))));
    // A folder in the feed's place: no rename can put the file there, whoever runs the test.
    ASSERT_TRUE(QDir(window->weblogExportFolder()).mkdir(QStringLiteral("weblog.xml")));
    platform::Error error;
    EXPECT_FALSE(exportFor(QStringLiteral("http://example.org/moravel/weblog.html"), &error));
    EXPECT_TRUE(error.localizedRecoverySuggestion().contains(QStringLiteral("weblog.xml")))
        << error.localizedRecoverySuggestion().toStdString();
    // The page was removed above, so its absence shows that an export which fails at the feed
    // doesn't write the page either.
    EXPECT_FALSE(QFileInfo::exists(exported(QStringLiteral("weblog.html"))));
}

TEST_F(WebLog, TheMidpointComesFromTheFirstEntryWithARoute)
{
    const auto first = publicEntry(QStringLiteral("No route"), 3);
    const auto routed = publicEntry(QStringLiteral("Lake"), 2);
    const QString text = QStringLiteral("[@midpoint-coordinates@]<weblog-entry-iterator>.</weblog-entry-iterator>");
    const QUrl url(QStringLiteral("http://example.org/moravel/weblog.html"));
    // No entry has a route yet, so the coordinates are empty. The two dots with their newlines are
    // the block repeated for the two entries.
    EXPECT_EQ(window->replaceTemplate(text, {first, routed}, url), QStringLiteral("[].\n.\n"));
    routed->setRoute(lakeLoop());
    // The first entry still has no route and is passed over, so the midpoint comes from the
    // second.
    EXPECT_EQ(window->replaceTemplate(text, {first, routed}, url), QStringLiteral("[46.002000, 7.001000].\n.\n"));
}

TEST_F(WebLog, ThePreviewOpensTheLocalPage)
{
    publicEntry(QStringLiteral("Recovery jog"));
    window->previewBlogEntriesForWeb(nullptr);
    ASSERT_EQ(opened.opened.size(), 1);
    const QUrl page = opened.opened.first();
    EXPECT_TRUE(page.isLocalFile());
    EXPECT_EQ(page.toLocalFile(), exported(QStringLiteral("weblog.html")));
    EXPECT_TRUE(readFile(page.toLocalFile()).contains("Recovery jog"));
}

// Publishing through the sheet to pyftpdlib with TLS, the ping going to a local HTTP server.
class WebLogPublishing : public WebLog
{
protected:
    void SetUp() override
    {
        WebLog::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test tries to
        // publish to a server that didn't start.
        ASSERT_TRUE(ftp.isRunning()) << ftp.error().toStdString();
        // The upload checks the server's certificate. The local server's own has to be named here,
        // or the encrypted connection would be refused.
        MRWebUpload::sharedInstance()->setTrustedCertificatesPath(ftp.certificatePath());
        pings.setRoute(QStringLiteral("/ping/"), LocalHttpServer::Route{200, {}, QByteArray("Thanks for the ping.")});
        platform::UserDefaults::standard().setObject(pings.address(QString()), DiaryWindowController::BlogPingBaseAddressKey);
        publicEntry(QStringLiteral("Long run by the lake"));
        ASSERT_TRUE(context->save());
        show();
    }

    // Gives nullptr both when there is no sheet and when it isn't showing, so one check in the
    // test covers both.
    WebLogPublishSheet *openSheet()
    {
        window->publishBlogEntriesForWeb(nullptr);
        WebLogPublishSheet *sheet = window->publishSheet();
        return sheet && sheet->isVisible() ? sheet : nullptr;
    }

    void fill(WebLogPublishSheet *sheet, const QString &folder, const QString &password)
    {
        sheet->accountTypeTabView()->setCurrentIndex(WebLogPublishSheet::FTPTarget);
        sheet->serverField()->setText(QStringLiteral("ftp://%1/%2").arg(ftp.hostAndPort(), folder));
        sheet->accountField()->setText(LocalFTPServer::account);
        sheet->passwordField()->setText(password);
        sheet->siteURLField()->setText(QStringLiteral("example.org/~walker"));
    }

    // Confirms and waits for the upload to end.
    bool confirm(WebLogPublishSheet *sheet)
    {
        sheet->confirmButton()->click();
        // True says only that the upload ended within 60 s, not that it succeeded. The wait can't
        // end too early, since publishing is already under way when the click returns, as
        // CancelStopsTheUploadAndKeepsTheSheet checks.
        return runMainLoopUntil([&] { return !window->isPublishing(); }, 60000);
    }

    qsizetype pingCount() const
    {
        return std::count_if(pings.requests().begin(), pings.requests().end(),
                             [](const QString &target) { return target.startsWith(QLatin1String("/ping/")); });
    }

    LocalFTPServer ftp;
    LocalHttpServer pings;
};

TEST_F(WebLogPublishing, PublishesEveryFileAndPingsOnce)
{
    WebLogPublishSheet *sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    fill(sheet, QStringLiteral("site"), LocalFTPServer::password);
    QByteArray log;
    {
        // The capture covers the upload and the ping, and its text is read before the block ends.
        // Messages from the checks below go to the normal output again.
        OutputCapture capture;
        ASSERT_TRUE(confirm(sheet));
        // The ping may still be on its way when the upload has ended, so it gets a wait of its
        // own, which also lets it finish before the log is read.
        ASSERT_TRUE(runMainLoopUntil([&] { return pingCount() == 1 && !window->isPingingBlogDirectories(); }, 10000));
        log = capture.standardOutput() + capture.standardError();
    }
    EXPECT_FALSE(sheet->isVisible());
    const QDir local(window->weblogExportFolder());
    const QStringList files = local.entryList(QDir::Files);
    EXPECT_GE(files.size(), 3);
    // The files land in a moravel folder inside the one named on the sheet, and each has to match
    // its local copy byte for byte.
    for (const QString &name : files)
        EXPECT_EQ(readFile(QDir(ftp.root()).filePath(QStringLiteral("site/moravel/") + name)), readFile(local.filePath(name)))
            << name.toStdString();
    ASSERT_EQ(opened.opened.size(), 1);
    EXPECT_EQ(opened.opened.first(), QUrl(QStringLiteral("http://example.org/~walker/moravel/weblog.html")));
    const QString ping = pings.requests().first();
    EXPECT_TRUE(ping.contains(QStringLiteral("blogurl=http%3A%2F%2Fexample.org%2F~walker%2Fmoravel%2Fweblog.html"))) << ping.toStdString();

    // The password went into the secret store, never into the defaults or the log.
    EXPECT_FALSE(platform::UserDefaults::standard().objectForKey(DiaryWindowController::PublishPasswordKey).isValid());
    // The password is filed under account@host:port, without the scheme and the folder.
    EXPECT_EQ(secrets->readPassword(DiaryWindowController::PublishPasswordService,
                                    LocalFTPServer::account + QStringLiteral("@") + ftp.hostAndPort()),
              LocalFTPServer::password);
    EXPECT_FALSE(log.contains(LocalFTPServer::password.toUtf8())) << log.toStdString();
    // Matched letter for letter as the program logs it. It also proves that the capture caught
    // something, without which the check above would mean little.
    EXPECT_TRUE(log.contains("finised publish to: http://example.org/~walker/moravel/weblog.html")) << log.toStdString();
}

TEST_F(WebLogPublishing, FailuresKeepTheSheetOpenAndPingNobody)
{
    struct Case
    {
        const char *name;
        QString folder;
        QString password;
        QString message;
    };
    // Publishing makes the moravel folder itself, but the folder the user names must already
    // exist: "site" does on the local server, "nowhere" doesn't.
    const Case cases[] = {
        {"bad password", QStringLiteral("site"), QStringLiteral("wrong"), QStringLiteral("refused the account or the password")},
        {"missing folder", QStringLiteral("nowhere"), LocalFTPServer::password, QStringLiteral("does not exist on the server")},
    };
    // Both cases use the same window, and the first leaves its sheet open. The second opens it
    // again and overwrites every field through fill().
    for (const Case &c : cases) {
        WebLogPublishSheet *sheet = openSheet();
        ASSERT_NE(sheet, nullptr) << c.name;
        fill(sheet, c.folder, c.password);
        ASSERT_TRUE(confirm(sheet)) << c.name;
        EXPECT_TRUE(sheet->isVisible()) << c.name;
        EXPECT_FALSE(sheet->uploadIndicator()->isVisible()) << c.name;
        EXPECT_NE(alertShowing(c.message), nullptr) << c.name;
        EXPECT_EQ(pingCount(), 0) << c.name;
        EXPECT_TRUE(opened.opened.isEmpty()) << c.name;
    }
    EXPECT_FALSE(QFileInfo::exists(QDir(ftp.root()).filePath(QStringLiteral("site/moravel/weblog.html"))));
}

TEST_F(WebLogPublishing, CancelStopsTheUploadAndKeepsTheSheet)
{
    WebLogPublishSheet *sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    fill(sheet, QStringLiteral("site"), LocalFTPServer::password);
    // Clicked directly and not through confirm(), which would wait for the upload to end and leave
    // nothing to cancel.
    sheet->confirmButton()->click();
    ASSERT_TRUE(window->isPublishing());
    EXPECT_TRUE(sheet->uploadIndicator()->isVisible());
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    // While an upload runs, this button stops the upload and leaves the sheet open. The main loop
    // has had no turn since the confirm click, so the upload can't have finished first.
    sheet->cancelButton()->click();
    EXPECT_TRUE(sheet->isVisible());
    ASSERT_TRUE(runMainLoopUntil([&] { return !window->isPublishing(); }, 60000));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(sheet->uploadIndicator()->isVisible());
    EXPECT_TRUE(sheet->confirmButton()->isEnabled());
    EXPECT_EQ(pingCount(), 0);
    EXPECT_TRUE(opened.opened.isEmpty());

    // Cancel with no upload running closes the sheet.
    sheet->cancelButton()->click();
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(WebLogPublishing, NoTargetOrNoSiteAddressStopsBeforeTheUpload)
{
    WebLogPublishSheet *sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    fill(sheet, QStringLiteral("site"), LocalFTPServer::password);
    // This has to follow fill(), which selects the FTP tab.
    sheet->accountTypeTabView()->setCurrentIndex(WebLogPublishSheet::NoTarget);
    sheet->confirmButton()->click();
    EXPECT_FALSE(window->isPublishing());
    EXPECT_NE(alertShowing(QStringLiteral("No target chosen")), nullptr);

    // Filling again brings back the FTP tab, so the site address cleared next is the only thing
    // missing.
    fill(sheet, QStringLiteral("site"), LocalFTPServer::password);
    sheet->siteURLField()->clear();
    sheet->confirmButton()->click();
    EXPECT_FALSE(window->isPublishing());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_NE(alertShowing(QStringLiteral("The web address is missing")), nullptr);
    // The upload would create this folder, so its absence shows that neither attempt got as far as
    // the server.
    EXPECT_FALSE(QFileInfo::exists(QDir(ftp.root()).filePath(QStringLiteral("site/moravel"))));
    sheet->cancelButton()->click();
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(WebLogPublishing, APasswordInTheDefaultsMovesIntoTheSecretStoreOnce)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    defaults.setObject(QStringLiteral("ftp://%1/site").arg(ftp.hostAndPort()), DiaryWindowController::PublishServerPathKey);
    defaults.setObject(LocalFTPServer::account, DiaryWindowController::PublishAccountKey);
    defaults.setObject(LocalFTPServer::password, DiaryWindowController::PublishPasswordKey);
    WebLogPublishSheet *sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    // The sheet has only been opened, not confirmed: opening it is enough to move the password.
    // The checks that follow find it in the secret store and in the sheet's field.
    EXPECT_FALSE(defaults.objectForKey(DiaryWindowController::PublishPasswordKey).isValid());
    EXPECT_EQ(secrets->readPassword(DiaryWindowController::PublishPasswordService,
                                    LocalFTPServer::account + QStringLiteral("@") + ftp.hostAndPort()),
              LocalFTPServer::password);
    EXPECT_EQ(sheet->passwordField()->text(), LocalFTPServer::password);
    EXPECT_EQ(sheet->selectedTarget(), int(WebLogPublishSheet::FTPTarget));
    sheet->cancelButton()->click();
}

// A web space whose FTP server offers no TLS: the sheet says so and what the user can do, and
// the user's leave for plain FTP, given on the sheet, publishes.
class WebLogPublishingWithoutTLS : public WebLog
{
protected:
    void SetUp() override
    {
        WebLog::SetUp();
        ASSERT_TRUE(ftp.isRunning()) << ftp.error().toStdString();
        publicEntry(QStringLiteral("Long run by the lake"));
        ASSERT_TRUE(context->save());
        show();
    }

    // Plain makes this server offer no TLS. That is why the fixture names no certificate, unlike
    // WebLogPublishing.
    LocalFTPServer ftp{LocalFTPServer::Security::Plain};
};

TEST_F(WebLogPublishingWithoutTLS, TheSheetSaysWhyAndOffersPlainFTPWithItsWarning)
{
    window->publishBlogEntriesForWeb(nullptr);
    WebLogPublishSheet *sheet = window->publishSheet();
    ASSERT_TRUE(sheet && sheet->isVisible());
    sheet->accountTypeTabView()->setCurrentIndex(WebLogPublishSheet::FTPTarget);
    sheet->serverField()->setText(QStringLiteral("ftp://%1/site").arg(ftp.hostAndPort()));
    sheet->accountField()->setText(LocalFTPServer::account);
    sheet->passwordField()->setText(LocalFTPServer::password);
    sheet->siteURLField()->setText(QStringLiteral("example.org/~walker"));
    // Off until the user turns it on, its price beside it.
    ASSERT_NE(sheet->allowsPlainFTPBox(), nullptr);
    EXPECT_EQ(sheet->allowsPlainFTPBox()->text(), QStringLiteral("Allow FTP without encryption"));
    EXPECT_FALSE(sheet->allowsPlainFTPBox()->isChecked());
    EXPECT_TRUE(sheet->plainFTPWarningField()->isVisible());
    EXPECT_TRUE(sheet->plainFTPWarningField()->text().contains(QStringLiteral("your password and the files then travel unencrypted")))
        << sheet->plainFTPWarningField()->text().toStdString();

    // Refused: the message names the cause and the remedy, and retrying is not one of them.
    sheet->confirmButton()->click();
    ASSERT_TRUE(runMainLoopUntil([&] { return !window->isPublishing(); }, 60000));
    QDialog *alert = alertShowing(QStringLiteral("The server offers no encrypted connection"));
    ASSERT_NE(alert, nullptr);
    QString message;
    // The alert spreads its message over several labels, so their texts are joined before
    // searching. It was hidden by alertShowing, but its labels can still be read.
    for (const QLabel *label : alert->findChildren<QLabel *>())
        message += label->text();
    EXPECT_TRUE(message.contains(QStringLiteral("check “Allow FTP without encryption” on the FTP tab"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("try again later"))) << message.toStdString();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(QFileInfo::exists(QDir(ftp.root()).filePath(QStringLiteral("site/moravel/weblog.html"))));
    // A refusal alone must not turn plain FTP on; the setting stays off until the user checks the
    // box.
    EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(MRWebUpload::AllowsPlainFTPDefaultsKey));

    // The user allows it on the sheet: the files go, and the choice is kept for the next time.
    sheet->allowsPlainFTPBox()->click();
    ASSERT_TRUE(sheet->allowsPlainFTPBox()->isChecked());
    sheet->confirmButton()->click();
    ASSERT_TRUE(runMainLoopUntil([&] { return !window->isPublishing(); }, 60000));
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(readFile(QDir(ftp.root()).filePath(QStringLiteral("site/moravel/weblog.html"))), readFile(exported(QStringLiteral("weblog.html"))));
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(MRWebUpload::AllowsPlainFTPDefaultsKey));
    // Opening again shows the same sheet object, so the pointer from above still serves. The box
    // now comes up checked from the stored setting.
    window->publishBlogEntriesForWeb(nullptr);
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->allowsPlainFTPBox()->isChecked());
    moraveltest::saveShot(sheet, QStringLiteral("weblog-publish-sheet-plain-ftp"));
    sheet->cancelButton()->click();
}

} // namespace DiaryWindowControllerWebLogTests
