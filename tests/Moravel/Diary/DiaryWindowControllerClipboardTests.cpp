// Copy and Paste in the diary: the text a spreadsheet reads back column by column (checked by
// Python's csv reader, not by our own parser), and the paste that duplicates only this store's
// entries, dated now, into the diary chosen in the window.

#include "DiaryTestSupport.h"

#include "ASSportDiary.h"
#include "LocalizedShortDateFormatter.h"
#include "UnitSystemScope.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Store/ManagedObjectID.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QProcess>

using namespace diarytest;

namespace DiaryWindowControllerClipboardTests {

// The type under which the window puts the addresses of copied entries and from which it pastes
// them. Addresses under other types are not pasted.
const QString UriType = DiaryWindowController::EntryURIsPasteboardType;

// The rows Python's csv module reads from the text in the spreadsheet tab dialect.
QList<QStringList> rowsReadByPython(const QString &text, const QString &folder)
{
    // Opened without text mode, so the line ends inside quoted fields reach the file unchanged.
    // The newline='' in the script does the same on Python's side.
    QFile file(folder + QStringLiteral("/copied.tsv"));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(text.toUtf8());
    file.close();
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                 "    json.dump(list(csv.reader(f, dialect='excel-tab')), sys.stdout)\n"),
                  file.fileName()});
    // False also when Python cannot be started. The failure is recorded here, and the empty result
    // then fails the caller's check of the row count.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        ADD_FAILURE() << python.readAllStandardError().toStdString();
        return {};
    }
    QList<QStringList> rows;
    // The script prints one array of rows, each an array of strings, so no separator or quote has
    // to be interpreted here again.
    for (const QJsonValue &row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList fields;
        for (const QJsonValue &field : row.toArray())
            fields.append(field.toString());
        rows.append(fields);
    }
    return rows;
}

QMimeData *clipboardData()
{
    // The clipboard keeps ownership. The pointer is good until its content changes, so it is
    // fetched anew after each copy.
    return const_cast<QMimeData *>(QGuiApplication::clipboard()->mimeData());
}

QStringList clipboardURIs()
{
    const QMimeData *data = clipboardData();
    // No list at all and an empty list look the same to the caller.
    if (!data || !data->hasFormat(UriType))
        return {};
    return platform::PropertyList::read(data->data(UriType)).toStringList();
}

void putOnClipboard(const QString &format, const QByteArray &bytes)
{
    auto *data = new QMimeData;
    data->setData(format, bytes);
    // The clipboard takes ownership of the data and drops what it held, so the given format is the
    // only one a paste can find.
    QGuiApplication::clipboard()->setMimeData(data);
}

QByteArray uriList(const QStringList &uris)
{
    // The same form that clipboardURIs() reads back: a property list holding an array of address
    // strings.
    return platform::PropertyList::write(QVariant(uris), platform::PropertyList::Format::Xml);
}

QString uriOf(const std::shared_ptr<platform::ManagedObject> &object)
{
    // Works before the first save too, when the identifier is still a temporary one.
    return object->objectID()->URIRepresentation().toString();
}

class Clipboard : public DiaryTest
{
protected:
    void SetUp() override
    {
        DiaryTest::SetUp();
        // The clipboard belongs to the whole program, so content from an earlier test could
        // otherwise pass for this one's.
        QGuiApplication::clipboard()->clear();
    }

    // The entries of the diary, in no particular order.
    QList<std::shared_ptr<ASActivity>> entriesOf(const std::shared_ptr<ASSportDiary> &of) const
    {
        QList<std::shared_ptr<ASActivity>> entries;
        // The owner is compared once more, so an entry of another diary in the store's list would
        // not be counted.
        for (const auto &entry : store->allActivitiesForActiveSportDiary())
            if (entry->belongsToSportDiary() == of)
                entries.append(entry);
        return entries;
    }

    // Counts the entries of every diary that the context holds, leaving out deleted ones, so a
    // copy that landed in the wrong diary would be noticed too.
    qsizetype entryCount() const
    {
        qsizetype count = 0;
        for (const auto &object : context->registeredObjects())
            if (const auto entry = std::dynamic_pointer_cast<ASActivity>(object); entry && !entry->isDeleted())
                ++count;
        return count;
    }
};

