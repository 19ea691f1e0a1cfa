// Copy and Paste of diary entries: the selected entries go to the clipboard as tab-separated text
// for a spreadsheet and as a list of their stored-object addresses; a paste duplicates the entries
// of that list into the diary chosen in the window, dated now.

#include "DiaryWindowController.h"

#include "ASActivity.h"
#include "ASSportDiary.h"
#include "ActivityStoreController.h"
#include "DurationFormatter.h"
#include "HVArrayController.h"
#include "HVTraceLog.h"
#include "LocalizedDistanceFormatter.h"
#include "LocalizedLengthFormatter.h"
#include "LocalizedShortDateFormatter.h"
#include "LocalizedWeightFormatter.h"
#include "MRWorkout.h"
#include "ManagedObject+Cloning.h"
#include "SpeedFormatter.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/NumberFormatter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/ManagedObjectID.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QMimeData>
#include <QUrl>

namespace DiaryWindowControllerClipboardFile {

// The columns of the text, in order: the header key and the entry's value as text.
const QStringList &columnKeys()
{
    static const QStringList keys = {
        QStringLiteral("date"),          QStringLiteral("distance"),      QStringLiteral("duration"),
        QStringLiteral("movingDuration"), QStringLiteral("speed"),         QStringLiteral("ascent"),
        QStringLiteral("HR"),            QStringLiteral("HRMax"),         QStringLiteral("calAbbr"),
        QStringLiteral("fitness"),       QStringLiteral("weight"),        QStringLiteral("bodyFat"),
        QStringLiteral("bodyMassIndex"), QStringLiteral("bloodPressure"), QStringLiteral("workoutType"),
        QStringLiteral("cadence"),       QStringLiteral("power"),         QStringLiteral("name"),
        QStringLiteral("comment"),
    };
    return keys;
}

bool isNumber(const QVariant &value)
{
    return value.isValid() && !value.isNull() && platform::NumberFormatter::isNumber(value);
}

// The number as a plain decimal text, "150" or "150.5", whatever the user's locale: this is the
// number's own text, not a display.
QString plainText(const QVariant &value)
{
    if (!isNumber(value))
        return QString();
    return QString::number(value.toDouble(), 'g', 15);
}

QString textOf(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// A spreadsheet reads a field as it stands unless it holds the separator, a line end or the quote;
// such a field is quoted, its quotes doubled, as the tab-separated form of spreadsheets has it.
// Without this a comment with a line end would start a row of its own.
QString quotedField(const QString &field)
{
    if (!field.contains(QLatin1Char('\t')) && !field.contains(QLatin1Char('\n')) && !field.contains(QLatin1Char('\r'))
        && !field.contains(QLatin1Char('"')))
        return field;
    QString quoted = field;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString lineOfFields(const QStringList &fields)
{
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString &field : fields)
        quoted.append(quotedField(field));
    return quoted.join(QLatin1Char('\t')) + QLatin1Char('\n');
}

} // namespace DiaryWindowControllerClipboardFile

using namespace DiaryWindowControllerClipboardFile;

QString DiaryWindowController::tabSeparatedTextForEntries(const QList<std::shared_ptr<ASActivity>> &entries)
{
    const platform::Bundle &bundle = platform::Bundle::named(QStringLiteral("Moravel"));
    QStringList header;
    for (const QString &key : columnKeys())
        header.append(bundle.localizedStringForKey(key, QString(), QString()));
    QString text = lineOfFields(header);
    if (entries.isEmpty())
        return text;

    // Made for this copy: the user's unit system and locale as they are now.
    const auto distanceFormatter = LocalizedDistanceFormatter::localizedDistanceFormatter();
    const auto durationFormatter = DurationFormatter::durationFormatter();
    platform::NumberFormatter decimalFormatter;
    decimalFormatter.setNumberStyle(platform::NumberFormatter::Style::Decimal);
    decimalFormatter.setLocale(QLocale());
    const auto decimal = [&decimalFormatter](const QVariant &value) {
        return isNumber(value) ? decimalFormatter.stringForObjectValue(value) : QString();
    };

    for (const auto &entry : entries) {
        if (!entry)
            continue;
        const auto value = [&entry](const char *key) { return entry->valueForKey(QString::fromLatin1(key)); };
        const QVariant distance = entry->distance();
        const QVariant duration = entry->duration();
        const QVariant movingDuration = entry->movingDuration();
        const QVariant speed = entry->avgSpeed();
        const QVariant ascent = value("ascent");
        const QVariant weight = value("weight");
        const auto workout = entry->mergedWorkout();
        QStringList fields;
        fields.reserve(columnKeys().size());
        fields << LocalizedShortDateFormatter::stringWithShortDateTimeFormatForDate(entry->date())
               << (isNumber(distance) ? distanceFormatter->stringWithoutUnitForObjectValue(distance) : QString())
               << (isNumber(duration) ? durationFormatter->stringForObjectValue(duration) : QString())
               << DurationFormatter::stringForSeconds(isNumber(movingDuration) ? movingDuration.toDouble() : 0)
               << (isNumber(speed) ? SpeedFormatter::sharedFormatter().stringWithoutUnitForObjectValue(speed) : QString())
               << (isNumber(ascent) ? LocalizedLengthFormatter::sharedFormatter()->stringWithoutUnitForObjectValue(ascent)
                                    : QString())
               << plainText(value("avgHeartRate")) << plainText(value("maxHeartRate"))
               << plainText(entry->calculatedCalories()) << decimal(value("fitness"))
               << (isNumber(weight) ? LocalizedWeightFormatter::sharedFormatter().stringWithoutUnitForObjectValue(weight)
                                    : QString())
               << decimal(value("bodyFat")) << decimal(entry->bodyMassIndex()) << entry->bloodPressure()
               << textOf(value("workoutType")) << decimal(value("avgCadence")) << decimal(value("avgPower"))
               << (workout ? workout->name() : QString()) << entry->comment();
        text += lineOfFields(fields);
    }
    return text;
}

void DiaryWindowController::copy(QObject *)
{
    const QList<std::shared_ptr<ASActivity>> entries = selectedActivities();
    QStringList uris;
    for (const auto &entry : entries)
        if (entry && entry->objectID())
            uris.append(entry->objectID()->URIRepresentation().toString(QUrl::FullyEncoded));

    auto *data = new QMimeData;
    data->setText(tabSeparatedTextForEntries(entries));
    if (!uris.isEmpty())
        data->setData(EntryURIsPasteboardType,
                      platform::PropertyList::write(QVariant(uris), platform::PropertyList::Format::Xml));
    QGuiApplication::clipboard()->setMimeData(data);
}

std::shared_ptr<ASActivity> DiaryWindowController::pasteboardEntryForURIText(const QString &text) const
{
    const auto store = storeController();
    const platform::ManagedObjectContextPtr context = store ? store->managedObjectContext() : nullptr;
    if (!context || text.isEmpty())
        return nullptr;
    const QUrl uri(text, QUrl::StrictMode);
    if (!uri.isValid() || uri.scheme() != QLatin1String("x-coredata"))
        return nullptr;
    std::shared_ptr<ASActivity> entry;
    const auto coordinator = context->persistentStoreCoordinator();
    // Only addresses of this diary's own stores name anything; any other text is no entry.
    if (const auto objectID = coordinator ? coordinator->managedObjectIDForURIRepresentation(uri) : nullptr) {
        entry = std::dynamic_pointer_cast<ASActivity>(context->existingObjectWithID(objectID, nullptr));
    } else if (uri.host().isEmpty()) {
        // An entry not saved yet has a temporary address, known to this context alone.
        for (const auto &object : context->registeredObjects()) {
            const auto candidate = std::dynamic_pointer_cast<ASActivity>(object);
            if (candidate && candidate->objectID() && candidate->objectID()->isTemporaryID()
                && candidate->objectID()->URIRepresentation() == uri) {
                entry = candidate;
                break;
            }
        }
    }
    if (!entry || entry->isDeleted() || entry->isDisposed())
        return nullptr;
    return entry;
}

void DiaryWindowController::paste(QObject *)
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QStringList texts;
    if (data && data->hasFormat(EntryURIsPasteboardType)) {
        const QVariant list = platform::PropertyList::read(data->data(EntryURIsPasteboardType));
        if (list.typeId() == QMetaType::QVariantList || list.typeId() == QMetaType::QStringList) {
            for (const QVariant &item : list.toList())
                if (item.typeId() == QMetaType::QString)
                    texts.append(item.toString());
        }
    }
    if (texts.size() > MaximumPastedEntries) {
        HVTrace(QStringLiteral("%1 entries on the clipboard, pasting the first %2").arg(texts.size()).arg(MaximumPastedEntries));
        texts = texts.mid(0, MaximumPastedEntries);
    }
    // The first few addresses are enough to follow a paste; a long list would flood the log.
    const QString shown = texts.mid(0, 10).join(QStringLiteral(", "))
                          + (texts.size() > 10 ? QStringLiteral(" and %1 more").arg(texts.size() - 10) : QString());
    HVTrace(QString::asprintf("%s %p ", "entries", static_cast<const void *>(this)) + shown);

