/*
 * Drives the upload panel end to end against a local TLS server that plays both portals, so what
 * is checked is what really went over the wire. A typical test sets the server's answers, opens
 * the panel, logs in, checks rows and uploads, turning the main loop until the panel is no longer
 * busy. It then judges the run by the raw requests the server recorded, the addresses handed to
 * the recording web opener and the dialogs left visible. The fixture replaces process-wide state
 * such as the clock, the secret store, the user defaults and the URL opener, so its set-up and
 * tear-down order matters. The free functions at the top take recorded requests apart again into
 * headers and form fields.
 */
#include "ImportExport/RouteCourseUploadController.h"

#include "Document/DocumentWindowFixture.h"
#include "RouteNetworkFixture.h"

#include "HVDownloadManager3.h"
#include "HVDownloadManager3Scheduler.h"
#include "HVDownloadManagerHTTPQueue.h"
#include "HVNetworkMonitor.h"
#include "HVPlatformURLSessionConfiguration.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRImportItem.h"

#include "LocalHttpServer.h"
#include "OutputCapture.h"
#include "TestSupport.h"
#include "UserDefaultScope.h"
#include "VisibleDialog.h"

#include "Platform/AppKit/ModifierKeys.h"
#include "Platform/Foundation/AttributedString.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/SecretStore.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/NetworkReachability.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>

#include <gtest/gtest.h>

// Helpers and tests in a namespace of their own: unity builds put this file together with others.
namespace RouteCourseUploadControllerTests {

using moraveltest::runMainLoopUntil;
using moraveltest::visibleDialogShowing;

// One field of a multipart form as the server received it.
struct FormField
{
    // Taken from the first name="..." in the part's header, decoded as UTF-8.
    QString name;
    QString value;
    // Set from the presence of "filename=" in the part's header, not from the content.
    bool isFile = false;
};

// The head and body of a raw request.
std::pair<QByteArray, QByteArray> splitRequest(const QByteArray &raw)
{
    // The first blank line ends the head, and the 4 skips its CR LF CR LF. Without one the whole
    // request counts as head and the body is empty.
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0)
        return {raw, QByteArray()};
    return {raw.left(end), raw.mid(end + 4)};
}