TEST_F(Clipboard, CopiedEntriesAreNineteenColumnsThatASpreadsheetReadsBack)
{
    // Fixes the unit system for the length of the test, as the distance column below is expected
    // in kilometres.
    UnitSystemScope units(true);
    const auto full = entry(at("2024-05-15T10:00:00"));
    full->setValueForKey(10000.0, QStringLiteral("distance"));
    full->setValueForKey(3725.0, QStringLiteral("duration"));
    full->setValueForKey(3600.0, QStringLiteral("movingDuration"));
    full->setValueForKey(150.0, QStringLiteral("avgHeartRate"));
    full->setValueForKey(172.0, QStringLiteral("maxHeartRate"));
    full->setValueForKey(72.5, QStringLiteral("weight"));
    full->setValueForKey(18.25, QStringLiteral("bodyFat"));
    full->setValueForKey(1234.5, QStringLiteral("avgPower"));
    full->setValueForKey(88.0, QStringLiteral("avgCadence"));
    full->setBloodPressure(QStringLiteral("120/80"));
    full->setValueForKey(QStringLiteral("Intervals"), QStringLiteral("workoutType"));
    // Everything that would break a line or a field apart in unquoted text.
    const QString comment = QStringLiteral("hills\tthen \"flat\"\nlast line\r\nend");
    full->setComment(comment);
    // An entry with next to nothing: empty fields, except the moving time, which reads 0.
    const auto bare = entry(at("2024-05-14T07:30:00"));
    show();
    window->setSelectedEntries({full, bare});
    // Read back from the window, because its order decides the order of the lines and need not be
    // the one given above.
    const QList<std::shared_ptr<ASActivity>> order = window->selectedActivities();
    ASSERT_EQ(order.size(), 2);

    window->copy(nullptr);

    const QMimeData *data = clipboardData();
    ASSERT_NE(data, nullptr);
    const QList<QStringList> rows = rowsReadByPython(data->text(), dir.path());
    // The header and two entries. The comment contains line breaks, so without proper quoting
    // there would be more rows than these.
    ASSERT_EQ(rows.size(), 3);
    for (const QStringList &row : rows)
        EXPECT_EQ(row.size(), 19) << row.join(QLatin1Char('|')).toStdString();
    const platform::Bundle &bundle = platform::Bundle::named(QStringLiteral("Moravel"));
    EXPECT_EQ(rows[0].first(), bundle.localizedStringForKey(QStringLiteral("date")));
    EXPECT_EQ(rows[0][3], bundle.localizedStringForKey(QStringLiteral("movingDuration")));
    EXPECT_EQ(rows[0].last(), bundle.localizedStringForKey(QStringLiteral("comment")));
    // A lookup that finds no text can return the key itself, and then the comparison above would
    // pass with an untranslated header.
    EXPECT_NE(rows[0].last(), QStringLiteral("comment")) << "the header has texts, not keys";

    // Lines in the order of the selection, the addresses in the same order.
    const int fullRow = order.first() == full ? 1 : 2;
    // The entries take rows 1 and 2, which add up to 3, so the one follows from the other.
    const int bareRow = 3 - fullRow;
    EXPECT_EQ(clipboardURIs(), (QStringList{uriOf(order[0]), uriOf(order[1])}));

    const QStringList &f = rows[fullRow];
    EXPECT_EQ(f[0], LocalizedShortDateFormatter::stringWithShortDateTimeFormatForDate(full->date()));
    EXPECT_EQ(f[1].toDouble(), 10.0) << "kilometres, without the unit";
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds.
    EXPECT_EQ(f[2], QStringLiteral("01:02:05"));
    EXPECT_EQ(f[3], QStringLiteral("01:00:00"));
    EXPECT_FALSE(f[4].isEmpty());
    EXPECT_EQ(f[6], QStringLiteral("150"));
    EXPECT_EQ(f[7], QStringLiteral("172"));
    EXPECT_EQ(f[10], QStringLiteral("72.5"));
    EXPECT_EQ(f[11], QStringLiteral("18.25"));
    EXPECT_EQ(f[13], QStringLiteral("120/80"));
    EXPECT_EQ(f[14], QStringLiteral("Intervals"));
    EXPECT_EQ(f[15], QStringLiteral("88"));
    // The thousands separator stays in the power text, while the fields are split at tabs and so
    // are not disturbed by it.
    EXPECT_EQ(f[16], QStringLiteral("1,234.5"));
    EXPECT_EQ(f[18], comment);

    const QStringList &b = rows[bareRow];
    EXPECT_EQ(b[0], LocalizedShortDateFormatter::stringWithShortDateTimeFormatForDate(bare->date()));
    EXPECT_EQ(b[2], QString()) << "no duration, no text";
    EXPECT_EQ(b[3], QStringLiteral("00:00:00")) << "no moving time reads as zero";
    // The column indexes count from 0, whereas the message counts from 1 as a spreadsheet user
    // would.
    for (int column : {6, 7, 10, 11, 12, 13, 14, 15, 16, 18})
        EXPECT_EQ(b[column], QString()) << "column " << column + 1;
}

