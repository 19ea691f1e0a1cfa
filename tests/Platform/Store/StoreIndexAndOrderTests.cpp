/*
 * Checks what the store writes to its SQLite file and reads back: indexes, ordered many-to-many
 * relationships, and attributes kept through value transformers. The store tests open a stack at
 * path() with the shared model, change objects through the context and save. They then look at the
 * result from outside with the sqlite3 shell, or from inside by fetching again. Stacks are closed
 * or reset before reading back where the values must come from the file and not from objects still
 * in memory. The unknown-attribute and unreadable-text tests need no store at all.
 */
#include "StoreTestSupport.h"

#include "Platform/Graphics/Color.h"
#include "Platform/Store/ColorValueTransformer.h"
#include "Platform/Store/PredicateValueTransformer.h"
#include "Platform/Store/SortDescriptorsValueTransformer.h"

#include <QProcess>

using namespace platform;
using namespace storetest;

namespace {

// Tiles unique by (x, y), marks with a composite (kind, name) index, and shelves and books that
// both keep their own order of the other.
ManagedObjectModelPtr shelfModel(bool withIndexes = true)
{
    auto model = std::make_shared<ManagedObjectModel>();
    auto &tile = model->addEntity(QStringLiteral("Tile"));
    tile.addAttribute(QStringLiteral("x"), AttributeType::Integer64);
    tile.addAttribute(QStringLiteral("y"), AttributeType::Integer64);
    auto &mark = model->addEntity(QStringLiteral("Mark"));
    mark.addAttribute(QStringLiteral("kind"), AttributeType::String);
    mark.addAttribute(QStringLiteral("name"), AttributeType::String);
    // The model refers to a transformer by name only, so the name has to be registered by the time
    // a value is converted. The ensureRegistered calls at the end of this function see to that.
    mark.addAttribute(QStringLiteral("filter"), AttributeType::Transformable).valueTransformerName =
        PredicateValueTransformer::transformerName();
    mark.addAttribute(QStringLiteral("order"), AttributeType::Transformable).valueTransformerName =
        SortDescriptorsValueTransformer::transformerName();
    mark.addAttribute(QStringLiteral("color"), AttributeType::Transformable).valueTransformerName =
        ColorValueTransformer::transformerName();
    // Without indexes the entities, attributes and version identifier stay the same, so a
    // difference in the version hash can come from the indexes alone.
    if (withIndexes) {
        tile.addIndex({QStringLiteral("x"), QStringLiteral("y")}, true);
        mark.addIndex({QStringLiteral("kind"), QStringLiteral("name")});
    }
    auto &shelf = model->addEntity(QStringLiteral("Shelf"));
    shelf.addAttribute(QStringLiteral("name"), AttributeType::String);
    // Shelf.books and Book.shelves name each other as inverse, and both are ordered. Setting one
    // side changes the membership of the other, yet each side has an order of its own to keep.
    shelf.addToMany(QStringLiteral("books"), QStringLiteral("Book"), QStringLiteral("shelves"), true);
    auto &book = model->addEntity(QStringLiteral("Book"));
    book.addAttribute(QStringLiteral("name"), AttributeType::String);
    book.addToMany(QStringLiteral("shelves"), QStringLiteral("Shelf"), QStringLiteral("books"), true);
    model->setVersionIdentifiers({QStringLiteral("1")});
    PredicateValueTransformer::ensureRegistered();
    SortDescriptorsValueTransformer::ensureRegistered();
    ColorValueTransformer::ensureRegistered();
    return model;
}

// Reads the file through a separate process, independently of the store's own code. Only standard
// output is returned, so a shell that cannot start or rejects the command gives an empty string,
// which fails the comparisons that expect text. Trimming removes the final newline, so a count can
// be compared with "1".
QString sqlite(const QString &path, const QString &command)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {path, command});
    shell.waitForFinished();
    return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
}

class StoreIndexAndOrderTest : public StoreTest
{
};

