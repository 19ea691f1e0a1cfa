/*
 * Tests the action toolbar and its items: layout, state images, validation, appearance styles,
 * clicks and menus. Bar puts a toolbar into a host widget, because without a superview a toolbar
 * neither lays out its items nor takes its style's colours. Target and Delegate record the calls
 * they get and give a preset answer, so a test can tell who was asked. The toolbar counts y
 * upwards and Qt downwards, so pixelUp flips the row and expected geometries are converted. The
 * timed validation tests use a manual clock and alternate between turning the event loop and
 * advancing the time.
 */
#include "OutputCapture.h"
#include "HVActionButtonToolbarItem.h"
#include "HVActionToolbar.h"
#include "HVActionToolbarItem.h"
#include "HVTaskQueue.h"
#include "HVViewStyle.h"
#include "Image+UXKit.h"
#include "MenuItem+HVKitAdditions.h"
#include "TestSupport.h"

#include "Platform/AppKit/Responder.h"
#include "Platform/AppKit/ResponderChain.h"
#include "Platform/AppKit/UserInterfaceValidations.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Graphics/Color.h"
#include "ManualClockScope.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include <functional>
#include <memory>
#include <vector>

namespace HVActionToolbarTestsFile {

using outputcapture::capturedReports;

// A square picture of one colour.
QIcon solidImage(const QColor &color, int side = 24)
{
    // The icon holds this one pixmap, so side is the image size the toolbar has to work with.
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return QIcon(QPixmap::fromImage(image));
}

// The widget drawn over white, children included.
QImage render(QWidget &widget)
{
    // White underneath gives half transparent pictures a known colour to blend with. Passing
    // DrawChildren alone leaves out DrawWindowBackground, so the widget's palette background does
    // not cover the white.
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The pixel at (x, y) counted y-up from the bottom left.
QColor pixelUp(const QImage &image, int x, int y)
{
    // Row 0 of an image is its top. In an item 49 high, y 10 is therefore row 38, and y 24 is row
    // 24, the middle.
    return image.pixelColor(x, image.height() - 1 - y);
}

// Performs and validates one action, the way a panel controller does.
class Target : public QObject, public platform::Responder, public platform::UserInterfaceValidations
{
public:
    explicit Target(QString action, bool answer = true) : _action(std::move(action)), answer(answer) {}
    // The whole name has to match, colon included. For an action that is refused here the toolbar
    // asks its delegate instead.
    bool respondsToAction(const QString &action) const override { return action == _action; }
    // The sender is kept with the action, so a test can check that the item is passed on even when
    // a button inside it was clicked. The pointer is not owned and holds good only while that item
    // lives.
    void performAction(const QString &action, QObject *sender) override { performed.append({action, sender}); }
    bool validateUserInterfaceItem(QObject *) override
    {
        ++validations;
        return answer;
    }

    QString _action;
    bool answer;
    int validations = 0;
    QList<QPair<QString, QObject *>> performed;
};

// Refills the toolbar through fill and counts how often it is asked to reload or validate.
class Delegate : public HVActionToolbarDelegate
{
public:
    void reloadActionToolbar(HVActionToolbar *toolbar) override
    {
        ++reloads;
        // The validation tests add their items by hand and leave fill empty; calling an empty
        // std::function would throw.
        if (fill)
            fill(toolbar);
    }
    bool validateUserInterfaceItem(HVActionToolbarItem *) override
    {
        ++validations;
        return answer;
    }

    std::function<void(HVActionToolbar *)> fill;
    bool answer = true;
    int reloads = 0;
    int validations = 0;
};

// A toolbar as a panel shows it: in a host widget, 300 by 49 points.
struct Bar
{
    explicit Bar(double width = 300)
    {
        host.resize(int(width), 49);
        // The host is the toolbar's parent and deletes it, together with the items still in it.
        // The toolbar member is a plain pointer without ownership.
        toolbar = new HVActionToolbar(QRectF(), &host);
        toolbar->setFrame(QRectF(0, 0, width, 49));
    }
    // Hands the item back, so a test can create it, add it and keep it in one expression.
    HVActionToolbarItem *add(HVActionToolbarItem *item)
    {
        toolbar->addItem(item);
        return item;
    }

    QWidget host;
    HVActionToolbar *toolbar = nullptr;
};

void sendMouse(QWidget *widget, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    // buttons is the state after the event: LeftButton for a press or a drag, NoButton for a
    // release. sendEvent returns when the widget has handled the event, so the result can be
    // checked on the next line.
    QMouseEvent event(type, QPointF(pos), widget->mapToGlobal(QPointF(pos)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}


// ---- Layout ----

TEST(HVActionToolbar, NewBarHasItsDefaults)
{
    HVActionToolbar toolbar;
    EXPECT_EQ(toolbar.itemHeight(), 49.0);
    EXPECT_EQ(toolbar.borderWidth(), 2.0);
    EXPECT_EQ(toolbar.appearanceStyle(), 0);
    EXPECT_TRUE(toolbar.needsUpdateTheme()) << "the style's colours wait for a superview";
    EXPECT_FALSE(toolbar.backgroundColor().isValid());
    EXPECT_EQ(toolbar.autoresizingMask(), 2u);
    EXPECT_TRUE(toolbar.items().isEmpty());
    EXPECT_FALSE(toolbar.isOpaque());

    QWidget host;
    // Getting a parent is what applies the style. Colours and border edges are there as soon as
    // setParent returns.
    toolbar.setParent(&host);
    EXPECT_FALSE(toolbar.needsUpdateTheme());
    EXPECT_EQ(toolbar.backgroundColor(), QColor::fromRgbF(0.141f, 0.141f, 0.141f, 0.8f));
    EXPECT_EQ(toolbar.borderEdges(), 32u);
    // The host is declared after the toolbar and so destroyed before it. It would delete the
    // toolbar as its child, although that one lives on the stack.
    toolbar.setParent(nullptr);
}

TEST(HVActionToolbar, FlexibleSpacePushesTheLastItemToTheRightEdge)
{
    Bar bar;
    auto *first = bar.add(HVActionToolbarItem::toolbarItemWithIdentifier("first"));
    auto *flexible = bar.add(HVActionToolbarItem::toolbarItemFlexible());
    auto *second = bar.add(HVActionToolbarItem::toolbarItemWithIdentifier("second"));
    bar.toolbar->updateLayout();

    EXPECT_EQ(first->fittingSize().width(), 22.0);
    EXPECT_EQ(first->geometry(), QRect(18, 0, 22, 49));
    EXPECT_EQ(flexible->x(), 44);
    // The sum holds a left margin of 18, two items of 22 with a gap of 4 each, and 14 at the
    // right. From 300 that leaves 216 for the flexible space, which starts at 18 + 22 + 4 = 44, so
    // the second item lies at 44 + 216 = 260.
    EXPECT_EQ(second->x(), 44 + (300 - (18 + 26 + 26 + 14)));
    EXPECT_EQ(second->x(), 260);

    // The bar's width follows its superview's, and the layout with it.
    bar.host.show();
    // Qt holds back the resize event of a hidden widget, so the host has to be shown first. The
    // extra 100 points go to the flexible space and move the second item from 260 to 360, without
    // a call to updateLayout.
    bar.host.resize(400, 49);
    EXPECT_EQ(bar.toolbar->width(), 400);
    EXPECT_EQ(second->x(), 360);
}

TEST(HVActionToolbar, SpacesAndGapsBetweenItems)
{
    Bar bar;
    auto *first = bar.add(HVActionToolbarItem::toolbarItemWithIdentifier("first"));
    bar.add(HVActionToolbarItem::toolbarItemSpace());
    bar.add(HVActionToolbarItem::toolbarItemSpace());
    auto *second = bar.add(HVActionToolbarItem::toolbarItemWithIdentifier("second"));
    auto *wide = HVActionToolbarItem::toolbarItemWithIdentifier("wide");
    wide->setMinimumWidth(40);
    bar.add(wide);
    bar.toolbar->updateLayout();

    EXPECT_EQ(first->x(), 18);
    // The first item ends at 18 + 22 = 40. Two spaces add 44 and one gap adds 4, so the second
    // item starts at 88; the spaces bring no gaps of their own.
    EXPECT_EQ(second->x() - (first->x() + first->width()), 2 * 22 + 4) << "22 per space, besides the gap";
    // The wide item follows at 88 + 22 + 4 = 114 and gets its minimum width of 40 instead of 22.
    EXPECT_EQ(wide->geometry(), QRect(second->x() + 22 + 4, 0, 40, 49));
}

TEST(HVActionToolbar, LayoutWaitsForASuperviewAndAHeight)
{
    HVActionToolbar loose(QRectF(0, 0, 300, 49));
    auto *item = HVActionToolbarItem::toolbarItemWithIdentifier("a");
    loose.addItem(item);
    // A layout would put the item at 18, so a 5 that is still there shows that none has run.
    item->move(5, 0);
    loose.updateLayout();
    EXPECT_EQ(item->x(), 5) << "no superview";

    Bar flat;
    auto *other = flat.add(HVActionToolbarItem::toolbarItemWithIdentifier("b"));
    flat.toolbar->setFrame(QRectF(0, 0, 300, 0));
    // Moved after the bar was made flat, so that a layout run by an earlier call cannot replace
    // the 7 before updateLayout is tried.
    other->move(7, 0);
    flat.toolbar->updateLayout();
    EXPECT_EQ(other->x(), 7) << "zero height";
}

TEST(HVActionToolbar, TallerBarKeepsItsItemsOnTheBottomEdge)
{
    Bar bar;
    bar.toolbar->setFrame(QRectF(0, 0, 300, 60));
    auto *item = bar.add(HVActionToolbarItem::toolbarItemWithIdentifier("a"));
    bar.toolbar->updateLayout();
    // In Qt's downward count the item's top is at 60 - 49 = 11, which leaves the extra height
    // above it.
    EXPECT_EQ(item->geometry(), QRect(18, 11, 22, 49)) << "y-up: y 0 is the bottom";
}

// ---- Items ----

TEST(HVActionToolbarItem, WidthFollowsLabelImageAndCustomView)
{
    // The label gets its font when the item is set up in a bar, so a probe item is added there to
    // read it. The expected text width is then measured with the same font.
    const QFont labelFont = [] {
        HVActionToolbarItem probe("probe");
        probe.setLabel("x");
        Bar bar;
        bar.toolbar->addItem(&probe);
        const QFont font = probe.labelView()->font();
        // The bar is declared after the probe and so destroyed first. Emptying it beforehand keeps
        // it from deleting the probe, which lives on the stack.
        bar.toolbar->removeAllToolbarItems();
        return font;
    }();
    const double longText = std::ceil(QFontMetricsF(labelFont).horizontalAdvance("A rather long label"));
    struct Case
    {
        const char *name;
        QString label;
        QIcon image;
        double minimumWidth;
        double expected;
    };
    // The widest need decides: the minimum width, the image, or the label's text plus 10. A short
    // label stays within the 22 points, while an image of 30 exceeds them.
    const std::vector<Case> cases = {
        {"nothing", QString(), QIcon(), 22, 22},
        {"short label", "a", QIcon(), 22, 22},
        {"long label", "A rather long label", QIcon(), 22, longText + 10},
        {"wide image", QString(), solidImage(Qt::red, 30), 22, 30},
        {"minimum width", QString(), QIcon(), 50, 50},
    };
    for (const Case &c : cases) {
        Bar bar;
        auto *item = HVActionToolbarItem::toolbarItemWithIdentifier(c.name);
        item->setLabel(c.label);
        item->setImage(c.image);
        item->setMinimumWidth(c.minimumWidth);
        bar.add(item);
        bar.toolbar->updateLayout();
        EXPECT_EQ(item->fittingSize().width(), c.expected) << c.name;
        EXPECT_EQ(item->width(), int(c.expected)) << c.name;
        EXPECT_EQ(item->height(), 49) << c.name;
        // A default QString is null, so the cases without a label skip the checks on the label
        // view.
        if (!c.label.isNull()) {
            ASSERT_NE(item->labelView(), nullptr);
            EXPECT_EQ(item->labelView()->text(), c.label);
            // A label 16 high on the bottom edge starts at 49 - 16 = 33 in Qt's count, and its
            // width is limited to 200.
            EXPECT_EQ(item->labelView()->geometry(), QRect(0, 49 - 16, std::min(200, item->width()), 16))
                << "y-up: the label lies along the bottom";
        }
    }

    Bar bar;
    auto *control = new QPushButton("A button with a long title");
    control->setFixedHeight(21);
    // Named before it is wrapped, because the item takes its identifier from the control's object
    // name.
    control->setObjectName("button");
    control->resize(control->sizeHint());
    auto *hosted = HVActionToolbarItem::toolbarItemWithCustomView(control);
    EXPECT_EQ(hosted->identifier(), "button");
    // The item becomes the control's parent, and with that its owner.
    EXPECT_EQ(control->parentWidget(), hosted);
    bar.add(hosted);
    bar.toolbar->updateLayout();
    EXPECT_EQ(hosted->width(), std::min(200, control->sizeHint().width()));
    EXPECT_EQ(control->y(), 14) << "centred without a label: (49 - 21) / 2 from the bottom";
}

TEST(HVActionToolbarItem, StateImagesAndTintFromTheToolbar)
{
    Bar bar;
    bar.toolbar->setTintColor(Qt::blue);
    QIcon shape = solidImage(Qt::black, 64);
    // As a mask the picture gives just its shape, and the colour comes from the toolbar's tint:
    // black goes in and blue comes out.
    shape.setIsMask(true);
    auto *item = HVActionToolbarItem::toolbarItemWithIdentifier("shape");
    item->setImage(shape);
    bar.add(item);
    // The picture of 64 is larger than the 49 - 1 = 48 points it may use, so it is scaled down.
    EXPECT_EQ(UXKit::imageSize(item->enabledImage()), QSizeF(48, 48)) << "fitted to the height less one point";
    EXPECT_TRUE(item->enabledImage().isMask());
    const QImage enabled = item->enabledImage().pixmap(QSize(48, 48)).toImage();
    EXPECT_EQ(enabled.pixelColor(24, 24), QColor(Qt::blue)) << "template images take the toolbar's tint";
    EXPECT_FALSE(item->disabledImage().isNull());
    EXPECT_FALSE(item->highlightImage().isNull());

    // A new image rebuilds the state images at their size; dispose drops them.
    const qint64 before = item->enabledImage().cacheKey();
    item->setImage(solidImage(Qt::green, 64));
    // A different cache key shows that the enabled image was made anew and not kept from the first
    // picture.
    EXPECT_NE(item->enabledImage().cacheKey(), before);
    EXPECT_EQ(UXKit::imageSize(item->enabledImage()), QSizeF(48, 48));
    // After dispose the item itself still exists and can be asked; its images and its link to the
    // toolbar are gone.
    item->dispose();
    EXPECT_TRUE(item->enabledImage().isNull());
    EXPECT_TRUE(item->disabledImage().isNull());
    EXPECT_EQ(item->toolbar(), nullptr);
}

TEST(HVActionToolbarItem, MenuArrowIsDrawnOverTheImageOfAnItemWithAMenu)
{
    Bar bar;
    auto *plain = HVActionToolbarItem::toolbarItemWithIdentifier("plain");
    // Both items ask for the arrow but one of them has no menu, which shows that the flag alone
    // changes nothing.
    plain->setWantsMenuImageArrow(true);
    plain->setImage(solidImage(Qt::white, 32));
    auto *withMenu = HVActionToolbarItem::toolbarItemWithIdentifier("menu");
    withMenu->setWantsMenuImageArrow(true);
    withMenu->setImage(solidImage(Qt::white, 32));
    withMenu->setMenu(new QMenu);
    bar.add(plain);
    bar.add(withMenu);
    const QImage plainImage = plain->enabledImage().pixmap(QSize(32, 32)).toImage();
    const QImage menuImage = withMenu->enabledImage().pixmap(QSize(32, 32)).toImage();
    const QImage white = solidImage(Qt::white, 32).pixmap(QSize(32, 32)).toImage();
    // Comparing two QImages includes their format, so the white reference is converted to the
    // item's format first.
    EXPECT_EQ(plainImage, white.convertToFormat(plainImage.format())) << "no menu, no arrow";
    EXPECT_NE(menuImage, plainImage) << "the arrow changes the picture";
}

TEST(HVActionToolbarItem, DrawsThePictureOfItsState)
{
    Bar bar;
    bar.toolbar->setAppearanceStyle(5); // leaves the background alone: none
    auto *item = HVActionToolbarItem::toolbarItemWithIdentifier("red");
    item->setImage(solidImage(Qt::red, 20));
    auto *labelled = HVActionToolbarItem::toolbarItemWithIdentifier("labelled");
    labelled->setImage(solidImage(Qt::red, 20));
    labelled->setLabel("Go");
    labelled->setMinimumWidth(40);
    bar.add(item);
    bar.add(labelled);
    bar.toolbar->updateLayout();

    item->setEnabled(true);
    QImage image = render(*item);
    // 22 wide, 49 high, a 20 by 20 picture centred: x 1…20, y 14.5…34.5.
    EXPECT_EQ(pixelUp(image, 11, 24), QColor(Qt::red));
    // Both y 10 and y 40 lie outside the picture's 14.5 to 34.5, so the white fill shows there.
    EXPECT_EQ(pixelUp(image, 11, 10), QColor(Qt::white));
    EXPECT_EQ(pixelUp(image, 11, 40), QColor(Qt::white));

    item->setEnabled(false);
    image = render(*item);
    // Red at half opacity over white gives about (255, 128, 128): green rises above 100, while red
    // stays the larger of the two.
    const QColor faded = pixelUp(image, 11, 24);
    EXPECT_GT(faded.green(), 100) << "half opacity over white";
    EXPECT_GT(faded.red(), faded.green());

    labelled->setEnabled(true);
    image = render(*labelled);
    // With a label the picture moves up to make room. Its 20 rows run from y 17 to y 36, so y 16
    // and y 37 must show something other than red.
    EXPECT_EQ(pixelUp(image, 20, 18), QColor(Qt::red)) << "17 points up";
    EXPECT_EQ(pixelUp(image, 20, 36), QColor(Qt::red));
    EXPECT_NE(pixelUp(image, 20, 37), QColor(Qt::red));
    EXPECT_NE(pixelUp(image, 20, 16), QColor(Qt::red));
}

// ---- Validation ----

TEST(HVActionToolbarItem, ValidationAsksBlockTargetThenDelegate)
{
    struct Case
    {
        const char *name;
        bool withBlock;
        bool blockAnswer;
        bool withTarget;
        bool targetAnswer;
        bool withDelegate;
        bool delegateAnswer;
        bool expected;
    };
    // The block comes before the target and the target before the delegate; the first one able to
    // answer decides. In the first case the delegate would refuse but is overruled by the target.
    // With nobody to ask, the item is enabled.
    const std::vector<Case> cases = {
        {"target says yes", false, false, true, true, true, false, true},
        {"target says no", false, false, true, false, true, true, false},
        {"delegate says no", false, false, false, false, true, false, false},
        {"delegate says yes", false, false, false, false, true, true, true},
        {"block says no over a willing target", true, false, true, true, true, true, false},
        {"block says yes", true, true, false, false, true, false, true},
        {"nobody answers", false, false, false, false, false, false, true},
    };
    for (const Case &c : cases) {
        Bar bar;
        auto delegate = std::make_shared<Delegate>();
        delegate->answer = c.delegateAnswer;
        if (c.withDelegate)
            bar.toolbar->setDelegate(delegate);
        Target target("zoomIn:", c.targetAnswer);
        auto *item = HVActionToolbarItem::toolbarItemWithIdentifier(c.name);
        item->setAction("zoomIn:");
        if (c.withTarget)
            item->setTarget(static_cast<QObject *>(&target));
        if (c.withBlock)
            item->setIsEnabledBlock([answer = c.blockAnswer] { return answer; });
        bar.add(item);
        // Since adding leaves the item disabled, a later true has to come from the validation.
        EXPECT_FALSE(item->isEnabled()) << c.name << ": disabled when added";
        bar.toolbar->validateToolbarItems();
        EXPECT_EQ(item->isEnabled(), c.expected) << c.name;
        if (c.withBlock) {
            // A block does more than outvote the target: the target must not be asked at all.
            EXPECT_EQ(target.validations, 0) << c.name;
        }
    }
}

TEST(HVActionToolbarItem, TargetThatDoesNotPerformTheActionLeavesItToTheDelegate)
{
    Bar bar;
    auto delegate = std::make_shared<Delegate>();
    delegate->answer = false;
    bar.toolbar->setDelegate(delegate);
    // This target performs "other:" while the item sends "zoomIn:", so its willing answer must not
    // count.
    Target target("other:", true);
    auto *item = bar.add([&] {
        auto *i = HVActionToolbarItem::toolbarItemWithIdentifier("a");
        i->setAction("zoomIn:");
        i->setTarget(static_cast<QObject *>(&target));
        return i;
    }());
    // Enabled by hand, so that the false below comes from the delegate's refusal and is not left
    // over from adding the item.
    item->setEnabled(true);
    bar.toolbar->validateToolbarItems();
    EXPECT_FALSE(item->isEnabled());
    EXPECT_EQ(delegate->validations, 1);
    EXPECT_EQ(target.validations, 0);
}

TEST(HVActionToolbarItem, MenuEntriesDecideTheItem)
{
    Target willing("export:", true);
    Target refusing("print:", false);
    // An entry with a QMenu as its target is a pop-up entry: it does not count for the item, and
    // validation leaves its state alone.
    QMenu chooser;
    struct Entry
    {
        QString action;
        QObject *target;
        int validationBlock; // -1 none, 0 no, 1 yes
    };
    struct Case
    {
        const char *name;
        std::vector<Entry> entries;
        bool expected;
    };
    // The item is enabled if at least one counting entry is. An entry's own block comes before its
    // target, and an entry with neither is disabled. An empty menu has nothing to enable the item,
    // so it gives false.
    const std::vector<Case> cases = {
        {"no entry has a target", {{"nobody:", nullptr, -1}, {"", nullptr, -1}}, false},
        {"one enabled entry", {{"nobody:", nullptr, -1}, {"export:", &willing, -1}}, true},
        {"target refuses", {{"print:", &refusing, -1}}, false},
        {"validation block says yes", {{"nobody:", nullptr, 1}}, true},
        {"validation block says no over a willing target", {{"export:", &willing, 0}}, false},
        {"pop-up entries do not count", {{"select:", &chooser, -1}, {"print:", &refusing, -1}}, false},
        {"only pop-up entries", {{"select:", &chooser, -1}}, false},
        {"empty menu", {}, false},
    };
    for (const Case &c : cases) {
        Bar bar;
        auto delegate = std::make_shared<Delegate>();
        bar.toolbar->setDelegate(delegate); // never asked for a menu
        auto *item = HVActionToolbarItem::toolbarItemWithIdentifier(c.name);
        auto *menu = new QMenu;
        std::vector<QAction *> entries;
        for (const Entry &e : c.entries) {
            QAction *entry = menu->addAction(e.action);
            HVKitAdditions::setAction(entry, e.action);
            if (e.target)
                platform::ResponderChain::setItemTarget(entry, e.target);
            if (e.validationBlock >= 0) {
                // The block runs later, after this turn of the loop has ended, so it holds a copy
                // of the answer and not a reference.
                const bool answer = e.validationBlock == 1;
                HVKitAdditions::setValidationBlock(entry, [answer](QAction *, const QVariant &) { return answer; });
            }
            entries.push_back(entry);
        }
        QAction *chooserEntry = entries.empty() ? nullptr : entries.front();
        if (chooserEntry)
            chooserEntry->setEnabled(true);
        item->setMenu(menu);
        EXPECT_EQ(menu->parent(), item) << "a menu nobody owns lives with the item";
        bar.add(item);
        bar.toolbar->validateToolbarItems();
        EXPECT_EQ(item->isEnabled(), c.expected) << c.name;
        // The delegate would say yes. That it was not asked shows that the entries alone decide
        // about an item with a menu.
        EXPECT_EQ(delegate->validations, 0) << c.name;
        if (c.entries.size() == 2 && c.entries[0].target == &chooser) {
            EXPECT_TRUE(chooserEntry->isEnabled()) << c.name << ": a pop-up entry keeps its state";
        }
        // Validation sets the entries as well as the item: the one without a target is switched
        // off, and the one with a willing target stays on.
        if (std::string(c.name) == "one enabled entry") {
            EXPECT_FALSE(entries[0]->isEnabled());
            EXPECT_TRUE(entries[1]->isEnabled());
        }
    }
}

TEST(HVActionToolbar, ValidationRunsWhenMarkedReloadedOrRepeatedByTheQueue)
{
    // The queue takes its time from this clock, so its intervals pass when the test advances it,
    // however long the test really runs.
    ManualClockScope manual;
    // The queue's timer is armed on the clock's time when the loop turns: turn it, then let the
    // time pass, then turn it again.
    const auto pass = [&](double seconds) {
        moraveltest::runMainLoopFor(20);
        manual.clock->advance(seconds);
        moraveltest::runMainLoopFor(40);
    };
    Bar bar;
    auto delegate = std::make_shared<Delegate>();
    bool answer = true;
    HVActionToolbarItem *item = nullptr;
    delegate->fill = [&](HVActionToolbar *toolbar) {
        item = HVActionToolbarItem::toolbarItemWithIdentifier("a");
        // Captured by reference, so a new value of answer is what the next validation finds.
        item->setIsEnabledBlock([&answer] { return answer; });
        toolbar->addItem(item);
    };
    bar.toolbar->setDelegate(delegate);
    // The reload calls fill, marks the bar for display, which validates at once, and queues one
    // more validation for later.
    bar.toolbar->reloadData();
    EXPECT_EQ(delegate->reloads, 1);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled()) << "marked for display after the reload";
    EXPECT_EQ(item->x(), 18) << "laid out";

    // Off: the reload's one queued pass, then nothing but marking changes the state.
    answer = false;
    pass(0.05);
    EXPECT_TRUE(item->isEnabled()) << "not before 0.1 s";
    // Together with the 0.05 before, this makes 0.11 s, just past the queue's interval of 0.1 s.
    pass(0.06);
    EXPECT_FALSE(item->isEnabled()) << "the reload's queued pass";
    answer = true;
    // Two full intervals with a willing block change nothing, because automatic validation is
    // still off.
    pass(0.11);
    pass(0.11);
    EXPECT_FALSE(item->isEnabled()) << "no pass of its own";
    // Marking the bar validates within the call; the state is read without turning the loop.
    bar.toolbar->setNeedsDisplay(true);
    EXPECT_TRUE(item->isEnabled());

    // On: every 0.1 s for as long as the flag stays set.
    bar.toolbar->setValidatesAutomatically(true);
    bar.toolbar->validateToolbarItems();
    // The answer changes before each pass and the item has to follow three times, which a single
    // queued pass could not do.
    for (const bool next : {false, true, false}) {
        answer = next;
        pass(0.11);
        EXPECT_EQ(item->isEnabled(), next);
    }

    bar.toolbar->setValidatesAutomatically(false);
    // One interval passes while the answer is still false, which uses up a pass that may already
    // be queued. If the item became enabled after that, the repetition would still be running.
    pass(0.11);
    answer = true;
    pass(0.11);
    pass(0.11);
    EXPECT_FALSE(item->isEnabled()) << "stopped";
}

TEST(HVActionToolbar, PendingValidationEndsWithTheBar)
{
    ManualClockScope manual;
    // Declared outside the inner block, so the count can still be read, and still be raised by a
    // late pass, once the bar is gone.
    int validations = 0;
    {
        Bar bar;
        auto *item = bar.add(HVActionToolbarItem::toolbarItemWithIdentifier("a"));
        item->setIsEnabledBlock([&validations] {
            ++validations;
            return true;
        });
        bar.toolbar->setValidatesAutomatically(true);
        bar.toolbar->validateToolbarItems();
        // The first validation runs inside the call itself, before the queue gets its turn.
        EXPECT_EQ(validations, 1);
        moraveltest::runMainLoopFor(20);
        manual.clock->advance(0.11);
        moraveltest::runMainLoopFor(40);
        EXPECT_EQ(validations, 2) << "the queue repeats it";
    }
    // Three more intervals with the bar destroyed: a pass left in the queue would raise the count
    // or reach a deleted toolbar.
    for (int i = 0; i < 3; ++i) {
        moraveltest::runMainLoopFor(20);
        manual.clock->advance(0.11);
        moraveltest::runMainLoopFor(40);
    }
    EXPECT_EQ(validations, 2);
}

// ---- Items coming and going ----

TEST(HVActionToolbar, AddingAnItemOfAnotherBarReportsAndMovesIt)
{
    Bar first;
    Bar second;
    auto *item = first.add(HVActionToolbarItem::toolbarItemWithIdentifier("a"));
    // The failed check is reported but does not stop the call: the item still changes to the
    // second bar.
    const QString reports = capturedReports([&] { second.toolbar->addItem(item); });
    EXPECT_TRUE(reports.contains("#ensure failed for item.toolbar == nil")) << reports.toStdString();
    EXPECT_EQ(item->toolbar(), second.toolbar);
    EXPECT_EQ(item->parentWidget(), second.toolbar);
    // The item has to leave the first bar's list too, or two toolbars would lay it out and
    // validate it.
    EXPECT_TRUE(first.toolbar->items().isEmpty());
    EXPECT_EQ(second.toolbar->items(), QList<HVActionToolbarItem *>{item});

    // A null item is reported and not added, so the count stays at 1.
    const QString nothing = capturedReports([&] { second.toolbar->addItem(nullptr); });
    EXPECT_TRUE(nothing.contains("#ensure failed for parameter item != nil")) << nothing.toStdString();
    EXPECT_EQ(second.toolbar->items().size(), 1);
}

TEST(HVActionToolbar, ItemWithoutAToolbarIsReportedAndStillSetUp)
{
    HVActionToolbarItem item("loose");
    item.setLabel("Loose");
    const QString reports = capturedReports([&] { item.setupView(); });
    EXPECT_TRUE(reports.contains("#ensure failed for self.toolbar != nil")) << reports.toStdString();
    // The report does not end the set-up: the label view is made although there is no toolbar.
    EXPECT_NE(item.labelView(), nullptr);
}

TEST(HVActionToolbar, RemovingAllItemsDisposesThemAndRemovesEveryOtherSubview)
{
    Bar bar;
    // A QPointer becomes null when its object is deleted, so the test can tell an item that was
    // removed from one that was destroyed.
    QPointer<HVActionToolbarItem> item = bar.add(HVActionToolbarItem::toolbarItemWithIdentifier("a"));
    item->setImage(solidImage(Qt::red));
    bar.add(HVActionToolbarItem::toolbarItemSpace());
    // A plain child that is not an item and so is missing from items(); it has to go as well.
    QPointer<QWidget> stranger = new QWidget(bar.toolbar);
    bar.toolbar->removeAllToolbarItems();
    EXPECT_TRUE(bar.toolbar->items().isEmpty());
    EXPECT_TRUE(bar.toolbar->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty());
    // Removal detaches and disposes the item at once but leaves its deletion to the event loop.
    // This keeps the pointer good for code that is still running inside the item.
    ASSERT_TRUE(item);
    EXPECT_EQ(item->toolbar(), nullptr) << "disposed";
    EXPECT_TRUE(item->enabledImage().isNull());
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !item && !stranger; })) << "released afterwards";
}

