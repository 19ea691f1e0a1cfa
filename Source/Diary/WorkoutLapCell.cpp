/*
 * Paints a workout lap as a text grid of three columns and tells the table how high that grid is.
 * The lap comes either from the stored object value (drawInteriorWithFrame) or from the model's
 * display value (paint); both unwrap it with lapOfValue and hand it to drawLap. drawLap sends each
 * text through drawString, which asks gridBoundsForBounds for its place. drawLap and
 * cellHeightForLap decide separately which optional rows exist, so a row added to one has to be
 * added to the other.
 */
#include "WorkoutLapCell.h"

#include "Model/MRWorkout.h"
#include "Model/MRWorkoutLap.h"

#include "DurationFormatter.h"
#include "Font+UXFont.h"
#include "HVDebug.h"
#include "LocalizedDistanceFormatter.h"
#include "SpeedFormatter.h"

#include "Platform/Foundation/Bundle.h"

#include <QModelIndex>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <cmath>

namespace {

QString localized(const QString &key)
{
    return platform::Bundle::main().localizedStringForKey(key, QString(), QString());
}

QString labelText(const QString &key)
{
    return QStringLiteral("%1:").arg(localized(key));
}

// Rounded to the nearest whole number, halves away from zero.
QString wholeNumber(double value)
{
    // Rounding before formatting turns 142.5 into 143. The 'f' format keeps large numbers in plain
    // digits, where the default format would write 1234567 with an exponent.
    return QString::number(std::round(value), 'f', 0);
}

QString beatsPerMinute(double value)
{
    return QStringLiteral("%1 bpm").arg(wholeNumber(value));
}

// Tells three cases apart: no object sets isNil, an object of another class gives null with isNil
// false, and a lap is returned as such. Callers need the flag because an empty cell is normal and
// a wrong class is an error. isNil must point to a bool, as it is written without a check.
std::shared_ptr<MRWorkoutLap> lapOfValue(const QVariant &value, bool *isNil)
{
    const platform::ObjectPtr object = platform::objectFromVariant(value);
    *isNil = !object;
    return std::dynamic_pointer_cast<MRWorkoutLap>(object);
}

} // namespace

void WorkoutLapCell::drawLap(QPainter *painter, const QRectF &frame, MRWorkoutLap &lap) const
{
    const WorkoutLapCellTextAttributes title = WorkoutLapCell::attributesForTitleRow();
    const WorkoutLapCellTextAttributes label = WorkoutLapCell::attributesForLabelColumn();
    const WorkoutLapCellTextAttributes data = WorkoutLapCell::attributesForDataRows();
    auto draw = [&](const QString &text, const WorkoutLapCellTextAttributes &attributes, int column, int row) {
        drawString(painter, text, attributes, frame, column, row);
    };

    draw(QStringLiteral("%1 %2").arg(localized(QStringLiteral("lap"))).arg(lap.round()), title, 0, 0);
    draw(localized(QStringLiteral("rel")), title, 1, 0);
    draw(localized(QStringLiteral("abs")), title, 2, 0);

    draw(labelText(QStringLiteral("time")), label, 0, 1);
    // A value of 0 leaves its grid cell blank, but the label and the row stay. The height
    // therefore does not depend on time, distance or speed.
    if (const double duration = lap.duration(); duration != 0)
        draw(DurationFormatter::stringForSeconds(duration), data, 1, 1);
    if (const double endTime = lap.absoluteEndTime(); endTime != 0)
        draw(DurationFormatter::stringForSeconds(endTime), data, 2, 1);

    draw(labelText(QStringLiteral("distance")), label, 0, 2);
    if (const double distance = lap.distance(); distance != 0)
        draw(LocalizedDistanceFormatter::stringForDouble(distance), data, 1, 2);
    // The distance from the start is shown even at 0: the first lap of a workout starts there.
    draw(LocalizedDistanceFormatter::stringForDouble(lap.absoluteEndDistance()), data, 2, 2);

    // From here on the row is counted, because calories may or may not take row 3: speed stands on
    // row 5 with calories and on row 4 without.
    int row = 3;
    if (lap.hasCalories()) {
        draw(labelText(QStringLiteral("calories")), label, 0, row);
        draw(wholeNumber(lap.calories()), data, 1, row);
        ++row;
    }

    draw(localized(QStringLiteral("avg")), title, 1, row);
    draw(localized(QStringLiteral("max")), title, 2, row);
    ++row;

    draw(labelText(QStringLiteral("speed")), label, 0, row);
    const unsigned type = unsigned(_speedFormatterType);
    if (const double speed = lap.avgSpeed(); speed != 0)
        draw(SpeedFormatter::stringForDouble(speed, type), data, 1, row);
    if (const double speed = lap.maxSpeed(); speed != 0)
        draw(SpeedFormatter::stringForDouble(speed, type), data, 2, row);
    ++row;

    // Once the lap has heart rate, average and maximum are both drawn, even at 0, unlike the
    // speeds above. Cadence and power follow the same rule.
    if (lap.hasHeartRate()) {
        draw(labelText(QStringLiteral("heartRate")), label, 0, row);
        draw(beatsPerMinute(lap.avgHeartRate()), data, 1, row);
        draw(beatsPerMinute(lap.maxHeartRate()), data, 2, row);
        ++row;
    }
    if (lap.hasCadence()) {
        draw(labelText(QStringLiteral("cadence")), label, 0, row);
        draw(wholeNumber(lap.avgCadence()), data, 1, row);
        draw(wholeNumber(lap.maxCadence()), data, 2, row);
        ++row;
    }
    // As the last row, power does not advance the counter; a row added below it would first need
    // that step.
    if (lap.hasPower()) {
        draw(labelText(QStringLiteral("power")), label, 0, row);
        draw(wholeNumber(lap.avgPower()), data, 1, row);
        draw(wholeNumber(lap.maxPower()), data, 2, row);
    }
}

