/*
 * Exercises a sparse matrix of QVariant cells keyed by row and column. Matrices are filled from
 * short cell lists by makeMatrix, changed through the public calls, and read back by cellsOf,
 * which turns an enumeration into one string, so content and visiting order are compared together.
 * Failed checks in the matrix do not abort: reportsOf runs an action and returns the text written
 * meanwhile, and the tests search that text for the expected message. Except in the last test, the
 * matrices belong to the main queue and are used straight from the test thread; a matrix on
 * another queue has to be used from inside a block on that queue.
 */
#include "HVMatrix.h"
#include "TBSerialDispatchQueue.h"

#include "OutputCapture.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

using Matrix = HVMatrix<QVariant>;

// One cell to fill. The name is only pointed to, so it should be a string literal; makeMatrix
// reads it as Latin-1.
struct Placed
{
    std::size_t row;
    std::size_t column;
    const char *name;
};

// A matrix on the main queue (the tests' own thread) holding the named objects.
std::shared_ptr<Matrix> makeMatrix(const QList<Placed> &cells)
{
    auto matrix = Matrix::matrix();
    for (const Placed &cell : cells)
        matrix->setObject(QString::fromLatin1(cell.name), cell.row, cell.column);
    return matrix;
}

// The cells in enumeration order as "row,column=name" joined by blanks.
QString cellsOf(const Matrix &matrix)
{
    QStringList cells;
    // The stop pointer is left alone, so the walk reaches the last cell. The enumeration must run
    // on the matrix's own queue, or it is reported.
    matrix.enumerateObjectsUsingBlock([&](const QVariant &object, std::size_t row, std::size_t column, bool *) {
        cells << QStringLiteral("%1,%2=%3").arg(row).arg(column).arg(object.toString());
    });
    return cells.join(u' ');
}

// What the assertion hook wrote while the action ran.
using outputcapture::reportsOf;

