// The activity store's entity base: derived values recomputed on read, direct writes that stick,
// and additional properties kept as XML property-list text, against a real SQLite store.

#include "ActivityStoreObject.h"
#include "OutputCapture.h"
#include "TestSupport.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/ManagedObjectModel.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ActivityStoreObjectTests {

using platform::AttributeType;

// A summary with two derived values: speed from distance and duration, and a score from speed,
// so one change ripples through both.
class TestSummary : public ActivityStoreObject
{
public:
    // Each key listed here must have two operations registered below under names built from it,
    // for example keyPathsForValuesAffectingFitness and updateFitness. BrokenSummary shows that
    // inserting an object without them raises.
    QSet<QString> keysRequiringUpdateOnChangedValues() const override
    {
        return {QStringLiteral("avgSpeed"), QStringLiteral("fitness")};
    }
    // Goes through valueForKey, so reading a stale key here is what triggers its update. A value
    // that was never set converts to 0.0.
    double number(const char *key) const { return valueForKey(QString::fromLatin1(key)).toDouble(); }
    // Goes through setValueForKey, so each write marks the keys that depend on this one and clears
    // the mark on the key itself.
    void set(const char *key, double value) { setValueForKey(value, QString::fromLatin1(key)); }

    // Reached by name when a stale avgSpeed is read. Because the result is stored with set, it
    // settles avgSpeed and in turn marks fitness stale.
    void updateAvgSpeed()
    {
        // Counted ahead of the guard, so a run that stores nothing still shows up in the tests'
        // counts.
        ++speedUpdates;
        // With a zero or unset duration the previous speed stays in place instead of a division by
        // zero being stored.
        const double duration = number("duration");
        if (duration > 0)
            set("avgSpeed", number("distance") / duration);
    }
    // Reads the speed through number, so a stale speed is recomputed first: distance 500 over
    // duration 100 gives 5, and the score becomes 50.
    void updateFitness()
    {
        ++fitnessUpdates;
        set("fitness", number("avgSpeed") * 10);
    }

    // Plain members rather than model attributes, so they are not stored and start at zero in a
    // fetched object as well.
    int speedUpdates = 0;
    int fitnessUpdates = 0;
};

// Names a derived key but provides neither its class dependency nor its update operation.
class BrokenSummary : public ActivityStoreObject
{
public:
    // The key is the same as in TestSummary, but brokenRegistration supplies no operations for it,
    // and that alone makes the insert raise.
    QSet<QString> keysRequiringUpdateOnChangedValues() const override { return {QStringLiteral("avgSpeed")}; }
};

// Initialised at namespace scope, before the tests run. The registered name has to match the class
// name that summaryModel gives the entity, otherwise the context could not create a TestSummary
// for it. The empty bloodPressureIsAdditionalProperty operation matters only by being there:
// isAdditionalProperty looks for the name.
const auto summaryRegistration =
    platform::ClassRegistration<TestSummary, ActivityStoreObject>(QStringLiteral("TestSummary"))
        .operation(QStringLiteral("keyPathsForValuesAffectingAvgSpeed"),
                   [](TestSummary &) { return QStringList{QStringLiteral("distance"), QStringLiteral("duration")}; })
        .operation(QStringLiteral("keyPathsForValuesAffectingFitness"),
                   [](TestSummary &) { return QStringList{QStringLiteral("avgSpeed")}; })
        .operation(QStringLiteral("updateAvgSpeed"), &TestSummary::updateAvgSpeed)
        .operation(QStringLiteral("updateFitness"), &TestSummary::updateFitness)
        .operation(QStringLiteral("bloodPressureIsAdditionalProperty"), [](TestSummary &) {})
        .dependentKeys(QStringLiteral("avgSpeed"), {QStringLiteral("distance"), QStringLiteral("duration")});

const auto brokenRegistration =
    platform::ClassRegistration<BrokenSummary, ActivityStoreObject>(QStringLiteral("BrokenSummary"));

// Gives both entities the same attributes and uses each name twice, as entity name and as class
// name, so the two classes differ only in their registered operations.
platform::ManagedObjectModelPtr summaryModel()
{
    auto model = std::make_shared<platform::ManagedObjectModel>();
    for (const QString &name : {QStringLiteral("TestSummary"), QStringLiteral("BrokenSummary")}) {
        auto &entity = model->addEntity(name, name);
        // One string attribute holds all additional properties as text, which is why new ones need
        // no change to the model.
        entity.addAttribute(QStringLiteral("additionalProperties"), AttributeType::String);
        for (const char *key : {"distance", "duration", "avgSpeed", "fitness"})
            entity.addAttribute(QString::fromLatin1(key), AttributeType::Double);
    }
    return model;
}

class ActivityStoreObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal check, so no store is opened when the temporary folder could not be made.
        ASSERT_TRUE(folder.isValid());
        context = openContext();
    }

    // Every call builds a new coordinator and context over the same SQLite file. A second call
    // therefore sees what was saved, not the objects still held by the first context.
    platform::ManagedObjectContextPtr openContext()
    {
        auto coordinator = platform::PersistentStoreCoordinator::create(model);
        platform::Error error;
        // Nonfatal because gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(coordinator->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, {},
                                                            QUrl::fromLocalFile(folder.filePath("Summaries.sqlite")),
                                                            {}, &error));
        auto opened = platform::ManagedObjectContext::create();
        opened->setPersistentStoreCoordinator(coordinator);
        return opened;
    }

    std::shared_ptr<TestSummary> insert()
    {
        // The cast gives null if the context created some other class, for instance when the
        // registration name does not match.
        return std::dynamic_pointer_cast<TestSummary>(context->insertNewObjectForEntityForName("TestSummary"));
    }

    // Declared first so that it is destroyed last: the context is released before the folder and
    // the database in it are removed.
    QTemporaryDir folder;
    platform::ManagedObjectModelPtr model = summaryModel();
    platform::ManagedObjectContextPtr context;
};

TEST_F(ActivityStoreObjectTest, ChangesMarkDerivedKeysAndOneReadRecomputesThemOnce)
{
    auto summary = insert();
    ASSERT_TRUE(summary);
    summary->set("distance", 1000);
    summary->set("duration", 100);
    summary->set("distance", 2000);
    // Three writes have only set marks. The calculation waits for a read, so the counter is still
    // zero.
    EXPECT_TRUE(summary->requiresUpdateForKey("avgSpeed"));
    EXPECT_EQ(summary->speedUpdates, 0);

    // 2000 / 100, from the latest distance. The second read finds no mark and returns the stored
    // value, which keeps the count at one.
    EXPECT_DOUBLE_EQ(summary->number("avgSpeed"), 20.0);
    EXPECT_DOUBLE_EQ(summary->number("avgSpeed"), 20.0);
    EXPECT_EQ(summary->speedUpdates, 1);
    EXPECT_FALSE(summary->requiresUpdateForKey("avgSpeed"));

    // The recomputed speed in turn made the score stale.
    EXPECT_TRUE(summary->requiresUpdateForKey("fitness"));
    // 20 * 10. The speed is already current, so only the score is recomputed.
    EXPECT_DOUBLE_EQ(summary->number("fitness"), 200.0);
    EXPECT_EQ(summary->fitnessUpdates, 1);
}

TEST_F(ActivityStoreObjectTest, ReadingTheScoreBringsTheStaleSpeedUpToDateOnTheWay)
{
    auto summary = insert();
    summary->set("distance", 500);
    summary->set("duration", 100);
    summary->set("fitness", 1); // settles the score; the speed is still stale
    // Needed because the direct write above cleared the mark; without it the read would return the
    // written 1.
    summary->setRequiresUpdateForKey("fitness");
    // 500 / 100 gives 5, times 10. Had the score used the unset speed, the result would be 0.
    EXPECT_DOUBLE_EQ(summary->number("fitness"), 50.0);
    EXPECT_EQ(summary->speedUpdates, 1);
}

TEST_F(ActivityStoreObjectTest, ADirectWriteAfterAChangeSticks)
{
    auto summary = insert();
    summary->set("distance", 1000);
    summary->set("duration", 100);
    // Writing a derived key directly clears the mark left by the two writes before it, so the next
    // read keeps 3.5 rather than computing 10.
    summary->set("avgSpeed", 3.5);
    EXPECT_FALSE(summary->requiresUpdateForKey("avgSpeed"));
    EXPECT_DOUBLE_EQ(summary->number("avgSpeed"), 3.5);
    EXPECT_EQ(summary->speedUpdates, 0);

    // Until an affecting key changes again.
    summary->set("duration", 200);
    // 1000 / 200 replaces the hand-written value, since the new duration marked the speed stale
    // again.
    EXPECT_DOUBLE_EQ(summary->number("avgSpeed"), 5.0);
}

TEST_F(ActivityStoreObjectTest, ExplicitMarksAndClearingByAffectingKey)
{
    auto summary = insert();
    summary->set("distance", 100);
    summary->set("duration", 10);
    // Only direct dependents are listed: fitness follows avgSpeed, not distance, and so is missing
    // here.
    EXPECT_EQ(summary->keysDependingOnKey("distance"), QSet<QString>{"avgSpeed"});
    // A key that nothing depends on answers with no set at all, not with an empty one.
    EXPECT_EQ(summary->keysDependingOnKey("title"), std::nullopt);

    // Drops the marks without computing anything, so the read below finds the speed still unset
    // and gives 0.0.
    summary->removeRequiresUpdateDependingOnKey("distance");
    EXPECT_FALSE(summary->requiresUpdateForKey("avgSpeed"));
    EXPECT_EQ(summary->number("avgSpeed"), 0.0);

    // An explicit mark has the same effect as a changed input: the next read computes 100 / 10.
    summary->setRequiresUpdateForKey("avgSpeed");
    EXPECT_DOUBLE_EQ(summary->number("avgSpeed"), 10.0);
}

