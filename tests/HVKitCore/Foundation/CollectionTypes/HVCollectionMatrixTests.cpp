/*
 * A matrix whose cells hold sets of objects is checked together with its tally of how many cells
 * hold each object. countOfObject() gives that tally for one object and count() the sum over all
 * of them. Cells change through adding and removing, but also when the matrix is shifted,
 * normalised or copied, and the tally has to match the cells after each of these. Misuse is
 * reported on standard error, which reportsOf() collects while it runs a block.
 */
#include "HVCollectionMatrix.h"

#include "OutputCapture.h"

#include <gtest/gtest.h>

namespace {

using Matrix = HVCollectionMatrix<QVariant>;

using outputcapture::reportsOf;

// A null cell gives an empty set of names, so tests that care about a cleared cell compare it with
// nullptr instead.
QSet<QString> namesIn(const Matrix::SetPtr &cell)
{
    QSet<QString> names;
    if (cell)
        for (const QVariant &object : *cell)
            names.insert(object.toString());
    return names;
}

TEST(HVCollectionMatrix, CellsHoldSetsAndObjectsAreCountedPerCell)
{
    auto matrix = Matrix::matrix();
    EXPECT_EQ(matrix->dispatchQueue(), TBDispatchQueue::mainQueue());
    matrix->addObject(QStringLiteral("o"), 1, 2);
    matrix->addObject(QStringLiteral("o"), 1, 2);
    EXPECT_EQ(matrix->countOfObject("o"), 1u) << "the same object twice in one cell counts once";
    EXPECT_EQ(matrix->count(), 1u);

    // The set is held across the next change to the same cell, so the check below shows that
    // adding "p" stored a new set and left this one as it was.
    const Matrix::SetPtr before = matrix->objectsAtRow(1, 2);
    matrix->addObject(QStringLiteral("p"), 1, 2);
    matrix->addObject(QStringLiteral("o"), 3, 0);
    EXPECT_EQ(namesIn(before), QSet<QString>{"o"}) << "a set handed out never changes";
    EXPECT_EQ(namesIn(matrix->objectsAtRow(1, 2)), (QSet<QString>{"o", "p"}));
    EXPECT_EQ(matrix->countOfObject("o"), 2u);
    EXPECT_EQ(matrix->count(), 3u) << "an object in two cells counts twice";
    EXPECT_TRUE(matrix->containsObject("p"));
    EXPECT_FALSE(matrix->containsObject("q"));
    EXPECT_EQ(matrix->objectsAtRow(9, 9), nullptr);

    // A cell that does not hold the object is left alone.
    matrix->removeObject(QStringLiteral("p"), 3, 0);
    matrix->removeObject(QStringLiteral("p"), 7, 7);
    EXPECT_EQ(matrix->countOfObject("p"), 1u);

    // Without a position the object is taken out of every cell. (3, 0) held nothing else and
    // becomes null, while (1, 2) keeps "p".
    matrix->removeObject(QStringLiteral("o"));
    EXPECT_EQ(matrix->countOfObject("o"), 0u);
    EXPECT_EQ(matrix->objectsAtRow(3, 0), nullptr) << "a cell left empty is cleared";
    EXPECT_EQ(namesIn(matrix->objectsAtRow(1, 2)), QSet<QString>{"p"});
    EXPECT_EQ(matrix->count(), 1u);

    matrix->removeObject(QStringLiteral("p"), 1, 2);
    EXPECT_EQ(matrix->objectsAtRow(1, 2), nullptr);
    EXPECT_EQ(matrix->count(), 0u);
    // Once the last object is gone the matrix covers no rows, so its row range is void again.
    EXPECT_EQ(matrix->rowIndexRange(), HVRangeVoid);

    matrix->addObject(QStringLiteral("r"), 0, 0);
    matrix->removeAllObjects();
    EXPECT_EQ(matrix->countOfObject("r"), 0u);
    EXPECT_EQ(matrix->count(), 0u);
}

// The base matrix moves and copies cells by storing them again; the counts follow.
TEST(HVCollectionMatrix, CountsSurviveMovesAndCopies)
{
    auto matrix = Matrix::matrix();
    matrix->addObject(QStringLiteral("o"), 4, 4);
    matrix->addObject(QStringLiteral("o"), 5, 6);
    matrix->addObject(QStringLiteral("p"), 5, 6);

    // The lowest used row and column, both 4, move to 0, so (4, 4) becomes (0, 0) and (5, 6)
    // becomes (1, 2). The count stays at 3: "o" in two cells and "p" in one.
    matrix->normalize();
    EXPECT_EQ(namesIn(matrix->objectsAtRow(0, 0)), QSet<QString>{"o"});
    EXPECT_EQ(namesIn(matrix->objectsAtRow(1, 2)), (QSet<QString>{"o", "p"}));
    EXPECT_EQ(matrix->countOfObject("o"), 2u);
    EXPECT_EQ(matrix->count(), 3u);

    matrix->insertRowsAtIndex(0, 3);
    EXPECT_TRUE(matrix->containsObject("p"));
    EXPECT_EQ(matrix->countOfObject("o"), 2u);

    auto copy = std::dynamic_pointer_cast<Matrix>(matrix->copyWithZone());
    ASSERT_TRUE(copy) << "a copy is a matrix of the same class";
    EXPECT_EQ(copy->className(), QStringLiteral("HVCollectionMatrix"));
    EXPECT_EQ(copy->countOfObject("o"), 2u);
    EXPECT_EQ(copy->count(), 3u);
    // The copy keeps its own cells and tally, so emptying it of "o" must not change the original.
    copy->removeObject(QStringLiteral("o"));
    EXPECT_EQ(matrix->countOfObject("o"), 2u);

    // Objects that land in one cell: the later set replaces the earlier, and the counts say so.
    const QByteArray reports = reportsOf([&] { matrix->shiftRowOffset(-100, -100); });
    // The large negative shift brings both cells to (0, 0). The set with "o" and "p" replaces the
    // one with "o" alone, so 2 of the 3 counted entries are left, and the difference is reported.
    EXPECT_TRUE(reports.contains("self.count == iterationMatrix.count (2 == 3)")) << reports.constData();
    EXPECT_EQ(namesIn(matrix->objectsAtRow(0, 0)), (QSet<QString>{"o", "p"}));
    EXPECT_EQ(matrix->countOfObject("o"), 1u);
    EXPECT_EQ(matrix->count(), 2u);
}

// update() reports when it is entered while the flag from another update is set, but it runs its
// block anyway. The inner call clears the flag as it ends, although the outer block is still
// running.
TEST(HVCollectionMatrix, NestedUpdatesAreReportedAndRunAllTheSame)
{
    auto matrix = Matrix::matrix();
    QStringList ran;
    QByteArray reports = reportsOf([&] {
        matrix->update([&] {
            ran << "outer";
            matrix->update([&] { ran << "inner"; });
            // The inner update cleared the flag, so this one is not reported.
            matrix->update([&] { ran << "second"; });
        });
    });
    EXPECT_EQ(ran, (QStringList{"outer", "inner", "second"}));
    EXPECT_EQ(reports.count("#ensure failed for !(_duringUpdate)"), 1) << reports.constData();

    // A plain update after the nested ones gives no report, so the flag was not left set.
    reports = reportsOf([&] { matrix->update([] {}); });
    EXPECT_TRUE(reports.isEmpty()) << reports.constData();
}

// An invalid QVariant stands for nil. Adding it is reported and stores nothing, and asking for it
// is reported and answers false.
TEST(HVCollectionMatrix, NilObjectsAreReported)
{
    auto matrix = Matrix::matrix();
    QByteArray reports = reportsOf([&] { matrix->addObject(QVariant(), 0, 0); });
    EXPECT_TRUE(reports.contains("#ensure failed for object != nil")) << reports.constData();
    EXPECT_EQ(matrix->count(), 0u);
    reports = reportsOf([&] { EXPECT_FALSE(matrix->containsObject(QVariant())); });
    EXPECT_TRUE(reports.contains("#ensure failed for object != nil")) << reports.constData();
}

} // namespace