TEST(HVActionToolbar, ReloadFromAnItemsOwnActionKeepsTheItemAliveUntilItReturns)
{
    Bar bar;
    auto delegate = std::make_shared<Delegate>();
    bool stillThere = false;
    delegate->fill = [&](HVActionToolbar *toolbar) {
        auto *item = HVActionToolbarItem::toolbarItemWithIdentifier("reload");
        // The block reads its item after reloadData has taken that item out of the bar. If the
        // removal deleted it at once, this would read freed memory, and the running block itself
        // would be gone.
        item->setActionBlock([toolbar, item, &stillThere] {
            toolbar->reloadData();
            stillThere = item->identifier() == "reload";
        });
        toolbar->addItem(item);
    };
    bar.toolbar->setDelegate(delegate);
    bar.toolbar->reloadData();
    bar.toolbar->items().first()->performAction();
    EXPECT_TRUE(stillThere);
    // One reload comes from the test and one from the item's block.
    EXPECT_EQ(delegate->reloads, 2);
}

// ---- Appearance ----

TEST(HVActionToolbar, AppearanceStyles)
{
    Bar bar;
    EXPECT_FALSE(bar.toolbar->needsUpdateTheme());
    // Style 0 brings edges of 32, so a 1 that survives shows that setting the current style again
    // does not apply it.
    bar.toolbar->setBorderEdges(1);
    bar.toolbar->setAppearanceStyle(0);
    EXPECT_EQ(bar.toolbar->borderEdges(), 1u) << "the current style changes nothing";

    bar.toolbar->setAppearanceStyle(1);
    EXPECT_EQ(bar.toolbar->backgroundColor(), platform::colorWithWhite(0.9, 1.0));
    EXPECT_EQ(bar.toolbar->borderColor(), HVViewStyle::sharedDefaultStyle()->paneFrameColor());
    EXPECT_EQ(bar.toolbar->borderEdges(), 40u);
    EXPECT_EQ(bar.toolbar->borderWidth(), 1.0);
    const QImage light = render(*bar.toolbar);
    // The point is in the middle of the bar, away from its border. 0.9 * 255 is 229.5, which
    // qRound takes to 230.
    EXPECT_EQ(pixelUp(light, 150, 24).red(), qRound(0.9 * 255));
    const QColor frame = HVViewStyle::sharedDefaultStyle()->paneFrameColor();
    // Counted upwards, y 48 is the top row of a bar 49 high, where the border of width 1 is drawn.
    EXPECT_EQ(pixelUp(light, 150, 48).red(), frame.toRgb().red()) << "a line along the max-y edge";

    bar.toolbar->setAppearanceStyle(0);
    const QImage dark = render(*bar.toolbar);
    // 0.141 at opacity 0.8 over white gives 0.141 * 0.8 + 0.2, about 0.313 or 80 of 255, which is
    // under the limit of 90.
    EXPECT_LT(pixelUp(dark, 150, 24).red(), 90) << "dark over white at 0.8";
    // A new bar has a width of 2, but going back to style 0 keeps the 1 that style 1 has set.
    EXPECT_EQ(bar.toolbar->borderWidth(), 1.0) << "style 0 leaves the width alone";

    bar.toolbar->setBackgroundColor(Qt::green);
    // Styles 0 and 1 put in their own background, so a green that survives shows that style 4 sets
    // none.
    bar.toolbar->setAppearanceStyle(4);
    EXPECT_EQ(bar.toolbar->backgroundColor(), QColor(Qt::green)) << "other styles leave the colours";
}