WorkoutLapCell::WorkoutLapCell(QObject *parent)
    : platform::TableColumnCell(parent)
{
}

std::shared_ptr<MRWorkoutLap> WorkoutLapCell::lapAtRow(const std::shared_ptr<MRWorkout> &workout, qsizetype row)
{
    if (!workout)
        return nullptr;
    // With three laps, rows 0 to 2 give a lap, and -1 or 3 gives none.
    const auto &laps = workout->laps();
    if (row < 0 || row >= laps.size())
        return nullptr;
    return laps.at(row);
}

double WorkoutLapCell::cellHeightForLap(const std::shared_ptr<MRWorkoutLap> &lap)
{
    if (!lap)
        return 53;
    // Five rows are fixed: heading, time, distance, the average and maximum heading, and speed. A
    // lap with calories and heart rate has 7 rows and is 7 * 15 + 8 = 113 high, one with none of
    // the four 83. Of the extra 8, 4 are the top margin in gridBoundsForBounds.
    const int optionalRows = (lap->hasCalories() ? 1 : 0) + (lap->hasHeartRate() ? 1 : 0) + (lap->hasPower() ? 1 : 0) +
                             (lap->hasCadence() ? 1 : 0);
    return (5 + optionalRows) * RowHeight + 8;
}

QRectF WorkoutLapCell::gridBoundsForBounds(const QRectF &frame, int column, int row)
{
    // For a frame at y 100, column 2 and row 3 give x 185 and y 149. Cells are 85 by 13 in steps
    // of 90 by 15, which leaves gaps of 5 and 2 between neighbours.
    return QRectF(5 + ColumnWidth * column, frame.y() + 4 + RowHeight * row, 85, 13);
}

void WorkoutLapCell::drawString(QPainter *painter, const QString &string, const WorkoutLapCellTextAttributes &attributes,
                                const QRectF &frame, int column, int row) const
{
    if (!painter || string.isEmpty())
        return;
    // Save and restore keep the font from leaking into later drawing. The pen is the caller's.
    // Vertical centring in drawText works just for single-line text, hence the flag.
    painter->save();
    painter->setFont(attributes.font);
    painter->drawText(gridBoundsForBounds(frame, column, row), int(attributes.alignment | Qt::AlignVCenter) | Qt::TextSingleLine,
                      string);
    painter->restore();
}

WorkoutLapCellTextAttributes WorkoutLapCell::attributesForTitleRow()
{
    QFont font = UXFont::labelFontOfSize(UXFont::systemFontSizeForControlSize(1));
    font.setBold(true);
    return {font, Qt::AlignLeft};
}

WorkoutLapCellTextAttributes WorkoutLapCell::attributesForLabelColumn()
{
    // Right alignment ends the labels at x 90, close to the values, which start at 95.
    return {UXFont::labelFontOfSize(UXFont::systemFontSizeForControlSize(1)), Qt::AlignRight};
}

WorkoutLapCellTextAttributes WorkoutLapCell::attributesForDataRows()
{
    return {UXFont::labelFontOfSize(UXFont::systemFontSizeForControlSize(1)), Qt::AlignLeft};
}

void WorkoutLapCell::drawInteriorWithFrame(QPainter *painter, const QRectF &frame)
{
    bool isNil = false;
    const std::shared_ptr<MRWorkoutLap> lap = lapOfValue(_objectValue, &isNil);
    if (isNil)
        return;
    if (!lap) {
        // The return below keeps a null lap from being dereferenced should the failure call come
        // back.
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [lap isKindOfClass:[MRWorkoutLap class]]");
        return;
    }
    drawLap(painter, frame, *lap);
}

void WorkoutLapCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    // The base delegate goes first, because its background would otherwise cover the grid.
    QStyledItemDelegate::paint(painter, background, index);

    bool isNil = false;
    const std::shared_ptr<MRWorkoutLap> lap = lapOfValue(index.data(Qt::DisplayRole), &isNil);
    if (isNil)
        return;
    if (!lap) {
        // A painting pass must not unwind through the view: the failure is only reported.
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for [lap isKindOfClass:[MRWorkoutLap class]]");
        return;
    }
    // The view uses the same painter for other items, so the pen is put back after the grid is
    // drawn.
    painter->save();
    painter->setPen(option.palette.color(QPalette::Text));
    drawLap(painter, option.rect, *lap);
    painter->restore();
}

QSize WorkoutLapCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    bool isNil = false;
    const std::shared_ptr<MRWorkoutLap> lap = lapOfValue(index.data(Qt::DisplayRole), &isNil);
    // The width is at least 5 + 3 * 90 = 275, enough for the three columns, and more if the view
    // offers more. isNil is not looked at: no value and a value of another class both get the
    // height for no lap, and reporting the latter is left to paint.
    return QSize(std::max(option.rect.width(), int(5 + 3 * ColumnWidth)), int(cellHeightForLap(lap)));
}
