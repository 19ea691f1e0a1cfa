// The label grid's layout passes on the offscreen platform: the columns and row advances of a
// 300 point wide form, header decorations, flexible rows, accessory buttons and help texts,
// wrapping and truncating text, and the tab loop. Frames are the grid's y-up frames
// (layoutFrameOfView), so a row further down has a smaller y.

#include "Control+MRKitAdditions.h"
#include "HVLabelGridView.h"
#include "HVLabelGridViewItem.h"
#include "String+HVPlattformOSString.h"

#include "Platform/AppKit/KeyViewLoop.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace HVLabelGridViewLayoutTestsSupport {

// Builds the rows of a grid with a function whenever the grid reloads.
class RowBuilder : public HVModelDisplayDataSourceDelegate
{
public:
    explicit RowBuilder(std::function<void(HVLabelGridView &)> build)
        : _build(std::move(build))
    {
    }
    void configureModelDisplayDataSource(HVModelDisplayDataSource *dataSource) override
    {
        if (auto *grid = dynamic_cast<HVLabelGridView *>(dataSource))
            _build(*grid);
    }

private:
    std::function<void(HVLabelGridView &)> _build;
};

// A grid of the size with the rows the function makes, loaded once; disposed at the end.
struct Form
{
    Form(std::function<void(HVLabelGridView &)> build, double width = 300, double height = 400)
        : builder(std::move(build))
    {
        grid = std::make_unique<HVLabelGridView>(QRectF(0, 0, width, height));
        grid->setDelegate(&builder);
        grid->reloadData();
    }
    ~Form() { grid->dispose(); }
    Form(const Form &) = delete;
    Form &operator=(const Form &) = delete;

    std::shared_ptr<HVLabelGridViewItem> row(const QString &identifier) const
    {
        return grid->rowWithIdentifier(identifier);
    }
    QRectF labelFrame(const QString &identifier) const { return grid->layoutFrameOfView(row(identifier)->labelView()); }
    QRectF contentFrame(const QString &identifier) const
    {
        return grid->layoutFrameOfView(row(identifier)->contentView());
    }
    // The distance from the grid's top edge to the top of the view.
    double depth(QWidget *view) const
    {
        const QRectF frame = grid->layoutFrameOfView(view);
        return grid->height() - frame.y() - frame.height();
    }

    RowBuilder builder;
    std::unique_ptr<HVLabelGridView> grid;
};

// The bottom of the first row rectangle of a grid of the height with the default margins.
double firstRowY(double height)
{
    return height - 14 - 20;
}

const QString LongText = QStringLiteral(
    "A route along the river, past the old mill and the weir, then up through the beech wood to the "
    "ridge, where it turns back towards the village on the forest road.");


TEST(HVLabelGridViewLayout, DefaultColumnsOfAFormThreeHundredPointsWide)
{
    Form form([](HVLabelGridView &grid) {
        grid.addRowWithIdentifier("name", "Name", HVModelDisplayLabelType, HVLabelGridLayoutLabelBeside);
        grid.addRowWithIdentifier("place", "Place", HVModelDisplayLabelType, HVLabelGridLayoutLabelBeside);
    });
    // The label column is 0.4 × 300 = 120 wide: the label spans 20 to 100, the content the
    // remaining 180 points to 280.
    EXPECT_EQ(form.labelFrame("name"), QRectF(20, firstRowY(400), 80, 14));
    EXPECT_EQ(form.contentFrame("name"), QRectF(100, firstRowY(400), 180, 14));
    // The next row starts a row height and the spacing lower.
    EXPECT_EQ(form.labelFrame("place"), QRectF(20, firstRowY(400) - 19, 80, 14));
    EXPECT_EQ(form.contentFrame("place"), QRectF(100, firstRowY(400) - 19, 180, 14));
    // Widgets take the frames rounded to pixels, counted from the top.
    EXPECT_EQ(form.row("name")->contentView()->geometry(), QRect(100, 20, 180, 14));
}

