#include "OutputCapture.h"
#include "HVButtonArray.h"

#include "Button+UXKitAdditions.h"
#include "HVViewStyle.h"
#include "Image+MRImageTemplateNamedIcon.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Button.h"
#include "Platform/AppKit/Responder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

#include <functional>

namespace HVButtonArrayTests {

using outputcapture::capturedReports;

void processEvents()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// The array alone (without its buttons' icons) over the backdrop, at the scale.
QImage render(HVButtonArray &array, const QColor &backdrop, double scale)
{
    QImage image((QSizeF(array.size()) * scale).toSize(), QImage::Format_ARGB32);
    image.setDevicePixelRatio(scale);
    image.fill(backdrop);
    array.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// A solid square image of the colour.
QIcon solidImage(const QColor &color, int side = 16)
{
    QPixmap pixmap(side, side);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// The device-pixel columns of the row that are clearly darker than the frame's white fill.
QList<int> darkColumns(const QImage &image, int row, int fromX, int toX)
{
    QList<int> columns;
    for (int x = fromX; x < toX; ++x) {
        if (image.pixelColor(x, row).red() < 215)
            columns.append(x);
    }
    return columns;
}

class ActionReceiver : public QObject, public platform::Responder
{
public:
    QStringList performed;
    QList<QObject *> senders;
    bool respondsToAction(const QString &action) const override { return action == QLatin1String("zoomIn:"); }
    void performAction(const QString &action, QObject *sender) override
    {
        performed.append(action);
        senders.append(sender);
    }
};

class CountingArray : public HVButtonArray
{
public:
    using HVButtonArray::HVButtonArray;
    int becameMain = 0;
    int resignedMain = 0;
    void windowDidBecomeMain() override
    {
        ++becameMain;
        HVButtonArray::windowDidBecomeMain();
    }
    void windowDidResignMain() override
    {
        ++resignedMain;
        HVButtonArray::windowDidResignMain();
    }
};

TEST(HVButtonArray, StartsFlippedEmptyWithItsOwnThemeZeroStyle)
{
    HVButtonArray array(QRectF(0, 0, 100, 28));
    EXPECT_TRUE(array.isFlipped());
    array.setFlipped(false);
    EXPECT_TRUE(array.isFlipped());
    EXPECT_EQ(array.count(), 0u);
    EXPECT_TRUE(array.buttons().isEmpty());
    ASSERT_NE(array.viewStyle(), nullptr);
    EXPECT_NE(array.viewStyle(), HVViewStyle::sharedDefaultStyle());
    EXPECT_EQ(array.viewStyle()->styleTheme(), 0u);
    // Nothing to lay out.
    array.updateLayout();
    array.sizeToFit();
    EXPECT_EQ(array.size(), QSize(0, 28));
}

TEST(HVButtonArray, SevenIconButtonsFitIntoTwoHundredThirtyEightByTwentyEight)
{
    QWidget parent;
    parent.resize(400, 100);
    HVButtonArray array(QRectF(10, 20, 50, 50), &parent);
    for (long icon = MRImageTemplateNamedIcon::MRImageTemplateAddIcon;
         icon <= MRImageTemplateNamedIcon::MRImageTemplateWalkingIcon + 3; ++icon)
        array.addButtonWithIcon(icon);
    ASSERT_EQ(array.count(), 7u);
    // Until the layout, every button covers the bounds the array had.
    EXPECT_EQ(array.buttons().first()->geometry(), QRect(0, 0, 50, 50));

    array.sizeToFit();
    EXPECT_EQ(array.geometry(), QRect(10, 20, 238, 28));
    for (int i = 0; i < 7; ++i) {
        platform::Button *button = array.buttons().at(i);
        EXPECT_EQ(button->geometry(), QRect(34 * i, 0, 34, 28)) << i;
        EXPECT_EQ(button->parentWidget(), &array);
        EXPECT_TRUE(button->title().isEmpty());
        EXPECT_FALSE(button->isBordered());
        EXPECT_EQ(button->buttonType(), platform::Button::MomentaryChangeButton);
        EXPECT_EQ(button->focusRingType(), platform::Button::FocusRingTypeNone);
        EXPECT_FALSE(button->image().isNull());
        EXPECT_FALSE(button->alternateImage().isNull());
    }
    // The catalogue's icon made for the 22 × 16 canvas, the same cached image.
    const QIcon icon = MRImageTemplateNamedIcon::imageIcon(MRImageTemplateNamedIcon::MRImageTemplateAddIcon,
                                                           QSizeF(22, 16));
    EXPECT_EQ(array.buttons().first()->image().cacheKey(), icon.cacheKey());
}

TEST(HVButtonArray, SeparatorPairsStandBetweenNeighboursOnly)
{
    struct Case
    {
        int buttons;
        QList<int> separatorsAt;
    };
    const Case cases[] = {
        {7, {34, 68, 102, 136, 170, 204}},
        {2, {34}},
        {1, {}},
    };
    for (const Case &c : cases) {
        HVButtonArray array(QRectF(0, 0, 10, 10));
        for (int i = 0; i < c.buttons; ++i)
            array.addButtonWithImage(solidImage(Qt::black));
        array.sizeToFit();
        const QImage image = render(array, Qt::white, 2.0);
        // Along the middle row, inside the frame (device pixels 2 to 2 × width − 2).
        const QList<int> dark = darkColumns(image, 28, 4, image.width() - 4);
        QList<int> found;
        for (int x : dark) {
            // A separator darkens the device pixels either side of 2 × x.
            if (found.isEmpty() || x > found.last() * 2 + 2)
                found.append((x + 1) / 2);
        }
        EXPECT_EQ(found, c.separatorsAt) << c.buttons;
        for (int x : c.separatorsAt) {
            // The dark line over the device pixels 2x − 1 and 2x, the white line after it.
            EXPECT_LT(image.pixelColor(2 * x - 1, 28).red(), 215) << x;
            EXPECT_EQ(image.pixelColor(2 * x + 1, 28).red(), 255) << x;
            // From the frame's top to its bottom (y 3 to 25), not above or below it.
            EXPECT_LT(image.pixelColor(2 * x - 1, 2 * 4).red(), 215) << x;
            EXPECT_LT(image.pixelColor(2 * x - 1, 2 * 24).red(), 215) << x;
            EXPECT_EQ(image.pixelColor(2 * x - 1, 2 * 1).red(), 255) << x;
            EXPECT_EQ(image.pixelColor(2 * x - 1, 2 * 27).red(), 255) << x;
        }
    }
}

TEST(HVButtonArray, FrameIsStrokedAndFilledInsideItsMargins)
{
    HVButtonArray array(QRectF(0, 0, 10, 10));
    array.addButtonWithImage(solidImage(Qt::black));
    array.sizeToFit();
    ASSERT_EQ(array.size(), QSize(34, 28));
    // Not in a window: the inactive fill, white in theme 0, over a black backdrop.
    const QImage image = render(array, Qt::black, 1.0);
    EXPECT_EQ(image.pixelColor(17, 14), QColor(Qt::white));
    // The frame's line runs on whole points (x 1 and 33, y 3 and 25), 0.75 wide: its outer
    // half shows in the margin, its inner half lies under the fill.
    const QPoint linePixels[] = {{0, 14}, {33, 14}, {17, 2}, {17, 25}};
    for (const QPoint &s : linePixels) {
        const int level = image.pixelColor(s).red();
        EXPECT_GT(level, 0) << s.x() << "," << s.y();
        EXPECT_LT(level, 255) << s.x() << "," << s.y();
    }
    EXPECT_EQ(image.pixelColor(1, 14), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(17, 3), QColor(Qt::white));
    // Nothing above or below the frame's margins.
    EXPECT_EQ(image.pixelColor(17, 1), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(17, 26), QColor(Qt::black));
}

TEST(HVButtonArray, FillFollowsTheWindowsMainState)
{
    QWidget window;
    window.resize(300, 100);
    QWidget other;
    auto *array = new CountingArray(QRectF(5, 5, 10, 10), &window);
    array->addButtonWithImage(solidImage(Qt::black));
    array->addButtonWithImage(solidImage(Qt::black));
    array->sizeToFit();
    window.show();
    processEvents();
    // Moving into the window matched the window's state: not main.
    EXPECT_EQ(array->resignedMain, 1);
    EXPECT_EQ(array->becameMain, 0);
    EXPECT_EQ(render(*array, Qt::black, 1.0).pixelColor(17, 14).red(), 255);

    platform::Application::setMainWindow(&window);
    EXPECT_EQ(array->becameMain, 1);
    EXPECT_TRUE(array->isInMainWindow());
    // White at alpha 0.9 over black.
    const int active = render(*array, Qt::black, 1.0).pixelColor(17, 14).red();
    EXPECT_NEAR(active, 230, 2);

    platform::Application::setMainWindow(&other);
    EXPECT_EQ(array->resignedMain, 2);
    EXPECT_EQ(render(*array, Qt::black, 1.0).pixelColor(17, 14).red(), 255);

    // Out of the window, the window's changes no longer reach the array.
    array->setParent(nullptr);
    processEvents();
    const int resigned = array->resignedMain;
    const int became = array->becameMain;
    platform::Application::setMainWindow(&window);
    platform::Application::setMainWindow(nullptr);
    EXPECT_EQ(array->becameMain, became);
    EXPECT_EQ(array->resignedMain, resigned);
    delete array;
    platform::Application::setMainWindow(nullptr);
}

TEST(HVButtonArray, ButtonWithTagFindsTheLeftmostAndNothingForAnUnknownTag)
{
    HVButtonArray array(QRectF(0, 0, 10, 10));
    ActionReceiver receiver;
    platform::Button *first = array.addButtonWithImage(solidImage(Qt::black));
    platform::Button *second = array.addButtonWithImage(solidImage(Qt::black));
    platform::Button *third = array.addButtonWithImage(solidImage(Qt::black));
    capturedReports([&] {
        array.setButton(first, &receiver, QStringLiteral("zoomIn:"), 3, QStringLiteral("One"));
        array.setButton(second, &receiver, QStringLiteral("zoomIn:"), 7, QStringLiteral("Two"));
        array.setButton(third, &receiver, QStringLiteral("zoomIn:"), 7, QStringLiteral("Three"));
    });
    EXPECT_EQ(array.buttonWithTag(7), second);
    EXPECT_EQ(array.buttonWithTag(3), first);
    EXPECT_EQ(array.buttonWithTag(99), nullptr);
    // A button deleted elsewhere is passed over.
    delete second;
    EXPECT_EQ(array.buttonWithTag(7), third);
}

TEST(HVButtonArray, SetButtonWiresTheClickToTheTargetAndReportsATargetWithoutTheAction)
{
    HVButtonArray array(QRectF(0, 0, 10, 10));
    ActionReceiver receiver;
    platform::Button *button = array.addButtonWithImage(solidImage(Qt::black));

    const QString good = capturedReports(
        [&] { array.setButton(button, &receiver, QStringLiteral("zoomIn:"), 4, QStringLiteral("Zoom in")); });
    EXPECT_FALSE(good.contains(QStringLiteral("#ensure failed"))) << good.toStdString();
    EXPECT_EQ(button->tag(), 4);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Zoom in"));
    button->click();
    EXPECT_EQ(receiver.performed, QStringList{QStringLiteral("zoomIn:")});
    EXPECT_EQ(receiver.senders.value(0), button);

    // Reported, and set all the same.
    const QString bad = capturedReports(
        [&] { array.setButton(button, &receiver, QStringLiteral("zoomOut:"), 5, QStringLiteral("Zoom out")); });
    EXPECT_TRUE(bad.contains(QStringLiteral("#ensure failed for [target respondsToSelector:action]")))
        << bad.toStdString();
    EXPECT_EQ(button->action(), QStringLiteral("zoomOut:"));
    EXPECT_EQ(button->target(), platform::ActionTarget(&receiver));
    EXPECT_EQ(button->tag(), 5);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Zoom out"));
    // The target does not perform it: a click reaches nobody.
    button->click();
    EXPECT_EQ(receiver.performed.size(), 1);

    // A missing button is reported; nothing else happens.
    const QString missing = capturedReports([&] {
        array.setButton(nullptr, &receiver, QStringLiteral("zoomIn:"), 1, QString());
        array.addButton(nullptr);
    });
    EXPECT_TRUE(missing.contains(QStringLiteral("#ensure failed for button != nil"))) << missing.toStdString();
    EXPECT_EQ(array.count(), 1u);
}

TEST(HVButtonArray, AlternateImageIsTheSelectedTintAndShowsWhilePressed)
{
    HVButtonArray array(QRectF(0, 0, 34, 28));
    const QIcon red = solidImage(Qt::red);
    platform::Button *button = array.addButtonWithImage(red);
    EXPECT_EQ(UXKitButtonAdditions::imageForState(button, UXKitButtonAdditions::ControlStateNormal).cacheKey(),
              red.cacheKey());
    // Not a template image: darkened by black at half opacity.
    const QColor tinted = button->alternateImage().pixmap(QSize(16, 16)).toImage().pixelColor(8, 8);
    EXPECT_LT(tinted.red(), 200);
    EXPECT_GT(tinted.red(), 60);

    EXPECT_EQ(button->displayedImage().cacheKey(), button->image().cacheKey());
    button->setDown(true);
    EXPECT_EQ(button->displayedImage().cacheKey(), button->alternateImage().cacheKey());
    // A button of another type keeps its image while pressed.
    button->setButtonType(platform::Button::MomentaryPushInButton);
    EXPECT_EQ(button->displayedImage().cacheKey(), button->image().cacheKey());
    button->setDown(false);

    // The image drawn centred, at its own size, in the button.
    array.sizeToFit();
    QImage image(34, 28, QImage::Format_ARGB32);
    image.fill(Qt::white);
    button->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_EQ(image.pixelColor(17, 14), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(2, 14), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(17, 2), QColor(Qt::white));
}

TEST(HVButtonArray, UpdateLayoutSpreadsTheButtonsOverANewWidth)
{
    HVButtonArray array(QRectF(0, 0, 10, 10));
    for (int i = 0; i < 3; ++i)
        array.addButtonWithImage(solidImage(Qt::black));
    array.sizeToFit();
    array.resize(100, 40);
    array.updateLayout();
    const QList<QRect> expected = {QRect(0, 0, 33, 40), QRect(33, 0, 34, 40), QRect(67, 0, 33, 40)};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(array.buttons().at(i)->geometry(), expected.at(i)) << i;
}

TEST(HVButtonArray, DisposeLeavesTheButtonsInertAndTakesTheArrayOut)
{
    QWidget window;
    auto *array = new HVButtonArray(QRectF(0, 0, 10, 10), &window);
    ActionReceiver receiver;
    platform::Button *button = array->addButtonWithImage(solidImage(Qt::black));
    capturedReports([&] { array->setButton(button, &receiver, QStringLiteral("zoomIn:"), 2, QString()); });
    button->setTitle(QStringLiteral("In"));
    window.show();
    processEvents();

    array->dispose();
    EXPECT_TRUE(array->isDisposed());
    EXPECT_TRUE(array->face()->isDisposed());
    EXPECT_EQ(array->parentWidget(), nullptr);
    EXPECT_TRUE(window.findChildren<HVButtonArray *>().isEmpty());
    EXPECT_TRUE(button->action().isEmpty());
    EXPECT_TRUE(button->target().isNull());
    EXPECT_TRUE(button->image().isNull());
    EXPECT_TRUE(button->alternateImage().isNull());
    EXPECT_TRUE(button->title().isEmpty());
    button->click();
    EXPECT_TRUE(receiver.performed.isEmpty());
    // The main window's changes no longer redraw it; disposing again changes nothing.
    platform::Application::setMainWindow(&window);
    array->dispose();
    platform::Application::setMainWindow(nullptr);

    // Releasing a live array ends what its face stands for: an observer or a task that still
    // holds the face finds it disposed.
    std::shared_ptr<HVViewObjectFace> face;
    {
        HVButtonArray other(QRectF(0, 0, 10, 10));
        face = other.face();
        EXPECT_FALSE(face->isDisposed());
    }
    EXPECT_TRUE(face->isDisposed());
    delete array;
}

} // namespace HVButtonArrayTests
