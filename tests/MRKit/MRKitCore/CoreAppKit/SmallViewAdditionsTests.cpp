/*
 * Exercises small helpers for widgets: finding a view by its saved-state name, inserting a view
 * next to a sibling, sizing, and reading or setting text and line break modes. The tests build
 * real widget trees on the stack, call the helpers and read the result back through Qt or through
 * the matching getter. Misuse is checked by running the call inside capturedReports and searching
 * the returned text for the failed condition.
 */
#include "OutputCapture.h"
#include "Button+TBExtensions.h"
#include "Control+MRKitAdditions.h"
#include "HVSplitView.h"
#include "String+HVPlattformOSString.h"
#include "TextField+HVPlattformOSViewAdditions.h"
#include "View+HVPlattformOSViewAdditions.h"
#include "View+MRKitAdditions.h"

#include "Platform/AppKit/Button.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace smallviewadditionstest {

using outputcapture::capturedReports;

// A view that saves its state under a name, as tables and split views do.
QWidget *namedView(QWidget *parent, const QString &name)
{
    auto *view = new QWidget(parent);
    view->setProperty("autosaveName", name);
    return view;
}

QList<QWidget *> stackingOrder(const QWidget *view)
{
    // Qt keeps direct children in stacking order, bottom first, and raising or lowering a widget
    // moves it in this list. The last entry is therefore the topmost view, and hidden children are
    // listed too.
    return view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
}

// The tests live in the namespace too, so that unity builds keep their helpers apart.

TEST(SmallViewAdditions, IdentifierLookupsWalkDepthFirstAndDifferOnTheReceiver)
{
    QWidget root;
    root.setProperty("autosaveName", "root");
    // Has no name itself, yet the search must pass through it to reach the first twin, which lies
    // one level deeper than the second.
    auto *plain = new QWidget(&root);
    auto *deep = namedView(plain, "twin");  // first in a depth-first walk
    auto *shallow = namedView(&root, "twin");
    auto *split = new HVSplitView(&root);
    // Set through the split view's own setter, where the other views carry a dynamic property. The
    // lookup has to find both kinds.
    split->setAutosaveName("panes");

    EXPECT_EQ(MRKitAdditions::identifier(&root), "root");
    EXPECT_TRUE(MRKitAdditions::identifier(plain).isNull());
    EXPECT_EQ(MRKitAdditions::identifier(split), "panes");

    EXPECT_EQ(MRKitAdditions::subviewWithIdentifier(&root, "root"), &root);
    // This lookup starts below the receiver, whereas subviewWithIdentifier tests the receiver
    // first. With "root" present just on the receiver, one finds nothing and the other finds the
    // root.
    EXPECT_EQ(HVPlattformOSViewAdditions::anySubviewWithIdentifier(&root, "root"), nullptr);
    EXPECT_EQ(MRKitAdditions::subviewWithIdentifier(&root, "twin"), deep);
    EXPECT_EQ(HVPlattformOSViewAdditions::anySubviewWithIdentifier(&root, "twin"), deep);
    EXPECT_EQ(MRKitAdditions::subviewWithIdentifier(&root, "panes"), split);
    EXPECT_EQ(HVPlattformOSViewAdditions::anySubviewWithIdentifier(&root, "panes"), split);
    // A plain view has no identifier: neither a null nor an empty name finds it.
    EXPECT_EQ(MRKitAdditions::subviewWithIdentifier(&root, QString()), nullptr);
    // An unnamed view gives a null string, which Qt compares as equal to an empty one. Without a
    // separate rule for empty names, the first unnamed view would match.
    EXPECT_EQ(MRKitAdditions::subviewWithIdentifier(&root, ""), nullptr);
    EXPECT_EQ(MRKitAdditions::subviewWithIdentifier(&root, "missing"), nullptr);

    // Raising the second twin to the top does not put it before the first in subview order.
    shallow->raise();
    EXPECT_EQ(MRKitAdditions::subviewWithIdentifier(&root, "twin"), deep);
    // The receiver's name is found below it only when a subview carries it too.
    auto *echo = namedView(shallow, "root");
    EXPECT_EQ(HVPlattformOSViewAdditions::anySubviewWithIdentifier(&root, "root"), echo);
}