TEST(HVLabelGridViewLayout, ALabelWidthOfOneOrMoreIsTakenInPoints)
{
    Form form([](HVLabelGridView &grid) {
        grid.setLabelWidth(150);
        grid.addRowWithIdentifier("name", "Name", HVModelDisplayLabelType, HVLabelGridLayoutLabelBeside);
    });
    EXPECT_EQ(form.labelFrame("name"), QRectF(20, firstRowY(400), 110, 14));
    // The content area is the 150 points right of the column.
    EXPECT_EQ(form.contentFrame("name"), QRectF(130, firstRowY(400), 150, 14));
}

// A column too narrow for its labels widens to the longest, for every row alike, and the content
// moves right of it; it takes at most three fifths of the form, where a longer label is cut.
TEST(HVLabelGridViewLayout, TheLabelColumnWidensForItsLongestLabelUpToThreeFifthsOfTheForm)
{
    Form form([](HVLabelGridView &grid) {
        grid.setLabelWidth(60);
        grid.addRowWithIdentifier("short", "Pace:", HVModelDisplayLabelType, HVLabelGridLayoutLabelBeside);
        grid.addRowWithIdentifier("long", "Bewegungszeit:", HVModelDisplayLabelType, HVLabelGridLayoutLabelBeside);
    });
    const int needed = form.row("long")->labelView()->sizeHint().width();
    ASSERT_GT(needed, 60 - 2 * 20);
    EXPECT_GE(form.labelFrame("long").width(), needed);
    EXPECT_EQ(form.labelFrame("short").width(), form.labelFrame("long").width());
    EXPECT_GE(form.contentFrame("long").x(), form.labelFrame("long").right());

    Form narrow([](HVLabelGridView &grid) {
        grid.addRowWithIdentifier("long", "Average heart rate over the whole workout", HVModelDisplayLabelType,
                                  HVLabelGridLayoutLabelBeside);
    });
    EXPECT_EQ(narrow.labelFrame("long").width(), 0.6 * 300 - 2 * 20);
}

TEST(HVLabelGridViewLayout, ALabelTooWideForItsColumnShowsItsTextAsToolTipUnlessItHasOne)
{
    const QString longLabel = QStringLiteral("Average heart rate over the whole workout");
    Form form([&](HVLabelGridView &grid) {
        grid.addRowWithIdentifier("long", longLabel, HVModelDisplayLabelType, HVLabelGridLayoutLabelBeside);
        grid.addRowWithIdentifier("kept", longLabel, HVModelDisplayLabelType, HVLabelGridLayoutLabelBeside);
        grid.addRowWithIdentifier("short", "Pace", HVModelDisplayLabelType, HVLabelGridLayoutLabelBeside);
    });
    EXPECT_EQ(form.row("long")->labelView()->toolTip(), longLabel);
    EXPECT_TRUE(form.row("short")->labelView()->toolTip().isEmpty());

    form.grid->setToolTip("Beats per minute", "kept");
    form.grid->updateLayout();
    EXPECT_EQ(form.row("kept")->labelView()->toolTip(), QStringLiteral("Beats per minute"));
}

TEST(HVLabelGridViewLayout, ASpacerAdvancesByItsHeightAndTheSpacingAndHasNoViews)
{
    Form form([](HVLabelGridView &grid) {
        grid.addRowWithIdentifier("above", "Above", HVModelDisplayLabelType, HVLabelGridLayoutLabelBeside);
        grid.addSpacerWithHeight(30);
        grid.addRowWithIdentifier("below", "Below", HVModelDisplayLabelType, HVLabelGridLayoutLabelBeside);
    });
    const auto spacer = form.grid->content().at(1);
    EXPECT_EQ(spacer->labelView(), nullptr);
    EXPECT_EQ(spacer->contentView(), nullptr);
    EXPECT_EQ(spacer->adornerView(), nullptr);
    // 14 + 5 for the row above, then 30 + 5 for the spacer.
    EXPECT_DOUBLE_EQ(form.labelFrame("above").y() - form.labelFrame("below").y(), 19 + 35);
}

