// The diary's web log as a user publishes it: File ▸ Publish Web Log… opens the sheet on the
// diary window, the FTP account goes in, and the site arrives on a local FTP server while a
// local ping service hears of it once. The preview opens the page from the private folder.

#include "WindowSuite.h"

#include "BrowserStandIn.h"
#include "ASActivity.h"
#include "ActivityStoreController.h"
#include "Converter/MRWebUpload.h"
#include "Diary/DiaryWindowController.h"
#include "Diary/WebLogPublishSheet.h"
#include "HVNetworkMonitor.h"
#include "LocalFTPServer.h"
#include "LocalHttpServer.h"
#include "ShotSupport.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/SecretStore.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/NetworkReachability.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

using namespace windowsuite;

namespace WebLogWindowTests {

// These settings are cleared in SetUp as well as in TearDown, so a test starts without them even
// when an earlier run stopped halfway, and leaves none behind. A further setting that publishing
// stores has to be listed here too, or it would carry over from one test to the next.
const QStringList Defaults = {
    DiaryWindowController::PublishServerPathKey, DiaryWindowController::PublishAccountKey,
    DiaryWindowController::PublishPasswordKey,   DiaryWindowController::PublishSiteURLKey,
    DiaryWindowController::BlogPingBaseAddressKey, DiaryWindowController::WeblogTitleKey,
};

// A file that cannot be opened gives a marker text and not empty bytes, so a file missing on the
// server never compares equal to an empty one in the export folder.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class WebLogWindowTest : public WindowSuiteTest
{
protected:
    void SetUp() override
    {
        WindowSuiteTest::SetUp();
        platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
        // The monitor's state is awaited and not taken for granted: a publish started while it
        // still reports another state would not test what the test is about.
        ASSERT_TRUE(waitUntil([] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateReachable; }));
        platform::SecretStore::setShared(std::make_shared<platform::MemorySecretStore>());
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "openUrl");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &browser, "openUrl");
        for (const QString &key : Defaults)
            platform::UserDefaults::standard().removeObjectForKey(key);
    }

    void TearDown() override
    {
        const auto diary = DiaryWindowController::sharedInstance();
        // A failed test can leave the sheet up; it is cancelled before the entries and the window
        // under it go.
        if (diary->publishSheet() && diary->publishSheet()->isVisible())
            diary->cancelPublishBlogEntriesForWeb(nullptr);
        // The diary is a shared instance, so an entry left in it would still be there for the next
        // test.
        for (const auto &entry : diary->diaryEntries())
            diary->removeEntry(entry);
        diary->performClose(nullptr);
        for (const QString &key : Defaults)
            platform::UserDefaults::standard().removeObjectForKey(key);
        // The handlers point at a member of this fixture, so they are unset while that member
        // still exists.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        platform::SecretStore::setShared(nullptr);
        // The path came from an FTP server local to the test body, which is already destroyed by
        // now.
        MRWebUpload::sharedInstance()->setTrustedCertificatesPath(QString());
        WindowSuiteTest::TearDown();
    }

    // Opens the diary from the Window menu with one public entry.
    std::shared_ptr<DiaryWindowController> openDiaryWithEntry()
    {
        // Gives nullptr when the menu command, the window or the new entry fails, so callers
        // assert on the result before they use it.
        const auto diary = DiaryWindowController::sharedInstance();
        if (!choose(controllerItem(QStringLiteral("showDiaryWindow:"))) || !waitUntil([&] { return diary->isVisible(); }))
            return nullptr;
        platform::Error error;
        const auto entry = diary->addActivityToDiary(diary->selectedDiary(), &error);
        if (!entry)
            return nullptr;
        // The ampersand and the line break are there on purpose: the preview test looks for them
        // as &amp; and <br /> in the page.
        entry->setComment(QStringLiteral("Long run by the lake & back\nFelt easy."));
        entry->setAnnotationsArePublic(true);
        diary->storeController()->save();
        // The menu commands that follow are meant for the diary, so its window has to be the
        // active one.
        diary->activateWindow();
        return diary;
    }

    BrowserStandIn browser;
};

