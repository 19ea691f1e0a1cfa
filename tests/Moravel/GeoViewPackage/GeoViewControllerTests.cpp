/*
 * Drives the location picker from both sides, through its setters and keys as a caller would and
 * through its fields and buttons as a user would, and checks that text, coordinates, geo view and
 * remembered default stay in step. PickerFixture stands at the start of each test's scope: it
 * clears the remembered location and takes the shared instance, and its destructor undoes both
 * along with the application-wide main window and bundle name. Helper objects record beeps, key
 * changes and delegate calls, so a test acts first and reads the records afterwards. Closing takes
 * two steps, since the window is first hidden and told to its delegate, and is deleted when the
 * deferred deletes are run.
 */
#include "GeoViewController.h"

#include "ColourTilesServer.h"
#include "GeoFormatter.h"
#include "GeoView.h"

#include "Platform/AppKit/Application.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/KeyValueObserver.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>

#include <gtest/gtest.h>

namespace GeoViewControllerTestsFile {

// Puts a counting handler in place of the application's beep for its own lifetime. The handler
// captures this, so the destructor has to hand back the previous one before the object goes.
struct BeepCounter
{
    BeepCounter() { previous = platform::Application::setBeepHandler([this] { ++beeps; }); }
    ~BeepCounter() { platform::Application::setBeepHandler(previous); }
    int beeps = 0;
    std::function<void()> previous;
};

// Remembers the keys whose changes arrived.
struct KeyRecorder : platform::KeyValueObserver
{
    // Ignores the object and the change and keeps the key path, in order of arrival and with
    // repeats. Tests therefore ask whether a key is contained, not how often it came.
    void observeValueForKeyPath(const QString &keyPath, platform::Object *, const platform::KeyValueChange &,
                                void *) override
    {
        keys.append(keyPath);
    }
    QStringList keys;
};

// Writes down what the picker tells it and answers as the test has set it up. With answers false
// it declines the choice but still hears of the closing; with allowClose false it takes the choice
// but keeps the window open.
struct RecordingDelegate : GeoViewControllerDelegate
{
    bool answersDidChooseLocation() const override { return answers; }
    bool didChooseLocation(const GeoPoint &location, long returnCode, void *contextInfo) override
    {
        chosen = location;
        tags.append(returnCode);
        context = contextInfo;
        return allowClose;
    }
    void windowDidClose(GeoViewController *controller) override { closed.append(controller); }

    bool answers = true;
    bool allowClose = true;
    GeoPoint chosen{};
    QList<long> tags;
    // Starts as a non-null marker, so that a later nullptr proves the picker really passed one.
    void *context = reinterpret_cast<void *>(1);
    QList<GeoViewController *> closed;
};

// The shared picker over the colour tiles; closed (and deleted) at the end if the test left it
// open, and the remembered location cleared both ways.
struct PickerFixture
{
    PickerFixture()
    {
        // The application's own strings, as in the running program.
        previousMainBundle = platform::Bundle::main().name();
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
        // Must go before the instance is taken: the tests expect a new picker to start at 0,0,0,
        // not at a place an earlier test left behind.
        platform::UserDefaults::standard().removeObjectForKey(GeoViewController::LastLocationDefaultsKey);
        picker = GeoViewController::sharedInstance();
    }
    ~PickerFixture()
    {
        // The pointer is null when the test itself closed and deleted the picker. Otherwise the
        // delegate is detached first, because a delegate declared after the fixture is already
        // destroyed here and closing would call it.
        if (picker) {
            picker->setDelegate(nullptr);
            picker->close();
        }
        // Runs the deletion that close() asked for, before the default is cleared, so nothing the
        // dying picker does can leave a location for the next test.
        deletePending();
        platform::Application::setMainWindow(nullptr);
        platform::UserDefaults::standard().removeObjectForKey(GeoViewController::LastLocationDefaultsKey);
        platform::Bundle::setMainBundleName(previousMainBundle);
    }
    // Deferred deletes normally wait for the event loop, which these tests don't spin; sending the
    // posted events by hand carries them out at once.
    static void deletePending() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    QString lastLocationDefault() const
    {
        return platform::UserDefaults::standard().stringForKey(GeoViewController::LastLocationDefaultsKey);
    }