TEST(HVLabelGridViewLayout, ASectionHeaderDrawsAThinLineBelowItsRow)
{
    Form form([](HVLabelGridView &grid) {
        grid.addRowWithIdentifier("section", "Section", HVModelDisplaySectionHeaderType, HVLabelGridLayoutLabelBeside);
        grid.addRowWithIdentifier("next", "Next", HVModelDisplayLabelType, HVLabelGridLayoutLabelBeside);
    });
    const double rowY = firstRowY(400);
    // 1.5 points high, its bottom 8 points below the row rectangle, inset by the side margins;
    // the label sits just above it.
    EXPECT_EQ(form.grid->layoutFrameOfView(form.row("section")->adornerView()), QRectF(20, rowY - 8, 260, 1.5));
    EXPECT_EQ(form.labelFrame("section"), QRectF(20, rowY - 7, 260, 14));
    // The header advances 22 points plus the spacing.
    EXPECT_DOUBLE_EQ(rowY - form.labelFrame("next").y(), 22 + 5);
}

TEST(HVLabelGridViewLayout, AGroupHeaderSitsOnABoxTenPointsDeeperThanItsRow)
{
    Form form([](HVLabelGridView &grid) {
        grid.addRowWithIdentifier("group", "Group", HVModelDisplayGroupHeaderType, HVLabelGridLayoutLabelBeside);
        grid.addRowWithIdentifier("next", "Next", HVModelDisplayLabelType, HVLabelGridLayoutLabelBeside);
    });
    const double rowY = firstRowY(400);
    EXPECT_EQ(form.grid->layoutFrameOfView(form.row("group")->adornerView()), QRectF(0, rowY - 10, 300, 24));
    EXPECT_EQ(form.labelFrame("group"), QRectF(20, rowY - 5, 260, 14));
    EXPECT_DOUBLE_EQ(rowY - form.labelFrame("next").y(), 24 + 5);
}

TEST(HVLabelGridViewLayout, FlexibleRowsShareTheFreeHeightAndPushTheRowsBelowDown)
{
    auto build = [](HVLabelGridView &grid) {
        grid.addRowWithIdentifier("top", "Top", HVModelDisplayLabelType, HVLabelGridLayoutLabelBeside);
        grid.addTableViewRow(new QWidget, "first", "First", 50);
        grid.addRowWithIdentifier("middle", "Middle", HVModelDisplayLabelType, HVLabelGridLayoutLabelBeside);
        grid.addTableViewRow(new QWidget, "second", "Second", 50);
        grid.addRowWithIdentifier("bottom", "Bottom", HVModelDisplayLabelType, HVLabelGridLayoutLabelBeside);
    };
    Form tight(build);
    // A grid exactly as high as its rows and margins has nothing to share out.
    const double needed = tight.grid->proposedRect().height() + 20;
    tight.grid->resize(300, int(needed));
    tight.grid->updateLayout();
    Form roomy(build, 300, needed + 200);

    auto grown = [&](const QString &identifier) {
        return roomy.contentFrame(identifier).height() - tight.contentFrame(identifier).height();
    };
    auto lowered = [&](QWidget *roomyView, QWidget *tightView) {
        return roomy.depth(roomyView) - tight.depth(tightView);
    };
    EXPECT_DOUBLE_EQ(grown("first"), 100);
    EXPECT_DOUBLE_EQ(grown("second"), 100);
    EXPECT_DOUBLE_EQ(grown("top"), 0);

    for (const char *identifier : {"top", "first"}) {
        EXPECT_DOUBLE_EQ(lowered(roomy.row(identifier)->labelView(), tight.row(identifier)->labelView()), 0)
            << identifier;
        EXPECT_DOUBLE_EQ(lowered(roomy.row(identifier)->contentView(), tight.row(identifier)->contentView()), 0)
            << identifier;
    }
    for (const char *identifier : {"middle", "second"}) {
        EXPECT_DOUBLE_EQ(lowered(roomy.row(identifier)->labelView(), tight.row(identifier)->labelView()), 100)
            << identifier;
        EXPECT_DOUBLE_EQ(lowered(roomy.row(identifier)->contentView(), tight.row(identifier)->contentView()), 100)
            << identifier;
    }
    EXPECT_DOUBLE_EQ(lowered(roomy.row("bottom")->labelView(), tight.row("bottom")->labelView()), 200);
    EXPECT_DOUBLE_EQ(lowered(roomy.row("bottom")->contentView(), tight.row("bottom")->contentView()), 200);
}