TEST_F(StoreIndexAndOrderTest, compositeAndUniqueIndexesAreInTheFileAndInTheModelHash)
{
    {
        // The stack lives in its own block so that the store is closed before the shell reads the
        // schema.
        Stack stack = openStack(path(), shelfModel());
        ASSERT_TRUE(stack) << stack.error.localizedDescription().toStdString();
    }
    const QString schema = sqlite(path(), QStringLiteral(".schema"));
    // An index name is built from the entity and its attributes in the order given to addIndex.
    // That order matters to SQLite too: an index on x, then y helps a search by x alone, but not
    // one by y alone.
    EXPECT_TRUE(schema.contains(QStringLiteral("CREATE UNIQUE INDEX \"Z_Tile_IDX_x_y\" ON \"Tile\" (\"x\", \"y\")")))
        << schema.toStdString();
    EXPECT_TRUE(schema.contains(QStringLiteral("CREATE INDEX \"Z_Mark_IDX_kind_name\" ON \"Mark\" (\"kind\", \"name\")")));
    EXPECT_EQ(sqlite(path(), QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));

    // A store laid out without the indexes is another layout.
    auto plain = shelfModel(false);
    auto indexed = shelfModel();
    // Both models are finished before their hashes are compared, since finish is the step that
    // completes and checks a model.
    ASSERT_TRUE(plain->finish());
    ASSERT_TRUE(indexed->finish());
    EXPECT_NE(plain->versionHash(), indexed->versionHash());
}

TEST_F(StoreIndexAndOrderTest, aUniqueIndexRefusesTheSecondObjectAndTheSaveKeepsNothing)
{
    Stack stack = openStack(path(), shelfModel());
    ASSERT_TRUE(stack);
    insert(stack.context, QStringLiteral("Tile"), {{QStringLiteral("x"), 4096}, {QStringLiteral("y"), 4095}});
    ASSERT_TRUE(stack.context->save());
    // This tile is valid by itself: only y matches nothing stored yet. It shares a save with the
    // duplicate below, so a count of 2 afterwards would mean that the failed save had kept part of
    // its work.
    insert(stack.context, QStringLiteral("Tile"), {{QStringLiteral("x"), 4096}, {QStringLiteral("y"), 4094}});
    insert(stack.context, QStringLiteral("Tile"), {{QStringLiteral("x"), 4096}, {QStringLiteral("y"), 4095}});
    Error error;
    EXPECT_FALSE(stack.context->save(&error));
    EXPECT_FALSE(error.isNull());
    EXPECT_EQ(sqlite(path(), QStringLiteral("SELECT count(*) FROM Tile")), QStringLiteral("1"));
}

TEST_F(StoreIndexAndOrderTest, anIndexOverAnUnknownAttributeDoesNotFinish)
{
    ManagedObjectModel model;
    // Tile has no attributes at all. addIndex accepts the unknown name without complaint, and the
    // mistake comes out in finish, which can see the whole entity.
    model.addEntity(QStringLiteral("Tile")).addIndex({QStringLiteral("x")});
    Error error;
    EXPECT_FALSE(model.finish(&error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("names \"x\", which is no attribute")));
}

