/*
 * Reads and writes settings as text in the managed object context. Strings go into a record found
 * by settingObjectForKey; numbers and dates pass through numberText on the way in and
 * numberFromText on the way out. A missing record shows as a null string, an invalid variant, 0 or
 * no date, depending on the getter. Setters and removals require a writable manager. Nothing here
 * saves: changes wait in the context for the next save.
 */
#include "TrackNetworkModelManager.h"

#include "HVDebug.h"

#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Predicate.h"

#include <QLocale>

// Settings records (TNSettings): small values of the store kept as text, one record per key
// and category. Records are found by key and category themselves; the "index" hash of
// "key_category" is still written, but never trusted alone: "k_x" in "c" and "k" in "x_c" are
// two settings.

namespace TrackNetworkModelManagerSettingsFile {

const QString settingsEntity = QStringLiteral("TNSettings");

// Floating values are written without an exponent and with the fewest digits that read back as the
// same value: 0.1 becomes "0.1", but 5.0 becomes "5", which numberFromText returns as an integer.
// Signed integers take the default branch.
QString numberText(const QVariant &number)
{
    switch (number.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(number.toDouble(), 'f', QLocale::FloatingPointShortest);
    case QMetaType::ULongLong:
    case QMetaType::UInt:
        return QString::number(number.toULongLong());
    default:
        return QString::number(number.toLongLong());
    }
}

// The point alone decides the type: "12.5" comes back as a double, "12" as a 64-bit integer. Text
// without a point that is not an integer gives 0.
QVariant numberFromText(const QString &text)
{
    if (text.contains(QLatin1Char('.')))
        return text.toDouble();
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? value : qint64(0);
}

// A whole double loses its type in storage, so 5.0 has to equal the integer 5 read back. One
// floating side is enough to compare both as doubles.
bool numbersEqual(const QVariant &a, const QVariant &b)
{
    const auto isFloating = [](const QVariant &v) {
        return v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float;
    };
    if (isFloating(a) || isFloating(b))
        return a.toDouble() == b.toDouble();
    return a.toLongLong() == b.toLongLong();
}

} // namespace TrackNetworkModelManagerSettingsFile

using namespace TrackNetworkModelManagerSettingsFile;

quint64 TrackNetworkModelManager::settingsIndex(const QString &key, const QString &category)
{
    quint64 hash = 5381;
    // Both parts are filled in by a single arg call, so a "%2" inside the key is not taken for the
    // category's place. The hash wraps modulo 2^64; for key "a" and category "b" it runs 5381,
    // 177670, 5863205, 193485863.
    for (const QChar unit : QStringLiteral("%1_%2").arg(key, category))
        hash = hash * 33 + unit.unicode();
    return hash;
}

platform::ManagedObjectPtr TrackNetworkModelManager::settingObjectForKey(const QString &key, const QString &category)
{
    checkQueue();
    if (!managedObjectContext())
        return nullptr;
    platform::FetchRequest request(settingsEntity);
    request.predicate = platform::Predicate::withFormat(QStringLiteral("%K == %@ AND %K == %@"),
                                                        {QStringLiteral("key"), key, QStringLiteral("category"), category});
    platform::Error error;
    platform::ManagedObjectList records = managedObjectContext()->fetchObjects(request, &error);
    if (error || records.isEmpty())
        return nullptr;
    // Two unsaved records of one setting (the store keeps one per key and category): the first
    // stays, unless the manager may not change anything.
    while (records.size() > 1 && !isReadOnly())
        managedObjectContext()->deleteObject(records.takeLast());
    return records.first();
}

void TrackNetworkModelManager::setString(const QString &string, const QString &key, const QString &category)
{
    checkQueue();
    if (!checkWritable() || !HVEnsureNotNil(string) || !HVEnsureNotNil(key) || !HVEnsureNotNil(category)
        || !managedObjectContext())
        return;
    platform::ManagedObjectPtr record = settingObjectForKey(key, category);
    if (!record)
        record = managedObjectContext()->insertNewObjectForEntityForName(settingsEntity);
    if (!HVEnsureNotNil(record))
        return;
    record->setValueForKey(string, QStringLiteral("value"));
    record->setValueForKey(key, QStringLiteral("key"));
    record->setValueForKey(category, QStringLiteral("category"));
    // The cast keeps the bits, so hashes from 2^63 upwards are stored as negative numbers.
    record->setValueForKey(qint64(settingsIndex(key, category)), QStringLiteral("index"));
    // Set on every write, including one to an existing record, so it holds the time of the last
    // write.
    record->setValueForKey(QVariant::fromValue(platform::Date::now()), QStringLiteral("creationDate"));
}

QString TrackNetworkModelManager::stringForKey(const QString &key, const QString &category)
{
    HVEnsureNotNil(key);
    HVEnsureNotNil(category);
    const platform::ManagedObjectPtr record = settingObjectForKey(key, category);
    return record ? record->valueForKey(QStringLiteral("value")).toString() : QString();
}

void TrackNetworkModelManager::setNumber(const QVariant &number, const QString &key, const QString &category)
{
    checkQueue();
    if (!checkWritable() || !HVEnsure(number.isValid()))
        return;
    // An equal number is not written again, which leaves the context without a needless change and
    // the record's date as it was.
    const QVariant current = numberForKey(key, category);
    if (current.isValid() && numbersEqual(current, number))
        return;
    setString(numberText(number), key, category);
}

QVariant TrackNetworkModelManager::numberForKey(const QString &key, const QString &category)
{
    // The record is looked up first so that a missing setting gives an invalid variant, which
    // callers can tell from a stored 0.
    if (!settingObjectForKey(key, category))
        return {};
    return numberFromText(stringForKey(key, category));
}

void TrackNetworkModelManager::setInteger(qint64 value, const QString &key, const QString &category)
{
    setNumber(QVariant(value), key, category);
}

qint64 TrackNetworkModelManager::integerForKey(const QString &key, const QString &category)
{
    const QVariant number = numberForKey(key, category);
    return number.isValid() ? number.toLongLong() : 0;
}

// Stores seconds since the reference date. Whole seconds come back as an integer, which dateForKey
// turns into a double again.
void TrackNetworkModelManager::setDate(const platform::Date &date, const QString &key, const QString &category)
{
    setString(numberText(QVariant(date.timeIntervalSinceReferenceDate())), key, category);
}

std::optional<platform::Date> TrackNetworkModelManager::dateForKey(const QString &key, const QString &category)
{
    const QVariant number = numberForKey(key, category);
    if (!number.isValid())
        return std::nullopt;
    return platform::Date(number.toDouble());
}

void TrackNetworkModelManager::removeSettingForKey(const QString &key, const QString &category)
{
    checkQueue();
    if (!checkWritable())
        return;
    if (const platform::ManagedObjectPtr record = settingObjectForKey(key, category))
        managedObjectContext()->deleteObject(record);
}

void TrackNetworkModelManager::removeAllSettingsForCategory(const QString &category)
{
    checkQueue();
    if (!checkWritable() || !managedObjectContext())
        return;
    platform::FetchRequest request(settingsEntity);
    request.predicate = platform::Predicate::withFormat(QStringLiteral("%K == %@"), {QStringLiteral("category"), category});
    platform::Error error;
    const platform::ManagedObjectList records = managedObjectContext()->fetchObjects(request, &error);
    if (error)
        return;
    for (const auto &record : records)
        managedObjectContext()->deleteObject(record);
}
