#pragma once

#include <QHash>
#include <QString>
#include <QTableView>

#include <functional>

namespace platform {

class TableView;

// What a view-based table asks of its delegate: the view that shows a cell, whether a row may be
// selected, and whether a row is a group row (a title row across all columns, drawn apart from
// the data rows).
class TableViewDelegate
{
public:
    virtual ~TableViewDelegate() = default;
    // The view of the cell in the column (by its identifier) and row; nullptr leaves the cell to
    // the model's text. The table owns the view from then on.
    virtual QWidget *viewForTableColumn(TableView *tableView, const QString &columnIdentifier, int row)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(columnIdentifier);
        Q_UNUSED(row);
        return nullptr;
    }
    virtual bool shouldSelectRow(TableView *tableView, int row)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(row);
        return true;
    }
    virtual bool isGroupRow(TableView *tableView, int row)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(row);
        return false;
    }
};

// A table whose cells are views: whenever the model's rows change, the delegate is asked for a
// view per cell (a group row gets one view spanning the row), made from the prototypes the table
// knows by identifier, as a layout's cell views are. The user cannot select a row the delegate
// refuses; a double click on a row sends the double action.
//
// Exceptions from the delegate go to the platform's uncaught-exception handler: they never
// unwind through Qt's event loop. Main thread only.
class TableView : public QTableView
{
    Q_OBJECT

public:
    using ViewFactory = std::function<QWidget *()>;
    using Action = std::function<void()>;

    explicit TableView(QWidget *parent = nullptr);
    ~TableView() override;

    // Not owned.
    TableViewDelegate *tableDelegate() const { return _tableDelegate; }
    void setTableDelegate(TableViewDelegate *delegate);

    // The prototype of the views made with the identifier.
    void registerViewFactory(const QString &identifier, ViewFactory factory);
    // A new view of the prototype; nullptr when the table knows none of that identifier.
    QWidget *makeViewWithIdentifier(const QString &identifier) const;

    // Sent on a double click on a row, after the click's own selection.
    void setDoubleAction(Action action) { _doubleAction = std::move(action); }
    // The row of the last click or double click; -1 when it was not on a row.
    int clickedRow() const { return _clickedRow; }

    // Asks the delegate for every cell's view again.
    void reloadData();
    void scrollRowToVisible(int row);
    // The view shown in the cell; nullptr when the cell has none.
    QWidget *viewAtColumnRow(int column, int row) const;

    void setModel(QAbstractItemModel *model) override;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    TableViewDelegate *_tableDelegate = nullptr;
    QHash<QString, ViewFactory> _viewFactories;
    Action _doubleAction;
    int _clickedRow = -1;
    QList<QMetaObject::Connection> _modelConnections;
};

} // namespace platform
