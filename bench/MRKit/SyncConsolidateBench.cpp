// The sync session's consolidation of N items a side (goal: 10k a side in 100 ms), beside a plain
// implementation of the same decisions over hash tables in the same run. Two thirds of the items
// are on both sides (unchanged, equal, newer on either side), the rest on one side only, half of
// those known to the journal.

#include "HVQueue.h"
#include "HVSyncAbstractClient.h"
#include "HVSyncChange.h"
#include "HVSyncMetadata.h"
#include "HVSyncSession.h"

#include "PlainComparison.h"

#include <QHash>
#include <QSet>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// A side that hands over the items it was given.
class PreparedSide : public HVSyncAbstractClient
{
public:
    // Calls back before it returns, so nothing is left pending on this side once the session has
    // asked for its items.
    void metadataItemsForSynchronization(const ItemsCompletion &completion) override { completion(items, {}); }
    Items items;
    // The same items as signature and seconds, which is what the plain reference reads. addItem
    // fills both members together, so the session and the reference decide over equal data.
    QHash<QString, double> dates;
};

// Decides nothing itself: the benchmark runs the session's steps by hand.
class IdleCoordinator : public HVSyncStoreCoordinator
{
public:
    // Answers at once with a null journal; the benchmark puts the journal records on the session's
    // queue itself.
    void retreiveJournalForSyncSession(HVSyncSession *, const JournalCompletion &block) override { block(nullptr); }
    void syncSessionStoreJournal(HVSyncSession *, const std::shared_ptr<HVSyncJournal> &, bool, const StoreCompletion &block) override
    {
        block();
    }
    void syncSessionCommitChange(HVSyncSession *, const std::shared_ptr<HVSyncChange> &, const CommitCompletion &block) override
    {
        block({});
    }
};

// Seconds of the last transaction, for the session and the plain reference alike. Item dates of 10
// and 20 lie before it, those from 2000 up after it.
constexpr double last = 1000;

// The signature has to be new to the side: a repeated one would append a second item but overwrite
// its date in the table, and the two views of the side would no longer match.
void addItem(const std::shared_ptr<PreparedSide> &side, const QString &signature, double seconds)
{
    auto item = std::make_shared<HVSyncMetadata>();
    item->configureForAwake([&] {
        item->setSignature(signature);
        item->setModificationDate(platform::Date(seconds));
        // Weak because the side's list holds the item: a strong pointer back would form a cycle
        // that keeps both alive.
        item->setSource(std::weak_ptr<HVSyncDataSource>(side));
        item->setPath(signature);
    });
    side->items.append(item);
    side->dates.insert(signature, seconds);
}

// The same decisions (both ways, deletions carried both ways) over plain tables.
int plainConsolidate(const QHash<QString, double> &left, const QHash<QString, double> &right, const QSet<QString> &journal)
{
    // Holds one entry per distinct signature. The reserved size is the upper bound, reached when
    // the sides share nothing, so the table need not grow while it is timed.
    QHash<QString, QString> codes;
    codes.reserve(left.size() + right.size());
    // Compares whole seconds: of 10.2 and 10.9 neither is earlier, while 10.9 is earlier than
    // 11.0.
    const auto earlier = [](double a, double b) { return std::floor(a) < std::floor(b); };
    for (auto l = left.cbegin(); l != left.cend(); ++l) {
        const auto r = right.constFind(l.key());
        if (r != right.cend()) {
            // Has to be asked first: 10 and 20 are ten seconds apart, yet both precede 1000, so
            // the pair counts as unchanged. Asked after the others, it would pass for newer on the
            // right.
            if (earlier(l.value(), last) && earlier(r.value(), last))
                codes.insert(l.key(), QStringLiteral("(EE0)"));
            else if (std::fabs(l.value() - r.value()) < 1)
                codes.insert(l.key(), QStringLiteral("(EEE)"));
            else if (earlier(r.value(), l.value()))
                codes.insert(l.key(), QStringLiteral("(EES)"));
            else
                codes.insert(l.key(), QStringLiteral("(EET)"));
        } else {
            // Without a partner on the right, the journal decides: a known signature was deleted
            // over there, an unknown one is new on the left.
            codes.insert(l.key(), journal.contains(l.key()) ? QStringLiteral("(ED)") : QStringLiteral("(EV)"));
        }
    }
    // Signatures on both sides were settled in the first pass, so this one adds those found on the
    // right alone.
    for (auto r = right.cbegin(); r != right.cend(); ++r)
        if (!left.contains(r.key()))
            codes.insert(r.key(), journal.contains(r.key()) ? QStringLiteral("(DE)") : QStringLiteral("(VE)"));
    return int(codes.size());
}

