/*
 * Keeps a column of checkable buttons in which a click leaves exactly one on. The button group
 * only reports clicks; the states are set by selectCellAtRow(), which the click handler calls too.
 * Adding or removing a row ends in layoutCells(), so the list, the group and the geometry change
 * together.
 */
#include "Platform/AppKit/Matrix.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QRadioButton>

namespace platform {

namespace MatrixCells {

const char *const RepresentedObjectKey = "representedObject";

} // namespace MatrixCells

Matrix::Matrix(QWidget *parent)
    : QWidget(parent)
    , _group(new QButtonGroup(this))
{
    // Exclusiveness is the matrix's own: code may turn several cells on.
    _group->setExclusive(false);
    // buttonClicked comes from a click and not from setChecked(), so switching cells in code sends
    // no action.
    connect(_group, &QButtonGroup::buttonClicked, this, [this](QAbstractButton *cell) { cellClicked(cell); });
}

Matrix::~Matrix() = default;

QAbstractButton *Matrix::addRow()
{
    QAbstractButton *cell = _prototype ? _prototype(this) : nullptr;
    if (!cell)
        cell = new QRadioButton(this);
    cell->setParent(this);
    cell->setCheckable(true);
    // A child added to a parent that is already visible stays hidden until it is shown.
    cell->show();
    _group->addButton(cell);
    _cells.append(cell);
    layoutCells();
    return cell;
}

void Matrix::removeRow(int row)
{
    if (row < 0 || row >= numberOfRows())
        return;
    QAbstractButton *cell = _cells.takeAt(row);
    // Without this, selectedCell() would hand out a pointer to the deleted cell.
    if (cell == _selectedCell)
        _selectedCell = nullptr;
    _group->removeButton(cell);
    delete cell;
    layoutCells();
}

QAbstractButton *Matrix::cellAtRow(int row) const
{
    return row >= 0 && row < numberOfRows() ? _cells.at(row) : nullptr;
}

QVariant Matrix::representedObject(const QAbstractButton *cell)
{
    return cell ? cell->property(MatrixCells::RepresentedObjectKey) : QVariant();
}

void Matrix::setRepresentedObject(QAbstractButton *cell, const QVariant &object)
{
    if (cell)
        cell->setProperty(MatrixCells::RepresentedObjectKey, object);
}

void Matrix::selectCellAtRow(int row)
{
    _selectedCell = cellAtRow(row);
    for (QAbstractButton *cell : std::as_const(_cells))
        cell->setChecked(cell == _selectedCell);
}

// Clicking a cell that was on toggles it off first, since the group is not exclusive; selecting
// its row turns it on again before the signal goes out.
void Matrix::cellClicked(QAbstractButton *cell)
{
    selectCellAtRow(rowOfCell(cell));
    emit actionTriggered();
}

// Hints of 80x20 and 100x22 give 100x42; without cells the result is 0x0.
QSize Matrix::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const QAbstractButton *cell : _cells) {
        const QSize hint = cell->sizeHint();
        width = std::max(width, hint.width());
        height += hint.height();
    }
    return {width, height};
}

void Matrix::sizeToCells()
{
    resize(sizeHint());
}

void Matrix::layoutCells()
{
    int y = 0;
    const int width = std::max(sizeHint().width(), this->width());
    for (QAbstractButton *cell : std::as_const(_cells)) {
        const int height = cell->sizeHint().height();
        cell->setGeometry(0, y, width, height);
        y += height;
    }
    if (_autosizesCells)
        sizeToCells();
    updateGeometry();
}

} // namespace platform
