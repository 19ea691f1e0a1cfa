#pragma once

#include <QList>
#include <QVariant>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QButtonGroup;

namespace platform {

// The platform's matrix of cells in radio mode, one column: each row is a button cell with a
// title and a represented object. A click turns the clicked cell on and every other off, makes
// it the selected cell and then sends actionTriggered(). In code, cells may be set on and off
// one by one, so several may be on at once. Cells come from the prototype (a function making a
// button; a radio button without one) and are laid out top down, each as high as it needs.
class Matrix : public QWidget
{
    Q_OBJECT

public:
    using Prototype = std::function<QAbstractButton *(QWidget *parent)>;

    explicit Matrix(QWidget *parent = nullptr);
    ~Matrix() override;

    void setPrototype(Prototype prototype) { _prototype = std::move(prototype); }

    int numberOfRows() const { return int(_cells.size()); }
    // Appends a row made from the prototype; answers its cell.
    QAbstractButton *addRow();
    // Removes the row and deletes its cell; an index out of range is ignored.
    void removeRow(int row);
    QAbstractButton *cellAtRow(int row) const;
    const QList<QAbstractButton *> &cells() const { return _cells; }
    int rowOfCell(const QAbstractButton *cell) const { return int(_cells.indexOf(const_cast<QAbstractButton *>(cell))); }

    // The represented object of a cell (nil without one).
    static QVariant representedObject(const QAbstractButton *cell);
    static void setRepresentedObject(QAbstractButton *cell, const QVariant &object);

    // The cell last clicked or selected; nullptr when none.
    QAbstractButton *selectedCell() const { return _selectedCell; }
    int selectedRow() const { return rowOfCell(_selectedCell); }
    // Turns the row's cell on and every other off (none for -1), sending nothing.
    void selectCellAtRow(int row);

    // Whether the matrix sizes itself to its cells when rows come and go.
    bool autosizesCells() const { return _autosizesCells; }
    void setAutosizesCells(bool autosizes) { _autosizesCells = autosizes; }
    void sizeToCells();
    QSize sizeHint() const override;

signals:
    void actionTriggered();

private:
    void cellClicked(QAbstractButton *cell);
    void layoutCells();

    Prototype _prototype;
    QList<QAbstractButton *> _cells;
    QAbstractButton *_selectedCell = nullptr;
    QButtonGroup *_group;
    bool _autosizesCells = true;
};

} // namespace platform