// Names compare without regard to case and the first match wins. Splitting at the line feed leaves
// a carriage return on each line, which trimmed() removes. A missing header gives an empty array.
QByteArray headerValue(const QByteArray &head, const QByteArray &name)
{
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // Only the first colon separates, so a value such as "localhost:8080" survives whole. The
        // request line normally has no colon and drops out here.
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

// The fields of a multipart form, split at the boundary its Content-Type announces; a server
// reads them exactly so.
QList<FormField> formFields(const QByteArray &raw)
{
    const auto [head, body] = splitRequest(raw);
    const QByteArray contentType = headerValue(head, "Content-Type");
    // The boundary is taken from behind "boundary=" (9 characters) to the end of the header value,
    // so it has to be the last parameter and unquoted. Any other content type gives an empty list,
    // which makes the comparisons in the tests fail visibly.
    const qsizetype at = contentType.indexOf("boundary=");
    if (!contentType.startsWith("multipart/form-data;") || at < 0)
        return {};
    // In the body each boundary is preceded by two extra dashes: an announced "XY" appears as
    // "--XY".
    const QByteArray delimiter = "--" + contentType.mid(at + 9);
    QList<FormField> fields;
    const QByteArray &rest = body;
    qsizetype start = rest.indexOf(delimiter);
    // At the top of each round start points at the first dash of a delimiter.
    while (start >= 0) {
        const qsizetype partStart = start + delimiter.size();
        // Two dashes right behind the delimiter mark the closing one, after which no part follows.
        if (rest.mid(partStart, 2) == "--")
            break;
        // The next delimiter counts only at the start of a line, as the multipart format demands.
        // A text that merely resembles a boundary therefore stays inside its field, which the test
        // with the forged boundary relies on.
        qsizetype next = rest.indexOf("\r\n" + delimiter, partStart);
        if (next < 0)
            break;
        // The 2 skips the line end behind the delimiter. With partStart 10 and next 50 the part is
        // the 38 bytes from 12 up to 50, without the line end that belongs to the next delimiter.
        const QByteArray part = rest.mid(partStart + 2, next - partStart - 2);
        const qsizetype split = part.indexOf("\r\n\r\n");
        const QByteArray partHead = part.left(split);
        FormField field;
        // The 6 is the length of name=" with its quote. The same letters also end filename=", so
        // the result is right only while the name comes before the file name in the header, as in
        // name="formFile"; filename="x.gpx".
        const qsizetype nameAt = partHead.indexOf("name=\"");
        field.name = QString::fromUtf8(partHead.mid(nameAt + 6, partHead.indexOf('"', nameAt + 6) - nameAt - 6));
        field.isFile = partHead.contains("filename=");
        field.value = QString::fromUtf8(part.mid(split + 4));
        // The callers end most fields with a line end of their own.
        if (field.value.endsWith(QLatin1String("\r\n")))
            field.value.chop(2);
        fields.append(field);
        // Steps over the line end, so that the next round starts on the delimiter itself.
        start = next + 2;
    }
    return fields;
}

// Keeps the order of the form and repeats duplicates, so one comparison covers which fields were
// sent, how often and in what order.
QStringList fieldNames(const QList<FormField> &fields)
{
    QStringList names;
    for (const FormField &field : fields)
        names.append(field.name);
    return names;
}

// A name that occurs twice gives two values and a missing one gives an empty list. Comparing with
// a one-element list therefore also proves that the field was sent exactly once.
QStringList valuesOf(const QList<FormField> &fields, const QString &name)
{
    QStringList values;
    for (const FormField &field : fields)
        if (field.name == name)
            values.append(field.value);
    return values;
}

// A plain text answer; whatever else a route holds keeps its default.
LocalHttpServer::Route answer(const QByteArray &body)
{
    LocalHttpServer::Route route;
    route.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
    route.body = body;
    return route;
}

// A panel that sees the modifier keys the test holds.
class HeldKeysPanel : public RouteCourseUploadController
{
public:
    using RouteCourseUploadController::RouteCourseUploadController;
    // Replaces the real keyboard state, so a key held on the machine running the tests cannot
    // change the outcome.
    quint64 currentModifierFlags() const override { return held; }
    quint64 held = 0;
};

// The upload panel of a document with the routes "Ridge" and "Short", talking to portals played
// by one TLS server, with the secrets in memory and the web browser recorded.
class RouteCourseUploadTest : public documentwindowtest::DocumentWindowTest
{
protected:
    // The base class comes first because the window and the document used below are its own.
    // Everything the panel reads from shared state has to be in place before a test calls
    // openPanel().
    void SetUp() override
    {
        DocumentWindowTest::SetUp();
        // The download manager's timers run on the platform clock: the real one, for real sockets.
        platform::Clock::install(nullptr);
        window->show();
        // The fixture keeps its own pointer to the store, so a test can plant or read a password
        // behind the panel's back.
        secrets = std::make_shared<platform::MemorySecretStore>();
        platform::SecretStore::setShared(secrets);

        // A reachable network, and a manager whose session trusts the test server's authority.
        platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
        // The simulated state reaches the monitor through the main loop, so it has to turn until
        // the monitor reports it.
        ASSERT_TRUE(runMainLoopUntil(
            [] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateReachable; }));
        manager = HVDownloadManager3::create(TBDispatchQueue::mainQueue());
        const auto scheduler = manager->scheduler();
        // The session configuration is changed on the scheduler's own queue. The call is
        // synchronous, which keeps the captured references valid and has the certificate in place
        // before the first request. The assertion inside leaves only the block, not SetUp().
        scheduler->dispatchQueue()->synchronouslyDispatchBlock([&] {
            // Only the platform's implementation gives access to the list of additional
            // authorities, hence the cast.
            const auto configuration = std::dynamic_pointer_cast<HVPlatformURLSessionConfiguration>(
                scheduler->downloadHTTPQueueForPriority(0)->sessionConfiguration());
            ASSERT_TRUE(configuration);
            configuration->platformConfiguration().additionalCACertificates.append(server.caCertificate());
        });

        // All four portal addresses lead to the same server, so the tests tell the portals apart
        // by path alone.
        const QString base = server.address(QString());
        for (const QString &key : {RouteCourseUploadController::GPSiesWebSiteDefaultsKey,
                                   RouteCourseUploadController::GPSiesWebAPIDefaultsKey,
                                   RouteCourseUploadController::EveryTrailWebSiteDefaultsKey,
                                   RouteCourseUploadController::EveryTrailAPIDefaultsKey})
            scopes.push_back(std::make_unique<UserDefaultScope>(key, base));
        // An invalid QVariant instead of a text: tests that need a stored login write it
        // themselves after this point.
        for (const QString &key : {RouteCourseUploadController::GPSiesLoginDefaultsKey,
                                   RouteCourseUploadController::GPSiesPasswordDefaultsKey,
                                   RouteCourseUploadController::EveryTrailLoginDefaultsKey,
                                   RouteCourseUploadController::EveryTrailPasswordDefaultsKey})
            scopes.push_back(std::make_unique<UserDefaultScope>(key, QVariant()));
        // The GPSies upload test expects exactly this text in the form's "key" field.
        scopes.push_back(std::make_unique<UserDefaultScope>(RouteCourseUploadController::GPSiesAPIKeyDefaultsKey,
                                                            QStringLiteral("abcdefghijklmnop")));

        // Records the address instead of starting a browser, and reports success by returning
        // true. The lambda captures the fixture, so TearDown() has to put the previous opener back
        // before the fixture dies.
        previousOpener = RouteCourseUploadController::setURLOpener([this](const QUrl &url) {
            opened.append(url.toString());
            return true;
        });

        model = document->modelController();
        net.add(QStringLiteral("A"), 8.50, 47.30);
        net.add(QStringLiteral("B"), 8.51, 47.31);
        net.add(QStringLiteral("C"), 8.52, 47.30);
        // Two sections that meet at B. Ridge runs over both, Short over the second alone, and the
        // model gets the sections before the routes that use them.
        model->addSections(MRModelController::Sections{net.section(QStringLiteral("A"), QStringLiteral("B")),
                                                       net.section(QStringLiteral("B"), QStringLiteral("C"))});
        ridge = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        ridge->setName(QStringLiteral("Ridge"));
        shortRoute = net.route({QStringLiteral("B"), QStringLiteral("C")});
        shortRoute->setName(QStringLiteral("Short"));
        model->addRoute(ridge);
        model->addRoute(shortRoute);
    }

    // Goes from the users to what they use: first the panel and its dialogs, then the opener and
    // the manager, then the stores and defaults, and the document's window last.
    void TearDown() override
    {
        if (panel) {
            // Cleared before close(), so that no delegate hears of the closing.
            panel->setDelegate(nullptr);
            // A panel closes itself at the end of some uploads, so it may be closed already.
            if (!panel->isClosed())
                panel->close();
            panel.reset();
        }
        // Alerts that a test left open are top-level windows of the application. Left visible,
        // they could be found by visibleDialogShowing() in the next test.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
                dialog->done(QDialog::Rejected);
        RouteCourseUploadController::setURLOpener(previousOpener);
        // The manager is cancelled while it still exists, and the main loop then turns for 50 ms
        // so that work already queued there can run before the pointer is dropped.
        manager->cancel();
        manager->count();
        moraveltest::runMainLoopFor(50);
        manager.reset();
        platform::SecretStore::setShared(nullptr);
        // Ends the overrides of the defaults here, while the base class is still set up, instead
        // of leaving them to the fixture's destructor.
        scopes.clear();
        DocumentWindowTest::TearDown();
    }

    // The panel for the document, opened, on the portal.
    RouteCourseUploadController &openPanel(std::uint64_t community = RouteCourseUploadController::CommunityGPSies,
                                           quint64 heldKeys = 0)
    {
        // The held keys, the document and the manager are all set before open(), since opening may
        // already start a log-in. The portal is chosen only afterwards, through the pop-up as a
        // user would. A panel from an earlier call is replaced, so a test that opens several
        // closes each one itself.
        auto made = std::make_shared<HeldKeysPanel>(document.get());
        made->held = heldKeys;
        panel = made;
        panel->setDocument(std::static_pointer_cast<platform::Document>(document));
        panel->setDownloadManager(manager);
        panel->open(nullptr);
        choose(community);
        return *panel;
    }

    void choose(std::uint64_t community)
    {
        QComboBox *popUp = panel->communityPopUpButton();
        // The rows are found by the number they carry, not by title or position. The explicit
        // qulonglong gives the QVariant one fixed type whatever std::uint64_t is on the platform.
        // An unknown portal yields -1, which selects nothing.
        popUp->setCurrentIndex(popUp->findData(QVariant::fromValue<qulonglong>(community)));
        // Called directly because a combo box emits no change signal when the index was current
        // already; this way the choice always reaches the panel.
        panel->takeValueFromCommunityPopupButton(popUp);
    }

    // Logs in as "walker" with the password and waits for the portal's verdict.
    void logIn(const QString &password = QStringLiteral("s3cret pass"))
    {
        // Goes through the same fields and the same advance() as a user. The wait ends as soon as
        // the panel is not busy, so it returns at once if no request was started. It says nothing
        // about success; the callers look at the pane or the alert.
        panel->usernameField()->setText(QStringLiteral("walker"));
        panel->passwordField()->setText(password);
        panel->advance(nullptr);
        ASSERT_TRUE(runMainLoopUntil([&] { return !panel->isBusy(); }));
    }

    // Rows are matched by comparing route pointers, not names. Null means the panel has no row for
    // the route.
    std::shared_ptr<MRImportItem> itemOf(const MRRoutePtr &route) const
    {
        for (const auto &item : panel->routeItems())
            if (item->route() == route)
                return item;
        return nullptr;
    }

    // Checks only the route's row, with the track types switched on.
    std::shared_ptr<MRImportItem> checkOnly(const MRRoutePtr &route, const QStringList &trackTypes)
    {
        // Sets every row, so a row that opening the panel had checked is unchecked unless it is
        // the wanted one.
        for (const auto &item : panel->routeItems())
            item->setChecked(item->route() == route);
        // The route must have a row in the panel, because the item is used without a check. Track
        // types are only switched on here; those already on stay on.
        const auto item = itemOf(route);
        for (const QString &type : trackTypes)
            item->setTrackType(type, true);
        return item;
    }

    // Returns when the run has ended, whether it succeeded, failed or was stopped.
    void uploadAndWait()
    {
        panel->uploadCheckedRoutes(nullptr);
        ASSERT_TRUE(runMainLoopUntil([&] { return !panel->isBusy(); }));
    }

    // Gives the recorded requests for a path in the order the server lists them.
    QList<QByteArray> requestsTo(const QString &path) const
    {
        QList<QByteArray> found;
        for (const QByteArray &raw : server.rawRequests()) {
            const QByteArray line = raw.left(raw.indexOf("\r\n"));
            // The second word of the request line: "GET /upload.do?x=1 HTTP/1.1" gives
            // "/upload.do?x=1". A malformed line gives an empty target and matches no path.
            const QByteArray target = line.split(' ').value(1);
            // Either the whole target or the path followed by a query, so "/upload.do" does not
            // match "/upload.doc".
            if (target == path.toUtf8() || target.startsWith(path.toUtf8() + '?'))
                found.append(raw);
        }
        return found;
    }

    // Looks the text up through the panel, so the dialogs are recognised in whatever language the
    // tests run.
    QString text(const char *key) const { return panel->localizedStringForKey(QString::fromUtf8(key)); }

    // Members are destroyed in reverse order, so the server declared first outlives the manager
    // and the panel, which may hold connections to it.
    LocalHttpServer server{LocalHttpServer::Security::Tls};
    std::shared_ptr<HVDownloadManager3> manager;
    std::shared_ptr<platform::MemorySecretStore> secrets;
    std::vector<std::unique_ptr<UserDefaultScope>> scopes;
    RouteCourseUploadController::URLOpener previousOpener;
    // Grows over the whole test and is not cleared between steps.
    QStringList opened;
    std::shared_ptr<MRModelController> model;
    routetest::RouteNetwork net;
    MRRoutePtr ridge;
    MRRoutePtr shortRoute;
    std::shared_ptr<RouteCourseUploadController> panel;
};

