/*
 * Drives HVSyncSession against two in-memory sides and an in-memory coordinator, comparing the
 * codes it assigns to signatures, the dates left on each side and the journal it stores. A test
 * sets dates on the sides, calls make(), may seed a journal, and then calls run(), which
 * synchronises once and hands back the error. The coordinator holds the stored journal, so a
 * second run, or a new session built over the same coordinator, starts from what the earlier one
 * left behind. Times are offsets in seconds through at(), and tests whose result depends on when a
 * run happens replace the wall clock.
 */
#include "SyncTestSupport.h"

#include "Date+ISO8601.h"
#include "HVQueue.h"
#include "HVSyncJournalLog.h"

#include "ManualClockScope.h"
#include "OutputCapture.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

// Named after the file: unity builds put several test files into one translation unit.
namespace HVSyncSessionTests {

using namespace synctest;

// Runs the session once; the memory sides and coordinator answer at once, so the run ends
// before synchronize() returns.
platform::Error run(const std::shared_ptr<HVSyncSession> &session)
{
    // The callback writes to these locals by reference, so it must fire before this function
    // returns. The count catches both a completion that never came and one that came twice;
    // without it a missing callback would look like success, because the result starts out as a
    // null error.
    int calls = 0;
    platform::Error result;
    session->synchronize([&](const platform::Error &error) {
        ++calls;
        result = error;
    });
    EXPECT_EQ(calls, 1);
    return result;
}

// Builds one journal entry in the stored layout, with the date as ISO 8601 text in UTC. The type
// and code are fixed to an insert, since the tests that use it need the signature to be known and
// not how it got there.
QVariantMap journalRecord(const QString &signature, platform::Date date)
{
    return {{QStringLiteral("transactionDate"), ISO8601::asUTCString(date)},
            {QStringLiteral("type"), QStringLiteral("insert")},
            {QStringLiteral("debugCase"), QStringLiteral("(EV)")},
            {QStringLiteral("signature"), signature}};
}

// Owns both sides, the coordinator and the session under test. Sides and coordinator exist from
// construction, but the session is null until make() is called, so a test can first choose policy
// and rule.
class SyncSessionTest : public ::testing::Test
{
public:
    void TearDown() override
    {
        // The session goes first because it works on the two sides. It may be null here: a test
        // that has disposed its own session resets the pointer to keep this from disposing it
        // again.
        if (session)
            session->dispose();
        left->dispose();
        right->dispose();
    }

    // Builds a session over the current sides and coordinator. Calling it again replaces the
    // pointer without disposing the old session, so tests that do so call dispose() beforehand. A
    // coordinator swapped in later is not seen by a session already made.
    void make(unsigned policy, unsigned deleteRule)
    {
        session = synctest::session(left, right, coordinator, policy, deleteRule);
    }

    // A journal from an earlier run of this machine that ended at `last` and synchronised the
    // given signatures.
    void seedJournal(platform::Date last, const QStringList &signatures)
    {
        // Needs make() to have run, because the last transaction date is filed under the session's
        // own system identifier. A date under another key would not stand for an earlier run of
        // this machine.
        auto journal = HVSyncJournal::journal();
        journal->setValueForKey(QStringLiteral("test-session"), QStringLiteral("identifier"));
        journal->setValueForKey(QVariantMap{{session->uniqueSystemIdentifier(), ISO8601::asUTCString(last)}},
                                QStringLiteral("lastTransactions"));
        // Records are dated an hour before the last transaction, so with `last` at 10:00:00 they
        // read 09:00:00. The last transaction date therefore comes from the map above and not from
        // a newer record.
        QVariantList records;
        for (const QString &signature : signatures)
            records.append(journalRecord(signature, last.addingTimeInterval(-3600)));
        journal->setValueForKey(records, QStringLiteral("journal"));
        coordinator->stored = journal;
    }