TEST(HVLabelGridViewLayout, AnAccessoryButtonTakesTwentyPointsAndItsHelpTextShowsUnderTheRow)
{
    Form form([](HVLabelGridView &grid) {
        grid.addRowWithIdentifier("plain", "Plain", HVModelDisplayLabelType, HVLabelGridLayoutLabelBeside);
        grid.addRowWithIdentifier("helped", "Helped", HVModelDisplayLabelType, HVLabelGridLayoutLabelBeside);
        grid.setHelpString(LongText, "helped");
        grid.addRowWithIdentifier("next", "Next", HVModelDisplayLabelType, HVLabelGridLayoutLabelBeside);
    });
    const auto helped = form.row("helped");
    platform::Button *toggle = helped->infoButton();
    ASSERT_NE(toggle, nullptr);
    EXPECT_DOUBLE_EQ(form.contentFrame("plain").width() - form.contentFrame("helped").width(), 20);
    // At the right end of the row, 20 by 20 and centred on it.
    const double rowY = form.labelFrame("helped").y();
    EXPECT_EQ(form.grid->layoutFrameOfView(toggle), QRectF(260, rowY - 3, 20, 20));
    // Off: the help text is not shown.
    EXPECT_EQ(helped->helpView()->parentWidget(), nullptr);
    const double nextYOff = form.labelFrame("next").y();

    toggle->click();
    ASSERT_TRUE(toggle->isChecked());
    form.grid->updateLayout();
    QWidget *help = helped->helpView();
    ASSERT_EQ(help->parentWidget(), form.grid.get());
    const QRectF helpFrame = form.grid->layoutFrameOfView(help);
    EXPECT_DOUBLE_EQ(helpFrame.x(), 20);
    EXPECT_DOUBLE_EQ(helpFrame.width(), 260);
    // Its top is 5 points under the row, and it is as high as its wrapped text.
    EXPECT_DOUBLE_EQ(helpFrame.y() + helpFrame.height(), rowY - 5);
    EXPECT_GT(helpFrame.height(), 2 * QFontMetricsF(help->font()).lineSpacing());
    // The rows below move down by the help text's height and 5.
    EXPECT_DOUBLE_EQ(nextYOff - form.labelFrame("next").y(), helpFrame.height() + 5);

    toggle->click();
    form.grid->updateLayout();
    EXPECT_EQ(help->parentWidget(), nullptr);
    EXPECT_DOUBLE_EQ(form.labelFrame("next").y(), nextYOff);
}

TEST(HVLabelGridViewLayout, ARatingIsAtMostNinetyThreeByNineteen)
{
    Form form([](HVLabelGridView &grid) {
        grid.addRowWithIdentifier("rating", "Rating", HVModelDisplayRatingType, HVLabelGridLayoutLabelBeside);
    });
    const double rowY = firstRowY(400);
    EXPECT_EQ(form.contentFrame("rating"), QRectF(102, rowY - 4, 93, 19));
    EXPECT_DOUBLE_EQ(form.labelFrame("rating").y(), rowY - 1);

    // In a narrow form the rating takes the content width less 4 (without a label, which would
    // widen the label column to its text).
    Form narrow([](HVLabelGridView &grid) {
        grid.addRowWithIdentifier("rating", "", HVModelDisplayRatingType, HVLabelGridLayoutLabelBeside);
    }, 150);
    EXPECT_DOUBLE_EQ(narrow.contentFrame("rating").width(), 0.6 * 150 - 4);
}

