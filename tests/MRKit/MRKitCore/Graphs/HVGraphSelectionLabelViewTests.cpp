#include "GraphViewTestFixture.h"

#include "HVFloatRange.h"
#include "HVGraphSelectionLabelView.h"
#include "HVGraphView.h"
#include "HVViewStyle.h"

#include <QLabel>
#include <QPainterPath>

#include <gtest/gtest.h>

using namespace GraphViewTestFixture;

namespace HVGraphSelectionLabelViewTests {

// The points of the outline, in order.
QList<QPointF> outlinePoints(const QPainterPath &path)
{
    QList<QPointF> list;
    for (int index = 0; index < path.elementCount(); ++index)
        list.append(QPointF(path.elementAt(index).x, path.elementAt(index).y));
    return list;
}

std::shared_ptr<HVFloatRange> stripRange(double location, double length)
{
    return std::make_shared<HVFloatRange>(location, length);
}

// A 400-point chart with its strip at the bottom and two stretch labels.
struct StripChart : Chart
{
    StripChart()
        : Chart(400, 200, HVViewLayoutOrientationNone, HVViewLayoutOrientationBottom, [](HVGraphView *view) {
              Chart::addLine(view, QStringLiteral("distance"), points(10));
              Chart::addLine(view, QStringLiteral("speed"));
          })
    {
    }
    HVGraphSelectionLabelView *strip() const { return view->selectionLabelView(); }
    QString text() const { return strip()->selectionLabelDisplayField()->text(); }
};

} // namespace HVGraphSelectionLabelViewTests

using namespace HVGraphSelectionLabelViewTests;

TEST(HVGraphSelectionLabelView, TheOutlinePointsAtTheSelectedPosition)
{
    StripChart chart;
    HVGraphSelectionLabelView *strip = chart.strip();
    ASSERT_TRUE(strip);
    ASSERT_EQ(strip->width(), 400);
    ASSERT_EQ(strip->height(), 34);

    chart.view->setSelectionRange(stripRange(0.5, 0));
    EXPECT_EQ(outlinePoints(strip->bezierPathForFrame()),
              (QList<QPointF>{{0, 23.5}, {189.5, 23.5}, {200, 34}, {210.5, 23.5}, {400, 23.5}}));

    // Within 2 points of the left edge the outline starts at the tip.
    chart.view->setSelectionRange(stripRange(0.004, 0));
    EXPECT_EQ(outlinePoints(strip->bezierPathForFrame()),
              (QList<QPointF>{{1.6, 34}, {12.1, 23.5}, {400, 23.5}}));

    // A stretch has no pointer; neither has a strip at the top, whose line lies 10.5 up.
    chart.view->setSelectionRange(stripRange(0.2, 0.3));
    EXPECT_EQ(outlinePoints(strip->bezierPathForFrame()), (QList<QPointF>{{0, 23.5}, {400, 23.5}}));
    strip->setDisplayOrientation(HVViewLayoutOrientationTop);
    strip->invalidateDisplay();
    EXPECT_EQ(outlinePoints(strip->bezierPathForFrame()), (QList<QPointF>{{0, 10.5}, {400, 10.5}}));
}

TEST(HVGraphSelectionLabelView, LabelsNameTheDelegatesValuesForTheSelection)
{
    StripChart chart;
    HVGraphView *view = chart.view.get();
    chart.delegate.texts.insert(QStringLiteral("distanceLabel"), QStringLiteral("Distance"));
    chart.delegate.texts.insert(QStringLiteral("speedLabel"), QStringLiteral("Speed"));
    chart.delegate.stringForRange = [](const std::shared_ptr<HVFloatRange> &, const QString &keyPath) {
        return keyPath == QLatin1String("distance") ? std::optional<QString>(QStringLiteral("3.2 km")) : std::nullopt;
    };

    // No labels: selections never change the text.
    view->setSelectionRange(stripRange(0.1, 0.2));
    const QString before = chart.text();
    EXPECT_FALSE(before.contains(QLatin1String("Distance")));

    view->addSelectionLabel(QStringLiteral("distanceLabel"), QStringLiteral("distance"), QStringLiteral("distance"),
                            nullptr, true);
    view->addSelectionLabel(QStringLiteral("speedLabel"), QStringLiteral("speed"), QStringLiteral("speed"), nullptr, true);
    view->setSelectionRange(stripRange(0.1, 0.3));
    EXPECT_EQ(chart.text(), QStringLiteral("Distance: 3.2 km | Speed: -"));

    // A position with only stretch labels: the empty text in the control text colour.
    view->setSelectionRange(stripRange(0.5, 0));
    EXPECT_EQ(chart.text(), QString());
    EXPECT_EQ(chart.strip()->selectionLabelDisplayField()->palette().color(QPalette::WindowText),
              view->viewStyle()->controlTextColor());

    // The empty selection shows the "noSelection" text, disabled.
    view->setSelectionRange(HVFloatRange::floatRangeEmpty());
    EXPECT_FALSE(chart.text().isEmpty());
    EXPECT_EQ(chart.strip()->selectionLabelDisplayField()->palette().color(QPalette::WindowText),
              view->viewStyle()->disabledControlTextColor());

    // An aggregate over a stretch that nobody computes is reported and shows "-".
    view->addSelectionLabel(QStringLiteral("avg"), QStringLiteral("@avg.speed"), QStringLiteral("speed"), nullptr, true);
    testing::internal::CaptureStderr();
    view->setSelectionRange(stripRange(0.1, 0.2));
    EXPECT_NE(QString::fromStdString(testing::internal::GetCapturedStderr()).indexOf(QStringLiteral("NOT_YET_IMPLEMENTED")), -1);
    EXPECT_TRUE(chart.text().endsWith(QStringLiteral("avg: -")));

    // Labels of a row that is not visible are left out.
    view->rowWithIdentifier(QStringLiteral("speed"))->setVisible(false);
    view->setSelectionRange(stripRange(0.1, 0.25));
    EXPECT_EQ(chart.text(), QStringLiteral("Distance: 3.2 km"));
}

TEST(HVGraphSelectionLabelView, TheFieldIsCentredUnderTheSelectionWithinThePadding)
{
    StripChart chart;
    HVGraphView *view = chart.view.get();
    view->addSelectionLabel(QStringLiteral("distanceLabel"), QStringLiteral("distance"), QStringLiteral("distance"),
                            nullptr, false);
    chart.delegate.stringForRange = [](const std::shared_ptr<HVFloatRange> &, const QString &) {
        return std::optional<QString>(QStringLiteral("1.0 km"));
    };
    QLabel *field = chart.strip()->selectionLabelDisplayField();
    view->setSelectionRange(stripRange(0.5, 0));
    EXPECT_NEAR(field->geometry().center().x(), 200, 1.0);
    view->setSelectionRange(stripRange(0.0, 0));
    EXPECT_EQ(field->x(), 4);
    view->setSelectionRange(stripRange(1.0, 0));
    EXPECT_EQ(field->geometry().right() + 1, 396);
    // Bottom strip: the field lies on the half away from the rows.
    EXPECT_EQ(field->y() + field->height(), 34 - 3);
}