TEST(HVActionToolbarItem, OpaqueOnlyOutsideTheTwoStylesAndDescribesItself)
{
    Bar bar;
    auto *item = bar.add(HVActionToolbarItem::toolbarItemWithIdentifier("zoom"));
    item->setLabel("Zoom");
    item->setAction("zoomIn:");
    EXPECT_FALSE(item->isOpaque());
    bar.toolbar->setAppearanceStyle(1);
    EXPECT_FALSE(item->isOpaque());
    bar.toolbar->setAppearanceStyle(3);
    EXPECT_TRUE(item->isOpaque());
    // The label reads on either bar: white on the dark one, the text colour on the light one.
    auto *light = HVActionToolbarItem::toolbarItemWithIdentifier("light");
    light->setLabel("Light");
    // The style is switched before the item is added, so the item is set up under it. The dark
    // item below is treated the same way with style 0.
    bar.toolbar->setAppearanceStyle(1);
    bar.add(light);
    light->setEnabled(true);
    EXPECT_EQ(light->labelView()->palette().color(QPalette::WindowText), platform::textColor());
    light->setEnabled(false);
    EXPECT_EQ(light->labelView()->palette().color(QPalette::WindowText), platform::disabledControlTextColor());
    bar.toolbar->setAppearanceStyle(0);
    auto *dark = HVActionToolbarItem::toolbarItemWithIdentifier("dark");
    dark->setLabel("Dark");
    bar.add(dark);
    dark->setEnabled(true);
    EXPECT_EQ(dark->labelView()->palette().color(QPalette::WindowText), QColor(Qt::white));

    const QString text = item->description();
    // The address differs from run to run, so the text is compared at its start and its end,
    // around the address.
    EXPECT_TRUE(text.startsWith("<HVActionToolbarItem: 0x")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("\n identifier: zoom\n label: Zoom\n selector: zoomIn:")) << text.toStdString();
}