TEST_F(ActivityStoreObjectTest, AFetchedObjectHasNoStaleKeyAndStaleValuesAreSavedAsTheyWere)
{
    auto summary = insert();
    summary->set("distance", 1000);
    summary->set("duration", 100);
    EXPECT_DOUBLE_EQ(summary->number("avgSpeed"), 10.0);
    summary->set("distance", 3000); // stale, never read before the save
    // Saving does not bring stale values up to date. The store receives speed 10 beside distance
    // 3000, although a read before the save would have given 30.
    ASSERT_TRUE(context->save());

    auto other = openContext();
    const auto rows = other->executeFetchRequest(platform::FetchRequest("TestSummary"));
    ASSERT_EQ(rows.size(), 1);
    auto fetched = platform::objectFromVariant<TestSummary>(rows.first());
    ASSERT_TRUE(fetched);
    EXPECT_DOUBLE_EQ(fetched->number("avgSpeed"), 10.0);
    EXPECT_EQ(fetched->speedUpdates, 0);
    // The mark belonged to the first object and does not travel through the store, so the saved
    // 10.0 is returned without an update.
    EXPECT_FALSE(fetched->requiresUpdateForKey("avgSpeed"));
}

TEST_F(ActivityStoreObjectTest, OperationNamesFollowTheKey)
{
    auto summary = insert();
    // The key's first letter is raised and the rest kept, so avgSpeed becomes AvgSpeed after the
    // prefix.
    EXPECT_EQ(summary->updateSelectorNameForKey("avgSpeed"), "updateAvgSpeed");
    EXPECT_EQ(summary->selectorNameForKeyPathsForValuesAffectingKey("fitness"), "keyPathsForValuesAffectingFitness");
}

TEST_F(ActivityStoreObjectTest, ProgrammingErrorsRaise)
{
    // Collects what the failing checks write to standard error; the last expectation reads it.
    OutputCapture quiet;
    auto summary = insert();
    // A key the object has no getter for.
    EXPECT_THROW(summary->setRequiresUpdateForKey("nothing"), platform::InternalInconsistencyException);
    EXPECT_THROW(summary->removeRequiresUpdateForKey("nothing"), platform::InternalInconsistencyException);
    // A derived key without its dependency and update operations.
    EXPECT_THROW(context->insertNewObjectForEntityForName("BrokenSummary"), platform::InternalInconsistencyException);
    // An existing attribute, but not a derived one, so there is no update operation to name.
    EXPECT_THROW(summary->updateSelectorNameForKey("distance"), platform::InternalInconsistencyException);
    EXPECT_TRUE(quiet.standardError().contains("#ensure failed for"));
}

TEST_F(ActivityStoreObjectTest, DisposedBookkeepingNeitherSetsNorFindsMarks)
{
    auto summary = insert();
    // Ends only the marking of stale keys. The object stays usable and still accepts the write
    // that follows.
    summary->dispose();
    summary->set("distance", 1000);
    EXPECT_FALSE(summary->requiresUpdateForKey("avgSpeed"));
    EXPECT_FALSE(summary->isDisposed()); // still in its context
    // Turns marking on again, and the next write leaves a mark as usual.
    summary->setup();
    summary->set("distance", 2000);
    EXPECT_TRUE(summary->requiresUpdateForKey("avgSpeed"));
    context->deleteObject(summary);
    // isDisposed follows the object's place in its context, so it turns true on deletion and not
    // on the earlier dispose call.
    EXPECT_TRUE(summary->isDisposed());
}

// ---- Additional properties ----

TEST_F(ActivityStoreObjectTest, WithoutTextLookupsAnswerNothing)
{
    auto summary = insert();
    EXPECT_FALSE(summary->dictionaryFromAdditionalProperties());
    EXPECT_FALSE(summary->additionalPropertyForKey("mood").isValid());
    EXPECT_FALSE(summary->allAdditionalPropertyKeys());

    // Removing an absent key still writes the (empty) dictionary.
    summary->setAdditionalProperty(QVariant(), "mood");
    // An invalid QVariant means removal. The text is now present but describes an empty
    // dictionary, so the key list below is empty rather than absent as it was above.
    EXPECT_FALSE(summary->additionalProperties().isNull());
    EXPECT_EQ(summary->allAdditionalPropertyKeys(), QStringList());
}

