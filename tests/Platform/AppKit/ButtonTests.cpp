/*
 * Checks where a button's click sends its action and what the button paints. The action tests
 * install a delegate for the whole application, let the button send to it through the responder
 * chain or to an explicit target, and read back what the recorders noted. The image tests render a
 * borderless button into a white image and compare pixel colours.
 */
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Button.h"
#include "Platform/AppKit/Responder.h"
#include "Platform/Foundation/Object.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include <memory>

using namespace platform;

namespace ButtonTests {

// Stands at the end of the responder chain. It answers to "zoomIn:" alone, so another action finds
// no performer. The senders are kept to check that the button passes itself.
class RecordingDelegate : public Object, public Responder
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

// Accepts whatever action it is sent. Being a QObject, it can be destroyed while the button still
// refers to it, which the test of the weak target uses.
class RecordingTarget : public QObject, public Responder
{
public:
    QStringList performed;
    bool respondsToAction(const QString &) const override { return true; }
    void performAction(const QString &action, QObject *) override { performed.append(action); }
};

// The delegate belongs to the application, not to a test. Clearing it in the destructor keeps it
// from reaching later tests, even when an assertion leaves the test early.
struct DelegateScope
{
    explicit DelegateScope(const std::shared_ptr<Object> &delegate) { Application::setDelegate(delegate); }
    ~DelegateScope() { Application::setDelegate({}); }
};

QIcon solidImage(const QColor &color, int width, int height)
{
    QPixmap pixmap(width, height);
    pixmap.fill(color);
    return QIcon(pixmap);
}

QImage render(Button &button)
{
    QImage image(button.size(), QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it needs filling first; white also differs from the
    // red and blue looked for.
    image.fill(Qt::white);
    // Empty render flags leave out the window background and child widgets, so what appears on the
    // white is the button's own painting.
    button.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

} // namespace ButtonTests

using namespace ButtonTests;

TEST(Button, ClickSendsTheActionToItsTargetOrAlongTheResponderChain)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    DelegateScope scope(delegate);
    Button button(QRectF(0, 0, 30, 20));

    // No action: a click sends nothing.
    button.click();
    // The result tells whether anyone performed the action; click() gives no such answer.
    EXPECT_FALSE(button.sendAction());

    // No target: the chain's last responder, the application's delegate, performs it.
    button.setAction(QStringLiteral("zoomIn:"));
    button.click();
    EXPECT_EQ(delegate->performed, QStringList{QStringLiteral("zoomIn:")});
    // value(0) yields null for an empty list, so a missing call fails the comparison instead of
    // stopping the program.
    EXPECT_EQ(delegate->senders.value(0), &button);

    // An explicit target takes it instead.
    RecordingTarget target;
    button.setTarget(&target);
    button.click();
    EXPECT_EQ(target.performed, QStringList{QStringLiteral("zoomIn:")});
    EXPECT_EQ(delegate->performed.size(), 1);

    // The target is held weakly: once it is gone, the chain is asked again.
    {
        // Destroyed at the closing brace, while it is still set as the button's target.
        RecordingTarget shortLived;
        button.setTarget(&shortLived);
    }
    EXPECT_TRUE(button.target().isNull());
    button.click();
    EXPECT_EQ(delegate->performed.size(), 2);

    // An action nobody performs reaches nobody.
    button.setAction(QStringLiteral("unknown:"));
    EXPECT_FALSE(button.sendAction());
}

TEST(Button, ImageIsCentredAndOnlyScaledDown)
{
    struct Case
    {
        QSize buttonSize;
        QSize imageSize;
        QRect expectedRed; // where the image lands
    };
    // The first image lands at x = (30 - 10) / 2 = 10 and y = (20 - 6) / 2 = 7. The second shrinks
    // by 20 / 40 to 10 x 20, which again leaves 10 on either side and 0 above.
    const Case cases[] = {
        // Smaller than the button: its own size, centred.
        {{30, 20}, {10, 6}, {10, 7, 10, 6}},
        // Taller than the button: scaled down proportionally to its height.
        {{30, 20}, {20, 40}, {10, 0, 10, 20}},
    };
    for (const Case &c : cases) {
        Button button;
        button.setBordered(false);
        button.resize(c.buttonSize);
        button.setImage(solidImage(Qt::red, c.imageSize.width(), c.imageSize.height()));
        const QImage image = render(button);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const bool red = image.pixelColor(x, y) == QColor(Qt::red);
                // Compares both ways: red missing inside the rectangle fails as well as red
                // outside it. ASSERT stops at the first wrong pixel instead of reporting hundreds.
                ASSERT_EQ(red, c.expectedRed.contains(x, y)) << x << "," << y << " image " << c.imageSize.width()
                                                             << "x" << c.imageSize.height();
            }
        }
    }
}

TEST(Button, MomentaryChangeShowsTheAlternateImageOnlyWhilePressed)
{
    Button button;
    button.setBordered(false);
    button.resize(20, 20);
    button.setImage(solidImage(Qt::red, 10, 10));
    button.setAlternateImage(solidImage(Qt::blue, 10, 10));
    button.setButtonType(Button::MomentaryChangeButton);
    // Pixel (10, 10) lies inside the 10 x 10 image, which is centred in the 20 x 20 button and
    // covers 5 to 14.
    EXPECT_EQ(render(button).pixelColor(10, 10), QColor(Qt::red));
    // Holds the button pressed without a click. It stays down for the rest of the test, so the
    // last check covers a pressed button that has no alternate image.
    button.setDown(true);
    EXPECT_EQ(render(button).pixelColor(10, 10), QColor(Qt::blue));
    // Without an alternate image the image stays.
    button.setAlternateImage(QIcon());
    EXPECT_EQ(render(button).pixelColor(10, 10), QColor(Qt::red));
}