// ---- Clicks and menus ----

TEST(HVActionToolbarItem, ReleaseInsideRunsTheActionReleaseOutsideDoesNot)
{
    Bar bar;
    Target target("zoomIn:");
    auto *item = bar.add(HVActionToolbarItem::toolbarItemWithIdentifier("a"));
    item->setAction("zoomIn:");
    item->setTarget(static_cast<QObject *>(&target));
    // Both points are in the item's own coordinates: x 10 is within the 22 points of an item
    // without a label, x 60 is beyond them.
    const QPoint inside(10, 20);
    const QPoint outside(60, 20);

    item->setEnabled(false);
    sendMouse(item, QEvent::MouseButtonPress, inside, Qt::LeftButton);
    sendMouse(item, QEvent::MouseButtonRelease, inside, Qt::NoButton);
    EXPECT_TRUE(target.performed.isEmpty()) << "a disabled item ignores the click";

    item->setEnabled(true);
    sendMouse(item, QEvent::MouseButtonPress, inside, Qt::LeftButton);
    EXPECT_TRUE(item->highlight());
    // Dragging out with the button held removes the highlight, and the release out there ends the
    // click without an action.
    sendMouse(item, QEvent::MouseMove, outside, Qt::LeftButton);
    EXPECT_FALSE(item->highlight());
    sendMouse(item, QEvent::MouseButtonRelease, outside, Qt::NoButton);
    EXPECT_TRUE(target.performed.isEmpty()) << "released outside";

    // The pointer leaves and comes back before the release. The highlight follows it, and the
    // place of the release decides whether the action runs.
    sendMouse(item, QEvent::MouseButtonPress, inside, Qt::LeftButton);
    sendMouse(item, QEvent::MouseMove, outside, Qt::LeftButton);
    sendMouse(item, QEvent::MouseMove, inside, Qt::LeftButton);
    EXPECT_TRUE(item->highlight());
    sendMouse(item, QEvent::MouseButtonRelease, inside, Qt::NoButton);
    EXPECT_FALSE(item->highlight());
    // An ASSERT, because the next lines read the first entry, which must exist. A size of 1 also
    // confirms that the two earlier attempts sent nothing.
    ASSERT_EQ(target.performed.size(), 1) << "dragged back in";
    EXPECT_EQ(target.performed[0].first, "zoomIn:");
    EXPECT_EQ(target.performed[0].second, item);

    // The block runs instead; with neither, nothing happens.
    int blockRuns = 0;
    // Target and action are still set, so an unchanged count of performed actions shows that the
    // block takes their place.
    item->setActionBlock([&blockRuns] { ++blockRuns; });
    item->performAction();
    EXPECT_EQ(blockRuns, 1);
    EXPECT_EQ(target.performed.size(), 1);
    item->setActionBlock(nullptr);
    item->setTarget({});
    // The action's name is still set, but with neither a block nor a target nothing is performed.
    item->performAction();
    EXPECT_EQ(target.performed.size(), 1);
}

