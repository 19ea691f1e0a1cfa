#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <mutex>

namespace platform {

// A bundle: the resources of one deliverable (the application or one of its libraries),
// compiled in with the Qt resource system under ":/<Name>/". Its information dictionary is the
// resource "Info.plist" (name, identifier, versions of the build); localized resources lie in
// "<language>.lproj" folders. Resources are found by name, type and subfolder, so the program
// runs from any folder.
class Bundle
{
public:
    // Keys of the information dictionary.
    static inline const QString NameKey = QStringLiteral("CFBundleName");
    static inline const QString IdentifierKey = QStringLiteral("CFBundleIdentifier");
    static inline const QString VersionKey = QStringLiteral("CFBundleVersion");
    static inline const QString ShortVersionKey = QStringLiteral("CFBundleShortVersionString");
    static inline const QString DevelopmentRegionKey = QStringLiteral("CFBundleDevelopmentRegion");
    static inline const QString ExecutableKey = QStringLiteral("CFBundleExecutable");

    // The application's bundle: the one named by setMainBundleName(), by default the
    // application's name. A bundle without resources answers an empty information dictionary.
    static Bundle &main();
    static void setMainBundleName(const QString &name);

    // The bundle of a deliverable by its resource name ("HVKitCore"); always answers a bundle,
    // which is empty when no resources carry that name.
    static Bundle &named(const QString &name);
    // The bundle whose information dictionary holds the identifier, or nullptr.
    static Bundle *withIdentifier(const QString &identifier);
    // Every bundle compiled into the program (those with an Info.plist).
    static QList<Bundle *> allBundles();

    const QString &name() const { return _name; }
    // ":/<Name>", the root of the bundle's resources; bundlePath() and resourcePath() are the same.
    QString bundlePath() const { return QStringLiteral(":/") + _name; }
    QString resourcePath() const { return bundlePath(); }
    bool exists() const;

    const QVariantMap &infoDictionary() const;
    QVariant objectForInfoDictionaryKey(const QString &key) const;
    QString bundleIdentifier() const;

    // The language folders present ("en", "de"), the development language, and those of the
    // user's languages that the bundle has, best first (the development language when none).
    QStringList localizations() const;
    QString developmentLocalization() const;
    QStringList preferredLocalizations() const;

    // The path of a resource, or an empty string. The type is the extension without the dot
    // (empty when the name already has it). The bundle's own folder (or the subfolder) is
    // searched first, then the preferred language folders; with a localization given, only
    // that language folder.
    QString pathForResource(const QString &name, const QString &type, const QString &subfolder = {},
                            const QString &localization = {}) const;
    // Every resource of the type in the subfolder and in the preferred language folder.
    QStringList pathsForResourcesOfType(const QString &type, const QString &subfolder = {}) const;

    // The text for the key in the strings table (default "Localizable"); when the key is found
    // nowhere, the value, or the key itself when the value is empty.
    QString localizedStringForKey(const QString &key, const QString &value = {},
                                  const QString &table = {}) const;
    // The whole strings table of the preferred language (empty when there is none).
    QHash<QString, QString> stringsTable(const QString &table) const;

    // Drops the cached strings tables and language choice (after the user's languages change).
    void flushCaches();

    explicit Bundle(QString name);

private:
    QString findInFolder(const QString &folder, const QString &fileName) const;

    QString _name;
    mutable std::mutex _mutex;
    mutable bool _infoLoaded = false;
    mutable QVariantMap _info;
    mutable QStringList _preferred;
    mutable QHash<QString, QHash<QString, QString>> _tables;
};

} // namespace platform
