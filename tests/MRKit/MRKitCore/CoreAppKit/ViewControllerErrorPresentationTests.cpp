/*
 * Exercises error messages shown over a view controller, from the text keys to the alert's
 * buttons. The controller turns the keys into texts, the alert opens as a child dialog of the
 * controller's root window, and its buttons store a suppression entry or open a help address. A
 * presenting test installs a manual clock, asks for the message, calls presentPending so that the
 * queued work runs, and only then looks for the alert. The standard user defaults are shared and
 * outlive a test, so tests that touch the suppression entry also remove it.
 */
#include "HVStringLocalizerDelegate.h"
#include "HVUserDefaults.h"
#include "TestSupport.h"
#include "UrlOpeningRecorder.h"
#include "UXDispatchingAlertView.h"
#include "ViewController+NSErrorPresentation.h"

#include "Platform/AppKit/ViewController.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/UserDefaults.h"
#include "ManualClockScope.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

namespace ViewControllerErrorPresentationTestsFile {

// A controller that knows the texts of its messages.
class RouteController : public platform::ViewController, public HVStringLocalizerDelegate
{
public:
    using platform::ViewController::ViewController;
    // A key without a text comes back unchanged, so a wrong key shows up in the alert as the key
    // itself.
    QString localizedStringForKey(const QString &key) override
    {
        if (key == QLatin1String("routeTooLong"))
            return QStringLiteral("The route is too long");
        if (key == QLatin1String("splitRoute"))
            return QStringLiteral("Split it into stages.");
        if (key == QLatin1String("learnMore_"))
            return QStringLiteral("Learn more");
        return key;
    }
};

// A document window holding a controller's view, shown off screen.
struct DocumentWindow
{
    // The layout is installed on the window, so adding the controller makes it a child of the
    // window. The window then destroys it, which is why the raw pointer is never deleted here.
    DocumentWindow()
    {
        window.resize(400, 300);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(controller);
        window.show();
    }
    QWidget window;
    RouteController *controller = new RouteController;
};

// Must equal the result of suppressionKey letter for letter, spelling included. The tests read,
// write and remove the defaults entry through this constant.
const QString TooLongKey = QStringLiteral("NSAlert.Supression.routeTooLong.splitRoute");

// Lets the main task queue present what was asked for.
void presentPending(ManualClockScope &manual)
{
    // The order matters: the first run lets queued work start, moving the manual clock makes waits
    // begun by then come due, and the second run carries out what they release. Without the
    // advance, a delay measured on this clock would not end.
    moraveltest::runMainLoopFor(20);
    manual.clock->advance(0.15);
    moraveltest::runMainLoopFor(40);
}

// Returns the first visible dialog at any depth below the window, or null. The visibility check
// matters because a closed dialog can remain a child of the window until it is deleted.
QDialog *shownAlert(QWidget &window)
{
    for (QDialog *dialog : window.findChildren<QDialog *>())
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

// Collects only what is written to stderr while the call runs. Work that the call merely queues is
// missed unless the call also runs the main loop.
QString captured(const std::function<void()> &call)
{
    testing::internal::CaptureStderr();
    call();
    return QString::fromStdString(testing::internal::GetCapturedStderr());
}

} // namespace ViewControllerErrorPresentationTestsFile

using namespace ViewControllerErrorPresentationTestsFile;

// Looks at the error value alone. Nothing is presented, so neither a clock nor a window is needed.
TEST(ViewControllerErrorPresentationTests, ErrorCarriesTheLocalisedTextsAndTheBundleDomain)
{
    RouteController controller;
    const platform::Error error = NSErrorPresentation::errorWithDescription(&controller, QStringLiteral("routeTooLong"),
                                                                            QStringLiteral("splitRoute"));
    EXPECT_EQ(error.code(), 0);
    // The domain is checked by its form only: it must have some text and no dot, so a name like
    // "a.b" would fail.
    EXPECT_FALSE(error.domain().isEmpty());
    EXPECT_FALSE(error.domain().contains(QLatin1Char('.')));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("The route is too long"));
    EXPECT_EQ(error.localizedRecoverySuggestion(), QStringLiteral("Split it into stages."));
    // The key is built from the message keys and not from the localised texts, so a silenced
    // message stays silenced when the texts change.
    EXPECT_EQ(NSErrorPresentation::suppressionKey(QStringLiteral("routeTooLong"), QStringLiteral("splitRoute")),
              TooLongKey);
}