TEST(HVMatrix, NewMatrixIsEmpty)
{
    auto matrix = Matrix::matrix();
    EXPECT_EQ(matrix->count(), 0u);
    EXPECT_EQ(matrix->rowsCount(), 0u);
    EXPECT_EQ(matrix->columnsCount(), 0u);
    // With no cells there is no smallest index to start a range from, so both ranges are the void
    // marker.
    EXPECT_EQ(matrix->rowIndexRange(), HVRangeVoid);
    EXPECT_EQ(matrix->columnIndexRange(), HVRangeVoid);
    EXPECT_FALSE(matrix->objectAtRow(0, 0).isValid());
    EXPECT_TRUE(matrix->allObjects().isEmpty());
    EXPECT_TRUE(matrix->isMutable());
    int calls = 0;
    // The index walk covers the rectangle spanned by the two ranges, and an empty matrix spans
    // none, so the block is not called.
    matrix->enumerateIndexRangesUsingBlock([&](std::size_t, std::size_t, bool *) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(HVMatrix, CellsRangesAndTheSetOfAllObjects)
{
    // Ranges are a location and a length taken from the occupied cells. Rows 2 and 4 give (2, 3),
    // because the empty row 3 between them counts; columns 5 and 1 give (1, 5). So rowsCount is 3
    // although only two rows hold anything, while count is the number of objects.
    auto matrix = makeMatrix({{2, 5, "A"}, {4, 1, "B"}});
    EXPECT_EQ(matrix->count(), 2u);
    EXPECT_EQ(matrix->rowIndexRange(), NSMakeRange(2, 3));
    EXPECT_EQ(matrix->columnIndexRange(), NSMakeRange(1, 5));
    EXPECT_EQ(matrix->rowsCount(), 3u);
    EXPECT_EQ(matrix->columnsCount(), 5u);
    EXPECT_EQ(cellsOf(*matrix), QStringLiteral("2,5=A 4,1=B"));
    EXPECT_EQ(matrix->objectAtRow(2, 5), QVariant("A"));
    // The indexes of A swapped: this cell is empty, so a mix-up of row and column would show here.
    EXPECT_FALSE(matrix->objectAtRow(5, 2).isValid());
    EXPECT_TRUE(matrix->containsObject("A")); // builds the set, which is kept current from here on

    // Replacing must take the old object out of the already built set as well as put the new one
    // in.
    matrix->setObject(QStringLiteral("D"), 2, 5);
    EXPECT_EQ(matrix->count(), 2u) << "a replaced object keeps the count";
    EXPECT_FALSE(matrix->containsObject("A"));
    EXPECT_TRUE(matrix->containsObject("D"));

    matrix->removeObjectAtRow(4, 1);
    matrix->removeObjectAtRow(4, 1); // an empty cell: nothing happens
    matrix->removeObjectAtRow(9, 9);
    EXPECT_EQ(matrix->count(), 1u);
    // With B gone only the cell (2, 5) is left, so both ranges shrink to length 1 and the column
    // range now starts at 5 instead of 1.
    EXPECT_EQ(matrix->rowIndexRange(), NSMakeRange(2, 1));
    EXPECT_EQ(matrix->columnIndexRange(), NSMakeRange(5, 1));
    EXPECT_FALSE(matrix->containsObject("B"));
    EXPECT_EQ(matrix->allObjects(), QList<QVariant>{"D"});

    matrix->removeAllObjects();
    EXPECT_EQ(matrix->count(), 0u);
    EXPECT_EQ(matrix->rowIndexRange(), HVRangeVoid);
    EXPECT_TRUE(matrix->allObjects().isEmpty());
    // Storing after a full clear shows that lookups by object still follow the cells.
    matrix->setObject(QStringLiteral("E"), 7, 7);
    EXPECT_TRUE(matrix->containsObject("E"));
}

TEST(HVMatrix, AnObjectInTwoCellsLeavesTheSetWhenEitherCellIsCleared)
{
    auto matrix = makeMatrix({{0, 0, "X"}, {1, 1, "X"}});
    // Two cells hold equal objects, but the set lists X once. This call also makes sure the set
    // exists before the removal, so the removal has to update it.
    EXPECT_EQ(matrix->allObjects(), QList<QVariant>{"X"});
    matrix->removeObjectAtRow(0, 0);
    EXPECT_FALSE(matrix->containsObject("X"));
    // Reading a cell does not go through the set: (1, 1) still answers X. A false containsObject
    // therefore does not prove that no cell holds the object.
    EXPECT_EQ(matrix->objectAtRow(1, 1), QVariant("X"));
}

TEST(HVMatrix, RowsColumnsAndIndexPaths)
{
    auto matrix = makeMatrix({{1, 3, "a"}, {1, 0, "b"}, {0, 3, "c"}, {4, 3, "d"}});
    // Results follow the index, not the order of storing: a was stored first but sits in column 3,
    // so b from column 0 precedes it. Column 3 likewise gives c, a, d from rows 0, 1 and 4.
    EXPECT_EQ(matrix->objectsAtRow(1), (QList<QVariant>{"b", "a"}));
    // Row 2 is empty but lies within the occupied span 0 to 4, so it simply has no objects.
    EXPECT_EQ(matrix->objectsAtRow(2), QList<QVariant>{});
    EXPECT_EQ(matrix->objectsAtColumn(3), (QList<QVariant>{"c", "a", "d"}));

    // A path carries the row first and then the column. Storing by path and reading by row and
    // column proves that both forms reach the same cell.
    const HVIndexPath path = HVKitAdditions::indexPathForRow(6, 2);
    matrix->setObject(QStringLiteral("e"), path);
    EXPECT_EQ(matrix->objectAtRow(6, 2), QVariant("e"));
    EXPECT_EQ(matrix->objectAtIndexPath(path), QVariant("e"));
    EXPECT_EQ(matrix->indexPaths(),
              (QList<HVIndexPath>{HVKitAdditions::indexPathForRow(0, 3), HVKitAdditions::indexPathForRow(1, 0),
                                  HVKitAdditions::indexPathForRow(1, 3), HVKitAdditions::indexPathForRow(4, 3), path}));
    // Objects come back in the order of the paths asked for, not in matrix order, and the empty
    // cell (9, 9) is left out instead of giving an invalid entry.
    EXPECT_EQ(matrix->objectsAtIndexPaths({path, HVKitAdditions::indexPathForRow(9, 9), HVKitAdditions::indexPathForRow(1, 0)}),
              (QList<QVariant>{"e", "b"}));
    matrix->removeObjectAtIndexPath(path);
    EXPECT_FALSE(matrix->objectAtRow(6, 2).isValid());
    EXPECT_EQ(matrix->count(), 4u);
}

TEST(HVMatrix, EnumerationVisitsCellsInOrderUntilStopped)
{
    // Stored out of order on purpose, so that the sorted result cannot come from the order of
    // insertion.
    auto matrix = makeMatrix({{3, 1, "d"}, {0, 9, "b"}, {0, 2, "a"}, {3, 0, "c"}});
    EXPECT_EQ(cellsOf(*matrix), QStringLiteral("0,2=a 0,9=b 3,0=c 3,1=d"));

    QStringList seen;
    matrix->enumerateObjectsUsingBlock([&](const QVariant &object, std::size_t, std::size_t, bool *stop) {
        seen << object.toString();
        *stop = object.toString() == "b"; // ends the inner and the outer walk
    });
    EXPECT_EQ(seen, (QStringList{"a", "b"}));

    // Every cell of rows 0…3 × columns 0…9, occupied or not, rows outer.
    int calls = 0;
    std::pair<std::size_t, std::size_t> last;
    matrix->enumerateIndexRangesUsingBlock([&](std::size_t row, std::size_t column, bool *) {
        ++calls;
        last = {row, column};
    });
    EXPECT_EQ(calls, 40);
    EXPECT_EQ(last, (std::pair<std::size_t, std::size_t>{3, 9}));
    calls = 0;
    // The twelfth call is row 1, column 1: ten calls for row 0, then two for row 1. Stopping there
    // has to end the loop over rows too, otherwise row 2 would begin and the count would rise
    // further.
    matrix->enumerateIndexRangesUsingBlock([&](std::size_t, std::size_t, bool *stop) { *stop = ++calls == 12; });
    EXPECT_EQ(calls, 12);
}

TEST(HVMatrix, IndexRangesOfTheEdgeCaseMatrixMakeFifteenCalls)
{
    // Rows 2 to 4 times columns 1 to 5 make 3 × 5 = 15 calls, though only two cells are occupied.
    auto matrix = makeMatrix({{2, 5, "A"}, {4, 1, "B"}});
    int calls = 0;
    matrix->enumerateIndexRangesUsingBlock([&](std::size_t, std::size_t, bool *) { ++calls; });
    EXPECT_EQ(calls, 15);
}

// A change from inside an enumeration is reported and carried out; the walk goes on safely,
// also when the block clears the row it is walking.
TEST(HVMatrix, ChangesDuringAnEnumerationAreReportedAndTheWalkSurvivesThem)
{
    // While a is visited, four changes are made: a, b and c are removed and e is stored at (1, 5).
    // The walk then finds e in row 1, which it had not reached yet, and goes on to d, so b and c
    // are never seen. Each of the four calls writes one report, including the removal of b, whose
    // row has been emptied.
    auto matrix = makeMatrix({{0, 0, "a"}, {0, 1, "b"}, {1, 0, "c"}, {2, 0, "d"}});
    QStringList seen;
    bool mutableInside = true;
    const QByteArray reports = reportsOf([&] {
        matrix->enumerateObjectsUsingBlock([&](const QVariant &object, std::size_t row, std::size_t column, bool *) {
            seen << object.toString();
            // Starts out true and is overwritten on each visit, so a false value afterwards shows
            // that the block ran and found the matrix locked.
            mutableInside = matrix->isMutable();
            if (object.toString() == "a") {
                matrix->removeObjectAtRow(row, column);
                matrix->removeObjectAtRow(0, 1); // the row is gone now
                matrix->removeObjectAtRow(1, 0);
                matrix->setObject(QStringLiteral("e"), 1, 5);
            }
        });
    });
    EXPECT_FALSE(mutableInside);
    EXPECT_TRUE(matrix->isMutable());
    EXPECT_EQ(seen, (QStringList{"a", "e", "d"}));
    EXPECT_EQ(reports.count("#ensure failed for self.isMutable"), 4) << reports.constData();
    EXPECT_EQ(cellsOf(*matrix), QStringLiteral("1,5=e 2,0=d"));

    bool inside = true;
    matrix->disableMutability([&] {
        // Nested locks must count: when the inner call returns, the outer one is still in force,
        // so the matrix stays immutable until that ends as well.
        matrix->disableMutability([&] { inside = matrix->isMutable(); });
        EXPECT_FALSE(matrix->isMutable());
    });
    EXPECT_FALSE(inside);
    EXPECT_TRUE(matrix->isMutable());
}

// The rebuilding moves and the renumbering, each from a matrix to the cells it leaves and the
// report it must write (none when empty).
TEST(HVMatrix, MovesAndRenumbering)
{
    // The report is a part of the expected message. It is read through its first character, so a
    // case without a report needs an empty string, not a null pointer.
    struct Case
    {
        const char *name;
        QList<Placed> cells;
        std::function<void(Matrix &)> move;
        const char *expected;
        const char *report;
    };
    // Shared start cells. Normalize subtracts the smallest row 2 and column 1, so A goes from (2,
    // 5) to (0, 4) and B from (4, 1) to (2, 0). Inserting two rows at 3 leaves A in row 2 and
    // moves B from 4 to 6; inserting ten columns at 2 moves A from 5 to 15 and leaves B in column
    // 1.
    const QList<Placed> ab = {{2, 5, "A"}, {4, 1, "B"}};
    // A row shift moves the cells from the given column on: from column 4 by 3, b goes 4 to 7 and
    // c 6 to 9, while a in column 1 and x in another row stay. Column shifts do the same with
    // rows. A shift past the start ends at index 0: row 3 moved by -5 gives row 0. An occupied
    // target is reported and then overwritten. Renumbering closes the gaps and keeps the order, so
    // columns 3, 7, 9 become 0, 1, 2.
    const Case cases[] = {
        {"normalize", ab, [](Matrix &m) { m.normalize(); }, "0,4=A 2,0=B", ""},
        {"shift both ways", ab, [](Matrix &m) { m.shiftRowOffset(1, -2); }, "3,3=A 5,0=B", ""},
        {"shift onto one cell", {{0, 0, "p"}, {3, 0, "q"}, {5, 0, "r"}}, [](Matrix &m) { m.shiftRowOffset(-3, 0); },
         "0,0=q 2,0=r", "self.count == iterationMatrix.count (2 == 3)"},
        {"insert rows", ab, [](Matrix &m) { m.insertRowsAtIndex(3, 2); }, "2,5=A 6,1=B", ""},
        {"insert columns", ab, [](Matrix &m) { m.insertColumnsAtIndex(2, 10); }, "2,15=A 4,1=B", ""},
        {"shift a row", {{1, 1, "a"}, {1, 4, "b"}, {1, 6, "c"}, {2, 4, "x"}}, [](Matrix &m) { m.shiftRow(1, 4, 3); },
         "1,1=a 1,7=b 1,9=c 2,4=x", ""},
        {"shift a row onto an occupied cell", {{1, 1, "a"}, {1, 4, "b"}}, [](Matrix &m) { m.shiftRow(1, 2, -3); },
         "1,1=b", "#ensure failed for [self objectAtRow:iter_rowIndex column:newColIndex] == nil"},
        {"shift a column", {{0, 2, "a"}, {3, 2, "b"}, {3, 3, "x"}}, [](Matrix &m) { m.shiftColumn(2, 1, 2); },
         "0,2=a 3,3=x 5,2=b", ""},
        {"shift a column onto an occupied cell", {{0, 2, "a"}, {3, 2, "b"}}, [](Matrix &m) { m.shiftColumn(2, 3, -5); },
         "0,2=b", "#ensure failed for [self objectAtRow:newRowIndex column:iter_columnIndex] == nil"},
        {"renumber a row", {{2, 3, "a"}, {2, 7, "b"}, {2, 9, "c"}, {0, 9, "x"}},
         [](Matrix &m) { m.renumberObjectsInRow(2); }, "0,9=x 2,0=a 2,1=b 2,2=c", ""},
        {"renumber a column", {{4, 1, "a"}, {8, 1, "b"}, {8, 0, "x"}},
         [](Matrix &m) { m.renumberObjectsInColumn(1); }, "0,1=a 1,1=b 8,0=x", ""},
        {"renumber an empty row", ab, [](Matrix &m) { m.renumberObjectsInRow(3); }, "2,5=A 4,1=B", ""},
    };
    for (const Case &c : cases) {
        // A new matrix per case, because the moves change it in place.
        auto matrix = makeMatrix(c.cells);
        const QByteArray reports = reportsOf([&] { c.move(*matrix); });
        EXPECT_EQ(cellsOf(*matrix), QString::fromLatin1(c.expected)) << c.name;
        // Any text contains the empty string, so a case without a report needs the stricter check
        // that nothing at all was written.
        if (*c.report)
            EXPECT_TRUE(reports.contains(c.report)) << c.name << ": " << reports.constData();
        else
            EXPECT_TRUE(reports.isEmpty()) << c.name << ": " << reports.constData();
        // The caches were dropped by the moves.
        QList<std::size_t> rows;
        // Finds the smallest occupied row by walking the cells and compares it with the range the
        // matrix answers. After normalize that must be 0; a range remembered from before the move
        // would still say 2.
        matrix->enumerateObjectsUsingBlock([&](const QVariant &, std::size_t row, std::size_t, bool *) { rows << row; });
        // The minimum of an empty list has no element to read.
        if (!rows.isEmpty()) {
            EXPECT_EQ(matrix->rowIndexRange().location, *std::min_element(rows.begin(), rows.end())) << c.name;
        }
    }
}

TEST(HVMatrix, InsertingTenThousandRowsOrColumnsIsReported)
{
    auto matrix = makeMatrix({{0, 0, "a"}});
    // The check wants fewer than 10000, so 10000 is the first count reported and 9999 the largest
    // that passes quietly. The report does not hold the insertion back: a moves from row 0 to row
    // 10000.
    const QByteArray rows = reportsOf([&] { matrix->insertRowsAtIndex(0, 10000); });
    EXPECT_TRUE(rows.contains("count < 10000 (10000 < 10000)")) << rows.constData();
    EXPECT_EQ(cellsOf(*matrix), QStringLiteral("10000,0=a")) << "the move goes on";
    const QByteArray columns = reportsOf([&] { matrix->insertColumnsAtIndex(0, 9999); });
    EXPECT_TRUE(columns.isEmpty()) << columns.constData();
}

TEST(HVMatrix, MapAndCopyMakeIndependentMatricesOnTheSameQueue)
{
    auto matrix = makeMatrix({{2, 5, "A"}, {4, 1, "B"}});
    bool stopGiven = false;
    // The block is given a null stop pointer here, so a map block must not write through it. The
    // flag gathers over the calls, so one non-null pointer would be enough to fail the test. The
    // new text joins object, row and column: A at (2, 5) becomes A25.
    auto mapped = matrix->map([&](const QVariant &object, std::size_t row, std::size_t column, bool *stop) {
        stopGiven = stopGiven || stop;
        return QVariant(QStringLiteral("%1%2%3").arg(object.toString()).arg(row).arg(column));
    });
    EXPECT_FALSE(stopGiven);
    EXPECT_EQ(cellsOf(*mapped), QStringLiteral("2,5=A25 4,1=B41"));
    EXPECT_EQ(mapped->dispatchQueue(), matrix->dispatchQueue());

    auto copy = matrix->copyWithZone();
    EXPECT_EQ(copy->dispatchQueue(), matrix->dispatchQueue());
    // Removing from the copy must leave the source as it was, which shows that the two do not
    // share their cells.
    copy->removeObjectAtRow(2, 5);
    EXPECT_EQ(cellsOf(*matrix), QStringLiteral("2,5=A 4,1=B"));
    EXPECT_EQ(cellsOf(*copy), QStringLiteral("4,1=B"));
    EXPECT_EQ(copy->className(), QStringLiteral("HVMatrix"));
}

TEST(HVMatrix, DescriptionListsColumnRowAndObject)
{
    auto matrix = makeMatrix({{2, 5, "A"}, {4, 1, "B"}});
    const QString description = matrix->description();
    // The address changes from run to run, so the header is matched by a pattern and only its
    // shape and the count are fixed.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^<HVMatrix 0x[0-9a-f]+> count: 2 \n")).match(description).hasMatch())
        << description.toStdString();
    // The lines put the column before the row, the reverse of the calls: A, stored at row 2,
    // column 5, is listed as 5,2.
    EXPECT_TRUE(description.endsWith(QStringLiteral("5,2: A\n1,4: B\n"))) << description.toStdString();
    EXPECT_TRUE(matrix->describeContents().isEmpty());

    matrix->dispose();
    EXPECT_TRUE(matrix->isDisposed());
    EXPECT_EQ(matrix->count(), 0u);
    EXPECT_TRUE(matrix->description().endsWith(QStringLiteral("> disposed \n"))) << matrix->description().toStdString();
}

TEST(HVMatrix, BrokenExpectationsAreReported)
{
    struct Case
    {
        const char *name;
        std::function<void(Matrix &)> action;
        const char *message;
    };
    // The cells span rows 2 to 4 and columns 1 to 5, so the first indexes past the end are row 5
    // and column 6. Row 7 lies well beyond, while column 6 tests the boundary itself. A path of
    // one index falls short of the two that are needed. Map without a block still answers an empty
    // matrix, not null, which is why its count can be asked directly.
    const Case cases[] = {
        {"nil object", [](Matrix &m) { m.setObject(QVariant(), 0, 0); }, "#ensure failed for object != nil"},
        {"short index path", [](Matrix &m) { m.objectAtIndexPath({3}); }, "indexPath.length >= 2 (1 >= 2)"},
        {"short index path to store", [](Matrix &m) { m.setObject(QStringLiteral("x"), HVIndexPath{3}); },
         "indexPath.length >= 2 (1 >= 2)"},
        {"row beyond the last", [](Matrix &m) { EXPECT_TRUE(m.objectsAtRow(7).isEmpty()); },
         "rowIndex < NSMaxRange(self.rowIndexRange) (7 < 5)"},
        {"column beyond the last", [](Matrix &m) { EXPECT_TRUE(m.objectsAtColumn(6).isEmpty()); },
         "columnIndex < NSMaxRange(self.columnIndexRange) (6 < 6)"},
        {"nil enumeration block", [](Matrix &m) { m.enumerateObjectsUsingBlock({}); }, "#ensure failed for block != nil"},
        {"nil map block", [](Matrix &m) { EXPECT_EQ(m.map({})->count(), 0u); }, "#ensure failed for block != nil"},
        {"nil block to disable mutability", [](Matrix &m) { m.disableMutability({}); }, "#ensure failed for block != nil"},
    };
    for (const Case &c : cases) {
        auto matrix = makeMatrix({{2, 5, "A"}, {4, 1, "B"}});
        const QByteArray reports = reportsOf([&] { c.action(*matrix); });
        EXPECT_TRUE(reports.contains(c.message)) << c.name << ": " << reports.constData();
        // None of these calls may add or remove a cell once its check has failed.
        EXPECT_EQ(matrix->count(), 2u) << c.name;
    }
}

TEST(HVMatrix, WorkOffItsQueueIsReported)
{
    const char *offQueue = "#ensure failed for _dispatchQueue.isCurrentDispatchQueue";
    auto queue = TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("HVMatrixTests"));
    // This matrix belongs to a queue of its own, so the test thread is off its queue unless a
    // block is dispatched there.
    auto matrix = Matrix::initOnDispatchQueue(queue);

    // On its queue nothing is reported.
    QByteArray reports = reportsOf([&] {
        // The dispatch waits for the block to end, so the locals captured by reference stay alive.
        // Reading the cells belongs inside the block too, since an enumeration from the test
        // thread would be reported.
        queue->synchronouslyDispatchBlock([&] {
            matrix->setObject(QStringLiteral("a"), 1, 1);
            matrix->setObject(QStringLiteral("b"), 1, 2);
            matrix->shiftRowOffset(1, 0);
            EXPECT_EQ(cellsOf(*matrix), QStringLiteral("2,1=a 2,2=b"));
        });
    });
    EXPECT_TRUE(reports.isEmpty()) << reports.constData();
    // Its mutability is asked on its queue, from any thread.
    EXPECT_TRUE(matrix->isMutable());

    struct Case
    {
        const char *name;
        std::function<void()> action;
    };
    // The actions run in this order on one shared matrix from the test thread; the removal names
    // the cell that the store before it names.
    const Case cases[] = {
        {"read", [&] { matrix->objectAtRow(2, 1); }},
        {"store", [&] { matrix->setObject(QStringLiteral("c"), 3, 3); }},
        {"remove", [&] { matrix->removeObjectAtRow(3, 3); }},
        {"enumerate", [&] { cellsOf(*matrix); }},
        {"move", [&] { matrix->insertColumnsAtIndex(0, 1); }},
    };
    for (const Case &c : cases) {
        reports = reportsOf(c.action);
        EXPECT_TRUE(reports.contains(offQueue)) << c.name << ": " << reports.constData();
    }

    // A matrix made without a queue is off its queue everywhere.
    Matrix unbound;
    reports = reportsOf([&] { unbound.setObject(QStringLiteral("x"), 0, 0); });
    EXPECT_TRUE(reports.contains(offQueue)) << reports.constData();
    EXPECT_EQ(unbound.count(), 1u) << "the operation goes on";
}

} // namespace
