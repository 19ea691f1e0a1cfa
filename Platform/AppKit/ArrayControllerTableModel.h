#pragma once

#include "Platform/Foundation/KeyValueObserver.h"
#include "Platform/Foundation/Object.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <utility>

class QItemSelectionModel;

namespace platform {

class ArrayController;

// The rows of a table bound to an array controller, in the role of the platform's table column
// bindings: one row per arranged object, one column per key path of the objects. A column may be
// a check box bound to a flag of the objects, which the user toggles in the table.
//
// The model follows the controller's arranged objects and every value its columns show, and
// keeps a table's selection and the controller's selection equal both ways (bindSelection).
// Changes of the shown values are gathered and announced once, on the model's next turn of the
// event loop, as one dataChanged over the rows they touched: an import that changes thousands of
// rows costs one repaint, not one per change. Each column's identifier is given as the header's
// TableColumnIdentifierRole. Main thread only; values that change on another thread are taken
// over on the main thread.
class ArrayControllerTableModel : public QAbstractTableModel, public KeyValueObserver
{
    Q_OBJECT

public:
    struct Column
    {
        QString identifier;
        QString title;
        QString keyPath;
        // The value is a flag shown and edited as a check box.
        bool checkBox = false;
    };

    ArrayControllerTableModel(const std::shared_ptr<ArrayController> &controller, const QList<Column> &columns,
                              QObject *parent = nullptr);
    ~ArrayControllerTableModel() override;

    const std::shared_ptr<ArrayController> &arrayController() const { return _controller; }
    const QList<Column> &columns() const { return _columns; }
    // The column of the identifier; -1 when there is none.
    int columnWithIdentifier(const QString &identifier) const;
    // Gives the column a new title (a unit that changed with the settings).
    void setColumnTitle(int column, const QString &title);
    // The arranged object of the row; nullptr outside the rows.
    ObjectPtr objectAtRow(int row) const;

    // From now on the selection model and the controller's selection follow each other.
    void bindSelection(QItemSelectionModel *selectionModel);
    // Stops following the controller (before the controller or the objects go).
    void unbind();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void observeValueForKeyPath(const QString &keyPath, Object *object, const KeyValueChange &change,
                                void *context) override;

private:
    void observeObjects();
    void unobserveObjects();
    void rowObjectChanged(const Object *object);
    void flushChangedRows();
    void takeChangesOfOtherThreads();
    void selectionModelChanged();
    void controllerSelectionChanged();

    std::shared_ptr<ArrayController> _controller;
    QList<Column> _columns;
    // The arranged objects as the rows show them, and whose shown values are observed.
    ObjectList _rows;
    QHash<const Object *, int> _rowOfObject;
    // The distinct key paths of the columns that can change ("self" cannot).
    QStringList _observedKeyPaths;
    // Registrations the objects refused (a key path through a key they do not have).
    QList<std::pair<const Object *, QString>> _unfollowed;
    // Rows whose values changed since the last announcement.
    QSet<const Object *> _changedObjects;
    bool _flushScheduled = false;
    // Changes heard on other threads, taken over by the model's thread in one go.
    std::mutex _otherThreadsMutex;
    QSet<const Object *> _changedOnOtherThreads;
    bool _otherThreadsPosted = false;
    QPointer<QItemSelectionModel> _selectionModel;
    bool _syncingSelection = false;
    bool _bound = false;
};

} // namespace platform