TEST(HVLabelGridViewLayout, WrappingTextGrowsToItsHeightAndTruncatingTextKeepsItsRow)
{
    Form form([](HVLabelGridView &grid) {
        // A comment row as high as a row truncates; a higher one wraps.
        grid.addCommentFieldRowWithIdentifier("truncating", 14);
        grid.addCommentFieldRowWithIdentifier("wrapping", 15);
        grid.addRowWithIdentifier("field", "Field", HVModelDisplayLabelType, HVLabelGridLayoutLabelBeside);
        grid.addRowWithIdentifier("wrappedField", "Wrapped", HVModelDisplayLabelType, HVLabelGridLayoutLabelBeside);
    });
    for (const char *identifier : {"truncating", "wrapping", "field", "wrappedField"})
        form.grid->setStringValue(LongText, identifier);
    MRKitAdditions::setLineBreakMode_env(form.row("wrappedField")->contentView(),
                                         HVPlattformOSString::HVLineBreakByWordWrapping);
    form.grid->updateLayout();

    const double lineHeight = QFontMetricsF(form.row("wrapping")->contentView()->font()).lineSpacing();
    // A truncating comment keeps one row and its bottom margin of 3.
    EXPECT_DOUBLE_EQ(form.contentFrame("truncating").height(), 14 + 3);
    EXPECT_GT(form.contentFrame("wrapping").height(), 2 * lineHeight + 3);
    // Full width between the side margins.
    EXPECT_DOUBLE_EQ(form.contentFrame("wrapping").x(), 20);
    EXPECT_DOUBLE_EQ(form.contentFrame("wrapping").width(), 260);

    EXPECT_DOUBLE_EQ(form.contentFrame("field").height(), 14);
    EXPECT_GT(form.contentFrame("wrappedField").height(), 2 * lineHeight);
    // A grown field hangs from its label's top.
    EXPECT_DOUBLE_EQ(form.contentFrame("wrappedField").y() + form.contentFrame("wrappedField").height(),
                     form.labelFrame("wrappedField").y() + 14);
}

TEST(HVLabelGridViewLayout, EditableTextFieldsAreInsetAndTheirLabelsLowered)
{
    Form form([](HVLabelGridView &grid) {
        grid.addRowWithIdentifier("field", "Field", HVModelDisplayTextFieldType, HVLabelGridLayoutLabelBeside);
    });
    const double rowY = firstRowY(400);
    // 2 points in, 4 narrower, 6 higher, hanging from the label's original top.
    EXPECT_EQ(form.contentFrame("field"), QRectF(102, rowY + 14 - 20, 176, 20));
    EXPECT_DOUBLE_EQ(form.labelFrame("field").y(), rowY - 3);
}

TEST(HVLabelGridViewLayout, PopupsAreFiveNarrowerAndFourHigher)
{
    Form form([](HVLabelGridView &grid) {
        grid.addRowWithIdentifier("popup", "Popup", HVModelDisplayPopupMenuType, HVLabelGridLayoutLabelBeside);
    });
    const double rowY = firstRowY(400);
    EXPECT_EQ(form.contentFrame("popup"), QRectF(100, rowY - 4, 175, 18));
    EXPECT_DOUBLE_EQ(form.labelFrame("popup").y(), rowY - 2);
}

TEST(HVLabelGridViewLayout, CheckBoxesReachIntoTheLabelColumnAndTextRowsHangBelowTheirLabel)
{
    Form form([](HVLabelGridView &grid) {
        grid.addRowWithIdentifier("check", "Check", HVModelDisplayCheckBoxType, HVLabelGridLayoutLabelBeside);
        grid.addTextFieldRowWithIdentifier("notes", "Notes", 40);
        grid.addRowWithIdentifier("after", "After", HVModelDisplayLabelType, HVLabelGridLayoutLabelBeside);
    });
    // Just as high as the rows need, so that the flexible text row does not grow.
    const double height = form.grid->proposedRect().height() + 20;
    form.grid->resize(300, int(height));
    form.grid->updateLayout();
    const double checkY = firstRowY(height);
    // The check box's offset of -18 starts it 18 points left of the content column.
    EXPECT_EQ(form.contentFrame("check"), QRectF(82, checkY, 198, 14));

    // The label above spans the row; the field starts at the side margin, is the row less both
    // margins wide, and hangs 18 points below the label's top.
    const double notesY = checkY - 19;
    EXPECT_EQ(form.labelFrame("notes"), QRectF(20, notesY - 8, 300, 14));
    EXPECT_EQ(form.contentFrame("notes"), QRectF(20, notesY - 8 + 14 - 18 - 40, 260, 40));
    // The label's line, then the field and 4, then the spacing.
    EXPECT_DOUBLE_EQ(notesY - form.labelFrame("after").y(), 8 + 14 + 44 + 5);
}