    // Tests may replace these members, but a session made before the change keeps the objects it
    // was given.
    std::shared_ptr<MemorySide> left = std::make_shared<MemorySide>();
    std::shared_ptr<MemorySide> right = std::make_shared<MemorySide>();
    std::shared_ptr<MemoryCoordinator> coordinator = std::make_shared<MemoryCoordinator>();
    std::shared_ptr<HVSyncSession> session;
};

// ---- The decision table: policy x delete rule x what the journal knows ----

struct DecisionRow
{
    // Plain numbers, not the named constants, so the table runs over 1 to 3 for the policy and 1
    // to 4 for the delete rule.
    unsigned policy;
    unsigned deleteRule;
    // Codes of: left newer, right newer, left only and known, left only and new, right only and
    // known, right only and new.
    const char *leftNewer;
    const char *rightNewer;
    const char *leftKnown;
    const char *leftNew;
    const char *rightKnown;
    const char *rightNew;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to name the failing row.
// Otherwise it would dump the bytes of the struct, which holds pointers and says nothing to a
// reader.
void PrintTo(const DecisionRow &row, std::ostream *out)
{
    *out << "policy " << row.policy << " rule " << row.deleteRule;
}

// Joins the fixture with a row parameter, so a TEST_P body can use make(), seedJournal() and the
// sides as the plain tests do.
class SyncDecisionTableTest : public SyncSessionTest, public ::testing::WithParamInterface<DecisionRow>
{
};

TEST_P(SyncDecisionTableTest, EverySignatureGetsTheCaseOfItsSidesDatesAndJournal)
{
    const DecisionRow &row = GetParam();
    // The session has to exist before the journal is seeded, as the seed asks it for its
    // identifier.
    make(row.policy, row.deleteRule);
    // T is 10:00:00; items without a side were synchronised before it.
    seedJournal(at(0), {QStringLiteral("both-old"), QStringLiteral("left-known"), QStringLiteral("right-known")});
    // Each signature sets up one situation against T. "both-old" differs by 50 seconds but lies
    // before T on both sides, so it counts as settled; "equal" is 0.7 seconds apart after T;
    // "left-newer" is 200 against 150 and "right-newer" 300 against 360. The last two of each side
    // are missing on the other, one in the journal and one not.
    left->dates = {{QStringLiteral("both-old"), at(-100)}, {QStringLiteral("equal"), at(100.2)},
                   {QStringLiteral("left-newer"), at(200)}, {QStringLiteral("right-newer"), at(300)},
                   {QStringLiteral("left-known"), at(-10)}, {QStringLiteral("left-new"), at(20)}};
    right->dates = {{QStringLiteral("both-old"), at(-50)}, {QStringLiteral("equal"), at(100.9)},
                    {QStringLiteral("left-newer"), at(150)}, {QStringLiteral("right-newer"), at(360)},
                    {QStringLiteral("right-known"), at(-10)}, {QStringLiteral("right-new"), at(20)}};

    EXPECT_TRUE(run(session).isNull());

    // The operation type that must go with each code. Codes ending in 0, and (EEE), change nothing
    // and are identities. The two codes with a colon are undone deletions, so they are inserts:
    // the item goes back to the side that lost it.
    const QMap<QString, unsigned> typeOfCode = {
        {QStringLiteral("(EE0)"), HVSyncOperationIdentity}, {QStringLiteral("(EEE)"), HVSyncOperationIdentity},
        {QStringLiteral("(EES)"), HVSyncOperationUpdate},   {QStringLiteral("(EES0)"), HVSyncOperationIdentity},
        {QStringLiteral("(EET)"), HVSyncOperationUpdate},   {QStringLiteral("(EET0)"), HVSyncOperationIdentity},
        {QStringLiteral("(ED)"), HVSyncOperationDelete},    {QStringLiteral("(ED:EV)"), HVSyncOperationInsert},
        {QStringLiteral("(ED0)"), HVSyncOperationIdentity}, {QStringLiteral("(EV)"), HVSyncOperationInsert},
        {QStringLiteral("(EV0)"), HVSyncOperationIdentity}, {QStringLiteral("(DE)"), HVSyncOperationDelete},
        {QStringLiteral("(DE:VE)"), HVSyncOperationInsert}, {QStringLiteral("(DE0)"), HVSyncOperationIdentity},
        {QStringLiteral("(VE)"), HVSyncOperationInsert},    {QStringLiteral("(VE0)"), HVSyncOperationIdentity},
    };
    // The first two entries are the same for all rows, since neither policy nor delete rule
    // matters when the sides agree or both are older than T. The other six come from the row.
    const QMap<QString, QString> expected = {
        {QStringLiteral("both-old"), QStringLiteral("(EE0)")},
        {QStringLiteral("equal"), QStringLiteral("(EEE)")},
        {QStringLiteral("left-newer"), QString::fromLatin1(row.leftNewer)},
        {QStringLiteral("right-newer"), QString::fromLatin1(row.rightNewer)},
        {QStringLiteral("left-known"), QString::fromLatin1(row.leftKnown)},
        {QStringLiteral("left-new"), QString::fromLatin1(row.leftNew)},
        {QStringLiteral("right-known"), QString::fromLatin1(row.rightKnown)},
        {QStringLiteral("right-new"), QString::fromLatin1(row.rightNew)},
    };
    // Comparing whole maps also fails when a signature got no code or an unexpected one turned up.
    EXPECT_EQ(coordinator->codes, expected);
    for (auto entry = expected.cbegin(); entry != expected.cend(); ++entry)
        EXPECT_EQ(coordinator->types.value(entry.key()), typeOfCode.value(entry.value())) << entry.key().toStdString();
    // Holds for every row: even the one-way policies carry the newer item and the new item of
    // their own direction.
    EXPECT_TRUE(coordinator->hasChanges);
}

// Three policies times four delete rules, with the codes in the field order of DecisionRow. A
// one-way policy also blocks deletions against its direction: under policy 1 and rule 1 the item
// known on the left gets (ED0), while the one known on the right is deleted with (DE). Rule 4 is
// the exception, as it restores both ways under each policy: row 1, 4 still has (DE:VE), an insert
// on the left.
INSTANTIATE_TEST_SUITE_P(
    PolicyAndDeleteRule, SyncDecisionTableTest,
    ::testing::Values(DecisionRow{1, 1, "(EES)", "(EET0)", "(ED0)", "(EV)", "(DE)", "(VE0)"},
                      DecisionRow{1, 2, "(EES)", "(EET0)", "(ED0)", "(EV)", "(DE0)", "(VE0)"},
                      DecisionRow{1, 3, "(EES)", "(EET0)", "(ED0)", "(EV)", "(DE)", "(VE0)"},
                      DecisionRow{1, 4, "(EES)", "(EET0)", "(ED:EV)", "(EV)", "(DE:VE)", "(VE0)"},
                      DecisionRow{2, 1, "(EES0)", "(EET)", "(ED)", "(EV0)", "(DE0)", "(VE)"},
                      DecisionRow{2, 2, "(EES0)", "(EET)", "(ED)", "(EV0)", "(DE0)", "(VE)"},
                      DecisionRow{2, 3, "(EES0)", "(EET)", "(ED0)", "(EV0)", "(DE0)", "(VE)"},
                      DecisionRow{2, 4, "(EES0)", "(EET)", "(ED:EV)", "(EV0)", "(DE:VE)", "(VE)"},
                      DecisionRow{3, 1, "(EES)", "(EET)", "(ED)", "(EV)", "(DE)", "(VE)"},
                      DecisionRow{3, 2, "(EES)", "(EET)", "(ED)", "(EV)", "(DE0)", "(VE)"},
                      DecisionRow{3, 3, "(EES)", "(EET)", "(ED0)", "(EV)", "(DE)", "(VE)"},
                      DecisionRow{3, 4, "(EES)", "(EET)", "(ED:EV)", "(EV)", "(DE:VE)", "(VE)"}));

// "Earlier" compares whole seconds, "equal" means less than a second apart, and a date in the
// same second as the last transaction is not earlier than it.
TEST_F(SyncSessionTest, DatesAreComparedInWholeSecondsAndWithinASecond)
{
    struct Case
    {
        double left;
        double right;
        const char *code;
    };
    // With T at 0, the pair 0.9 and 1.1 falls in different whole seconds but is 0.2 apart, so it
    // is equal, while 0.0 and 1.0 are a full second apart and the right is newer. The pair -0.5
    // and -3.0 is earlier than T on both sides, so its 2.5 seconds of difference do not matter.
    // For -0.4 and 0.3 the right date shares T's second, so the pair is not settled by age and is
    // found equal by its distance of 0.7.
    const QList<Case> cases = {
        {0.2, 0.9, "(EEE)"}, {0.9, 1.1, "(EEE)"}, {0.0, 1.0, "(EET)"}, {1.0, 0.0, "(EES)"},
        {-5.0, -2.0, "(EE0)"}, {-0.5, -3.0, "(EE0)"}, {-0.4, 0.3, "(EEE)"}, {-0.5, 2.0, "(EET)"},
    };
    make(HVSyncSessionPolicyBothWays, HVSyncSessionDeleteRuleBothWays);
    // No signatures are needed: each item exists on both sides, so the journal serves here just
    // for its last transaction date.
    seedJournal(at(0), {});
    // The row index is the signature, which lets all cases share a single run.
    for (int i = 0; i < cases.size(); ++i) {
        left->dates.insert(QString::number(i), at(cases[i].left));
        right->dates.insert(QString::number(i), at(cases[i].right));
    }
    run(session);
    for (int i = 0; i < cases.size(); ++i)
        EXPECT_EQ(coordinator->codes.value(QString::number(i)), QString::fromLatin1(cases[i].code))
            << cases[i].left << " " << cases[i].right;
}

TEST_F(SyncSessionTest, ARunCarriesEverythingAcrossStoresItsJournalAndTheNextRunIsQuiet)
{
    make(HVSyncSessionPolicyBothWays, HVSyncSessionDeleteRuleBothWays);
    // One item of each kind: "a" lives on the left, "c" on the right, and "b" on both with the
    // right newer by 48 seconds. There is no journal yet, so the lone items are new and get
    // copied, not deleted.
    left->dates = {{QStringLiteral("a"), at(1)}, {QStringLiteral("b"), at(2)}};
    right->dates = {{QStringLiteral("b"), at(50)}, {QStringLiteral("c"), at(3)}};
    QList<unsigned> commitModes;
    EXPECT_TRUE(run(session).isNull());

    const QMap<QString, platform::Date> both = {
        {QStringLiteral("a"), at(1)}, {QStringLiteral("b"), at(50)}, {QStringLiteral("c"), at(3)}};
    EXPECT_EQ(left->dates, both);
    EXPECT_EQ(right->dates, both);
    // The side was put into collect mode exactly once, and both sides must be back in the
    // undefined mode when the run has ended.
    EXPECT_EQ(left->modesSeen, QList<unsigned>{HVSyncDataSourceModeCollect});
    EXPECT_EQ(left->mode(), HVSyncDataSourceModeUndefined);
    EXPECT_EQ(right->mode(), HVSyncDataSourceModeUndefined);
    EXPECT_EQ(session->state(), HVSyncSessionStateReady);
    EXPECT_TRUE(coordinator->hasChanges);

    // An assertion and not an expectation, because the lines below dereference the stored journal.
    ASSERT_TRUE(coordinator->stored);
    const auto &journal = coordinator->stored;
    EXPECT_EQ(journal->valueForKey(QStringLiteral("identifier")).toString(), QStringLiteral("test-session"));
    EXPECT_EQ(journal->valueForKey(QStringLiteral("peers")).toString(),
              QStringLiteral("HVSyncAbstractClient-sync-HVSyncAbstractClient"));
    const QString last =
        journal->valueForKey(QStringLiteral("lastTransactions")).toMap().value(session->uniqueSystemIdentifier()).toString();
    // This test runs on the real clock, so the date itself is unknown; what is checked is that the
    // text parses.
    ASSERT_TRUE(ISO8601::dateFromUTCString(last)) << last.toStdString();
    const QVariantList records = journal->valueForKey(QStringLiteral("journal")).toList();
    ASSERT_EQ(records.size(), 3);
    QMap<QString, QVariantMap> bySignature;
    for (const QVariant &record : records)
        bySignature.insert(record.toMap().value(QStringLiteral("signature")).toString(), record.toMap());
    // The record carries the date of the newer side, 50 seconds past 10:00:00, and not the time of
    // the run.
    EXPECT_EQ(bySignature.value(QStringLiteral("b")),
              (QVariantMap{{QStringLiteral("transactionDate"), QStringLiteral("2024-05-01T10:00:50Z")},
                           {QStringLiteral("type"), QStringLiteral("update")},
                           {QStringLiteral("debugCase"), QStringLiteral("(EET)")},
                           {QStringLiteral("signature"), QStringLiteral("b")}}));
    EXPECT_EQ(bySignature.value(QStringLiteral("a")).value(QStringLiteral("type")), QStringLiteral("insert"));
    // The key is absent, not an empty list, when no change failed.
    EXPECT_FALSE(journal->valueForKey(QStringLiteral("pending")).isValid());

    // The sides now agree and their dates in 2024 lie before the first run's transaction date, so
    // each item is settled by age alone.
    coordinator->codes.clear();
    EXPECT_TRUE(run(session).isNull());
    for (const QString &code : coordinator->codes)
        EXPECT_EQ(code, QStringLiteral("(EE0)"));
    // Without this count the loop above would pass on an empty map.
    EXPECT_EQ(coordinator->codes.size(), 3);
    EXPECT_FALSE(coordinator->hasChanges) << "a run of identities tells the coordinator it changed nothing";
    // The journal is stored by the quiet run too, which moves the last transaction date forward.
    EXPECT_EQ(coordinator->stores, 2);
}

// A journal stored by one session object tells a new one, in a later run, which items were
// synchronised: an item missing on one side now is a deletion, carried or undone by the rule.
TEST_F(SyncSessionTest, ARestoredJournalReplaysDeletions)
{
    struct Case
    {
        unsigned rule;
        const char *code;
        bool leftKeeps;
        bool rightKeeps;
    };
    // In each case "x" was synchronised and then vanished from the right. Both ways removes it
    // from the left as well, restore puts it back on the right, and left to right leaves the sides
    // unequal, because a deletion on the right may not travel to the left.
    for (const Case &c : {Case{HVSyncSessionDeleteRuleBothWays, "(ED)", false, false},
                          Case{HVSyncSessionDeleteRuleRestore, "(ED:EV)", true, true},
                          Case{HVSyncSessionDeleteRuleLeftToRight, "(ED0)", true, false}}) {
        SCOPED_TRACE(c.code);
        // A fresh coordinator drops the journal of the previous case. With the old one, "x" and
        // "y" would be known and missing from the emptied right side, and the first run would take
        // them for deletions.
        coordinator = std::make_shared<MemoryCoordinator>();
        left->dates = {{QStringLiteral("x"), at(1)}, {QStringLiteral("y"), at(2)}};
        right->dates.clear();
        make(HVSyncSessionPolicyBothWays, c.rule);
        run(session);
        ASSERT_TRUE(right->dates.contains(QStringLiteral("x")));
        session->dispose();

        // The deletion happens between two sessions, so the second one can tell it from a new item
        // on the left just by the journal the coordinator kept.
        right->dates.remove(QStringLiteral("x"));
        coordinator->codes.clear();
        make(HVSyncSessionPolicyBothWays, c.rule);
        EXPECT_TRUE(run(session).isNull());
        EXPECT_EQ(coordinator->codes.value(QStringLiteral("x")), QString::fromLatin1(c.code));
        EXPECT_EQ(left->dates.contains(QStringLiteral("x")), c.leftKeeps);
        EXPECT_EQ(right->dates.contains(QStringLiteral("x")), c.rightKeeps);
        // "y" was not touched and must survive each rule on both sides.
        EXPECT_EQ(left->dates.value(QStringLiteral("y")), at(2));
        EXPECT_EQ(right->dates.value(QStringLiteral("y")), at(2));
        session->dispose();
    }
    // The last session is already disposed, so the pointer is cleared before TearDown looks at it.
    session.reset();
}

// A failed change stays out of the journal, the run reports it, and its signature is kept as
// pending: the next run, in this session or a new one, decides that item by its dates again
// although both sides are now older than the last transaction.
TEST_F(SyncSessionTest, AFailedChangeIsDecidedAgainByTheNextRun)
{
    // The run times decide what counts as older than the last transaction, so they are set by
    // hand. A double of this size steps by 256 nanoseconds, which is fine for the whole seconds
    // used here.
    ManualClockScope clock;
    const auto clockAt = [&](double seconds) {
        clock.clock->setWallNanoseconds(std::int64_t(at(seconds).timeIntervalSince1970() * 1e9));
    };
    clockAt(10);
    make(HVSyncSessionPolicyBothWays, HVSyncSessionDeleteRuleBothWays);
    left->dates = {{QStringLiteral("x"), at(1)}, {QStringLiteral("y"), at(1)}, {QStringLiteral("z"), at(1)}};
    right->dates = left->dates;
    // Gives all three items a record with code (EEE) and sets the last transaction date to 10.
    run(session);

    // Newer than the run at 10, so the run at 30 decides to update both, and both commits then
    // fail.
    left->dates.insert(QStringLiteral("x"), at(20));
    left->dates.insert(QStringLiteral("y"), at(20));
    clockAt(30);
    coordinator->failing = {QStringLiteral("x"), QStringLiteral("y")};
    coordinator->codes.clear();
    const platform::Error error = run(session);
    ASSERT_FALSE(error.isNull());
    EXPECT_EQ(error.domain(), QStringLiteral("MemoryCoordinator"));
    // The second failure is chained beneath the first.
    EXPECT_TRUE(error.userInfo().value(platform::Error::UnderlyingErrorKey).isValid());
    EXPECT_EQ(coordinator->codes.value(QStringLiteral("x")), QStringLiteral("(EES)"));
    EXPECT_EQ(right->dates.value(QStringLiteral("x")), at(1));
    EXPECT_EQ(coordinator->stores, 2) << "the journal is stored all the same";
    // Compared as a list, so the order counts as well as the content.
    EXPECT_EQ(coordinator->stored->valueForKey(QStringLiteral("pending")).toStringList(),
              (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    for (const QVariant &record : coordinator->stored->valueForKey(QStringLiteral("journal")).toList())
        if (record.toMap().value(QStringLiteral("signature")) != QStringLiteral("z")) {
            EXPECT_EQ(record.toMap().value(QStringLiteral("debugCase")), QStringLiteral("(EEE)"))
                << "the failed update left the earlier record";
        }

    // Both sides of x are now older than the last transaction; x is still decided by its dates.
    clockAt(40);
    // A run with failures still moves the date on to 30. By age alone the dates 20 and 1 of "x"
    // would now give (EE0), as they do for "z"; the pending entry is what keeps the update alive.
    EXPECT_EQ(session->lastTransactionDate(), at(30));
    coordinator->failing.clear();
    coordinator->codes.clear();
    // "y" is pending but no longer exists on either side. The run must drop it, or the pending
    // list checked below would never become empty.
    left->dates.remove(QStringLiteral("y"));
    right->dates.remove(QStringLiteral("y"));
    EXPECT_TRUE(run(session).isNull());
    EXPECT_EQ(coordinator->codes.value(QStringLiteral("x")), QStringLiteral("(EES)"));
    EXPECT_EQ(right->dates.value(QStringLiteral("x")), at(20));
    EXPECT_EQ(coordinator->codes.value(QStringLiteral("z")), QStringLiteral("(EE0)"));
    EXPECT_FALSE(coordinator->stored->valueForKey(QStringLiteral("pending")).isValid());

    // Failing twice keeps it pending; a new session over the stored journal takes it up.
    left->dates.insert(QStringLiteral("x"), at(45));
    coordinator->failing = {QStringLiteral("x")};
    clockAt(50);
    // Fails at 50, so by the run at 60 the left date 45 is older than the last transaction and
    // needs the pending entry. That run fails as well, and the entry has to outlast it.
    run(session);
    clockAt(60);
    coordinator->codes.clear();
    run(session);
    EXPECT_EQ(coordinator->codes.value(QStringLiteral("x")), QStringLiteral("(EES)"));
    session->dispose();
    clockAt(70);
    coordinator->failing.clear();
    coordinator->codes.clear();
    // Same coordinator, new session: the pending signature can reach it just through the stored
    // journal.
    make(HVSyncSessionPolicyBothWays, HVSyncSessionDeleteRuleBothWays);
    EXPECT_TRUE(run(session).isNull());
    EXPECT_EQ(coordinator->codes.value(QStringLiteral("x")), QStringLiteral("(EES)"));
    EXPECT_EQ(right->dates.value(QStringLiteral("x")), at(45));
}

// An item edited while a run commits, dated before the run ends, is a change for the next run:
// the run's transaction date is when it began, not when it ended.
TEST_F(SyncSessionTest, AnEditMadeWhileTheRunCommitsIsTakenByTheNextRun)
{
    ManualClockScope clock;
    const auto clockAt = [&](double seconds) {
        clock.clock->setWallNanoseconds(std::int64_t(at(seconds).timeIntervalSince1970() * 1e9));
    };
    clockAt(10);
    make(HVSyncSessionPolicyBothWays, HVSyncSessionDeleteRuleBothWays);
    left->dates = {{QStringLiteral("a"), at(1)}, {QStringLiteral("b"), at(1)}};
    right->dates = left->dates;
    run(session);

    left->dates.insert(QStringLiteral("a"), at(20));
    clockAt(30);
    // Called from within the commit, this moves the clock to 40 and edits "b" at 35, after the run
    // began at 30 and before it ends. The check on the signature ties the edit to the commit of
    // "a".
    coordinator->duringCommit = [&](const QString &signature) {
        if (signature != QStringLiteral("a"))
            return;
        clockAt(40);
        left->dates.insert(QStringLiteral("b"), at(35));
    };
    EXPECT_TRUE(run(session).isNull());
    EXPECT_EQ(right->dates.value(QStringLiteral("a")), at(20));
    // Had the run recorded its end at 40, the dates 35 and 1 of "b" would both be earlier than
    // that and the next run would skip the edit. With 30 recorded, 35 is later and gets carried.
    EXPECT_EQ(session->lastTransactionDate(), at(30));

    // Removed so that another commit of "a" cannot set the clock back to 40 during the next run.
    coordinator->duringCommit = nullptr;
    coordinator->codes.clear();
    clockAt(50);
    EXPECT_TRUE(run(session).isNull());
    EXPECT_EQ(right->dates.value(QStringLiteral("b")), at(35)) << "the edit made during the run was lost";
}

TEST_F(SyncSessionTest, ASideThatFailsStopsTheRunBeforeAnythingIsDecided)
{
    make(HVSyncSessionPolicyBothWays, HVSyncSessionDeleteRuleBothWays);
    left->dates = {{QStringLiteral("a"), at(1)}};
    // The left side has an item that would be copied, so an empty right side afterwards shows that
    // nothing was committed on half the information.
    right->failure = platform::Error::withDescription(QStringLiteral("Side"), 7, QStringLiteral("offline"));
    const platform::Date before = platform::Date::now();
    const platform::Error error = run(session);
    EXPECT_EQ(error.domain(), QStringLiteral("Side"));
    EXPECT_TRUE(coordinator->codes.isEmpty());
    // A run that could not collect both sides must leave the stored journal alone, unlike one in
    // which single changes failed.
    EXPECT_EQ(coordinator->stores, 0);
    EXPECT_TRUE(right->dates.isEmpty());
    // The session is ready for another run and holds no left items over from the broken one.
    EXPECT_EQ(session->state(), HVSyncSessionStateReady);
    EXPECT_TRUE(session->leftSyncItems()->isEmpty());
    EXPECT_GE(session->lastTransactionDate(), before);
    EXPECT_EQ(left->mode(), HVSyncDataSourceModeUndefined);
}

TEST_F(SyncSessionTest, ASessionWithoutACoordinatorAnswersWithAnErrorInsteadOfLeavingTheCallerWaiting)
{
    make(HVSyncSessionPolicyBothWays, HVSyncSessionDeleteRuleBothWays);
    // Taken away after make(), so the session is complete but for the object that would commit.
    // run() also checks that the completion is called exactly once.
    session->setCommitDelegate(nullptr);
    left->dates = {{QStringLiteral("a"), at(1)}};
    EXPECT_EQ(run(session).domain(), QStringLiteral("HVSyncSession"));
    EXPECT_TRUE(right->dates.isEmpty());
}

// With one-way policies an item that lives on one side only is left alone, also in later runs:
// it was never synchronised, so it must never be taken for one deleted on the other side.
TEST_F(SyncSessionTest, AnItemLeftAloneByThePolicyIsNeverTakenForADeletion)
{
    make(HVSyncSessionPolicyLeftToRight, HVSyncSessionDeleteRuleBothWays);
    right->dates = {{QStringLiteral("mine"), at(1)}};
    // The second pass is the telling one. If the first had recorded "mine" as synchronised, it
    // would now be a known item missing on the left, and the delete rule would remove it from the
    // right.
    for (int i = 0; i < 2; ++i) {
        coordinator->codes.clear();
        run(session);
        EXPECT_EQ(coordinator->codes.value(QStringLiteral("mine")), QStringLiteral("(VE0)")) << "run " << i;
        EXPECT_TRUE(right->dates.contains(QStringLiteral("mine")));
        EXPECT_TRUE(left->dates.isEmpty());
    }
}

TEST_F(SyncSessionTest, TheScheduleKeepsTheChangeOfTheLaterSecondPerSignature)
{
    make(HVSyncSessionPolicyBothWays, HVSyncSessionDeleteRuleBothWays);
    // All changes share the signature "s" and so compete for one place in the schedule. The code
    // text serves as a label to see which one won.
    const auto change = [&](double seconds, unsigned type, const char *code) {
        auto made = std::make_shared<HVSyncChange>();
        made->setSignature(QStringLiteral("s"));
        made->setTransactionDate(at(seconds));
        made->setType(type);
        made->setDebugCase(QString::fromLatin1(code));
        return made;
    };
    // The change at 1.9 is later than 1.2 but in the same whole second, so the first stays; 0.5 is
    // in an earlier second and is dropped. The change at 2.0 opens a later second and replaces it.
    session->appendChange(change(1.2, HVSyncOperationIdentity, "first"));
    EXPECT_FALSE(session->hasChanges());
    session->appendChange(change(1.9, HVSyncOperationIdentity, "same second"));
    session->appendChange(change(0.5, HVSyncOperationIdentity, "earlier"));
    ASSERT_EQ(session->changesScheduleQueue()->count(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<HVSyncChange>(session->changesScheduleQueue()->lastItem())->debugCase(),
              QStringLiteral("first"));
    session->appendChange(change(2.0, HVSyncOperationUpdate, "later"));
    ASSERT_EQ(session->changesScheduleQueue()->count(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<HVSyncChange>(session->changesScheduleQueue()->lastItem())->debugCase(),
              QStringLiteral("later"));
    // Identities alone do not count as changes; the update that took the place does.
    EXPECT_TRUE(session->hasChanges());
    session->reset();
    EXPECT_TRUE(session->changesScheduleQueue()->isEmpty());
}

TEST_F(SyncSessionTest, TheLastTransactionDateNeverMovesBack)
{
    make(HVSyncSessionPolicyBothWays, HVSyncSessionDeleteRuleBothWays);
    session->setLastTransactionDate(at(10));
    // An earlier date is ignored, not reported. Going back takes the separate test method used
    // below.
    session->setLastTransactionDate(at(5));
    EXPECT_EQ(session->lastTransactionDate(), at(10));
    session->test_resetLastTransactionDate(at(5));
    EXPECT_EQ(session->lastTransactionDate(), at(5));
    // The newest journal record counts.
    auto record = std::make_shared<HVSyncChange>();
    record->configureForAwake([&] {
        record->setScope(HVSyncChangeScopeJournal);
        record->setTransactionDate(at(20));
        record->setType(HVSyncOperationInsert);
        record->setSignature(QStringLiteral("r"));
    });
    // The record goes straight into the journal queue and no date is set, yet the answer rises
    // from 5 to 20: the newest journal record counts when it is later than the date held.
    session->changesJournalQueue()->addItem(record);
    EXPECT_EQ(session->lastTransactionDate(), at(20));
}

TEST_F(SyncSessionTest, ARunTracesItselfAndAForeignJournalIsUsedAfterAReport)
{
    // The log is a file that outlives a run, so it is emptied first; the check on how the text
    // starts relies on it.
    HVSyncJournalLogReset();
    make(HVSyncSessionPolicyBothWays, HVSyncSessionDeleteRuleBothWays);
    seedJournal(at(0), {QStringLiteral("gone")});
    // Overwrites the identifier that seedJournal() wrote, so the journal no longer matches the
    // session.
    coordinator->stored->setValueForKey(QStringLiteral("another-session"), QStringLiteral("identifier"));
    left->dates = {{QStringLiteral("gone"), at(-20)}, {QStringLiteral("n"), at(5)}};
    // Must exist before the run, as the report about the identifier is written to standard error
    // while the run goes on.
    OutputCapture capture;
    run(session);
    const QByteArray errors = capture.standardError();
    EXPECT_TRUE(errors.contains("another-session")) << errors.toStdString();
    // Shows that the journal was used despite the mismatch: if it had been discarded, "gone" would
    // be a new item on the left and be inserted on the right.
    EXPECT_EQ(coordinator->codes.value(QStringLiteral("gone")), QStringLiteral("(ED)"));

    QFile log(HVSyncJournalLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // The header is pinned character for character, file name and number included, so a change to
    // the trace format has to be made here too.
    EXPECT_TRUE(text.startsWith(QByteArray(26, '-') + "\n\n[HVSyncSession synchronize:] HVSyncSession.m:844\nself <HVSyncSession"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("identifier: test-session")) << text.toStdString();
    EXPECT_TRUE(text.contains("\n insert: ")) << "scheduled changes are listed";
    EXPECT_TRUE(text.endsWith(QByteArray(26, '-') + "\n\n\n"));
}

} // namespace HVSyncSessionTests