TEST(HVActionToolbarItem, ClickPopsUpTheMenuAndHighlightsWhileItIsOpen)
{
    Bar bar;
    bar.host.show();
    auto *item = HVActionToolbarItem::toolbarItemWithIdentifier("menu");
    auto *menu = new QMenu;
    menu->addAction("First");
    menu->addAction("Second");
    item->setMenu(menu);
    bar.add(item);
    item->setEnabled(true);

    sendMouse(item, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    // The menu may open after the press has returned, so the loop runs until it is visible. The
    // ASSERT ends the test here if it does not open.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return menu->isVisible(); }));
    EXPECT_TRUE(item->highlight());
    EXPECT_EQ(menu->actions().size(), 2) << "no title entry is put in front";
    // The highlight ends with the menu, within hide() itself, so no loop turn comes before the
    // check.
    menu->hide();
    EXPECT_FALSE(item->highlight());

    // The same menu again: still two entries, one connection.
    item->performPopUpMenu();
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return menu->isVisible(); }));
    EXPECT_EQ(menu->actions().size(), 2);
    menu->hide();

    // An empty menu shows nothing.
    auto *empty = new QMenu;
    item->setMenu(empty);
    item->performPopUpMenu();
    // There is no event to wait for when nothing should happen, so the loop runs for a while to
    // give a menu the chance to appear.
    moraveltest::runMainLoopFor(30);
    EXPECT_FALSE(empty->isVisible());
    EXPECT_FALSE(item->highlight());
}

