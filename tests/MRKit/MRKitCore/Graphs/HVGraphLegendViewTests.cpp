/*
 * Builds whole charts through the shared fixture and checks what the legend beside them shows. A
 * chart gets its rows and legend labels in a set-up callback, and the tests then read the
 * resulting label grid, by position for the order of items and by identifier for their texts.
 * Value rows are found under the row identifier and the label name joined by a dot, sample rows
 * under a fixed prefix and the row identifier. The first test covers values, strings and key paths
 * that the graph resolves itself, the second the texts that a delegate supplies.
 */
#include "GraphViewTestFixture.h"

#include "HVGraphLegendView.h"
#include "HVGraphRowLegendView.h"
#include "HVGraphView.h"
#include "HVLabelGridView.h"

#include "Platform/Foundation/NumberFormatter.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace GraphViewTestFixture;

namespace HVGraphLegendViewTests {

// The two marker texts keep a missing grid row apart from a row whose content is no QLabel. Both
// also differ from the dash and the empty string that the legend itself can show, so a failed
// comparison tells which case occurred.
QString textOfRow(HVGraphView *view, const QString &identifier)
{
    const auto item = view->rowsLegendView()->gridView()->rowWithIdentifier(identifier);
    if (!item)
        return QStringLiteral("<no row>");
    auto *label = qobject_cast<QLabel *>(item->contentView());
    return label ? label->text() : QStringLiteral("<no label>");
}

// Shows numbers with one decimal.
class OneDecimalFormatter : public platform::Formatter
{
public:
    QString stringForObjectValue(const QVariant &value) override { return QString::number(value.toDouble(), 'f', 1); }
    // Parsing is refused because the tests only turn values into text.
    bool getObjectValue(QVariant *, const QString &, QString *) override { return false; }
};

} // namespace HVGraphLegendViewTests

using namespace HVGraphLegendViewTests;

TEST(HVGraphLegendView, SampleRowsForLabelledVisibleRowsThenValues)
{
    Chart chart(600, 300, HVViewLayoutOrientationRight, HVViewLayoutOrientationBottom, [](HVGraphView *view) {
        // The values 0 … 9 add up to 45, so their mean is 4.5; the "Average" label below depends
        // on this.
        Chart::addLine(view, QStringLiteral("speed"), points(10, [](int i) { return double(i); },
                                                              [](int i) { return double(i); }));
        auto untitled = Chart::addLine(view, QStringLiteral("untitled"));
        untitled->setLabelTitle(QString());
        Chart::addLine(view, QStringLiteral("hidden"))->setVisible(false);
        Chart::addLine(view, QStringLiteral("overlay"))->setIsOverlayRow(true);
        view->rowWithIdentifier(QStringLiteral("speed"))->setLabelToolTip(QStringLiteral("The speed"));
        // Without a formatter the value is shown as a whole number. 12.5 tells the kinds of
        // rounding apart: the expected text is 13, where rounding half to even would give 12.
        view->addLegendLabelWithValue(QStringLiteral("Rounded"), 12.5, QStringLiteral("speed"), nullptr);
        // A second label of the same row and name makes no second grid row.
        view->addLegendLabelWithValue(QStringLiteral("Rounded"), 99, QStringLiteral("speed"), nullptr);
        view->addLegendLabelWithValue(QStringLiteral("Formatted"), 12.5, QStringLiteral("speed"),
                                      std::make_shared<OneDecimalFormatter>());
        // Even without a formatter this value must come out as a dash and not as digits.
        view->addLegendLabelWithValue(QStringLiteral("Void"), -9999999.999999, QStringLiteral("speed"), nullptr);
        view->addLegendLabelWithString(QStringLiteral("Name"), QStringLiteral("Evening run"), QStringLiteral("speed"));
        view->addLegendLabelWithKeyPath(QStringLiteral("Average"), QStringLiteral("@avg.speed"), QStringLiteral("speed"),
                                        nullptr);
        view->addLegendLabelWithKeyPath(QStringLiteral("Zero"), QStringLiteral("@avg.unused"), QStringLiteral("speed"),
                                        nullptr);
        // No graph row is called "nothing", so this label must be passed over without a grid row
        // and without disturbing the others.
        view->addLegendLabelWithValue(QStringLiteral("Missing"), 1.0, QStringLiteral("nothing"), nullptr);
    });
    HVGraphView *view = chart.view.get();
    HVGraphLegendView *legend = view->rowsLegendView();
    ASSERT_TRUE(legend);
    HVLabelGridView *grid = legend->gridView();
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->sideMargin(), 12);
    EXPECT_EQ(grid->labelWidth(), 0.5);

    QStringList identifiers;
    // Collected in display order, since the checks below depend on positions as well as on
    // presence.
    for (const auto &item : grid->content())
        identifiers.append(item->identifier());
    // Stops the test before the positions 0 and 1 are read from a grid that is too short.
    ASSERT_GE(identifiers.size(), 3);
    EXPECT_EQ(identifiers.first(), QStringLiteral("HVGraphRow.speed"));
    // Untitled, hidden and overlay rows get no sample; the spacer follows the samples.
    EXPECT_FALSE(identifiers.contains(QStringLiteral("HVGraphRow.untitled")));
    EXPECT_FALSE(identifiers.contains(QStringLiteral("HVGraphRow.hidden")));
    EXPECT_FALSE(identifiers.contains(QStringLiteral("HVGraphRow.overlay")));
    // The spacer at position 1 also proves that a single sample was made: four rows were added,
    // and only "speed" comes before it.
    EXPECT_EQ(grid->content().at(1)->contentViewType(), HVModelDisplaySpacerType);
    EXPECT_EQ(grid->content().at(1)->bottomMargin(), 8);
    auto *sample = qobject_cast<HVGraphRowLegendView *>(grid->content().first()->contentView());
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->graphRow(), view->rowWithIdentifier(QStringLiteral("speed")));
    EXPECT_EQ(grid->content().first()->labelView()->toolTip(), QStringLiteral("The speed"));

    EXPECT_EQ(textOfRow(view, QStringLiteral("speed.Rounded")), QStringLiteral("13"));
    // Together with the text 13 this shows that the first of two equal labels wins; the later 99
    // neither adds a row nor replaces the text.
    EXPECT_EQ(identifiers.count(QStringLiteral("speed.Rounded")), 1);
    EXPECT_EQ(textOfRow(view, QStringLiteral("speed.Formatted")), QStringLiteral("12.5"));
    EXPECT_EQ(textOfRow(view, QStringLiteral("speed.Void")), QStringLiteral("-"));
    EXPECT_EQ(textOfRow(view, QStringLiteral("speed.Name")), QStringLiteral("Evening run"));
    EXPECT_EQ(textOfRow(view, QStringLiteral("speed.Average")), QStringLiteral("5")) << "4.5 rounded";
    // All values 0: no positive value, so the delegate would be asked; it does not answer.
    EXPECT_EQ(textOfRow(view, QStringLiteral("speed.Zero")), QStringLiteral("-"));
    EXPECT_EQ(textOfRow(view, QStringLiteral("nothing.Missing")), QStringLiteral("<no row>"));

    // The tool tip of a value row is its title when no "ToolTip" text exists.
    const auto rounded = grid->rowWithIdentifier(QStringLiteral("speed.Rounded"));
    EXPECT_EQ(rounded->labelView()->toolTip(), QStringLiteral("Rounded"));
}

