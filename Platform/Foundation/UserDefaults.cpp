/*
 * Keeps settings in a domain object that instances with the same path share. A read prefers the
 * written value to the registered one, and the typed reads convert what objectForKey finds. A
 * write goes through setObject, which changes memory only and brackets the change with key-value
 * notifications on the domain's instances; synchronize later saves a snapshot if the write counter
 * has moved. Two locks divide the work: instancesMutex covers the instance list and the
 * notifications, mutex the values, and where both are held instancesMutex is taken first.
 */
#include "Platform/Foundation/UserDefaults.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Folders.h"
#include "Platform/Foundation/InvalidArgumentException.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/PropertyListValue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <map>
#include <mutex>
#include <vector>

namespace platform {

// The values of one domain, shared by all its instances.
class UserDefaults::Domain
{
public:
    explicit Domain(QString path)
        : path(std::move(path))
    {
        // The parameter of the same name was moved from, so the member has to be named through
        // this.
        QFile file(this->path);
        // A missing file is the normal first start: the domain begins empty and nothing is logged.
        if (!file.exists())
            return;
        Error error;
        QVariant stored;
        if (file.open(QIODevice::ReadOnly))
            stored = PropertyList::read(file.readAll(), &error);
        // A file that cannot be opened leaves stored invalid, so it ends in the log branch just
        // like one whose root is not a dictionary; persistent then stays empty.
        if (stored.metaType() == QMetaType::fromType<QVariantMap>())
            persistent = stored.toMap();
        else
            systemLog(QStringLiteral("The settings in %1 cannot be read: %2").arg(this->path, error.localizedDescription()));
    }

    static std::shared_ptr<Domain> forName(const QString &name)
    {
        static std::mutex registryMutex;
        static std::map<QString, std::weak_ptr<Domain>> registry;
        const QString path = pathForDomain(name);
        // Held while the file is loaded too, so two threads asking for one path get the same
        // Domain instead of loading it twice.
        std::lock_guard lock(registryMutex);
        auto &slot = registry[path];
        std::shared_ptr<Domain> domain = slot.lock();
        if (!domain) {
            domain = std::make_shared<Domain>(path);
            // The registry holds the domain weakly: it goes with its last instance, and the next
            // request for the path reads the file again.
            slot = domain;
        }
        return domain;
    }

    const QString path;

    mutable std::mutex mutex; // guards the values below
    QVariantMap persistent;
    QVariantMap registered;
    quint64 generation = 0;    // counts writes to the persistent domain
    // Equals generation while there is nothing to save; both start at 0, so a domain that was only
    // loaded is not written back.
    quint64 savedGeneration = 0;

    // The instances to notify of a change. Held while notifying, so an instance is not destroyed
    // in the middle of its notification; recursive because observers may write settings.
    std::recursive_mutex instancesMutex;
    std::vector<UserDefaults *> instances;
};

UserDefaults &UserDefaults::standard()
{
    // Made on first use and kept until exit.
    static UserDefaults *const shared = new UserDefaults();
    return *shared;
}

QString UserDefaults::applicationDomainName()
{
    const QString identifier = Bundle::main().bundleIdentifier();
    if (!identifier.isEmpty())
        return identifier;
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Moravel") : name;
}

QString UserDefaults::pathForDomain(const QString &domainName)
{
    return Folders::userConfig() + QLatin1Char('/') + domainName + QStringLiteral(".plist");
}

UserDefaults::UserDefaults(const QString &domainName)
    : _domainName(domainName.isEmpty() ? applicationDomainName() : domainName)
{
    // Assigned here and not in the initializer list because _domain is declared before _domainName
    // and would be initialized from a name not yet set.
    _domain = Domain::forName(_domainName);
    std::lock_guard lock(_domain->instancesMutex);
    _domain->instances.push_back(this);
}

UserDefaults::~UserDefaults()
{
    // Waits until a notification running on another thread has finished with this instance.
    std::lock_guard lock(_domain->instancesMutex);
    std::erase(_domain->instances, this);
}

QVariant UserDefaults::objectForKey(const QString &key) const
{
    std::lock_guard lock(_domain->mutex);
    const auto it = _domain->persistent.constFind(key);
    if (it != _domain->persistent.cend())
        return *it;
    // Answers an invalid QVariant when the key is in neither map.
    return _domain->registered.value(key);
}

namespace {

bool isText(const QVariant &value)
{
    return PropertyListValue::kind(value) == PropertyListValue::Kind::String;
}

bool isNumberOrBool(const QVariant &value)
{
    const PropertyListValue::Kind kind = PropertyListValue::kind(value);
    return kind == PropertyListValue::Kind::Integer || kind == PropertyListValue::Kind::Real
        || kind == PropertyListValue::Kind::Boolean;
}

} // namespace

QString UserDefaults::stringForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (isText(value))
        return value.toString();
    // QVariant would spell a boolean "true" or "false"; here it reads "1" or "0".
    if (isNumberOrBool(value))
        return value.metaType().id() == QMetaType::Bool ? QString::number(value.toBool() ? 1 : 0) : value.toString();
    return {};
}

QVariantList UserDefaults::arrayForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    return value.metaType().id() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

QStringList UserDefaults::stringArrayForKey(const QString &key) const
{
    QStringList strings;
    for (const QVariant &item : arrayForKey(key)) {
        // One item that is no text empties the whole answer, so callers never get a partial list.
        if (!isText(item))
            return {};
        strings.append(item.toString());
    }
    return strings;
}