TEST(SmallViewAdditions, InsertingBelowAndAboveASibling)
{
    QWidget root;
    auto *a = new QWidget(&root);
    auto *b = new QWidget(&root);
    auto *c = new QWidget(&root);
    // The parent has to be on screen before the insertions. Qt does not show a child that is added
    // to an already visible parent, so the visibility check below proves that the insertion does
    // it.
    root.show();

    // Created without a parent. The insertion hands it to the root, which deletes it with its
    // other children at the end of the test.
    auto *below = new QWidget;
    MRKitAdditions::insertSubviewBelowSubview(&root, below, b);
    EXPECT_EQ(stackingOrder(&root), (QList<QWidget *>{a, below, b, c}));
    EXPECT_TRUE(below->isVisible());

    auto *aboveMiddle = new QWidget;
    MRKitAdditions::insertSubviewAboveSubview(&root, aboveMiddle, b);
    EXPECT_EQ(stackingOrder(&root), (QList<QWidget *>{a, below, b, aboveMiddle, c}));

    auto *aboveTop = new QWidget;
    // Nothing lies above this sibling, so there is no next view to slide under, and the new one
    // must simply end up last.
    MRKitAdditions::insertSubviewAboveSubview(&root, aboveTop, c);
    EXPECT_EQ(stackingOrder(&root).last(), aboveTop);

    // Moving a subview that is already there.
    MRKitAdditions::insertSubviewBelowSubview(&root, c, a);
    EXPECT_EQ(stackingOrder(&root).first(), c);

    // A hidden view stays hidden in its new place.
    auto *hidden = new QWidget;
    // An explicit hide differs from never having been shown: the earlier views were never shown
    // and became visible on insertion, while this one must not.
    hidden->hide();
    MRKitAdditions::insertSubviewAboveSubview(&root, hidden, a);
    EXPECT_EQ(hidden->parentWidget(), &root);
    EXPECT_TRUE(hidden->isHidden());

    // A sibling of another view is reported; the view is still added, on top.
    QWidget elsewhere;
    auto *stranger = new QWidget(&elsewhere);
    auto *lost = new QWidget;
    const QString reports = capturedReports([&] { MRKitAdditions::insertSubviewBelowSubview(&root, lost, stranger); });
    EXPECT_TRUE(reports.contains("#ensure failed for siblingIsSubview")) << reports.toStdString();
    EXPECT_EQ(stackingOrder(&root).last(), lost);
}

TEST(SmallViewAdditions, SizeThatFitsIsTheCurrentSizeAndSizeToFitOnlyMovesControls)
{
    QWidget view;
    view.resize(120, 40);
    // Proposals of zero, smaller than the view and larger than it all give the current size, so
    // the argument has no influence.
    for (const QSizeF proposal : {QSizeF(0, 0), QSizeF(10, 10), QSizeF(1000, 1000)})
        EXPECT_EQ(MRKitAdditions::sizeThatFits(&view, proposal), QSizeF(120, 40));

    HVPlattformOSViewAdditions::sizeToFit(&view);
    EXPECT_EQ(view.size(), QSize(120, 40));

    QPushButton button("A much longer title than fits in ten points");
    // Starts far too small, so the check fails unless the button really grows to the size its
    // title needs.
    button.resize(10, 10);
    HVPlattformOSViewAdditions::sizeToFit(&button);
    EXPECT_EQ(button.size(), button.sizeHint());
}

TEST(SmallViewAdditions, TextOfFieldsAndSwitchButtons)
{
    QLineEdit edit;
    HVPlattformOSViewAdditions::setText(&edit, "Loop");
    EXPECT_EQ(edit.text(), "Loop");
    EXPECT_EQ(HVPlattformOSViewAdditions::text(&edit), "Loop");
    QLabel label;
    HVPlattformOSViewAdditions::setText(&label, "Hill");
    EXPECT_EQ(HVPlattformOSViewAdditions::text(&label), "Hill");
    QWidget plain;
    // Reading text from a view that has none is quiet and gives an empty string, while setting it
    // is reported.
    EXPECT_EQ(HVPlattformOSViewAdditions::text(&plain), "");
    const QString reports = capturedReports([&] { HVPlattformOSViewAdditions::setText(&plain, "x"); });
    EXPECT_TRUE(reports.contains("#ensure failed for hasText")) << reports.toStdString();

    QPushButton push;
    QCheckBox check;
    platform::Button platformSwitch;
    // A platform button is a switch by its button type, not by its class: the second one, left at
    // its default type, is not. A QCheckBox counts as a switch by itself.
    platformSwitch.setButtonType(platform::Button::SwitchButton);
    platform::Button platformPush;
    EXPECT_FALSE(TBExtensions::isSwitchButton(&push));
    EXPECT_TRUE(TBExtensions::isSwitchButton(&check));
    EXPECT_TRUE(TBExtensions::isSwitchButton(&platformSwitch));
    EXPECT_FALSE(TBExtensions::isSwitchButton(&platformPush));
    EXPECT_FALSE(TBExtensions::isSwitchButton(nullptr));
}

TEST(SmallViewAdditions, LineBreakModeOfControlsWithoutAProperty)
{
    using namespace HVPlattformOSString;
    QLabel label;
    // Clipping is the answer for a control on which no mode was set.
    EXPECT_EQ(MRKitAdditions::lineBreakMode_env(&label), HVLineBreakByClipping);
    MRKitAdditions::setLineBreakMode_env(&label, HVLineBreakByWordWrapping);
    EXPECT_TRUE(label.wordWrap());
    EXPECT_EQ(MRKitAdditions::lineBreakMode_env(&label), HVLineBreakByWordWrapping);
    // QLabel has a property for wrapping but none for truncation. The mode must therefore turn
    // wrapping off and also be remembered, or reading it back could not tell it from clipping.
    MRKitAdditions::setLineBreakMode_env(&label, HVLineBreakByTruncatingTail);
    EXPECT_FALSE(label.wordWrap());
    EXPECT_EQ(MRKitAdditions::lineBreakMode_env(&label), HVLineBreakByTruncatingTail);

    QLineEdit edit;
    EXPECT_EQ(MRKitAdditions::lineBreakMode_env(&edit), HVLineBreakByClipping);
    // A line edit has no wrapping property either, so the mode read back is purely the remembered
    // one.
    MRKitAdditions::setLineBreakMode_env(&edit, HVLineBreakByTruncatingMiddle);
    EXPECT_EQ(MRKitAdditions::lineBreakMode_env(&edit), HVLineBreakByTruncatingMiddle);
}

} // namespace smallviewadditionstest
