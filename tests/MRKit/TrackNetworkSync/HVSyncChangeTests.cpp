/*
 * Checks what a sync change derives from its items, what it reports when set up wrongly, and how
 * changes and journals are stored and copied. The fixture supplies two in-memory sides and items
 * belonging to them; a change is filled inside its configuring block and its derived values are
 * read afterwards. Failed checks are seen only as text on standard error, so a capture is opened
 * before the configuring call. The last test compares the trace log byte by byte and resets the
 * log file around each comparison.
 */
#include "SyncTestSupport.h"

#include "Bundle+HVKitAdditions.h"
#include "HVSyncJournalLog.h"

#include "OutputCapture.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

// Named after the file: unity builds put several test files into one translation unit.
namespace HVSyncChangeTests {

using namespace synctest;

// A file that cannot be opened reads as empty bytes, so a test that needs to know the file is gone
// has to ask for its existence.
QByteArray logBytes()
{
    QFile file(HVSyncJournalLogPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Items and changes are given their sides as weak pointers, so the fixture's two members are what
// keeps the sides alive during a test.
class SyncChangeTest : public ::testing::Test
{
public:
    void TearDown() override
    {
        left->dispose();
        right->dispose();
    }

    HVSyncMetadataPtr item(const std::shared_ptr<MemorySide> &side, const QString &signature, platform::Date date)
    {
        auto made = std::make_shared<HVSyncMetadata>();
        // The block captures by reference and fills the item before it is returned.
        made->configureForAwake([&] {
            made->setSignature(signature);
            made->setModificationDate(date);
            made->setSource(std::weak_ptr<HVSyncDataSource>(side));
            made->setPath(QStringLiteral("memory://") + signature);
        });
        return made;
    }

    std::shared_ptr<MemorySide> left = std::make_shared<MemorySide>();
    std::shared_ptr<MemorySide> right = std::make_shared<MemorySide>();
};

// A session change takes its signature from its items and the later of their dates.
TEST_F(SyncChangeTest, ASessionChangeTakesSignatureAndLaterDateFromItsItems)
{
    const auto L = item(left, QStringLiteral("k"), at(0));
    const auto R = item(right, QStringLiteral("k"), at(5));
    struct Case
    {
        const char *name;
        HVSyncMetadataPtr source;
        HVSyncMetadataPtr target;
        platform::Date date;
    };
    // With dates 0 and 5 the result is 5 whichever item is the source, so position does not
    // decide. With one item its own date counts, even when that is 0.
    for (const Case &c : {Case{"both", L, R, at(5)}, Case{"both, source newer", R, L, at(5)},
                          Case{"only the target", nullptr, R, at(5)}, Case{"only the source", L, nullptr, at(0)}}) {
        SCOPED_TRACE(c.name);
        auto change = std::make_shared<HVSyncChange>();
        OutputCapture capture;
        change->configureForAwake([&] {
            change->setType(HVSyncOperationUpdate);
            change->setSourceItem(c.source);
            change->setTargetItem(c.target);
            // Each client has to be the side its item came from, or the change reports a failed
            // check. In the swapped case the source client is therefore the right side; a missing
            // item falls back to left for the source and right for the target.
            const auto sourceSide = c.source ? c.source->source() : HVSyncDataSourcePtr(left);
            change->setSourceClient(sourceSide);
            change->setTargetClient(c.target ? c.target->source() : HVSyncDataSourcePtr(right));
        });
        EXPECT_FALSE(capture.standardError().contains("#ensure failed"));
        EXPECT_EQ(change->signature(), QStringLiteral("k"));
        EXPECT_EQ(change->transactionDate(), c.date);
    }
}

TEST_F(SyncChangeTest, AChangeWithoutItemsOrWithForeignItemsIsReported)
{
    auto empty = std::make_shared<HVSyncChange>();
    OutputCapture capture;
    // The empty block sets nothing, so the reports come from the checks that configuring itself
    // makes.
    empty->configureForAwake([] {});
    const QByteArray errors = capture.standardError();
    EXPECT_TRUE(empty->signature().isNull());
    // No item, and no clients.
    EXPECT_GE(errors.count("#ensure failed"), 2) << errors.toStdString();

    // An item reported by the other side than the change says.
    auto crossed = std::make_shared<HVSyncChange>();
    // A capture of its own, so that the reports about the empty change cannot satisfy the
    // expectation below.
    OutputCapture second;
    crossed->configureForAwake([&] {
        // The item comes from the right side while the source client is the left one. Both clients
        // are set, so a missing client cannot be the cause of the report.
        crossed->setSourceItem(item(right, QStringLiteral("a"), at(0)));
        crossed->setSourceClient(std::weak_ptr<HVSyncDataSource>(left));
        crossed->setTargetClient(std::weak_ptr<HVSyncDataSource>(right));
    });
    EXPECT_TRUE(second.standardError().contains("#ensure failed")) << "the source item belongs to the other side";
}

// The journal's stored form, both ways.
TEST_F(SyncChangeTest, JournalRecordsRoundTripThroughTheirDictionaryForm)
{
    // A quarter of a second shows that fractions survive as text, and 0.25 is exact in binary, so
    // the dates can be compared for equality after the round trip.
    const auto L = item(left, QStringLiteral("route-1"), at(0.25));
    auto change = std::make_shared<HVSyncChange>();
    change->configureForAwake([&] {
        change->setType(HVSyncOperationUpdate);
        change->setDebugCase(QStringLiteral("(EES)"));
        change->setSourceItem(L);
        change->setSourceClient(std::weak_ptr<HVSyncDataSource>(left));
        change->setTargetClient(std::weak_ptr<HVSyncDataSource>(right));
    });
    const auto record = change->asJournalRecord();
    EXPECT_EQ(record->scope(), HVSyncChangeScopeJournal);
    const QVariantMap dictionary = record->asDictionary();
    // The whole map is compared, so an additional key, such as one for the items or clients, would
    // fail here too.
    EXPECT_EQ(dictionary, (QVariantMap{{QStringLiteral("transactionDate"), QStringLiteral("2024-05-01T10:00:00.25Z")},
                                       {QStringLiteral("type"), QStringLiteral("update")},
                                       {QStringLiteral("debugCase"), QStringLiteral("(EES)")},
                                       {QStringLiteral("signature"), QStringLiteral("route-1")}}));
    const auto back = HVSyncChange::createFromDictionary(dictionary);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->transactionDate(), at(0.25));
    EXPECT_EQ(back->type(), HVSyncOperationUpdate);
    EXPECT_EQ(back->debugCase(), QStringLiteral("(EES)"));
    EXPECT_EQ(back->signature(), QStringLiteral("route-1"));

    OutputCapture capture;
    // An unknown type name still gives a change, with the undefined type, whereas a date that is
    // missing or unreadable rejects the whole record.
    QVariantMap unknownType = dictionary;
    unknownType.insert(QStringLiteral("type"), QStringLiteral("merge"));
    const auto unknown = HVSyncChange::createFromDictionary(unknownType);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->type(), HVSyncOperationUndefined);
    QVariantMap undated = dictionary;
    undated.remove(QStringLiteral("transactionDate"));
    EXPECT_FALSE(HVSyncChange::createFromDictionary(undated));
    // The key is back but its text is no date, which must end the same way as having no key.
    undated.insert(QStringLiteral("transactionDate"), QStringLiteral("yesterday"));
    EXPECT_FALSE(HVSyncChange::createFromDictionary(undated));

    for (unsigned type : {1u, 2u, 3u, 4u})
        EXPECT_EQ(HVSyncChange::typeForName(HVSyncChange::nameForType(type)), type);
    EXPECT_TRUE(HVSyncChange::nameForType(0).isNull());
}

TEST_F(SyncChangeTest, AJournalCopiesEveryKeyOfTheStoredOne)
{
    auto stored = HVCache::cache();
    stored->setValueForKey(QStringLiteral("a-sync-b"), QStringLiteral("peers"));
    stored->setValueForKey(QVariantList{QVariantMap{{QStringLiteral("signature"), QStringLiteral("s")}}},
                           QStringLiteral("journal"));
    const auto journal = HVSyncJournal::journalWithJournal(stored);
    EXPECT_EQ(journal->asDictionary(), stored->asDictionary());
    // Writing to the copy after the comparison shows that the two do not share their values.
    journal->setValueForKey(QStringLiteral("changed"), QStringLiteral("peers"));
    EXPECT_EQ(stored->valueForKey(QStringLiteral("peers")).toString(), QStringLiteral("a-sync-b"));
    // Without a stored journal the result is an empty journal, not null.
    EXPECT_EQ(HVSyncJournal::journalWithJournal(nullptr)->count(), 0u);
}

// The trace file's exact bytes.
TEST(SyncJournalLog, GroupsAndTraceEntriesAreAppendedAsTheyStand)
{
    EXPECT_EQ(QFileInfo(HVSyncJournalLogPath()).fileName(), QStringLiteral("HVSyncJournal.txt"));
    EXPECT_EQ(QFileInfo(HVSyncJournalLogPath()).absolutePath(),
              QFileInfo(HVKitAdditions::applicationCacheFolder()).absoluteFilePath());
    HVSyncJournalLogReset();
    // Resetting removes the file rather than emptying it.
    EXPECT_FALSE(QFileInfo::exists(HVSyncJournalLogPath()));
    HVSyncJournalLogGroup([] { HVSyncJournalLog(QStringLiteral("x")); });
    // A group is a line of 26 dashes and a blank line, then the entries, then the dashes again
    // followed by two blank lines.
    const QByteArray dashes(26, '-');
    EXPECT_EQ(logBytes(), dashes + "\n\nx\n" + dashes + "\n\n\n");

    HVSyncJournalLogReset();
    // The class name is used twice, in the brackets and as the source file's name before the
    // number. The message follows on its own line in UTF-8, where the accented letter takes the
    // two bytes C3 A9.
    _HVSyncJournalTraceLog(QStringLiteral("HVSyncSession"), QStringLiteral("synchronize:"), 844, QStringLiteral("self <é>"));
    HVSyncJournalLog(QStringLiteral("next"));
    EXPECT_EQ(logBytes(), QByteArray("[HVSyncSession synchronize:] HVSyncSession.m:844\nself <\xC3\xA9>\nnext\n"));
    HVSyncJournalLogReset();
    // The second reset finds no file and has to cope with that.
    HVSyncJournalLogReset();
}

} // namespace HVSyncChangeTests