TEST(HVLabelGridViewLayout, AnEditableTextViewKeepsItsColumnAndIsAsHighAsItsText)
{
    Form form([](HVLabelGridView &grid) {
        grid.addRowWithIdentifier("short", "Short", HVModelDisplayTextViewType, HVLabelGridLayoutLabelBeside);
        grid.addRowWithIdentifier("long", "Long", HVModelDisplayTextViewType, HVLabelGridLayoutLabelBeside);
    });
    auto *shortView = qobject_cast<QTextEdit *>(form.row("short")->contentView());
    auto *longView = qobject_cast<QTextEdit *>(form.row("long")->contentView());
    ASSERT_TRUE(shortView && longView);
    shortView->setPlainText("ok");
    longView->setPlainText(LongText);
    form.grid->updateLayout();

    // However short its text, the view spans the content column, 100 to 280.
    EXPECT_DOUBLE_EQ(form.contentFrame("short").x(), 100);
    EXPECT_DOUBLE_EQ(form.contentFrame("short").width(), 180);
    EXPECT_DOUBLE_EQ(form.contentFrame("long").width(), 180);
    // Its text's top is at its label's top; a long text makes it several lines high.
    const QRectF longFrame = form.contentFrame("long");
    EXPECT_DOUBLE_EQ(longFrame.y() + longFrame.height(), form.labelFrame("long").y() + 14);
    EXPECT_GT(longFrame.height(), 2 * QFontMetricsF(longView->font()).lineSpacing());
}

TEST(HVLabelGridViewLayout, TheTabLoopSkipsHeadersAndBreaksAtASpacer)
{
    Form form([](HVLabelGridView &grid) {
        grid.addRowWithIdentifier("header", "Header", HVModelDisplaySectionHeaderType, HVLabelGridLayoutLabelBeside);
        grid.addRowWithIdentifier("upper", "Upper", HVModelDisplayTextFieldType, HVLabelGridLayoutLabelBeside);
        grid.addSpacerWithHeight(10);
        grid.addRowWithIdentifier("middle", "Middle", HVModelDisplayTextFieldType, HVLabelGridLayoutLabelBeside);
        grid.addRowWithIdentifier("lower", "Lower", HVModelDisplayTextFieldType, HVLabelGridLayoutLabelBeside);
    });
    QWidget *upper = form.row("upper")->contentView();
    QWidget *middle = form.row("middle")->contentView();
    QWidget *lower = form.row("lower")->contentView();
    // The spacer has no control, so the field above it leads nowhere.
    EXPECT_EQ(platform::nextKeyView(upper), nullptr);
    EXPECT_EQ(platform::nextKeyView(middle), lower);
    // The lowest control closes the loop to the highest.
    EXPECT_EQ(platform::nextKeyView(lower), upper);
}

TEST(HVLabelGridViewLayout, ControlsTakeTheFormsSmallFonts)
{
    Form form([](HVLabelGridView &grid) {
        grid.addRowWithIdentifier("section", "Section", HVModelDisplaySectionHeaderType, HVLabelGridLayoutLabelBeside);
        grid.addRowWithIdentifier("field", "Field", HVModelDisplayTextFieldType, HVLabelGridLayoutLabelBeside);
        grid.setHelpString("Help", "field");
        grid.addEditableTitleFieldRowWithIdentifier("title");
    });
    EXPECT_EQ(form.row("field")->labelView()->font().pixelSize(), 11);
    EXPECT_FALSE(form.row("field")->labelView()->font().bold());
    EXPECT_EQ(form.row("field")->contentView()->font().pixelSize(), 11);
    EXPECT_TRUE(form.row("section")->labelView()->font().bold());
    EXPECT_EQ(form.row("field")->helpView()->font().pixelSize(), 10);
    // The title keeps the large font it was made with.
    EXPECT_EQ(form.row("title")->contentView()->font().pixelSize(), 20);
}

TEST(HVLabelGridViewLayout, ANextKeyViewThatIsDeletedReadsAsNone)
{
    QWidget first;
    auto *second = new QWidget;
    platform::setNextKeyView(&first, second);
    EXPECT_EQ(platform::nextKeyView(&first), second);
    delete second;
    EXPECT_EQ(platform::nextKeyView(&first), nullptr);
}

} // namespace HVLabelGridViewLayoutTestsSupport
