/*
 * Provokes one failed expectation after another in the range, map table, mapping, dictionary,
 * index path and array helpers and compares the text each writes to standard error. The calls are
 * expected to return after the report, so a table of small lambdas can be run in one loop. Each
 * lambda builds its own objects, which keeps the cases independent of their order.
 */
#include "Array+HVKitAdditions.h"
#include "HVCollectionDictionary.h"
#include "HVMapTable.h"
#include "HVMapping.h"
#include "HVRange.h"
#include "IndexPath+TBExtensions.h"

#include "OutputCapture.h"

#include <gtest/gtest.h>

namespace {

// Failed expectations of the collections are reported through the assertion hook and the
// operation goes on; each case names the report it must write.
TEST(CollectionReports, BrokenExpectationsAreReported)
{
    // The message is a fragment that has to occur somewhere in the output, not the whole report;
    // the name only labels a failure.
    struct Case
    {
        const char *name;
        std::function<void()> action;
        QString message;
    };
    const Case cases[] = {
        {"range of NSNotFound", [] { HVMakeRangeWithAbsolute(NSNotFound, 2); },
         "#ensure failed for a != NSNotFound && b != NSNotFound"},
        {"shift past the end", [] { HVMakeRangeWithShift({0, 2}, 2); }, "#ensure failed for lshift < old.length"},
        {"undefined direction", [] {
             int calls = 0;
             // The first call stores 5 as the direction, and any later call stores 2, so the
             // undefined value is given just once.
             NSRangeBinarySearchIndex({0, 4}, [&](std::size_t, NSRangeBinarySearchDirection *d) { *d = calls++ ? 2 : 5; });
         }, "undefined NSRangeBinarySearchDirection"},
        {"map table changed while enumerating", [] {
             auto table = HVMapTable<int, int>::mapTable();
             table->setObjectForKeyedSubscript(1, 1);
             // The table is emptied from within its own enumeration. The 1 in the expected text is
             // the enumeration still open at that moment.
             table->enumerateWithBlock([&](const int &, const int &) { table->removeAllObjects(); });
         }, "_enumeratingStack == 0 (1 == 0)"},
        {"nil object for a key", [] {
             HVCollectionDictionary<QString, std::shared_ptr<int>> dictionary;
             dictionary.addObject(nullptr, "k");
         }, "#ensure failed for parameter object != nil"},
        {"immutable mapping changed", [] {
             auto mapping = HVMapping::mapping();
             mapping->setImmutable(true);
             mapping->insertLeftValue(1, 2);
         }, "#ensure failed for !(self.isImmutable)"},
        {"left key re-paired", [] {
             auto mapping = HVMapping::mapping();
             mapping->insertLeftValue(1, 2);
             mapping->insertLeftValue(1, 3);
         }, "#ensure failed for [self valueForLeftKey:leftKey] == nil"},
        {"missing nil mapping", [] { HVMapping::mapping()->valueForLeftKey(QVariant()); }, "missing nil mapping for left"},
        {"index path position", [] { TBExtensions::indexPathWithIndex({1}, 3, 4); },
         "#ensure failed for position < self.length"},
        {"negative index", [] { TBExtensions::indexPathByAddingOffset({1}, -3, 0); }, "#ensure failed for !(newOffset < 0)"},
        {"statistics of non-numbers", [] { HVKitAdditions::avgDoubleValue(QList<QVariant>{1, QStringLiteral("x")}); },
         "#ensure failed for [self containsOnlyKindOfClass:[NSNumber class]]"},
        {"minimum without a mapping", [] { HVKitAdditions::indexOfMinimumUsingMapping<int>({1}, {}); },
         "#ensure failed for mapping != nil"},
    };
    for (const Case &c : cases) {
        // Created anew in each pass, so the report of an earlier case cannot satisfy a later one.
        OutputCapture capture;
        c.action();
        const QByteArray written = capture.standardError();
        EXPECT_TRUE(written.contains(c.message.toUtf8())) << c.name << ": " << written.toStdString();
        EXPECT_TRUE(written.contains("##BREAK HERE")) << c.name;
    }
}

// Looks up an invalid QVariant, for which no pair was set: the result is invalid as well, and the
// lookup is traced twice besides being reported.
TEST(CollectionReports, MissingNilMappingWritesTwoTraceLines)
{
    auto mapping = HVMapping::mapping();
    OutputCapture capture;
    EXPECT_FALSE(mapping->valueForRightKey(QVariant()).isValid());
    // Both streams are joined, so the count of two holds whichever of them a trace line goes to.
    const QByteArray written = capture.standardError() + capture.standardOutput();
    EXPECT_EQ(written.count("#Trace: [HVMapping valueForRightKey]"), 2) << written.toStdString();
    EXPECT_TRUE(written.contains("missing nil mapping for right"));
}

} // namespace
