/*
 * Checks that a window frame is fitted onto a screen and that a window's origin survives a trip
 * through the user defaults. The first test hands the fitting a fixed list of screens, so its
 * numbers hold on any machine. The second moves a real widget, saves and restores it under one
 * key, and there the fitting is called without a list.
 */
#include "Platform/AppKit/WindowFrame.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(WindowFrame, AFrameIsMovedAndShrunkOntoTheScreenItMostlyLiesOn)
{
    // A primary screen and one to its right.
    const QList<QRect> screens{QRect(0, 0, 1280, 800), QRect(1280, 0, 1920, 1080)};
    struct Case
    {
        const char *name;
        QRect frame;
        QRect fitted;
    };
    // The fifth frame covers 720 by 180 pixels of the second screen and none of the first, which
    // ends at y 800; so it goes to x 1280 and y 1080 - 600 = 480. The last one covers more of the
    // first screen (1230 by 750) than of the second (770 by 1000).
    const Case cases[] = {
        {"fits: kept", QRect(100, 100, 600, 400), QRect(100, 100, 600, 400)},
        {"fits on the second screen: kept", QRect(2000, 200, 800, 600), QRect(2000, 200, 800, 600)},
        {"past the right edge: moved left", QRect(3000, 100, 400, 300), QRect(2800, 100, 400, 300)},
        {"above the top: moved down", QRect(100, -250, 600, 400), QRect(100, 0, 600, 400)},
        {"mostly on the second screen and below it", QRect(1200, 900, 800, 600), QRect(1280, 480, 800, 600)},
        {"on no screen (a screen that is gone): the primary one", QRect(-4000, 3000, 500, 300), QRect(0, 500, 500, 300)},
        {"larger than its screen: shrunk to it", QRect(50, 50, 2000, 1000), QRect(0, 0, 1280, 800)},
    };
    for (const Case &each : cases)
        EXPECT_EQ(platform::WindowFrame::fittedOnScreen(each.frame, screens), each.fitted) << each.name;
}

TEST(WindowFrame, TheOriginGoesToTheUserDefaultsAndComesBackOnScreen)
{
    const QString name = QStringLiteral("WindowFrameTestsWindow");
    const QString key = platform::WindowFrame::defaultsKey(name);
    EXPECT_EQ(key, QStringLiteral("NSWindow Frame WindowFrameTestsWindow"));
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    QWidget window;
    window.resize(300, 200);
    EXPECT_FALSE(platform::WindowFrame::restoreOrigin(&window, name)) << "nothing stored yet";

    window.move(40, 60);
    platform::WindowFrame::saveOrigin(&window, name);
    EXPECT_EQ(defaults.stringForKey(key), QStringLiteral("40 60"));

    // A stored place far off is not refused: restoring succeeds and pulls the window into view.
    defaults.setString(QStringLiteral("90000 -90000"), key);
    EXPECT_TRUE(platform::WindowFrame::restoreOrigin(&window, name));
    const QRect frame(window.pos(), window.frameGeometry().size());
    EXPECT_EQ(platform::WindowFrame::fittedOnScreen(frame), frame) << "the window opens on a screen";

    defaults.setString(QStringLiteral("not a place"), key);
    EXPECT_FALSE(platform::WindowFrame::restoreOrigin(&window, name));
    // The defaults are shared by the whole process, so the key must not stay behind.
    defaults.removeObjectForKey(key);
}

} // namespace
