/*
 * Checks how a lap is laid out as a grid of texts and how high that grid makes a table row. A
 * recording subclass replaces the drawing of strings, so a test sets a lap, lets the cell draw
 * into a frame and then asks which text landed in which column and row. Expected heights follow
 * one rule, 15 points a row plus 8, and rows move up when a lap lacks a value. The last test runs
 * the real cell as a table delegate and counts dark pixels instead.
 */
#include "Diary/WorkoutLapCell.h"

#include "DurationFormatter.h"
#include "LocalizedDistanceFormatter.h"
#include "ShotSupport.h"
#include "SpeedFormatter.h"
#include "WorkoutTestSupport.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QHeaderView>
#include <QTableView>

#include <gtest/gtest.h>

using namespace workouttest;

namespace WorkoutLapCellTests {

// Filled by position in drawString(), so the order of the fields matters. The bounds are those of
// the grid cell, not the whole frame the cell was asked to draw in.
struct DrawnText
{
    QString text;
    int column;
    int row;
    QRectF bounds;
    Qt::Alignment alignment;
    bool bold;
};

// Keeps what the cell draws, cell by cell of its grid.
class RecordingLapCell : public WorkoutLapCell
{
public:
    // The painter is not touched, which lets the tests pass null for it. Empty strings are
    // dropped, so a grid cell given an empty text and one that was not drawn at all look the same
    // to at() and lastRow().
    void drawString(QPainter *, const QString &string, const WorkoutLapCellTextAttributes &attributes, const QRectF &frame,
                    int column, int row) const override
    {
        if (!string.isEmpty())
            drawn.append({string, column, row, gridBoundsForBounds(frame, column, row), attributes.alignment,
                          attributes.font.bold()});
    }

    // The text of a grid cell, empty when nothing was drawn there.
    QString at(int column, int row) const
    {
        // The first text of a grid cell wins; a second one drawn over it shows up in the list but
        // not here.
        for (const DrawnText &text : drawn) {
            if (text.column == column && text.row == row)
                return text.text;
        }
        return {};
    }
    int lastRow() const
    {
        // Starting at -1 makes lastRow() + 1 the number of rows used, and 0 when nothing was
        // drawn.
        int last = -1;
        for (const DrawnText &text : drawn)
            last = std::max(last, text.row);
        return last;
    }