TEST_F(ActivityStoreObjectTest, ValuesKeepTheirTypesThroughTheStore)
{
    // A whole number of seconds, because dates in an XML property list carry no fraction and the
    // comparison after the round trip is exact.
    const platform::Date when = platform::Date(300000000);
    auto summary = insert();
    summary->setAdditionalProperty(QStringLiteral("120/80"), "bloodPressure");
    summary->setAdditionalProperty(22.5, "bmi");
    summary->setAdditionalProperty(qint64(7), "count");
    summary->setAdditionalProperty(true, "shared");
    summary->setAdditionalProperty(QVariant::fromValue(when), "published");
    summary->setAdditionalProperty(QStringLiteral("gone"), "mood");
    // Removes the value set just before, leaving five keys of the six written.
    summary->setAdditionalProperty(QVariant(), "mood");
    ASSERT_TRUE(context->save());

    auto other = openContext();
    // value(0) gives a default QVariant for an empty result, where indexing would run out of
    // range.
    auto fetched = platform::objectFromVariant<TestSummary>(
        other->executeFetchRequest(platform::FetchRequest("TestSummary")).value(0));
    ASSERT_TRUE(fetched);
    struct Case
    {
        const char *key;
        QVariant value;
        int type;
    };
    const Case cases[] = {
        {"bloodPressure", QStringLiteral("120/80"), QMetaType::QString},
        {"bmi", 22.5, QMetaType::Double},
        {"count", qint64(7), QMetaType::LongLong},
        {"shared", true, QMetaType::Bool},
        {"published", QVariant::fromValue(when), QMetaType::fromType<platform::Date>().id()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const QVariant value = fetched->additionalPropertyForKey(QString::fromLatin1(c.key));
        // The type is compared on its own because QVariant equality converts between numeric
        // types: an integer 7 and a double 7.0 would compare equal.
        EXPECT_EQ(value.metaType().id(), c.type);
        EXPECT_EQ(value, c.value);
    }
    EXPECT_FALSE(fetched->additionalPropertyForKey("mood").isValid());
    EXPECT_EQ(fetched->allAdditionalPropertyKeys()->size(), 5);

    // An outside reader sees the same types.
    QFile file(folder.filePath("properties.plist"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(fetched->additionalProperties().toUtf8());
    // Closing flushes the buffered text, so the Python process reads a complete file.
    file.close();
    QProcess python;
    // Prints every key with its Python type in sorted order, which makes the output independent of
    // the order in the file.
    python.start("/usr/bin/python3",
                 {"-c", "import plistlib,sys\nd=plistlib.load(open(sys.argv[1],'rb'))\n"
                        "print(' '.join(k+':'+type(d[k]).__name__ for k in sorted(d)))",
                  file.fileName()});
    // Also false when the interpreter cannot be started, so the test needs Python 3 at this path.
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.readAllStandardOutput().trimmed(),
              "bloodPressure:str bmi:float count:int published:datetime shared:bool");
}

TEST_F(ActivityStoreObjectTest, UnparsableTextReadsEmptyAndTheNextWriteReplacesIt)
{
    auto summary = insert();
    // Cut off in the middle of a key, so the text is not a complete property list.
    summary->setAdditionalProperties(QStringLiteral("<plist><dict><key>x"));
    EXPECT_FALSE(summary->dictionaryFromAdditionalProperties());
    EXPECT_FALSE(summary->additionalPropertyForKey("x").isValid());
    summary->setAdditionalProperty(QStringLiteral("happy"), "mood");
    // The write started from an empty dictionary; nothing of the broken text, such as its key x,
    // is carried over.
    EXPECT_EQ(summary->allAdditionalPropertyKeys(), QStringList{"mood"});

    // Text in another property-list form is read too.
    summary->setAdditionalProperties(QStringLiteral("{ mood = tired; }"));
    EXPECT_EQ(summary->additionalPropertyForKey("mood"), QStringLiteral("tired"));
}

TEST_F(ActivityStoreObjectTest, AValueAPropertyListCannotHoldRaises)
{
    OutputCapture quiet;
    auto summary = insert();
    summary->setAdditionalProperty(QStringLiteral("happy"), "mood");
    // QPointF has no counterpart among property-list types. The expectation after it shows that
    // the failed write left the earlier text as it was.
    EXPECT_THROW(summary->setAdditionalProperty(QVariant::fromValue(QPointF(1, 2)), "where"),
                 platform::InternalInconsistencyException);
    EXPECT_EQ(summary->allAdditionalPropertyKeys(), QStringList{"mood"});
}

TEST_F(ActivityStoreObjectTest, AdditionalPropertyKeysAreThoseWithTheirOperation)
{
    auto summary = insert();
    // The second round repeats the same questions, so the answers must not depend on a key being
    // asked about for the first time.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(summary->isAdditionalProperty("bloodPressure"));
        EXPECT_FALSE(summary->isAdditionalProperty("distance"));
    }
}

} // namespace ActivityStoreObjectTests
