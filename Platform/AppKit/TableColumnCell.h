#pragma once

#include "Platform/Foundation/Formatter.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QStyledItemDelegate>

#include <memory>
#include <optional>

class QTableView;

namespace platform {

// The size class of a control; the numbers are the platform's own.
enum class ControlSize : int {
    Regular = 0,
    Small = 1,
    Mini = 2,
};

// The header-data role under which a table's model gives each column's identifier (a string).
// The column's title is its display-role header data, its header image the decoration role.
inline constexpr int TableColumnIdentifierRole = Qt::UserRole + 0x4c1;

// The data cell of one table column: the font, control size and formatter with which the
// column's values are shown. Installed as the column's item delegate; a column without one
// shows its values as the view's default delegate does.
class TableColumnCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TableColumnCell(QObject *parent = nullptr);

    // The column's cell, made and installed on first use.
    static TableColumnCell *dataCell(QTableView *table, int column);

    // The font of the column's values; the view's font when none is set.
    std::optional<QFont> font() const { return _font; }
    void setFont(const QFont &font);
    ControlSize controlSize() const { return _controlSize; }
    void setControlSize(ControlSize size);
    // The formatter that turns the column's values into text; none shows them as they are.
    std::shared_ptr<Formatter> formatter() const { return _formatter; }
    void setFormatter(std::shared_ptr<Formatter> formatter);
    // The alignment of the column's text; the view's default when none is set.
    std::optional<Qt::Alignment> alignment() const { return _alignment; }
    void setAlignment(Qt::Alignment alignment) { _alignment = alignment; }

    QString displayText(const QVariant &value, const QLocale &locale) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    std::optional<QFont> _font;
    ControlSize _controlSize = ControlSize::Regular;
    std::shared_ptr<Formatter> _formatter;
    std::optional<Qt::Alignment> _alignment;
};

// The identifier of a column of the table's model (see TableColumnIdentifierRole); an empty
// string when the model gives none.
QString tableColumnIdentifier(const QTableView *table, int column);
// The columns the table shows, in display order (logical column numbers of its model).
QList<int> tableColumns(const QTableView *table);
// The shown column with that identifier, the last one when several have it; -1 when none.
int tableColumnWithIdentifier(const QTableView *table, const QString &identifier);

} // namespace platform