// Follows one entry through its life: shown and ticked, stored, silent, removed, shown again. Each
// stage starts from the state the one before it left behind.
TEST(ViewControllerErrorPresentationTests, SuppressedMessageIsStoredWithItsDateAndStaysSilentUntilRemoved)
{
    ManualClockScope manual;
    const auto &defaults = HVUserDefaults::standardUserDefaults();
    // An entry left in the defaults by an earlier run would silence the very first message, and no
    // alert would be found.
    defaults->removeObjectForKey(TooLongKey);
    // Declared after the clock scope and therefore destroyed before it, so the window and its
    // alerts go away while the manual clock is still installed.
    DocumentWindow document;

    NSErrorPresentation::presentErrorWithDescription(document.controller, QStringLiteral("routeTooLong"),
                                                     QStringLiteral("splitRoute"), true, QUrl());
    presentPending(manual);
    QDialog *alert = shownAlert(document.window);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->findChild<QLabel *>(QStringLiteral("messageText"))->text(), QStringLiteral("The route is too long"));
    EXPECT_EQ(alert->findChild<QLabel *>(QStringLiteral("informativeText"))->text(),
              QStringLiteral("Split it into stages."));
    auto *suppression = alert->findChild<QCheckBox *>(QStringLiteral("suppressionButton"));
    ASSERT_TRUE(suppression && suppression->isVisible());
    // With an empty address the help button is not merely hidden, it does not exist.
    EXPECT_FALSE(alert->findChild<QPushButton *>(QStringLiteral("alternateButton")));
    // The box has to be ticked before the default button is clicked. The end of this test shows
    // that a click without the tick stores nothing.
    suppression->setChecked(true);
    alert->findChild<QPushButton *>(QStringLiteral("defaultButton"))->click();
    moraveltest::runMainLoopFor(20);

    const QVariant stored = defaults->objectForKey(TooLongKey);
    ASSERT_EQ(stored.metaType(), QMetaType::fromType<QDateTime>());
    // The clock has not moved since the alert appeared, so the stored date can be compared
    // exactly. The division turns nanoseconds into whole milliseconds, for example 1,500,000 into
    // 1.
    EXPECT_EQ(stored.toDateTime(), QDateTime::fromMSecsSinceEpoch(manual.clock->wallNanoseconds() / 1000000, Qt::UTC));

    // The key and its date reach the defaults file, as plistlib reads it.
    defaults->synchronize();
    const QString path = platform::UserDefaults::pathForDomain(platform::UserDefaults::applicationDomainName());
    // The file is polled, so it may appear or be filled some time after synchronize returns. A
    // file that cannot be opened yet simply counts as not ready.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(TooLongKey.toUtf8());
    }));
    // A separate plist reader confirms the type on disk: a date loads as datetime, while a date
    // saved as text would print "str" or fail on v.year. The key is looked up whole, so its dots
    // do not act as a path.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import plistlib, sys, datetime\n"
                                 "v = plistlib.load(open(sys.argv[1], 'rb'))[sys.argv[2]]\n"
                                 "print(type(v).__name__, v.year)\n"),
                  path, TooLongKey});
    ASSERT_TRUE(python.waitForFinished(20000));
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
              QStringLiteral("datetime %1").arg(stored.toDateTime().date().year()));

    // Silenced: nothing is shown, and the log says how to bring it back.
    const int presented = UXDispatchingAlertView::presentedAlertCount();
    // presentPending runs inside the captured call because the request is handled from the main
    // loop. Outside it, the log lines would be lost.
    const QString log = captured([&] {
        NSErrorPresentation::presentErrorWithDescription(document.controller, QStringLiteral("routeTooLong"),
                                                         QStringLiteral("splitRoute"), true, QUrl());
        presentPending(manual);
    });
    EXPECT_FALSE(shownAlert(document.window));
    EXPECT_EQ(UXDispatchingAlertView::presentedAlertCount(), presented);
    EXPECT_TRUE(log.contains(QStringLiteral("defaults delete ")) && log.contains(QStringLiteral("\"%1\"").arg(TooLongKey)))
        << log.toStdString();
    // The digits after 0x can differ from run to run, so only the fixed beginning is compared.
    EXPECT_TRUE(log.contains(QStringLiteral("errorKey 0x"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(" routeTooLong"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("suggestionKey 0x"))) << log.toStdString();

    // Removing the entry brings the message back.
    defaults->removeObjectForKey(TooLongKey);
    NSErrorPresentation::presentErrorWithDescription(document.controller, QStringLiteral("routeTooLong"),
                                                     QStringLiteral("splitRoute"), true, QUrl());
    presentPending(manual);
    alert = shownAlert(document.window);
    ASSERT_TRUE(alert);
    alert->findChild<QPushButton *>(QStringLiteral("defaultButton"))->click();
    moraveltest::runMainLoopFor(20);
    EXPECT_FALSE(defaults->objectForKey(TooLongKey).isValid()) << "not ticked this time";
}

// The call leaves out the suppression argument. In that case the stored entry is ignored and the
// user is not offered the check box.
TEST(ViewControllerErrorPresentationTests, WithoutSuppressionAStoredEntryChangesNothing)
{
    ManualClockScope manual;
    const auto &defaults = HVUserDefaults::standardUserDefaults();
    // Stands for a pair silenced earlier. The entry is a date, the same type that ticking the box
    // stores.
    defaults->setObject(QDateTime::currentDateTimeUtc(), TooLongKey);
    DocumentWindow document;
    NSErrorPresentation::presentErrorWithDescription(document.controller, QStringLiteral("routeTooLong"),
                                                     QStringLiteral("splitRoute"));
    presentPending(manual);
    QDialog *alert = shownAlert(document.window);
    ASSERT_TRUE(alert) << "shown although the pair was silenced with the check box before";
    // The check box exists in each alert and is only hidden here, unlike the help button, so the
    // lookup must not return null.
    EXPECT_FALSE(alert->findChild<QCheckBox *>(QStringLiteral("suppressionButton"))->isVisible());
    alert->findChild<QPushButton *>(QStringLiteral("defaultButton"))->click();
    moraveltest::runMainLoopFor(20);
    // An entry left behind would silence this pair wherever suppression is asked for.
    defaults->removeObjectForKey(TooLongKey);
}

TEST(ViewControllerErrorPresentationTests, HelpButtonOpensTheAddressAndClosesTheAlert)
{
    ManualClockScope manual;
    UrlOpeningRecorder recorder;
    // Sends addresses of this scheme to the recorder's openUrl slot, found by name, so no outside
    // program is started. The recorder is a local object, so the handler has to be unset before
    // the test ends.
    QDesktopServices::setUrlHandler(QStringLiteral("moravel-help"), &recorder, "openUrl");
    DocumentWindow document;
    const QUrl help(QStringLiteral("moravel-help://guide/routes#length"));
    NSErrorPresentation::presentErrorWithDescription(document.controller, QStringLiteral("routeTooLong"),
                                                     QStringLiteral("splitRoute"), false, help);
    presentPending(manual);
    QDialog *alert = shownAlert(document.window);
    ASSERT_TRUE(alert);
    auto *learnMore = alert->findChild<QPushButton *>(QStringLiteral("alternateButton"));
    ASSERT_TRUE(learnMore);
    EXPECT_EQ(learnMore->text(), QStringLiteral("Learn more"));
    learnMore->click();
    moraveltest::runMainLoopFor(20);
    QDesktopServices::unsetUrlHandler(QStringLiteral("moravel-help"));
    // Exactly one address arrives, and its fragment "#length" is kept.
    EXPECT_EQ(recorder.opened, QList<QUrl>{help});
    EXPECT_FALSE(shownAlert(document.window));
}

// The controller sits in a dialog that itself belongs to a document window. rootWindow has to
// climb past the dialog to the outer window, and the alert must attach there.
TEST(ViewControllerErrorPresentationTests, SheetOfADocumentWindowPresentsOnTheDocumentWindow)
{
    ManualClockScope manual;
    QWidget documentWindow;
    documentWindow.resize(500, 400);
    documentWindow.show();
    auto *sheet = new QDialog(&documentWindow);
    auto *controller = new RouteController;
    (new QVBoxLayout(sheet))->addWidget(controller);
    sheet->show();
    EXPECT_EQ(NSErrorPresentation::rootWindow(controller), &documentWindow);

    RouteController loose;
    // A controller that was never placed in a window has no root window, and the result is null
    // instead of the controller itself.
    EXPECT_EQ(NSErrorPresentation::rootWindow(&loose), nullptr);

    // The return value is false even though the alert does appear afterwards, so it must not be
    // read as "nothing was shown".
    EXPECT_FALSE(NSErrorPresentation::presentError(
        controller, platform::Error::withDescription(QStringLiteral("Moravel"), 3, QStringLiteral("Disk full"))));
    presentPending(manual);
    QDialog *alert = nullptr;
    // Only direct children are searched and the sheet itself is skipped. An alert attached to the
    // sheet would be a grandchild of the document window and stay unfound.
    for (QDialog *dialog : documentWindow.findChildren<QDialog *>(Qt::FindDirectChildrenOnly))
        if (dialog != sheet && dialog->isVisible())
            alert = dialog;
    ASSERT_TRUE(alert) << "the alert is a sheet of the document window, not of the sheet";
    EXPECT_EQ(alert->findChild<QLabel *>(QStringLiteral("messageText"))->text(), QStringLiteral("Disk full"));
    alert->findChild<QPushButton *>(QStringLiteral("defaultButton"))->click();
    moraveltest::runMainLoopFor(20);
}