TEST(HVActionButtonToolbarItem, ButtonSendsTheItemsActionAndFitsItsTitle)
{
    Bar bar;
    Target target("apply:");
    auto *item = HVActionButtonToolbarItem::toolbarItemWithIdentifier("apply");
    item->setTitle("Apply");
    item->setAction("apply:");
    item->setTarget(static_cast<QObject *>(&target));
    EXPECT_EQ(item->identifier(), "apply");
    // A button item starts with a minimum width of 80, where a plain item has 22.
    EXPECT_EQ(item->minimumWidth(), 80.0);
    ASSERT_NE(item->buttonControl(), nullptr);
    EXPECT_EQ(item->title(), "Apply");
    bar.add(item);
    bar.toolbar->updateLayout();
    EXPECT_GE(item->width(), 80);
    const QSize hint = item->buttonControl()->sizeHint();
    // The button gets the larger of 80 and its own size hint, so a longer title widens it; its
    // height stays that of the hint.
    EXPECT_EQ(item->buttonControl()->width(), std::max(80, hint.width())) << "at least the minimum width";
    EXPECT_EQ(item->buttonControl()->height(), hint.height());

    // click() on a disabled button does nothing, so the item, which adding has disabled, is
    // enabled first. The target must then get the item as the sender and not the button.
    item->setEnabled(true);
    item->buttonControl()->click();
    ASSERT_EQ(target.performed.size(), 1);
    EXPECT_EQ(target.performed[0].second, item);
    item->setEnabled(false);
    EXPECT_FALSE(item->buttonControl()->isEnabled()) << "the control follows the item";
}

} // namespace HVActionToolbarTestsFile