TEST_F(Clipboard, CopyingNothingLeavesTheHeaderAloneAndPastingItClearsTheSelection)
{
    const auto kept = entry(at("2024-05-15T10:00:00"));
    show();
    window->setSelectedEntries({});
    window->copy(nullptr);
    const QMimeData *data = clipboardData();
    ASSERT_NE(data, nullptr);
    // One line break and 18 tabs make a single line of 19 columns, the header.
    EXPECT_EQ(data->text().count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(data->text().endsWith(QLatin1Char('\n')));
    EXPECT_EQ(data->text().count(QLatin1Char('\t')), 18);
    // Without entries the type is missing altogether, so the paste below finds text but no
    // addresses.
    EXPECT_FALSE(data->hasFormat(UriType));

    // Something has to be selected first, or the cleared selection at the end would prove nothing.
    window->setSelectedEntries({kept});
    const qsizetype before = entryCount();
    window->paste(nullptr);
    advance(0.2);
    EXPECT_EQ(entryCount(), before);
    EXPECT_TRUE(window->selectedActivities().isEmpty());
}

TEST_F(Clipboard, PastingMakesCopiesDatedNowInTheChosenDiaryAndSelectsTheLast)
{
    const auto first = entry(at("2024-05-14T07:30:00"));
    first->setValueForKey(5000.0, QStringLiteral("distance"));
    const auto second = entry(at("2024-05-15T10:00:00"));
    second->setValueForKey(8000.0, QStringLiteral("distance"));
    // Same kind and same athlete as the first diary, so the two differ in nothing but being
    // separate diaries.
    const auto other = store->addDiaryWithSportKind(3, athlete);
    ASSERT_TRUE(other);
    show();
    window->setSelectedEntries({first, second});
    window->copy(nullptr);
    const QStringList copied = clipboardURIs();
    ASSERT_EQ(copied.size(), 2);

    // Pasted into another diary than the entries'.
    store->setActiveSportDiary(other);
    // The diary is made active in the store and selected in the window's list, and the window is
    // given time to follow. The check after it makes sure that the paste has the intended target.
    window->sportDiariesArrayController()->setSelectedObjects({other});
    advance(0.2);
    ASSERT_EQ(window->selectedDiary(), other);
    const platform::Date now = at("2024-06-01T12:00:00");
    setNow(now);
    window->paste(nullptr);
    advance(0.2);

    const auto pasted = entriesOf(other);
    ASSERT_EQ(pasted.size(), 2);
    QList<double> distances;
    for (const auto &copy : pasted) {
        EXPECT_NE(copy, first);
        EXPECT_NE(copy, second);
        // The clock moves on by 0.2 seconds after the paste, so an exact match shows that the date
        // was taken during paste() and not by a later task.
        EXPECT_EQ(copy->date().timeIntervalSinceReferenceDate(), now.timeIntervalSinceReferenceDate());
        EXPECT_NE(copy->identifier(), first->identifier());
        EXPECT_NE(copy->identifier(), second->identifier());
        distances.append(copy->distance().toDouble());
    }
    // The diary's entries come in no particular order. The two distances tell which source each
    // copy was made from.
    std::sort(distances.begin(), distances.end());
    EXPECT_EQ(distances, (QList<double>{5000, 8000}));
    // The copies of the second address is selected.
    const QList<std::shared_ptr<ASActivity>> selected = window->selectedActivities();
    EXPECT_EQ(window->filteredDiaryEntries().size(), 2) << "both copies are listed";
    ASSERT_EQ(selected.size(), 1);
    // The last address on the clipboard decides, and that follows the window's order, so either
    // source may be the one.
    const auto lastSource = copied.last() == uriOf(first) ? first : second;
    EXPECT_EQ(selected.first()->distance(), lastSource->distance());
    EXPECT_EQ(selected.first()->belongsToSportDiary(), other);

    // The originals stay as they were.
    EXPECT_EQ(first->belongsToSportDiary(), diary);
    EXPECT_EQ(second->belongsToSportDiary(), diary);
    EXPECT_EQ(first->date().timeIntervalSinceReferenceDate(), at("2024-05-14T07:30:00").timeIntervalSinceReferenceDate());
    EXPECT_EQ(second->date().timeIntervalSinceReferenceDate(), at("2024-05-15T10:00:00").timeIntervalSinceReferenceDate());
}

TEST_F(Clipboard, AnEntryNotYetSavedIsPastedToo)
{
    show();
    // Added after the window is up and used at once, while its identifier is still temporary. The
    // address goes straight onto the clipboard, without a copy through the window.
    const auto unsaved = store->addActivityToDiary(diary, at("2024-05-15T10:00:00"));
    ASSERT_TRUE(unsaved->objectID()->isTemporaryID());
    putOnClipboard(UriType, uriList({uriOf(unsaved)}));
    const qsizetype before = entryCount();
    window->paste(nullptr);
    advance(0.2);
    EXPECT_EQ(entryCount(), before + 1);
}

TEST_F(Clipboard, OnlyThisStoresOwnEntriesArePasted)
{
    const auto kept = entry(at("2024-05-15T10:00:00"));
    const auto gone = entry(at("2024-05-16T10:00:00"));
    show();
    window->setSelectedEntries({kept});
    // The addresses of the other store and of the missing key are built from this one, so it has
    // to be the permanent one.
    ASSERT_FALSE(kept->objectID()->isTemporaryID());
    // Taken before the deletion, so that a formerly valid address can be pasted afterwards. The
    // save carries the deletion into the store.
    const QString goneURI = uriOf(gone);
    store->deleteActivity(gone);
    context->save(nullptr);
    // Another store's address: the same path under a store UUID this program never opened.
    QUrl foreign = kept->objectID()->URIRepresentation();
    // The store's UUID is the host part of the address. Entity and key in the path stay those of a
    // real entry, so the store alone makes the difference.
    foreign.setHost(QStringLiteral("00000000-0000-0000-0000-000000000000"));
    const QString foreignStore = foreign.toString();
    ASSERT_NE(foreignStore, uriOf(kept));

    struct Case
    {
        const char *name;
        QString format;
        QByteArray bytes;
    };
    // First a good address under the wrong type, then the right type with something other than a
    // list, and last proper lists whose addresses lead to no living entry of this store. The final
    // one replaces the last part of a real address with a key that was never given out.
    const Case cases[] = {
        {"addresses as plain text", QStringLiteral("text/plain"), uriOf(kept).toUtf8()},
        {"addresses under the platform's URL type", QStringLiteral("text/uri-list"), uriOf(kept).toUtf8()},
        {"not a property list", UriType, "x-coredata://garbage"},
        {"a dictionary", UriType,
         platform::PropertyList::write(QVariantMap{{QStringLiteral("a"), uriOf(kept)}}, platform::PropertyList::Format::Xml)},
        {"a file", UriType, uriList({QStringLiteral("file:///etc/passwd")})},
        {"a web page", UriType, uriList({QStringLiteral("http://127.0.0.1/ASActivity/p1")})},
        {"another store", UriType, uriList({foreignStore})},
        {"a diary, not an entry", UriType, uriList({uriOf(diary)})},
        {"the athlete", UriType, uriList({uriOf(athlete)})},
        {"a deleted entry", UriType, uriList({goneURI})},
        {"a key beyond the table", UriType, uriList({uriOf(kept).section(QLatin1Char('/'), 0, -2) + QStringLiteral("/p999999")})},
    };
    const qsizetype before = entryCount();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Selected again for each case, so the empty selection below is the work of this paste and
        // not left from the one before.
        window->setSelectedEntries({kept});
        putOnClipboard(c.format, c.bytes);
        window->paste(nullptr);
        advance(0.2);
        EXPECT_EQ(entryCount(), before);
        EXPECT_TRUE(window->selectedActivities().isEmpty());
    }
}

TEST_F(Clipboard, APasteTakesAtMostAThousandEntries)
{
    const auto source = entry(at("2024-05-15T10:00:00"));
    show();
    QStringList uris;
    // One address more than the limit, and the same one each time. Repeated addresses are not
    // merged: each gives a copy of its own until the limit is reached, otherwise the count would
    // rise by one.
    for (int i = 0; i < 1001; ++i)
        uris.append(uriOf(source));
    putOnClipboard(UriType, uriList(uris));
    const qsizetype before = entryCount();
    window->paste(nullptr);
    advance(0.2);
    EXPECT_EQ(entryCount(), before + DiaryWindowController::MaximumPastedEntries);
}

} // namespace DiaryWindowControllerClipboardTests