TEST_F(StoreIndexAndOrderTest, bothSidesOfAnOrderedManyToManyKeepTheirOrderAcrossSaves)
{
    Stack stack = openStack(path(), shelfModel());
    ASSERT_TRUE(stack);
    auto left = insert(stack.context, QStringLiteral("Shelf"), {{QStringLiteral("name"), QStringLiteral("left")}});
    auto right = insert(stack.context, QStringLiteral("Shelf"), {{QStringLiteral("name"), QStringLiteral("right")}});
    ManagedObjectList books;
    for (const char *name : {"a", "b", "c"})
        books << insert(stack.context, QStringLiteral("Book"), {{QStringLiteral("name"), QString::fromLatin1(name)}});
    // Setting the books of a shelf also puts that shelf into each book's shelves. After these two
    // calls books a and c are on both shelves and b is on the left one only.
    left->setValueForKey(toVariant(ManagedObjectList{books[2], books[0], books[1]}), QStringLiteral("books"));
    right->setValueForKey(toVariant(ManagedObjectList{books[0], books[2]}), QStringLiteral("books"));
    // Book a is on the right shelf first, then the left one (against insertion order).
    books[0]->setValueForKey(toVariant(ManagedObjectList{right, left}), QStringLiteral("shelves"));
    ASSERT_TRUE(stack.context->save());
    // Rewriting one shelf's list must not lose the books' own order of shelves.
    left->setValueForKey(toVariant(ManagedObjectList{books[1], books[2], books[0]}), QStringLiteral("books"));
    // Book c gets the order right, left only in the second save, while book a got it in the first.
    // Together they check an order written anew and one that has to survive the rewriting of the
    // left shelf's list.
    books[2]->setValueForKey(toVariant(ManagedObjectList{right, left}), QStringLiteral("shelves"));
    ASSERT_TRUE(stack.context->save());
    // Drops the objects held in memory, so the lookups below rebuild both orders from the file.
    // The earlier pointers are not used again; objects are found by name instead.
    stack.context->reset();

    auto byName = [&](const QString &entity, const QString &name) {
        FetchRequest request(entity);
        request.predicate = equals(QStringLiteral("name"), name);
        const auto found = stack.context->fetchObjects(request);
        return found.isEmpty() ? nullptr : found.first();
    };
    // The left shelf was saved first as c, a, b and then as b, c, a, so the old order here would
    // mean that the second save changed only the membership, which was the same both times.
    EXPECT_EQ(names(byName(QStringLiteral("Shelf"), QStringLiteral("left"))->objectsForKey(QStringLiteral("books"))),
              (QStringList{"b", "c", "a"}));
    EXPECT_EQ(names(byName(QStringLiteral("Shelf"), QStringLiteral("right"))->objectsForKey(QStringLiteral("books"))),
              (QStringList{"a", "c"}));
    EXPECT_EQ(names(byName(QStringLiteral("Book"), QStringLiteral("a"))->objectsForKey(QStringLiteral("shelves"))),
              (QStringList{"right", "left"}));
    EXPECT_EQ(names(byName(QStringLiteral("Book"), QStringLiteral("c"))->objectsForKey(QStringLiteral("shelves"))),
              (QStringList{"right", "left"}));
    EXPECT_EQ(sqlite(path(), QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

TEST_F(StoreIndexAndOrderTest, predicatesSortDescriptorsAndColoursComeBackFromTheFile)
{
    const auto filter = Predicate::withFormat(QStringLiteral("ANY collections.identifier == %@"), {QStringLiteral("c_1")});
    // The two descriptors differ in key, direction and comparison, so a part lost or swapped in
    // the stored text shows up when they are read back.
    const QList<SortDescriptor> order{SortDescriptor(QStringLiteral("title"), true, SortDescriptor::Comparison::LocalizedStandardCompare),
                                      SortDescriptor(QStringLiteral("distance"), false)};
    {
        Stack stack = openStack(path(), shelfModel());
        ASSERT_TRUE(stack);
        insert(stack.context, QStringLiteral("Mark"),
               {{QStringLiteral("name"), QStringLiteral("rgb")},
                {QStringLiteral("filter"), QVariant::fromValue(filter)},
                {QStringLiteral("order"), QVariant::fromValue(order)},
                {QStringLiteral("color"), QVariant::fromValue(QColor::fromRgbF(0.25f, 0.5f, 1.0f, 0.75f))}});
        // The second mark covers the other forms: a single descriptor instead of a list, a grey
        // instead of an RGB colour, and no filter.
        insert(stack.context, QStringLiteral("Mark"),
               {{QStringLiteral("name"), QStringLiteral("grey")},
                {QStringLiteral("order"), QVariant::fromValue(order.first())},
                {QStringLiteral("color"), QVariant::fromValue(colorWithWhite(0.5, 1))}});
        ASSERT_TRUE(stack.context->save());
    }
    // The cast makes the shell show the stored bytes as text. The argument has been written into
    // the predicate as a quoted literal, so the text can be parsed again without the original
    // argument list.
    EXPECT_EQ(sqlite(path(), QStringLiteral("SELECT CAST(filter AS TEXT) FROM Mark WHERE name = 'rgb'")),
              QStringLiteral("ANY collections.identifier == \"c_1\""));
    Stack stack = openStack(path(), shelfModel());
    ASSERT_TRUE(stack);
    FetchRequest request(QStringLiteral("Mark"));
    // Sorting by name fixes the positions used below: "grey" comes before "rgb", although it was
    // inserted second.
    request.sortDescriptors = {SortDescriptor(QStringLiteral("name"))};
    const auto marks = stack.context->fetchObjects(request);
    ASSERT_EQ(marks.size(), 2);
    const auto &grey = marks[0];
    const auto &rgb = marks[1];
    // The predicate read back is a new object parsed from text, so it is compared by content and
    // not by pointer.
    EXPECT_TRUE(Predicate::isEqual(rgb->valueForKey(QStringLiteral("filter")).value<PredicatePtr>(), filter));
    const auto readOrder = rgb->valueForKey(QStringLiteral("order")).value<QList<SortDescriptor>>();
    ASSERT_EQ(readOrder.size(), 2);
    EXPECT_EQ(readOrder[0].keyPath(), QStringLiteral("title"));
    EXPECT_EQ(readOrder[0].comparison(), SortDescriptor::Comparison::LocalizedStandardCompare);
    EXPECT_FALSE(readOrder[1].ascending());
    // A lone descriptor comes back as a lone descriptor. Had it been stored as a list of one,
    // value<SortDescriptor>() would give a default one, whose key would not be "title".
    EXPECT_EQ(grey->valueForKey(QStringLiteral("order")).value<SortDescriptor>().keyPath(), QStringLiteral("title"));
    EXPECT_FALSE(grey->valueForKey(QStringLiteral("filter")).isValid());
    const QColor rgbColor = rgb->valueForKey(QStringLiteral("color")).value<QColor>();
    EXPECT_DOUBLE_EQ(rgbColor.blueF(), 1.0);
    // 0.75 is stored as 49151 of 65535, about 0.749996, which is well inside the tolerance. The
    // blue of 1.0 above is the full 65535 and comes back exactly.
    EXPECT_NEAR(rgbColor.alphaF(), 0.75, 1e-4); // QColor keeps 16 bits a component
    // The grey has to stay in the white colour space; an RGB colour with three equal components
    // would look the same but fail here.
    EXPECT_TRUE(isWhiteColorSpace(grey->valueForKey(QStringLiteral("color")).value<QColor>()));
}

TEST_F(StoreIndexAndOrderTest, storedTextThatDoesNotReadGivesNil)
{
    PredicateValueTransformer predicates;
    SortDescriptorsValueTransformer orders;
    ColorValueTransformer colors;
    // Each text fails in its own way, for example a comparison with no right side, an unknown
    // direction, or a gray value of 2. The two-line order begins with a valid descriptor, so the
    // whole text has to be refused and not cut down to its readable part.
    const struct
    {
        const ValueTransformer *transformer;
        const char *text;
    } cases[] = {
        {&predicates, "title == "},
        {&predicates, ""},
        {&orders, "title sideways compare:"},
        {&orders, "title ascending compare:\ndistance descending frobnicate:"},
        {&colors, "rgb 1 0 0"},
        {&colors, "gray 2 1"},
        {&colors, "cmyk 0 0 0 0 1"},
    };
    for (const auto &entry : cases)
        EXPECT_FALSE(entry.transformer->reverseTransformedValue(QByteArray(entry.text)).isValid()) << entry.text;
    // A block has no text form: it is not stored as one that would read back differently.
    EXPECT_FALSE(predicates.transformedValue(QVariant::fromValue(Predicate::withBlock([](const QVariant &, const QVariantMap &) {
                                   return true;
                               }))).isValid());
}

} // namespace