namespace HVActionToolbarTestsFile {

TEST(HVActionToolbar, WindowBecomingMainValidatesTheItems)
{
    Bar bar;
    bar.host.show();
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return bar.host.isVisible(); }));
    bool answer = false;
    auto *item = bar.add(HVActionToolbarItem::toolbarItemWithIdentifier("a"));
    item->setIsEnabledBlock([&answer] { return answer; });
    bar.toolbar->validateToolbarItems();
    EXPECT_FALSE(item->isEnabled());
    // Changing the answer alone does not touch the item; it takes a validation, which the
    // notification below has to start.
    answer = true;
    // The test posts the notification itself instead of relying on the desktop to make the window
    // main. Its object is the host, which is the toolbar's window. The item is checked right
    // after, so the validation has to run within post.
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("NSWindowDidBecomeMainNotification"),
                                                       static_cast<const void *>(&bar.host));
    EXPECT_TRUE(item->isEnabled());
}

TEST(HVActionToolbarItem, ValidatorThatThrowsIsReportedAndDisablesTheItem)
{
    QStringList reports;
    // The handler is global and holds a reference to the local list, so it has to be taken out
    // again before this test returns.
    platform::setUncaughtExceptionHandler(
        [&reports](std::exception_ptr exception) { reports.append(platform::describeException(exception)); });
    Bar bar;
    auto *item = bar.add(HVActionToolbarItem::toolbarItemWithIdentifier("a"));
    // The return type is written out because a lambda that just throws would be deduced as void
    // and would not fit a block that returns bool.
    item->setIsEnabledBlock([]() -> bool { throw std::runtime_error("validator broke"); });
    auto *menuItem = HVActionToolbarItem::toolbarItemWithIdentifier("menu");
    auto *menu = new QMenu;
    QAction *entry = menu->addAction("Entry");
    HVKitAdditions::setValidationBlock(entry, [](QAction *, const QVariant &) -> bool {
        throw std::runtime_error("entry broke");
    });
    menuItem->setMenu(menu);
    bar.add(menuItem);
    // Both items are enabled by hand, so the false below is the result of the throwing validators.
    item->setEnabled(true);
    menuItem->setEnabled(true);
    // An exception must not end the pass: the second item is validated too, and the reports come
    // in the order of the items.
    bar.toolbar->validateToolbarItems();
    platform::setUncaughtExceptionHandler(nullptr);
    EXPECT_FALSE(item->isEnabled());
    EXPECT_FALSE(menuItem->isEnabled());
    EXPECT_EQ(reports, QStringList({"validator broke", "entry broke"}));
}

} // namespace HVActionToolbarTestsFile