void BM_SyncConsolidate(benchmark::State &state)
{
    const int count = int(state.range(0));
    const auto left = std::make_shared<PreparedSide>();
    const auto right = std::make_shared<PreparedSide>();
    const auto session = std::make_shared<HVSyncSession>();
    session->configureForAwake([&] {
        session->setIdentifier(QStringLiteral("bench"));
        session->setPolicy(HVSyncSessionPolicyBothWays);
        session->setDeleteRule(HVSyncSessionDeleteRuleBothWays);
        session->setLeftDataSource(left);
        session->setRightDataSource(right);
        session->setCommitDelegate(std::make_shared<IdleCoordinator>());
    });
    QSet<QString> journal;
    // Two thirds of each side's items are on both sides, a third on that side only.
    for (int i = 0; i < count; ++i) {
        if (i % 3 != 2) {
            const QString shared = QStringLiteral("shared-%1").arg(i);
            // Kind 0 gives 10 and 20, both before the last transaction; kind 1 gives 2000 twice,
            // equal; kind 2 makes the left newer with 2050, kind 3 the right. As 3 and 4 share no
            // factor, each kind comes up twice in twelve steps.
            const int kind = i % 4;
            addItem(left, shared, kind == 0 ? 10 : 2000 + (kind == 2 ? 50 : 0));
            addItem(right, shared, kind == 0 ? 20 : 2000 + (kind == 3 ? 50 : 0));
        } else {
            addItem(left, QStringLiteral("left-%1").arg(i), 3000);
            addItem(right, QStringLiteral("right-%1").arg(i), 3000);
            // Takes every second one-sided step: i = 2, 5, 8 gives i / 3 = 0, 1, 2, so the journal
            // knows the items of 2 and 8 but not those of 5.
            if ((i / 3) % 2 == 0) {
                journal.insert(QStringLiteral("left-%1").arg(i));
                journal.insert(QStringLiteral("right-%1").arg(i));
            }
        }
    }
    // Must be the same moment the plain reference compares with, or the two would sort the shared
    // items differently.
    session->test_resetLastTransactionDate(platform::Date(last));
    for (const QString &signature : journal) {
        auto record = std::make_shared<HVSyncChange>();
        record->configureForAwake([&] {
            record->setScope(HVSyncChangeScopeJournal);
            record->setTransactionDate(platform::Date(5));
            record->setType(HVSyncOperationInsert);
            record->setSignature(signature);
        });
        session->changesJournalQueue()->addItem(record);
    }
    std::vector<double> times;
    std::vector<double> plainTimes;
    for (auto _ : state) {
        state.PauseTiming();
        // Collecting is preparation and stays outside both clocks; the consolidation below works
        // on what it gathered.
        session->collect([] {});
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        session->consolidate([] {});
        times.push_back(plaincomparison::secondsSince(start));
        state.PauseTiming();
        // Read before the reset, so that it counts the outcome of the consolidation just timed.
        const std::size_t scheduled = session->changesScheduleQueue()->count();
        session->reset();
        start = std::chrono::steady_clock::now();
        // Runs while the library's clock is paused, so its cost shows up in plainTimes alone.
        const int decided = plainConsolidate(left->dates, right->dates, journal);
        plainTimes.push_back(plaincomparison::secondsSince(start));
        // Both numbers should be the count of distinct signatures. For 1000 items a side that is
        // 667 shared, 333 left and 333 right, 1333 in all.
        if (std::size_t(decided) != scheduled)
            state.SkipWithError("the session and the reference decided a different number of items");
        state.ResumeTiming();
    }
    state.counters["itemsPerSide"] = left->items.size();
    plaincomparison::reportMedians(state, times, plainTimes);
    session->dispose();
    left->dispose();
    right->dispose();
}
BENCHMARK(BM_SyncConsolidate)->Arg(1000)->Arg(10000)->Iterations(9)->Unit(benchmark::kMillisecond);

} // namespace
