#include "Platform/Foundation/Bundle.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/StringsTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <map>

namespace platform {

namespace {

struct Registry
{
    std::mutex mutex;
    std::map<QString, std::unique_ptr<Bundle>> bundles;
    QString mainName;
};

Registry &bundleRegistry()
{
    static Registry r;
    return r;
}

const QString lprojSuffix = QStringLiteral(".lproj");

QString fileName(const QString &name, const QString &type)
{
    if (type.isEmpty())
        return name;
    return name + QLatin1Char('.') + (type.startsWith(QLatin1Char('.')) ? type.mid(1) : type);
}

} // namespace

Bundle::Bundle(QString name)
    : _name(std::move(name))
{
}

Bundle &Bundle::main()
{
    QString name;
    {
        auto &r = bundleRegistry();
        std::lock_guard lock(r.mutex);
        name = r.mainName;
    }
    if (name.isEmpty())
        name = QCoreApplication::applicationName();
    return named(name);
}

void Bundle::setMainBundleName(const QString &name)
{
    auto &r = bundleRegistry();
    std::lock_guard lock(r.mutex);
    r.mainName = name;
}

Bundle &Bundle::named(const QString &name)
{
    auto &r = bundleRegistry();
    std::lock_guard lock(r.mutex);
    auto &slot = r.bundles[name];
    if (!slot)
        slot = std::make_unique<Bundle>(name);
    return *slot;
}

QList<Bundle *> Bundle::allBundles()
{
    QList<Bundle *> bundles;
    const QStringList names = QDir(QStringLiteral(":/")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        if (QFile::exists(QStringLiteral(":/%1/Info.plist").arg(name)))
            bundles.append(&named(name));
    }
    return bundles;
}

Bundle *Bundle::withIdentifier(const QString &identifier)
{
    for (Bundle *bundle : allBundles()) {
        if (bundle->bundleIdentifier() == identifier)
            return bundle;
    }
    return nullptr;
}

bool Bundle::exists() const
{
    return QFileInfo(bundlePath()).isDir();
}

const QVariantMap &Bundle::infoDictionary() const
{
    std::lock_guard lock(_mutex);
    if (!_infoLoaded) {
        _infoLoaded = true;
        QFile file(bundlePath() + QStringLiteral("/Info.plist"));
        if (file.open(QIODevice::ReadOnly)) {
            Error error;
            const QVariant info = PropertyList::read(file.readAll(), &error);
            if (info.metaType() == QMetaType::fromType<QVariantMap>())
                _info = info.toMap();
            else
                systemLog(QStringLiteral("The information dictionary of the bundle %1 cannot be read: %2")
                              .arg(_name, error.localizedDescription()));
        }
    }
    return _info;
}

QVariant Bundle::objectForInfoDictionaryKey(const QString &key) const
{
    return infoDictionary().value(key);
}

QString Bundle::bundleIdentifier() const
{
    return infoDictionary().value(IdentifierKey).toString();
}

QStringList Bundle::localizations() const
{
    QStringList languages;
    const QStringList folders = QDir(bundlePath()).entryList({QStringLiteral("*.lproj")}, QDir::Dirs, QDir::Name);
    for (const QString &folder : folders)
        languages.append(folder.chopped(lprojSuffix.size()));
    return languages;
}

QString Bundle::developmentLocalization() const
{
    const QString region = infoDictionary().value(DevelopmentRegionKey).toString();
    return region.isEmpty() ? QStringLiteral("en") : region;
}

QStringList Bundle::preferredLocalizations() const
{
    {
        std::lock_guard lock(_mutex);
        if (!_preferred.isEmpty())
            return _preferred;
    }
    const QStringList available = localizations();
    QStringList preferred;
    // "de-CH" is served by "de-CH", then "de"; the first of the user's languages that the
    // bundle has wins, as the platform picks one language per bundle.
    for (const QString &language : QLocale().uiLanguages()) {
        QString candidate = language;
        candidate.replace(QLatin1Char('_'), QLatin1Char('-'));
        for (const QString &tried : {candidate, candidate.section(QLatin1Char('-'), 0, 0)}) {
            if (available.contains(tried) && !preferred.contains(tried))
                preferred.append(tried);
        }
        if (!preferred.isEmpty())
            break;
    }
    if (preferred.isEmpty())
        preferred.append(developmentLocalization());

    std::lock_guard lock(_mutex);
    _preferred = preferred;
    return preferred;
}

QString Bundle::findInFolder(const QString &folder, const QString &name) const
{
    const QString path = folder + QLatin1Char('/') + name;
    return QFileInfo(path).exists() ? path : QString();
}

QString Bundle::pathForResource(const QString &name, const QString &type, const QString &subfolder,
                                const QString &localization) const
{
    const QString file = fileName(name, type);
    const QString below = subfolder.isEmpty() ? QString() : QLatin1Char('/') + subfolder;
    if (!localization.isEmpty())
        return findInFolder(bundlePath() + QLatin1Char('/') + localization + lprojSuffix + below, file);

    QString path = findInFolder(bundlePath() + below, file);
    if (!path.isEmpty())
        return path;
    for (const QString &language : preferredLocalizations()) {
        path = findInFolder(bundlePath() + QLatin1Char('/') + language + lprojSuffix + below, file);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

QStringList Bundle::pathsForResourcesOfType(const QString &type, const QString &subfolder) const
{
    const QString below = subfolder.isEmpty() ? QString() : QLatin1Char('/') + subfolder;
    const QString pattern = type.isEmpty() ? QStringLiteral("*") : QStringLiteral("*.") + type;
    QStringList folders = {bundlePath() + below};
    const QStringList preferred = preferredLocalizations();
    if (!preferred.isEmpty())
        folders.append(bundlePath() + QLatin1Char('/') + preferred.first() + lprojSuffix + below);

    QStringList paths;
    for (const QString &folder : folders) {
        const QDir dir(folder);
        for (const QString &entry : dir.entryList({pattern}, QDir::Files, QDir::Name))
            paths.append(dir.filePath(entry));
    }
    return paths;
}

QHash<QString, QString> Bundle::stringsTable(const QString &table) const
{
    const QString tableName = table.isEmpty() ? QStringLiteral("Localizable") : table;
    {
        std::lock_guard lock(_mutex);
        const auto it = _tables.constFind(tableName);
        if (it != _tables.cend())
            return *it;
    }
    QHash<QString, QString> strings;
    const QString path = pathForResource(tableName, QStringLiteral("strings"));
    if (!path.isEmpty()) {
        Error error;
        strings = StringsTable::parseFile(path, &error);
        if (!error.isNull())
            systemLog(QStringLiteral("The strings table %1 cannot be read: %2").arg(path, error.localizedDescription()));
    }
    std::lock_guard lock(_mutex);
    _tables.insert(tableName, strings);
    return strings;
}

QString Bundle::localizedStringForKey(const QString &key, const QString &value, const QString &table) const
{
    const QHash<QString, QString> strings = stringsTable(table);
    const auto it = strings.constFind(key);
    if (it != strings.cend())
        return *it;
    return value.isEmpty() ? key : value;
}

void Bundle::flushCaches()
{
    std::lock_guard lock(_mutex);
    _tables.clear();
    _preferred.clear();
}

} // namespace platform