// ---- Log-in ----

TEST_F(RouteCourseUploadTest, LogInAcceptsOnlyThePortalsExactAnswer)
{
    // GPSies has to answer with the exact text: even a trailing line feed turns acceptance into
    // refusal. EveryTrail answers in XML, where an empty user element counts as a refusal.
    const struct
    {
        std::uint64_t community;
        const char *path;
        QByteArray answer;
        bool accepted;
    } cases[] = {
        {RouteCourseUploadController::CommunityGPSies, "/validateLogin.do", "<AUTHENTICATED>", true},
        {RouteCourseUploadController::CommunityGPSies, "/validateLogin.do", "<AUTHENTICATED>\n", false},
        {RouteCourseUploadController::CommunityGPSies, "/validateLogin.do", "<NOT AUTHENTICATED>", false},
        {RouteCourseUploadController::CommunityEveryTrail, "/api/user/login", "<etUserLoginResponse><user>77</user></etUserLoginResponse>", true},
        {RouteCourseUploadController::CommunityEveryTrail, "/api/user/login", "<etUserLoginResponse><user></user></etUserLoginResponse>", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        server.setRoute(QString::fromUtf8(c.path), answer(c.answer));
        // The server keeps its requests across the cases, so only those beyond this count belong
        // to the current one.
        const qsizetype before = requestsTo(QString::fromUtf8(c.path)).size();
        openPanel(c.community);
        logIn(QStringLiteral("pa&ss word"));

        const QList<QByteArray> sent = requestsTo(QString::fromUtf8(c.path)).mid(before);
        ASSERT_EQ(sent.size(), 1);
        // The query is encoded: "&" and blanks in the password do not split it.
        EXPECT_TRUE(sent.first().startsWith(QByteArray("GET ") + c.path + "?username=walker&password=pa%26ss%20word "));
        // Compares two truth values: the upload pane must show for an accepted login and must not
        // for a refused one.
        EXPECT_EQ(panel->contentView() == panel->uploadPane(), c.accepted);
        QDialog *alert = visibleDialogShowing(text("loginFailed"));
        EXPECT_EQ(alert != nullptr, !c.accepted);
        // Dismissed, or the next case would find this alert and take it for its own.
        if (alert)
            alert->done(QDialog::Rejected);
        panel->close();
        panel.reset();
    }
}

TEST_F(RouteCourseUploadTest, LogInWithoutPasswordOrOverPlainHttpSendsNothing)
{
    server.setRoute(QStringLiteral("/validateLogin.do"), answer("<AUTHENTICATED>"));
    // Both servers would accept the login, so only the panel's own refusal can keep the login pane
    // in view.
    LocalHttpServer plain;
    plain.setRoute(QStringLiteral("/validateLogin.do"), answer("<AUTHENTICATED>"));

    openPanel();
    logIn(QString());
    EXPECT_NE(visibleDialogShowing(text("loginFailed")), nullptr);
    EXPECT_EQ(panel->contentView(), panel->loginPane());

    // A plain address never sees the account.
    UserDefaultScope plainSite(RouteCourseUploadController::GPSiesWebSiteDefaultsKey, plain.address(QString()));
    logIn();
    EXPECT_EQ(panel->contentView(), panel->loginPane());
    // Absence can only be shown by waiting: a request sent by mistake gets 100 ms to arrive before
    // the lists are checked.
    moraveltest::runMainLoopFor(100);
    EXPECT_TRUE(plain.requests().isEmpty());
    EXPECT_TRUE(requestsTo(QStringLiteral("/validateLogin.do")).isEmpty());
}

// ---- Uploads ----

TEST_F(RouteCourseUploadTest, GPSiesUploadSendsTheFormAndOpensTheRoutesPage)
{
    server.setRoute(QStringLiteral("/validateLogin.do"), answer("<AUTHENTICATED>"));
    // The address in the brackets is what later has to appear as the row's address and in the
    // opener.
    server.setRoute(QStringLiteral("/upload.do"), answer("OK [https://www.gpsies.example/map.do?fileId=abc]\n"));
    openPanel();
    logIn();
    const auto item = checkOnly(ridge, {QStringLiteral("jogging"), QStringLiteral("skating")});
    // Switched off explicitly, to show that such a type is left out of the form just like one
    // never touched.
    item->setTrackType(QStringLiteral("trekking"), false);
    uploadAndWait();

    const QList<QByteArray> sent = requestsTo(QStringLiteral("/upload.do"));
    ASSERT_EQ(sent.size(), 1);
    const QList<FormField> fields = formFields(sent.first());
    // The complete form in its order. There is one "trackTypes" field for each type, so two here,
    // and no "fileDescription", because the row has no comment.
    EXPECT_EQ(fieldNames(fields),
              (QStringList{"device", "key", "username", "password", "trackTypes", "trackTypes", "filename",
                           "startpointCountry", "endpointCountry", "status", "formFile", "uploadButton"}));
    EXPECT_EQ(valuesOf(fields, "trackTypes"), (QStringList{"jogging", "skating"}));
    EXPECT_EQ(valuesOf(fields, "key"), QStringList{"abcdefghijklmnop"});
    EXPECT_EQ(valuesOf(fields, "filename"), QStringList{"Ridge"});
    EXPECT_EQ(valuesOf(fields, "status"), QStringList{"1"});
    EXPECT_TRUE(valuesOf(fields, "formFile").value(0).contains(QLatin1String("<gpx")));

    EXPECT_EQ(item->urlString(), QStringLiteral("https://www.gpsies.example/map.do?fileId=abc"));
    // With a single uploaded row its own page opens; a run over two rows opens the portal's home
    // page instead, as the test of the refused upload shows.
    EXPECT_EQ(opened, QStringList{"https://www.gpsies.example/map.do?fileId=abc"});
    EXPECT_TRUE(panel->isClosed());
}

TEST_F(RouteCourseUploadTest, EveryTrailUploadCreatesAddsAndCompletesTheTrip)
{
    server.setRoute(QStringLiteral("/api/user/login"), answer("<etUserLoginResponse><user>77</user></etUserLoginResponse>"));
    // The trip ID 4711 ties the three steps together: it comes from this answer and has to
    // reappear in the request that adds the GPX.
    server.setRoute(QStringLiteral("/api/trip/create"), answer("<etTripCreateResponse><tripID>4711</tripID></etTripCreateResponse>"));
    server.setRoute(QStringLiteral("/api/trip/addgpx"), answer("<etTripAddGPXResponse><tripID>4711</tripID></etTripAddGPXResponse>"));
    server.setRoute(QStringLiteral("/api/trip/complete"), answer("<etTripCompleteResponse><tripID>4711</tripID></etTripCompleteResponse>"));
    openPanel(RouteCourseUploadController::CommunityEveryTrail);
    logIn();
    const auto item = checkOnly(shortRoute, {QStringLiteral("jogging"), QStringLiteral("skating")});
    item->setIsPublic(false);
    uploadAndWait();

    const QList<QByteArray> created = requestsTo(QStringLiteral("/api/trip/create"));
    ASSERT_EQ(created.size(), 1);
    const QList<FormField> fields = formFields(created.first());
    EXPECT_EQ(fieldNames(fields), (QStringList{"username", "password", "title", "time", "visibility_id",
                                               "activity_id", "activity_id", "version"}));
    // The portal's own numbers for the two types: jogging is sent as 9 and skating as 26, each in
    // a field of its own.
    EXPECT_EQ(valuesOf(fields, "activity_id"), (QStringList{"9", "26"}));
    // The row was made private above, which is sent as 0.
    EXPECT_EQ(valuesOf(fields, "visibility_id"), QStringList{"0"});
    EXPECT_EQ(valuesOf(fields, "version"), QStringList{"3"});

    const QList<QByteArray> added = requestsTo(QStringLiteral("/api/trip/addgpx"));
    ASSERT_EQ(added.size(), 1);
    // In this step account and trip ID travel in the query, with the blank in the password encoded
    // as %20, and the form holds the GPX alone. The blank at the end of the expected text proves
    // that nothing follows the trip ID.
    EXPECT_TRUE(added.first().startsWith(
        "POST /api/trip/addgpx?version=3&username=walker&password=s3cret%20pass&trip_id=4711 "));
    EXPECT_EQ(fieldNames(formFields(added.first())), QStringList{"gpx"});
    ASSERT_EQ(requestsTo(QStringLiteral("/api/trip/complete")).size(), 1);

    // The answers carry no page address, so it is the site's address with the trip ID put in.
    EXPECT_EQ(item->urlString(), server.address(QStringLiteral("/view_trip.php?trip_id=4711")));
    EXPECT_EQ(opened, QStringList{item->urlString()});
}

TEST_F(RouteCourseUploadTest, EveryTrailStopsBeforeTheGPXWithoutATripID)
{
    server.setRoute(QStringLiteral("/api/user/login"), answer("<etUserLoginResponse><user>77</user></etUserLoginResponse>"));
    // A well-formed answer that names an error and has no trip ID. Its text "quota" has to reach
    // the user.
    server.setRoute(QStringLiteral("/api/trip/create"), answer("<etTripCreateResponse><errors>quota</errors></etTripCreateResponse>"));
    openPanel(RouteCourseUploadController::CommunityEveryTrail);
    logIn();
    const auto item = checkOnly(ridge, {QStringLiteral("trekking")});
    uploadAndWait();

    EXPECT_EQ(requestsTo(QStringLiteral("/api/trip/create")).size(), 1);
    EXPECT_TRUE(requestsTo(QStringLiteral("/api/trip/addgpx")).isEmpty());
    EXPECT_NE(visibleDialogShowing(QStringLiteral("quota")), nullptr);
    EXPECT_TRUE(item->urlString().isEmpty());
    // The failed row was the only one: no page to open, and the panel closes all the same.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(panel->isClosed());
}

TEST_F(RouteCourseUploadTest, RefusedGPSiesUploadShowsTheAnswerAndStopsTheRun)
{
    server.setRoute(QStringLiteral("/validateLogin.do"), answer("<AUTHENTICATED>"));
    server.setRoute(QStringLiteral("/upload.do"), answer("ERROR invalid key"));
    openPanel();
    logIn();
    // Both rows get a track type, so the check before the upload passes and the run really starts
    // with two rows.
    for (const auto &item : panel->routeItems()) {
        item->setChecked(true);
        item->setTrackType(QStringLiteral("jogging"), true);
    }
    uploadAndWait();

    // The second row is not sent after the first failed; the home page opens for two rows.
    EXPECT_EQ(requestsTo(QStringLiteral("/upload.do")).size(), 1);
    // The portal's answer is shown in its own words.
    EXPECT_NE(visibleDialogShowing(QStringLiteral("ERROR invalid key")), nullptr);
    EXPECT_EQ(opened, QStringList{RouteCourseUploadController::webSiteURLStringForCommunity(
                          RouteCourseUploadController::CommunityGPSies)});
}

TEST_F(RouteCourseUploadTest, PortalPagesOpenOnlyWhenTheyAreWebAddresses)
{
    server.setRoute(QStringLiteral("/validateLogin.do"), answer("<AUTHENTICATED>"));
    // A successful answer in form, but with a local file where the page should be. The upload goes
    // through, and the address must still not reach the opener.
    server.setRoute(QStringLiteral("/upload.do"), answer("OK [file:///etc/passwd]"));
    openPanel();
    logIn();
    checkOnly(ridge, {QStringLiteral("jogging")});
    uploadAndWait();
    EXPECT_TRUE(opened.isEmpty());

    // The same rule asked directly: the function returns false for these schemes without calling
    // the recorder, which the last check confirms.
    for (const char *address : {"javascript:alert(1)", "file:///tmp/x.gpx", "mailto:a@b.example"})
        EXPECT_FALSE(RouteCourseUploadController::openURLInWebBrowser(QUrl(QString::fromUtf8(address)))) << address;
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(RouteCourseUploadTest, DescriptionAndCommentTravelAsOneFieldEach)
{
    server.setRoute(QStringLiteral("/validateLogin.do"), answer("<AUTHENTICATED>"));
    server.setRoute(QStringLiteral("/upload.do"), answer("OK [https://www.gpsies.example/x]"));
    openPanel();
    logIn();
    const auto item = checkOnly(ridge, {QStringLiteral("jogging")});
    // Text that imitates a boundary and a field of its own.
    const QString comment = QStringLiteral("Nice <ridge> & views\r\n------FOO\r\n----FOO\r\n"
                                           "Content-Disposition: form-data; name=\"status\"\r\n\r\n1");
    item->setAttributedComment(platform::AttributedString(comment));
    uploadAndWait();

    const QList<QByteArray> sent = requestsTo(QStringLiteral("/upload.do"));
    ASSERT_EQ(sent.size(), 1);
    const auto [head, body] = splitRequest(sent.first());
    EXPECT_TRUE(headerValue(head, "Content-Type").startsWith("multipart/form-data; boundary="));
    const QList<FormField> fields = formFields(sent.first());
    // The comment contains a complete "status" field of its own. If it broke out of its field, a
    // second value would turn up here.
    EXPECT_EQ(valuesOf(fields, "status"), QStringList{"1"});
    // Asserted, not merely expected, because the next line takes the first element and needs the
    // list to be non-empty.
    ASSERT_EQ(valuesOf(fields, "fileDescription").size(), 1);
    // The comment is escaped as HTML, so "<ridge> & views" arrives as "&lt;ridge&gt; &amp; views".
    // Only the beginning is compared.
    EXPECT_TRUE(valuesOf(fields, "fileDescription").first().startsWith(QLatin1String("Nice &lt;ridge&gt; &amp; views")));
    EXPECT_EQ(fieldNames(fields).count(QStringLiteral("fileDescription")), 1);
}

TEST_F(RouteCourseUploadTest, RowWithoutTrackTypeIsSelectedAndNothingIsSent)
{
    server.setRoute(QStringLiteral("/validateLogin.do"), answer("<AUTHENTICATED>"));
    openPanel();
    logIn();
    for (const auto &item : panel->routeItems())
        item->setChecked(true);
    // Only Ridge gets a type, which leaves Short as the one row that fails the check.
    itemOf(ridge)->setTrackType(QStringLiteral("jogging"), true);
    panel->uploadCheckedRoutes(nullptr);
    EXPECT_TRUE(runMainLoopUntil([&] { return visibleDialogShowing(text("validateUploadTrackTypesError")) != nullptr; }));
    // The panel selects the row that needs attention and stays open. Ridge was complete, yet it is
    // not sent either: all checked rows are examined before the first upload.
    EXPECT_EQ(panel->selectedRouteItem(), itemOf(shortRoute));
    EXPECT_TRUE(requestsTo(QStringLiteral("/upload.do")).isEmpty());
    EXPECT_FALSE(panel->isClosed());
}

TEST_F(RouteCourseUploadTest, ClassificationsFollowThePortal)
{
    openPanel();
    const auto item = itemOf(ridge);
    // Switched on in the opposite order to the one expected below, so the result cannot simply
    // follow the order of the calls.
    item->setTrackType(QStringLiteral("skating"), true);
    item->setTrackType(QStringLiteral("jogging"), true);
    item->setTrackType(QStringLiteral("racingbike"), false);
    EXPECT_EQ(panel->classificationsForRouteItem(item), (QStringList{"jogging", "skating"}));
    choose(RouteCourseUploadController::CommunityEveryTrail);
    // The same untouched row: changing the portal alone turns the names into numbers, so the row
    // keeps its types independently of the portal.
    EXPECT_EQ(panel->classificationsForRouteItem(item), (QStringList{"9", "26"}));
    EXPECT_TRUE(panel->classificationsForRouteItem(itemOf(shortRoute)).isEmpty());
}

// ---- Opening ----

TEST_F(RouteCourseUploadTest, OptionLogsInAtOnceButNotWithCommand)
{
    server.setRoute(QStringLiteral("/validateLogin.do"), answer("<AUTHENTICATED>"));
    // With a stored name and a stored password the panel has all it needs to log in without
    // typing.
    platform::UserDefaults::standard().setString(QStringLiteral("walker"), RouteCourseUploadController::GPSiesLoginDefaultsKey);
    secrets->writePassword(RouteCourseUploadController::GPSiesSecretService, QStringLiteral("walker"),
                           QStringLiteral("kept"));

    // Option logs in, alone or with Shift, while Command or Control beside it prevents that.
    const struct
    {
        quint64 held;
        bool logsIn;
    } cases[] = {
        {platform::ModifierFlagOption | platform::ModifierFlagCommand, false},
        {platform::ModifierFlagOption | platform::ModifierFlagControl, false},
        {0, false},
        {platform::ModifierFlagOption | platform::ModifierFlagShift, true},
        {platform::ModifierFlagOption, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.held);
        const qsizetype before = requestsTo(QStringLiteral("/validateLogin.do")).size();
        openPanel(RouteCourseUploadController::CommunityGPSies, c.held);
        // A case that logs in waits for its request first, because the panel might not be busy yet
        // and the wait below would then end too early. The others get 50 ms in which a wrong
        // request could show up.
        if (c.logsIn)
            ASSERT_TRUE(runMainLoopUntil([&] { return requestsTo(QStringLiteral("/validateLogin.do")).size() > before; }));
        else
            moraveltest::runMainLoopFor(50);
        ASSERT_TRUE(runMainLoopUntil([&] { return !panel->isBusy(); }));
        const QList<QByteArray> sent = requestsTo(QStringLiteral("/validateLogin.do")).mid(before);
        // Exactly one request: opening with Option and then choosing the portal must not log in
        // twice.
        EXPECT_EQ(sent.size(), c.logsIn ? 1 : 0);
        EXPECT_EQ(panel->contentView() == panel->uploadPane(), c.logsIn);
        panel->close();
        panel.reset();
    }
}

TEST_F(RouteCourseUploadTest, OpeningChecksTheSelectedRoute)
{
    // Selected before opening, because the panel takes over the selection when it opens.
    model->setSelectedRoute(shortRoute);
    openPanel();
    ASSERT_EQ(panel->routeItems().size(), 2);
    EXPECT_FALSE(itemOf(ridge)->checked());
    EXPECT_TRUE(itemOf(shortRoute)->checked());
    EXPECT_TRUE(itemOf(ridge)->isPublic());
    EXPECT_EQ(panel->selectedRouteItem(), itemOf(shortRoute));
}

// ---- Stored logins ----

TEST_F(RouteCourseUploadTest, PasswordsLiveInTheSecretStoreNeverInDefaultsOrLog)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    defaults.setString(QStringLiteral("walker"), RouteCourseUploadController::GPSiesLoginDefaultsKey);
    defaults.setString(QStringLiteral("old-clear-pw-7731"), RouteCourseUploadController::GPSiesPasswordDefaultsKey);
    // Writes the clear password out to the file first, so its absence from the file later proves a
    // removal.
    defaults.synchronize();
    server.setRoute(QStringLiteral("/validateLogin.do"), answer("<AUTHENTICATED>"));

    // Starts before the panel opens, so that output from moving the password is captured as well
    // as output from the log-in.
    OutputCapture capture;
    openPanel();
    // The clear password moved into the secret store and left the defaults.
    EXPECT_EQ(panel->password(), QStringLiteral("old-clear-pw-7731"));
    EXPECT_FALSE(defaults.objectForKey(RouteCourseUploadController::GPSiesPasswordDefaultsKey).isValid());
    EXPECT_EQ(secrets->readPassword(RouteCourseUploadController::GPSiesSecretService, QStringLiteral("walker")),
              std::optional<QString>(QStringLiteral("old-clear-pw-7731")));

    panel->passwordField()->setText(QStringLiteral("brand-new-pw-9913"));
    panel->advance(nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return !panel->isBusy(); }));
    EXPECT_EQ(panel->contentView(), panel->uploadPane());
    // The new password replaces the old one under the same account name.
    EXPECT_EQ(secrets->readPassword(RouteCourseUploadController::GPSiesSecretService, QStringLiteral("walker")),
              std::optional<QString>(QStringLiteral("brand-new-pw-9913")));
    EXPECT_EQ(defaults.stringForKey(RouteCourseUploadController::GPSiesLoginDefaultsKey), QStringLiteral("walker"));

    // The file is read as raw bytes after a flush, which would also reveal a password kept under
    // some other key.
    defaults.synchronize();
    QFile stored(platform::UserDefaults::pathForDomain(defaults.domainName()));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray file = stored.readAll();
    const QByteArray log = capture.standardOutput() + capture.standardError();
    for (const QByteArray &secret : {QByteArray("old-clear-pw-7731"), QByteArray("brand-new-pw-9913")}) {
        EXPECT_FALSE(file.contains(secret));
        EXPECT_FALSE(log.contains(secret));
    }

    // The other portal has its own login.
    choose(RouteCourseUploadController::CommunityEveryTrail);
    // The stored GPSies name and password must not show up after switching portals.
    EXPECT_TRUE(panel->username().isEmpty());
    EXPECT_TRUE(panel->password().isEmpty());
}