    // The entries are found before anything else may save the store: an entry not saved yet is
    // known by its temporary address only until then.
    QList<std::shared_ptr<ASActivity>> entries;
    for (const QString &text : std::as_const(texts))
        if (const auto entry = pasteboardEntryForURIText(text))
            entries.append(entry);

    const auto diary = entries.isEmpty() ? nullptr : selectedDiary();
    std::shared_ptr<ASActivity> last;
    if (diary) {
        for (const auto &entry : std::as_const(entries)) {
            const auto clone = std::dynamic_pointer_cast<ASActivity>(Cloning::cloneAndInsert(entry));
            if (!clone)
                continue;
            clone->setValueForKey(QVariant::fromValue(platform::Date::now()), QStringLiteral("date"));
            clone->setValueForKey(platform::toVariant(diary), QStringLiteral("belongsToSportDiary"));
            last = clone;
        }
    }
    // A clone joins the list while it still belongs to its source's diary, so the list's diary
    // filter left it out; it is looked at again now that it belongs to the chosen diary.
    if (last && _ibActivitiesArrayController)
        _ibActivitiesArrayController->rearrangeObjects();
    setSelectedActivity(last);
    HVTrace(QString::asprintf("%s %p ", "pasted", static_cast<const void *>(this))
            + (last ? last->description() : QStringLiteral("nothing")));
}