QVariantMap UserDefaults::dictionaryForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    return value.metaType().id() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

QByteArray UserDefaults::dataForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    // Without the type check QVariant would convert a text into its bytes.
    return value.metaType().id() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

qint64 UserDefaults::integerForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (isNumberOrBool(value))
        return value.metaType().id() == QMetaType::Double ? qint64(value.toDouble()) : value.toLongLong();
    if (isText(value)) {
        // A text counts by its leading number, as "12 km" reads 12.
        const QString text = value.toString().trimmed();
        qsizetype end = 0;
        if (end < text.size() && (text[end] == QLatin1Char('-') || text[end] == QLatin1Char('+')))
            ++end;
        while (end < text.size() && text[end].isDigit())
            ++end;
        // Without digits the prefix is empty or a lone sign, which converts to 0, as does a number
        // too large for qint64.
        return text.left(end).toLongLong();
    }
    return 0;
}

double UserDefaults::doubleForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (isNumberOrBool(value))
        return value.toDouble();
    if (isText(value)) {
        bool ok = false;
        // Unlike integerForKey this needs the whole text to be a number: "2.5" reads 2.5, but "12
        // km" reads 0.0.
        const double number = value.toString().trimmed().toDouble(&ok);
        return ok ? number : 0.0;
    }
    return 0.0;
}

bool UserDefaults::boolForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    // Compared as a double so that a fraction such as 0.5 counts as true.
    if (isNumberOrBool(value))
        return value.toDouble() != 0.0;
    if (isText(value)) {
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0
            || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        // Other texts go by their leading number: "12" is true, "0" and "NO" are false.
        return integerForKey(key) != 0;
    }
    return false;
}

void UserDefaults::setObject(const QVariant &value, const QString &key)
{
    const bool removing = isNil(value);
    // Checked before any lock or notification, so a refused value leaves no willChange without its
    // didChange.
    if (!removing && !PropertyList::isValid(value, PropertyList::Format::Binary))
        throw InvalidArgumentException(
            QStringLiteral("Attempt to insert non-property list object %1 for key %2").arg(value.typeName(), key));

    std::lock_guard instancesLock(_domain->instancesMutex);
    // A copy, because an observer on this thread can pass the recursive lock and create an
    // instance, which would invalidate iterators into the shared list.
    const std::vector<UserDefaults *> instances = _domain->instances;
    for (UserDefaults *instance : instances)
        instance->willChangeValueForKey(key);
    {
        // Released before the observers hear of the change: they may read the new value through
        // objectForKey, which takes this non-recursive mutex.
        std::lock_guard lock(_domain->mutex);
        if (removing)
            _domain->persistent.remove(key);
        else
            _domain->persistent.insert(key, value);
        ++_domain->generation;
    }
    // Reverse order nests the will and did pairs across the instances.
    for (auto it = instances.rbegin(); it != instances.rend(); ++it)
        (*it)->didChangeValueForKey(key);
    NotificationCenter::defaultCenter().post(DidChangeNotification, this);
}

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    std::lock_guard lock(_domain->mutex);
    // A default registered again replaces the earlier one. The generation stays as it is, so
    // synchronize sees nothing to save.
    _domain->registered.insert(defaults);
}

QVariantMap UserDefaults::dictionaryRepresentation() const
{
    std::lock_guard lock(_domain->mutex);
    QVariantMap merged = _domain->registered;
    // Inserted last, so written values win over defaults of the same key.
    merged.insert(_domain->persistent);
    return merged;
}

QVariantMap UserDefaults::persistentDomain() const
{
    std::lock_guard lock(_domain->mutex);
    return _domain->persistent;
}

QVariantMap UserDefaults::registeredDefaults() const
{
    std::lock_guard lock(_domain->mutex);
    return _domain->registered;
}

bool UserDefaults::synchronize(Error *error)
{
    QVariantMap values;
    quint64 generation;
    {
        // The lock covers only taking the snapshot, so reads and writes go on while the file is
        // written.
        std::lock_guard lock(_domain->mutex);
        if (_domain->generation == _domain->savedGeneration)
            return true;
        values = _domain->persistent;
        generation = _domain->generation;
    }
    // Writers of one domain take turns, so an older state never overwrites a newer one.
    static std::mutex writeMutex;
    std::lock_guard writeLock(writeMutex);

    const QByteArray data = PropertyList::write(values, PropertyList::Format::Xml, error);
    if (data.isNull())
        return false;
    QDir().mkpath(QFileInfo(_domain->path).absolutePath());
    QSaveFile file(_domain->path);
    // The old file stays in place unless commit succeeds.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        return setError(error, Error::withDescription(Error::CocoaDomain, 640,
                                                      QStringLiteral("The settings could not be saved."),
                                                      QStringLiteral("%1: %2").arg(_domain->path, file.errorString())));
    }
    std::lock_guard lock(_domain->mutex);
    // Records the snapshot's generation, not the current one: if 5 was saved and a write meanwhile
    // made it 6, the next call still saves.
    _domain->savedGeneration = std::max(_domain->savedGeneration, generation);
    return true;
}

QVariant UserDefaults::valueForKey(const QString &key) const
{
    return objectForKey(key);
}

void UserDefaults::setValueForKey(const QVariant &value, const QString &key)
{
    // Through setObject, so key-value coding gets the same validation and notifications.
    setObject(value, key);
}

} // namespace platform