// Follows one publish from the form to its four results: the files on the server, a single ping,
// the link opened in the browser and a password kept out of the user defaults.
TEST_F(WebLogWindowTest, PublishFromTheFileMenuToMyFTPSpace)
{
    LocalFTPServer ftp;
    ASSERT_TRUE(ftp.isRunning()) << ftp.error().toStdString();
    // The upload goes to a server with its own certificate, so the path to it is set before
    // anything is published.
    MRWebUpload::sharedInstance()->setTrustedCertificatesPath(ftp.certificatePath());
    LocalHttpServer pings;
    pings.setRoute(QStringLiteral("/ping/"), LocalHttpServer::Route{200, {}, QByteArray("ok")});
    // Pointing the ping address at the local server keeps the test off the real service and lets
    // it count the requests.
    platform::UserDefaults::standard().setObject(pings.address(QString()), DiaryWindowController::BlogPingBaseAddressKey);

    const auto diary = openDiaryWithEntry();
    ASSERT_NE(diary, nullptr);
    ASSERT_TRUE(choose(QStringLiteral("publishBlogEntriesForWeb:")));
    WebLogPublishSheet *sheet = nullptr;
    // The condition assigns the sheet as well as testing it, because the sheet may not exist yet
    // at the first look.
    ASSERT_TRUE(waitUntil([&] { return (sheet = diary->publishSheet()) && sheet->isVisible(); }));
    EXPECT_EQ(sheet->selectedTarget(), int(WebLogPublishSheet::NoTarget));

    sheet->accountTypeTabView()->setCurrentIndex(WebLogPublishSheet::FTPTarget);
    sheet->titleField()->setText(QStringLiteral("Lakeside Miles"));
    sheet->serverField()->setText(QStringLiteral("ftp://%1/site").arg(ftp.hostAndPort()));
    sheet->accountField()->setText(LocalFTPServer::account);
    sheet->passwordField()->setText(LocalFTPServer::password);
    sheet->siteURLField()->setText(QStringLiteral("www.example.org/~walker"));
    moraveltest::saveShot(sheet, QStringLiteral("weblog-publish-sheet"));

    sheet->confirmButton()->click();
    // An upload to a server on the same machine can be over before this line runs, so either a
    // visible indicator or a finished publish passes.
    EXPECT_TRUE(sheet->uploadIndicator()->isVisible() || !diary->isPublishing());
    moraveltest::saveShot(sheet, QStringLiteral("weblog-publish-uploading"));
    ASSERT_TRUE(waitUntil([&] { return !diary->isPublishing(); }, 60000));
    ASSERT_TRUE(waitUntil([&] { return !sheet->isVisible(); }));
    // The ping is awaited on its own, since the sheet's closing does not show that the request has
    // reached the server.
    ASSERT_TRUE(waitUntil([&] { return pings.requests().size() == 1; }));

    const QDir local(diary->weblogExportFolder());
    const QStringList files = local.entryList(QDir::Files);
    EXPECT_TRUE(files.contains(QStringLiteral("weblog.html")));
    EXPECT_TRUE(files.contains(QStringLiteral("weblog.xml")));
    // The export folder decides what to look for, so each file in it must have arrived byte for
    // byte. With /site as the server path, weblog.html is expected at site/moravel/weblog.html
    // under the server's root.
    for (const QString &name : files)
        EXPECT_EQ(readFile(QDir(ftp.root()).filePath(QStringLiteral("site/moravel/") + name)), readFile(local.filePath(name)))
            << name.toStdString();
    EXPECT_TRUE(readFile(local.filePath(QStringLiteral("weblog.html"))).contains("Lakeside Miles"));
    // Asserted and not merely expected, because the next line takes the first link and an empty
    // list has none.
    ASSERT_EQ(browser.links.size(), 1);
    EXPECT_EQ(browser.links.first(), QUrl(QStringLiteral("http://www.example.org/~walker/moravel/weblog.html")));
    EXPECT_FALSE(platform::UserDefaults::standard().objectForKey(DiaryWindowController::PublishPasswordKey).isValid());
}

// A refused login must leave the user where they were: an alert, the sheet still open behind it,
// and neither a ping nor a browser link.
TEST_F(WebLogWindowTest, AWrongPasswordKeepsTheSheetOpen)
{
    LocalFTPServer ftp;
    ASSERT_TRUE(ftp.isRunning()) << ftp.error().toStdString();
    MRWebUpload::sharedInstance()->setTrustedCertificatesPath(ftp.certificatePath());
    LocalHttpServer pings;
    // No route is set on this server because no request should come; the address still leads here,
    // so a ping sent by mistake would be recorded.
    platform::UserDefaults::standard().setObject(pings.address(QString()), DiaryWindowController::BlogPingBaseAddressKey);

    const auto diary = openDiaryWithEntry();
    ASSERT_NE(diary, nullptr);
    // This time from the toolbar's publish button.
    auto *publish = diary->findChild<QPushButton *>(QStringLiteral("publishWebLogButton"));
    ASSERT_NE(publish, nullptr);
    publish->click();
    WebLogPublishSheet *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = diary->publishSheet()) && sheet->isVisible(); }));
    sheet->accountTypeTabView()->setCurrentIndex(WebLogPublishSheet::FTPTarget);
    sheet->serverField()->setText(QStringLiteral("ftp://%1/site").arg(ftp.hostAndPort()));
    sheet->accountField()->setText(LocalFTPServer::account);
    sheet->passwordField()->setText(QStringLiteral("not-the-password"));
    sheet->siteURLField()->setText(QStringLiteral("www.example.org/~walker"));
    sheet->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !diary->isPublishing(); }, 60000));
    // The alert is a child of the sheet: the window of its own button, not the sheet.
    QDialog *alert = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The search follows the object tree and so crosses window borders: it finds buttons of
        // the sheet itself as well as those of an alert that is its child.
        for (QPushButton *button : sheet->findChildren<QPushButton *>(QStringLiteral("defaultButton")))
            if (button->isVisible() && button->window() != sheet)
                alert = qobject_cast<QDialog *>(button->window());
        return alert != nullptr;
    }));
    ASSERT_NE(alert, nullptr);
    moraveltest::saveShot(alert, QStringLiteral("weblog-publish-error"));
    alert->hide();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(pings.requests().isEmpty());
    EXPECT_TRUE(browser.links.isEmpty());
}

TEST_F(WebLogWindowTest, PreviewFromTheFileMenuOpensTheLocalPage)
{
    const auto diary = openDiaryWithEntry();
    ASSERT_NE(diary, nullptr);
    ASSERT_TRUE(choose(QStringLiteral("previewBlogEntriesForWeb:")));
    ASSERT_TRUE(waitUntil([&] { return browser.links.size() == 1; }));
    const QUrl page = browser.links.first();
    // For any other kind of address toLocalFile gives an empty path, and the check below would
    // fail without saying why.
    ASSERT_TRUE(page.isLocalFile());
    EXPECT_TRUE(readFile(page.toLocalFile()).contains("Long run by the lake &amp; back<br />Felt easy."));
}

} // namespace WebLogWindowTests
