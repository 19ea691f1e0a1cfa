#pragma once

#include <QAbstractTableModel>
#include <QPointer>

#include <memory>

class HVExtendedArrayController;
class HVKeyValueObserver;
class MRImportItem;
class QItemSelection;
class QTableView;

// The rows of the route portal panel's list: the arranged import items of the panel's array
// controller, with a check box, the title and the length of each route. The view's selection
// and the array controller's follow each other, so the panel reads and sets its selection on the
// array controller alone. Main thread only.
class RouteCourseImportListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { CheckedColumn = 0, TitleColumn = 1, DistanceColumn = 2, ColumnCount = 3 };

    explicit RouteCourseImportListModel(QObject *parent = nullptr);
    ~RouteCourseImportListModel() override;

    // Shows the controller's arranged items in the table; nullptr lets both go.
    void attach(HVExtendedArrayController *controller, QTableView *table);
    void detach();

    std::shared_ptr<MRImportItem> itemAtRow(int row) const;
    // What a row shows of its item: its own title and length, else its route's.
    static QString title(const MRImportItem &item);
    static double distance(const MRImportItem &item);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The column titles, as keys the panel localises.
    void setHeaderTitles(const QStringList &titles);
    // Redraws every row (an item's title, route or check box changed).
    void refreshRows();

private:
    void arrangedObjectsDidChange();
    void controllerSelectionDidChange();
    void viewSelectionDidChange();

    HVExtendedArrayController *_controller = nullptr;
    QPointer<QTableView> _table;
    std::shared_ptr<HVKeyValueObserver> _observer;
    QStringList _headerTitles;
    int _rowCount = 0;
    bool _syncingSelection = false;
};