    QString previousMainBundle;
    // Members are destroyed after the destructor's body, so the tile server is still there while
    // the picker is being closed and deleted.
    ColourTilesServerScope tiles;
    // A guarded pointer: it turns null when the window is deleted, which is how the tests see that
    // closing also freed it.
    QPointer<GeoViewController> picker;
};

// ---- The location and its keys ----

TEST(GeoViewControllerLocation, TextReadsBackFormattedAndMovesTheMap)
{
    PickerFixture f;
    EXPECT_EQ(f.picker->geoLocation(), QStringLiteral("0.00000,0.00000,0.000"));

    f.picker->setGeoLocation(QStringLiteral("7.1,50.2"));
    EXPECT_EQ(f.picker->geoLocation(), QStringLiteral("7.10000,50.20000,0.000"));
    EXPECT_DOUBLE_EQ(f.picker->longitude(), 7.1);
    EXPECT_EQ(f.picker->keyValueObject()->valueForKey(QStringLiteral("longitude")).toDouble(), 7.1);
    // The default keeps the text as it was given, while geoLocation() reads back with five
    // decimals for the coordinates and three for the altitude.
    EXPECT_EQ(f.lastLocationDefault(), QStringLiteral("7.1,50.2"));
    // The binding carries the text to the geo view, which takes it as its target.
    EXPECT_DOUBLE_EQ(f.picker->geoView()->targetGeoPointLatitude(), 50.2);

    f.picker->setGeoLocation(QStringLiteral("8.5,49.9,312.25"));
    EXPECT_EQ(f.picker->geoLocation(), QStringLiteral("8.50000,49.90000,312.250"));
    EXPECT_EQ(f.picker->geoView()->targetGeoPoint().alt, 312.25);
}

TEST(GeoViewControllerLocation, TextsWithoutTwoNumbersInRangeChangeNothing)
{
    PickerFixture f;
    f.picker->setGeoLocation(QStringLiteral("7.1,50.2"));
    // One text for each way to fail: empty, one number, a word, an empty latitude, not a number,
    // infinite, longitude beyond 180 and latitude beyond 90. The valid location set before makes
    // "unchanged" differ from the initial zeros.
    for (const char *text : {"", "7.1", "abc,50.2", "7.1,", "nan,50.2", "7.1,inf", "200,50", "7.1,-95"}) {
        f.picker->setGeoLocation(QString::fromLatin1(text));
        EXPECT_EQ(f.picker->geoLocation(), QStringLiteral("7.10000,50.20000,0.000")) << text;
        EXPECT_EQ(f.lastLocationDefault(), QStringLiteral("7.1,50.2")) << text;
    }
    // An unreadable altitude is no altitude.
    f.picker->setGeoLocation(QStringLiteral("7.1,50.2,high"));
    // The coordinates are still taken here, as only the third part fails; it becomes 0.000 and
    // does not reject the text.
    EXPECT_EQ(f.picker->geoLocation(), QStringLiteral("7.10000,50.20000,0.000"));
}

TEST(GeoViewControllerLocation, CoordinatesAndTextAnnounceEachOther)
{
    PickerFixture f;
    f.picker->setGeoLocation(QStringLiteral("7.1,50.2"));
    // Observers are attached to the key-value object, not to the window. They are taken off again
    // at the end because the recorder is a local that goes before the picker does.
    const std::shared_ptr<platform::Object> face = f.picker->keyValueObject();
    KeyRecorder recorder;
    for (const QString &key : {GeoViewController::GeoLocationKey, GeoViewController::LongitudeKey,
                               GeoViewController::LatitudeKey})
        face->addObserver(&recorder, key);

    // A coordinate alone changes the text and the map's target, but is not remembered.
    f.picker->setLatitude(48.5);
    EXPECT_TRUE(recorder.keys.contains(GeoViewController::LatitudeKey));
    EXPECT_TRUE(recorder.keys.contains(GeoViewController::GeoLocationKey));
    EXPECT_EQ(f.picker->geoLocation(), QStringLiteral("7.10000,48.50000,0.000"));
    EXPECT_DOUBLE_EQ(f.picker->geoView()->targetGeoPointLatitude(), 48.5);
    EXPECT_EQ(f.lastLocationDefault(), QStringLiteral("7.1,50.2"));

    // Forgets the keys from the latitude change, so the next two checks can be met only by the new
    // text.
    recorder.keys.clear();
    f.picker->setGeoLocation(QStringLiteral("9,51"));
    EXPECT_TRUE(recorder.keys.contains(GeoViewController::LongitudeKey));
    EXPECT_TRUE(recorder.keys.contains(GeoViewController::LatitudeKey));

    // Set through the keys, as the window's fields do.
    face->setValueForKey(6.25, GeoViewController::LongitudeKey);
    // The value went in by key rather than through setLongitude(), and still reached the map.
    EXPECT_DOUBLE_EQ(f.picker->geoView()->targetGeoPointLongitude(), 6.25);
    for (const QString &key : {GeoViewController::GeoLocationKey, GeoViewController::LongitudeKey,
                               GeoViewController::LatitudeKey})
        face->removeObserver(&recorder, key);
}

TEST(GeoViewControllerLocation, TheMapWritesItsTargetBackAndItIsRemembered)
{
    PickerFixture f;
    f.picker->setGeoLocation(QStringLiteral("7.1,50.2"));
    // The rectangle spans 6.0 to 6.2 by 51.0 to 51.2 and leaves out the target at 7.1,50.2. The
    // view then takes the centre, 6.1,51.1, as its target and writes it back through the binding.
    GeoRect elsewhere = HVZeroGeoRect;
    elsewhere.botLeft = HVMakeGeoPoint(0, 0, 6.0, 51.0);
    elsewhere.topRight = HVMakeGeoPoint(0, 0, 6.2, 51.2);
    f.picker->geoView()->zoomToGeoRect(elsewhere, false);
    EXPECT_EQ(f.picker->geoLocation(), QStringLiteral("6.10000,51.10000,0.000"));
    // This time the default holds the formatted text, since it came from the view and not from a
    // caller's string.
    EXPECT_EQ(f.lastLocationDefault(), QStringLiteral("6.10000,51.10000,0.000"));
    // 51.1 degrees are 51 degrees and 0.1 × 60 = 6 minutes.
    EXPECT_TRUE(f.picker->latTextField()->text().startsWith(QStringLiteral("51° 6'")));
}

TEST(GeoViewControllerLocation, TypedCoordinatesGoThroughTheFormatters)
{
    PickerFixture f;
    const auto latitudeText = [](double latitude) {
        // The expected text comes from the formatter itself, so the test doesn't depend on how
        // seconds are rounded or spelled.
        return GeoFormatter::geoFormatterWithCardinalType(GeoFormatter::CardinalLatitude)->stringForObjectValue(latitude);
    };
    f.picker->setGeoLocation(QStringLiteral("7.1,50.2"));
    EXPECT_EQ(f.picker->latTextField()->text(), latitudeText(50.2));
    EXPECT_TRUE(f.picker->latTextField()->text().endsWith(QStringLiteral(" N")));
    EXPECT_TRUE(f.picker->lonTextField()->text().startsWith(QStringLiteral("7° 6'")));
    EXPECT_TRUE(f.picker->lonTextField()->text().endsWith(QStringLiteral(" E")));

    QLineEdit *field = f.picker->latTextField();
    // 48 degrees 30 minutes are 48.5, and the S makes them negative: -48.5.
    field->setText(QStringLiteral("48 30 S"));
    // QLineEdit doesn't emit this on setText(), so the test has to signal the end of editing
    // itself.
    emit field->editingFinished();
    EXPECT_DOUBLE_EQ(f.picker->latitude(), -48.5);
    EXPECT_DOUBLE_EQ(f.picker->geoView()->targetGeoPointLatitude(), -48.5);

    // A text the formatter cannot read leaves the location and shows it again.
    field->setText(QStringLiteral("12 70"));
    emit field->editingFinished();
    EXPECT_DOUBLE_EQ(f.picker->latitude(), -48.5);
    // The rejected text is replaced by the location still in force, so the field never goes on
    // showing something the picker doesn't hold.
    EXPECT_EQ(field->text(), latitudeText(-48.5));
}

// ---- The window ----

TEST(GeoViewControllerWindow, IsBuiltLocalisedAndSharedUntilClosed)
{
    PickerFixture f;
    EXPECT_EQ(GeoViewController::sharedInstance(), f.picker.data());
    EXPECT_EQ(f.picker->windowTitle(), QStringLiteral("Choose a Location"));
    QStringList titles;
    for (const long tag : {GeoViewController::ChooseButtonTag, GeoViewController::CancelButtonTag})
        titles.append(f.picker->controlButtonWithTag(tag)->text());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Choose"), QStringLiteral("Cancel")}));
    QStringList labels;
    for (const QLabel *label : f.picker->infoPanel()->findChildren<QLabel *>())
        labels.append(label->text());
    EXPECT_TRUE(labels.contains(QStringLiteral("Latitude:")));
    EXPECT_EQ(f.picker->localizedStringForKey(QStringLiteral("chooseButton")), QStringLiteral("Choose"));
    // A key without a translation comes back as itself.
    EXPECT_EQ(f.picker->localizedStringForKey(QStringLiteral("noSuchKey")), QStringLiteral("noSuchKey"));
    EXPECT_FALSE(f.picker->runsModal());
    EXPECT_EQ(f.picker->delegate(), nullptr);

    f.picker->setZoomLevel(7);
    EXPECT_EQ(f.picker->zoomLevel(), 7);
    EXPECT_EQ(f.picker->geoView()->zoomLevel(), 7);

    // Closing leaves the object alive until the deferred delete runs; only then does the guarded
    // pointer become null and the next request build a fresh instance.
    f.picker->close();
    f.deletePending();
    EXPECT_TRUE(f.picker.isNull());
    QPointer<GeoViewController> next = GeoViewController::sharedInstance();
    EXPECT_FALSE(next.isNull());
    // Hands the new picker to the fixture, which would otherwise find a null pointer and leave
    // this window open for the next test.
    f.picker = next;
}

TEST(GeoViewControllerWindow, PlainStyleLosesTheButtonsModalKeepsThemAndTheWindow)
{
    {
        PickerFixture f;
        f.picker->showWindow(nullptr);
        EXPECT_TRUE(f.picker->isVisible());
        // Showing the picker without setModal(true) drops the buttons and their group box for
        // good, so code running after this must expect nullptr here.
        EXPECT_EQ(f.picker->controlButtons(), nullptr);
        EXPECT_TRUE(f.picker->infoPanel()->findChildren<QGroupBox *>().isEmpty());

        // Another window becoming main does not bother a plain picker.
        BeepCounter beeps;
        QMainWindow other;
        platform::Application::setMainWindow(f.picker);
        platform::Application::setMainWindow(&other);
        EXPECT_EQ(beeps.beeps, 0);
        EXPECT_EQ(platform::Application::mainWindow(), &other);
    }
    {
        PickerFixture f;
        // Has to come before showWindow(), which settles whether the buttons stay.
        f.picker->setModal(true);
        f.picker->showWindow(nullptr);
        ASSERT_NE(f.picker->controlButtons(), nullptr);
        EXPECT_TRUE(f.picker->controlButtons()->isVisibleTo(f.picker->infoPanel()));

        BeepCounter beeps;
        QMainWindow other;
        platform::Application::setMainWindow(f.picker);
        // Catches the log line written when the modal picker loses main status; the capture covers
        // just the one call that should cause it.
        testing::internal::CaptureStderr();
        platform::Application::setMainWindow(&other);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(beeps.beeps, 1);
        EXPECT_NE(log.find("windowDidResignMain"), std::string::npos);
        EXPECT_TRUE(f.picker->isVisible());
        // The picker has taken main status back from the other window, after one beep.
        EXPECT_EQ(platform::Application::mainWindow(), f.picker.data());

        // Once it closes, it lets go.
        f.picker->close();
        // From here on the picker counts as closing, so the next change of main window goes
        // through and the beep count stays at 1.
        EXPECT_TRUE(f.picker->willClose());
        platform::Application::setMainWindow(&other);
        EXPECT_EQ(beeps.beeps, 1);
    }
}

// ---- Ending the choice ----

TEST(GeoViewControllerChoice, DelegateDecidesWhetherTheWindowCloses)
{
    PickerFixture f;
    RecordingDelegate delegate;
    delegate.allowClose = false;
    f.picker->setDelegate(&delegate);
    f.picker->setModal(true);
    f.picker->setGeoLocation(QStringLiteral("7.1,50.2"));
    f.picker->showWindow(nullptr);

    f.picker->controlButtonWithTag(GeoViewController::CancelButtonTag)->click();
    // The delegate was asked and got tag and location even for Cancel; its refusal is what keeps
    // the window open.
    EXPECT_EQ(delegate.tags, QList<long>{GeoViewController::CancelButtonTag});
    EXPECT_EQ(delegate.context, nullptr);
    EXPECT_DOUBLE_EQ(delegate.chosen.lat, 50.2);
    EXPECT_TRUE(f.picker->isVisible());
    EXPECT_FALSE(f.picker->willClose());
    EXPECT_TRUE(delegate.closed.isEmpty());

    delegate.allowClose = true;
    f.picker->controlButtonWithTag(GeoViewController::ChooseButtonTag)->click();
    // Holds one entry although two buttons were clicked, as the refused Cancel reported no
    // closing.
    EXPECT_EQ(delegate.closed, QList<GeoViewController *>{f.picker.data()});
    EXPECT_FALSE(f.picker->isVisible());
    // The binding went with the window.
    EXPECT_FALSE(f.picker->geoView()->infoForBinding(GeoView::ValueBinding).has_value());
    // The checks above still use the picker, which is possible because it is merely hidden until
    // this call.
    f.deletePending();
    EXPECT_TRUE(f.picker.isNull());
}

TEST(GeoViewControllerChoice, WithoutADelegateTheChoiceIsLoggedForTagOneOnly)
{
    struct Case
    {
        long tag;
        bool logged;
    };
    for (const Case c : {Case{GeoViewController::ChooseButtonTag, true}, Case{GeoViewController::CancelButtonTag, false}}) {
        PickerFixture f;
        RecordingDelegate closesOnly;
        // The delegate stays attached but doesn't take the choice, so the picker falls back to its
        // log while windowDidClose still arrives.
        closesOnly.answers = false;
        f.picker->setDelegate(&closesOnly);
        f.picker->setModal(true);
        f.picker->setGeoLocation(QStringLiteral("7.1,50.2"));
        f.picker->showWindow(nullptr);
        testing::internal::CaptureStderr();
        f.picker->controlButtonWithTag(c.tag)->click();
        const std::string log = testing::internal::GetCapturedStderr();
        // Both cases close the window; the location is logged for the Choose button's tag but not
        // for Cancel's.
        EXPECT_EQ(log.find("didChooseLocation: 7.10000,50.20000,0.000") != std::string::npos, c.logged) << c.tag;
        EXPECT_TRUE(closesOnly.tags.isEmpty());
        EXPECT_EQ(closesOnly.closed.size(), 1) << c.tag;
        EXPECT_TRUE(f.picker->willClose());
    }
}

TEST(GeoViewControllerChoice, TheCloseButtonClosesAndTellsTheDelegate)
{
    PickerFixture f;
    RecordingDelegate delegate;
    f.picker->setDelegate(&delegate);
    f.picker->showWindow(nullptr);
    testing::internal::CaptureStderr();
    // The qualified call runs Qt's own close, which sends the window a close event as its
    // title-bar button does. The picker has to catch that event to tell its delegate.
    EXPECT_TRUE(f.picker->QMainWindow::close());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("windowShouldClose"), std::string::npos);
    EXPECT_EQ(delegate.closed.size(), 1);
    // Closing this way is no choice: the delegate hears of the closing but gets no tag.
    EXPECT_TRUE(delegate.tags.isEmpty());
    EXPECT_FALSE(f.picker->isVisible());
    f.picker->setDelegate(nullptr);
    f.deletePending();
    EXPECT_TRUE(f.picker.isNull());
    EXPECT_NE(GeoViewController::sharedInstance(), nullptr);
    // Gives the fixture the new instance to close, as the first one is already deleted.
    f.picker = GeoViewController::sharedInstance();
}

} // namespace GeoViewControllerTestsFile