    // Mutable because drawString() is const. The list only grows, so a test that draws another lap
    // needs a new cell.
    mutable QList<DrawnText> drawn;
};

QString localized(const char *key)
{
    return platform::Bundle::main().localizedStringForKey(QString::fromLatin1(key), QString(), QString());
}

// Row names are drawn with a colon, while headings such as "avg" and "max" stand without one.
QString label(const char *key)
{
    return localized(key) + QLatin1Char(':');
}

// The tests fill this by position: calories, heart rate, cadence, power. Reordering the fields
// would change the meaning of the cases without a compile error.
struct Optionals
{
    bool calories = false;
    bool heartRate = false;
    bool cadence = false;
    bool power = false;
};

// A lap of 600 s and 2000 m, numbered 3, with the chosen optional values.
std::shared_ptr<MRWorkoutLap> lapWith(Optionals with)
{
    // A value that was not chosen stays unset, which is not the same as setting it to 0. The
    // halves test rounding: 120.5 is expected as 121 and 142.5 as 143, so ties go up and not to
    // the even number. The average speed fits the rest: 2000 m in 600 s are 3.3333 m/s.
    auto lap = std::make_shared<MRWorkoutLap>();
    lap->setRound(3);
    lap->setDuration(600);
    lap->setDistance(2000);
    lap->setAvgSpeed(3.3333);
    lap->setMaxSpeed(4.5);
    if (with.calories)
        lap->setCalories(120.5);
    if (with.heartRate) {
        lap->setAvgHeartRate(142.5);
        lap->setMaxHeartRate(171.4);
    }
    if (with.cadence) {
        lap->setAvgCadence(86.6);
        lap->setMaxCadence(95);
    }
    if (with.power) {
        lap->setAvgPower(210.49);
        lap->setMaxPower(250.5);
    }
    return lap;
}

QRectF frameAt(double y)
{
    return QRectF(40, y, 300, 200);
}


// Heights are rows times 15 plus 8. A plain lap has five rows (title, time, distance, avg/max
// heading, speed), so 83; all four optional values make nine rows and 143; two make seven and 113.
// No lap still gives 53, the height of three rows.
TEST(WorkoutLapCell, HeightCountsTheRowsTheLapUses)
{
    EXPECT_EQ(WorkoutLapCell::cellHeightForLap(nullptr), 53);
    EXPECT_EQ(WorkoutLapCell::cellHeightForLap(lapWith({})), 83);
    EXPECT_EQ(WorkoutLapCell::cellHeightForLap(lapWith({true, true, true, true})), 143);
    EXPECT_EQ(WorkoutLapCell::cellHeightForLap(lapWith({false, true, false, true})), 113);
}

// Columns are 90 apart starting at 5, rows 15 apart starting at 4. Column 2, row 3 in a frame at y
// 100 is x 5 + 180 = 185 and y 100 + 4 + 45 = 149; the frame's x of 40 plays no part.
TEST(WorkoutLapCell, GridAddsTheFramesYButNotItsX)
{
    EXPECT_EQ(WorkoutLapCell::gridBoundsForBounds(QRectF(40, 100, 300, 80), 0, 0), QRectF(5, 104, 85, 13));
    EXPECT_EQ(WorkoutLapCell::gridBoundsForBounds(QRectF(40, 100, 300, 80), 2, 3), QRectF(185, 149, 85, 13));
}

TEST(WorkoutLapCell, DrawsEveryValueInItsGridCell)
{
    RecordingLapCell cell;
    cell.setSpeedFormatterBaseType(SpeedFormatter::Pace);
    const auto lap = lapWith({true, true, true, true});
    cell.setObjectValue(platform::toVariant(lap));
    cell.drawInteriorWithFrame(nullptr, frameAt(20));

    const struct
    {
        int column, row;
        QString text;
    } expected[] = {
        {0, 0, localized("lap") + QStringLiteral(" 3")},
        {1, 0, localized("rel")},
        {2, 0, localized("abs")},
        {0, 1, label("time")},
        {1, 1, DurationFormatter::stringForSeconds(600)},
        {2, 1, DurationFormatter::stringForSeconds(600)},
        {0, 2, label("distance")},
        {1, 2, LocalizedDistanceFormatter::stringForDouble(2000)},
        {2, 2, LocalizedDistanceFormatter::stringForDouble(2000)},
        {0, 3, label("calories")},
        {1, 3, QStringLiteral("121")},
        {2, 3, QString()},
        {1, 4, localized("avg")},
        {2, 4, localized("max")},
        {0, 5, label("speed")},
        {1, 5, SpeedFormatter::stringForDouble(3.3333, SpeedFormatter::Pace)},
        {2, 5, SpeedFormatter::stringForDouble(4.5, SpeedFormatter::Pace)},
        {0, 6, label("heartRate")},
        {1, 6, QStringLiteral("143 bpm")},
        {2, 6, QStringLiteral("171 bpm")},
        {0, 7, label("cadence")},
        {1, 7, QStringLiteral("87")},
        {2, 7, QStringLiteral("95")},
        {0, 8, label("power")},
        {1, 8, QStringLiteral("210")},
        {2, 8, QStringLiteral("251")},
    };
    for (const auto &e : expected)
        EXPECT_EQ(cell.at(e.column, e.row), e.text) << e.column << "," << e.row;
    // Nine rows of 15 points plus 8: exactly the height the table was given.
    EXPECT_EQ(cell.lastRow(), 8);
    EXPECT_EQ((cell.lastRow() + 1) * WorkoutLapCell::RowHeight + 8, WorkoutLapCell::cellHeightForLap(lap));
    // If both formats gave the same text, the speed row above could not show that the cell follows
    // the base type it was given.
    EXPECT_NE(SpeedFormatter::stringForDouble(3.3333, SpeedFormatter::Pace),
              SpeedFormatter::stringForDouble(3.3333, SpeedFormatter::DistancePerHour));

    for (const DrawnText &text : cell.drawn) {
        // With calories in row 3 the avg/max heading falls in row 4, where column 0 is not a
        // heading. Row names are the one kind of text aligned right; the title in column 0 of row
        // 0 is a heading and so aligned left.
        const bool heading = text.row == 0 || (text.row == 4 && text.column > 0);
        EXPECT_EQ(text.bold, heading) << text.text.toStdString();
        EXPECT_EQ(text.alignment, heading || text.column > 0 ? Qt::AlignLeft : Qt::AlignRight) << text.text.toStdString();
        EXPECT_EQ(text.bounds.top(), 20 + 4 + 15 * text.row);
    }
}

// Calories stand above the avg/max heading and push it from row 3 to 4; the other values stand
// below the speed row. With heart rate and power but no cadence, speed is in row 4, heart rate in
// 5 and power directly after it in 6.
TEST(WorkoutLapCell, RowsOfMissingValuesAreLeftOutAndTheRestMoveUp)
{
    struct Case
    {
        Optionals with;
        int headingRow;
        QList<QPair<const char *, int>> rows; // labels below the speed row and their rows
    };
    const Case cases[] = {
        {{}, 3, {}},
        {{true, false, false, false}, 4, {}},
        {{false, true, false, true}, 3, {{"heartRate", 5}, {"power", 6}}},
        {{false, false, true, false}, 3, {{"cadence", 5}}},
    };
    for (const Case &c : cases) {
        RecordingLapCell cell;
        const auto lap = lapWith(c.with);
        cell.setObjectValue(platform::toVariant(lap));
        cell.drawInteriorWithFrame(nullptr, frameAt(0));
        EXPECT_EQ(cell.at(1, c.headingRow), localized("avg")) << c.headingRow;
        EXPECT_EQ(cell.at(0, c.headingRow + 1), label("speed"));
        for (const auto &[key, row] : c.rows)
            EXPECT_EQ(cell.at(0, row), label(key)) << key;
        EXPECT_EQ((cell.lastRow() + 1) * WorkoutLapCell::RowHeight + 8, WorkoutLapCell::cellHeightForLap(lap));
    }
}

TEST(WorkoutLapCell, ZeroValuesLeaveTheirCellsEmptyButTheEndDistanceShows)
{
    // The second lap of a workout starts 10 s in; without a duration it still ends 10 s after the start.
    auto workout = workoutWithLaps({10, 20});
    const auto lap = workout->laps().at(1);
    lap->setDuration(0);
    lap->setDistance(0);
    lap->setStartDistance(0);
    lap->setAvgSpeed(0);
    lap->setMaxSpeed(0);

    RecordingLapCell cell;
    cell.setObjectValue(platform::toVariant(lap));
    cell.drawInteriorWithFrame(nullptr, frameAt(0));
    EXPECT_EQ(cell.at(1, 1), QString());
    EXPECT_EQ(cell.at(2, 1), DurationFormatter::stringForSeconds(10));
    EXPECT_EQ(cell.at(1, 2), QString());
    EXPECT_EQ(cell.at(2, 2), LocalizedDistanceFormatter::stringForDouble(0));
    // An undrawn cell also reads as empty, so this makes sure that the zero distance has a text
    // and was really drawn.
    EXPECT_FALSE(cell.at(2, 2).isEmpty());
    EXPECT_EQ(cell.at(1, 4), QString());
    EXPECT_EQ(cell.at(2, 4), QString());
}

TEST(WorkoutLapCell, NoValueDrawsNothingAndAnotherObjectFailsTheAssertion)
{
    RecordingLapCell cell;
    cell.drawInteriorWithFrame(nullptr, frameAt(0));
    EXPECT_TRUE(cell.drawn.isEmpty());

    cell.setObjectValue(platform::toVariant(MRWorkout::workout()));
    // The type is checked before any text is drawn, as the list stays empty after the exception.
    EXPECT_THROW(cell.drawInteriorWithFrame(nullptr, frameAt(0)), platform::Exception);
    EXPECT_TRUE(cell.drawn.isEmpty());
}

TEST(WorkoutLapCell, TableDrawsEachLapAtTheHeightOfItsRow)
{
    QStandardItemModel model(3, 1);
    const std::shared_ptr<MRWorkoutLap> laps[] = {lapWith({}), lapWith({true, true, true, true}), lapWith({false, true, false, false})};
    for (int row = 0; row < 3; ++row) {
        laps[row]->setRound(std::uint64_t(row + 1));
        model.setData(model.index(row, 0), platform::toVariant(laps[row]), Qt::DisplayRole);
    }
    QTableView table;
    // A view does not take ownership of its delegate.
    auto *cell = new WorkoutLapCell(&table);
    cell->setSpeedFormatterBaseType(SpeedFormatter::DistancePerHour);
    table.setItemDelegateForColumn(0, cell);
    table.setModel(&model);
    table.setShowGrid(false);
    table.horizontalHeader()->hide();
    table.verticalHeader()->hide();
    table.setColumnWidth(0, 290);
    table.resize(300, 360);
    // This takes the heights from the delegate, so the delegate and the model must be set first.
    // The third lap has heart rate alone: six rows, 6 * 15 + 8 = 98.
    table.resizeRowsToContents();
    table.show();

    EXPECT_EQ(table.rowHeight(0), 83);
    EXPECT_EQ(table.rowHeight(1), 143);
    EXPECT_EQ(table.rowHeight(2), 98);

    // Text pixels sit in the rows the grid uses and nowhere below the last one of a lap.
    const QImage image = table.viewport()->grab().toImage();
    // Counts dark pixels from top up to but not including bottom. The third grid column ends at
    // 185 + 85 = 270, so 280 pixels across cover all the text.
    auto inkInRows = [&](int top, int bottom) {
        int ink = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < 280; ++x) {
                if (qGray(image.pixel(x, y)) < 128)
                    ++ink;
            }
        }
        return ink;
    };
    EXPECT_GT(inkInRows(4, 17), 0);          // first lap's heading
    // Five rows end at 4 + 75 = 79, which leaves the strip from 79 to 83 blank before the second
    // lap starts at 83.
    EXPECT_EQ(inkInRows(4 + 15 * 5, 83), 0); // under its speed row
    EXPECT_GT(inkInRows(83 + 4 + 15 * 8, 83 + 4 + 15 * 8 + 13), 0); // second lap's power row
    moraveltest::saveShot(&table, QStringLiteral("workout-lap-cell"));
}

} // namespace WorkoutLapCellTests
