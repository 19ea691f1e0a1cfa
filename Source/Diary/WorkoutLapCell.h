#pragma once

#include "Platform/AppKit/TableColumnCell.h"

#include <QFont>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>

class MRWorkout;
class MRWorkoutLap;
class QPainter;

// The text attributes of one kind of grid text: its font and its alignment in the grid cell.
struct WorkoutLapCellTextAttributes
{
    QFont font;
    Qt::Alignment alignment = Qt::AlignLeft;
};

// The table cell of a workout lap: a small grid with the lap number as heading, then time,
// distance, calories, speed, heart rate, cadence and power, each with the lap's own value and its
// end value counted from the workout's start (time and distance), or its average and maximum.
// Rows for values the lap does not have are left out and the following rows move up, so a lap
// takes exactly the height that cellHeightForLap gives; the table asks for it per row.
//
// The object value is the lap (a platform::ObjectPtr in a QVariant). As a table's item delegate
// the cell draws the lap of the model's display value.
class WorkoutLapCell : public platform::TableColumnCell
{
    Q_OBJECT

public:
    static constexpr double RowHeight = 15;
    static constexpr double ColumnWidth = 90;

    explicit WorkoutLapCell(QObject *parent = nullptr);

    // 1 speed, 2 pace, 0 (the initial value) the user's speed display setting.
    std::uint64_t speedFormatterType() const { return _speedFormatterType; }
    void setSpeedFormatterBaseType(std::uint64_t type) { _speedFormatterType = type; }
    // The laps of a running diary show pace (2), those of any other kind or of no diary
    // distance per hour (1).
    static std::uint64_t speedFormatterBaseTypeForSportKind(std::optional<std::uint64_t> kind)
    {
        return kind == 3u ? 2 : 1;
    }
    // The lap a lap table shows in the row: the workout's lap there, or none.
    static std::shared_ptr<MRWorkoutLap> lapAtRow(const std::shared_ptr<MRWorkout> &workout, qsizetype row);

    QVariant objectValue() const { return _objectValue; }
    void setObjectValue(const QVariant &value) { _objectValue = value; }

    // 53 for no lap; else 15 points for each row the lap uses, plus 8.
    static double cellHeightForLap(const std::shared_ptr<MRWorkoutLap> &lap);

    // The grid cell of the column and row inside the frame: the frame's y origin counts, its x
    // origin does not.
    static QRectF gridBoundsForBounds(const QRectF &frame, int column, int row);
    // Draws the string into the grid cell; empty strings draw nothing.
    virtual void drawString(QPainter *painter, const QString &string, const WorkoutLapCellTextAttributes &attributes,
                            const QRectF &frame, int column, int row) const;

    static WorkoutLapCellTextAttributes attributesForTitleRow();
    static WorkoutLapCellTextAttributes attributesForLabelColumn();
    static WorkoutLapCellTextAttributes attributesForDataRows();

    // Draws the object value's grid; nothing for no value. A value that is not a workout lap
    // fails the kit's assertion.
    void drawInteriorWithFrame(QPainter *painter, const QRectF &frame);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void drawLap(QPainter *painter, const QRectF &frame, MRWorkoutLap &lap) const;

    std::uint64_t _speedFormatterType = 0;
    QVariant _objectValue;
};