TEST(HVGraphLegendView, TheDelegatesTextForTheWholeRangeAndItsNil)
{
    // The label rows are made here, before the delegate has an answer to give; the closure is set
    // only afterwards.
    Chart chart(600, 300, HVViewLayoutOrientationLeft, HVViewLayoutOrientationNone, [](HVGraphView *view) {
        Chart::addLine(view, QStringLiteral("speed"), points(10));
        view->addLegendLabelWithKeyPath(QStringLiteral("Total"), QStringLiteral("total"), QStringLiteral("speed"), nullptr);
        view->addLegendLabelWithKeyPath(QStringLiteral("Empty"), QStringLiteral("empty"), QStringLiteral("speed"), nullptr);
    });
    // Filled by the closure on each call, so it holds the range of the latest question; a null
    // pointer at the end would mean that the delegate was never asked.
    std::shared_ptr<HVFloatRange> asked;
    chart.delegate.stringForRange = [&](const std::shared_ptr<HVFloatRange> &range, const QString &keyPath) {
        asked = range;
        return keyPath == QLatin1String("total") ? std::optional<QString>(QStringLiteral("42 km")) : std::nullopt;
    };
    // Rebuilds the legend now that the closure is in place, so that its answers reach the labels.
    chart.view->reloadData();
    HVGraphView *view = chart.view.get();
    // On the left the legend takes 200 of the 600 points in width and the full height.
    EXPECT_EQ(view->rowsLegendView()->frame(), QRectF(0, 0, 200, 300));
    // Only the right edge has a border, the one facing the graph.
    EXPECT_EQ(view->rowsLegendView()->borderEdges(), unsigned(HVBackgroundView::BorderMaxX));
    EXPECT_EQ(textOfRow(view, QStringLiteral("speed.Total")), QStringLiteral("42 km"));
    // An answer without a string leaves the label blank, unlike the dash expected in the test
    // above, where no closure is set.
    EXPECT_EQ(textOfRow(view, QStringLiteral("speed.Empty")), QString()) << "a nil answer shows empty";
    ASSERT_TRUE(asked);
    // Location 0 and length 1 are fractions of the data, not sample positions: the ten points
    // would otherwise give a longer range.
    EXPECT_EQ(asked->location(), 0);
    EXPECT_EQ(asked->length(), 1);
}