TEST_F(RouteCourseUploadTest, ClearPasswordLeavesTheDefaultsWithoutASecretService)
{
    // A store that cannot keep anything, as on a machine without a secret service.
    class UnavailableStore : public platform::SecretStore
    {
    public:
        // Each operation fails in the same way: it fills in the error if the caller passed one,
        // and returns nothing or false.
        std::optional<QString> readPassword(const QString &s, const QString &a, platform::Error *e) override
        {
            if (e)
                *e = makeError(Unavailable, s, a);
            return std::nullopt;
        }
        bool writePassword(const QString &s, const QString &a, const QString &, platform::Error *e) override
        {
            if (e)
                *e = makeError(Unavailable, s, a);
            return false;
        }
        bool deletePassword(const QString &s, const QString &a, platform::Error *e) override
        {
            if (e)
                *e = makeError(Unavailable, s, a);
            return false;
        }
    };
    // Takes the place of the fixture's store before the panel opens, since opening is what moves
    // the password.
    platform::SecretStore::setShared(std::make_shared<UnavailableStore>());
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    defaults.setString(QStringLiteral("rider"), RouteCourseUploadController::EveryTrailLoginDefaultsKey);
    defaults.setString(QStringLiteral("clear"), RouteCourseUploadController::EveryTrailPasswordDefaultsKey);

    openPanel(RouteCourseUploadController::CommunityEveryTrail);
    // The clear password goes even though the store refused to take it.
    EXPECT_FALSE(defaults.objectForKey(RouteCourseUploadController::EveryTrailPasswordDefaultsKey).isValid());
    // Kept for this session only; the next panel asks again.
    EXPECT_EQ(panel->password(), QStringLiteral("clear"));
    panel->close();
    // The name comes back from the defaults, but the password is now in neither the defaults nor
    // the store, so the new panel starts without one.
    openPanel(RouteCourseUploadController::CommunityEveryTrail);
    EXPECT_EQ(panel->username(), QStringLiteral("rider"));
    EXPECT_TRUE(panel->password().isEmpty());
}

} // namespace RouteCourseUploadControllerTests
