#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace platform {
class Document;
class Error;
}

// The helper programs that read GPS units ("launch") and the phone applications that exchange
// routes over the local network ("bonjour"), as the resource list "HelperApplications" describes
// them, and the one the user chose per import type (user default
// "MRSelectedHelperApplicationFor<type>").
//
// A helper to be launched is a program found on the PATH. It is started with an argument list,
// never through a shell, so names and paths reach it as they are. Main thread only.
class MRHelperApplicationsManager
{
public:
    static inline const QString LaunchImportType = QStringLiteral("launch");
    static inline const QString BonjourImportType = QStringLiteral("bonjour");
    static inline const QString SelectedHelperApplicationDefaultFormat =
        QStringLiteral("MRSelectedHelperApplicationFor%1");

    // Keys of an entry of the list.
    static inline const QString ListKey = QStringLiteral("HelperApplicationsList");
    static inline const QString IdentifierKey = QStringLiteral("CFBundleIdentifier");
    static inline const QString NameKey = QStringLiteral("CFBundleName");
    static inline const QString ImportTypeKey = QStringLiteral("MRImportType");
    // The program's name, looked for in the folders of the setting HelperSearchPathsDefaultsKey
    // and on the PATH; entries without one are not launched.
    static inline const QString ProgramKey = QStringLiteral("CFBundleExecutable");
    // YES when the helper's data is read without starting it.
    static inline const QString ImportDirectlyKey = QStringLiteral("MRImportDirectly");
    // The document action that imports from the helper.
    static inline const QString ImportActionKey = QStringLiteral("MRImportAction");
    // A "bonjour" helper's local-network service class and partner code.
    static inline const QString BonjourSyncServiceKey = QStringLiteral("MRBonjourSyncService");
    static inline const QString PartnerCodeKey = QStringLiteral("MRPartnerCode");
    static inline const QString ArgumentsKey = QStringLiteral("MRArguments");
    // Arguments that make the program write what it read into a GPX file, whose path replaces
    // the argument "%@"; a helper without them is only launched.
    static inline const QString ImportArgumentsKey = QStringLiteral("MRImportArguments");
    // Folders (a list of paths) searched for helper programs before the PATH.
    static inline const QString HelperSearchPathsDefaultsKey = QStringLiteral("MRHelperApplicationsSearchPaths");

    // The shared manager over the bundled list; tests and the application may install another.
    static std::shared_ptr<MRHelperApplicationsManager> sharedManager();
    static void setSharedManager(const std::shared_ptr<MRHelperApplicationsManager> &manager);
    // A new, separate manager over the bundled list.
    static std::shared_ptr<MRHelperApplicationsManager> helperApplicationsManager();
    // The entries of the bundled list; empty (with the error) when it is missing or damaged.
    static QList<QVariantMap> helperApplicationsFromResource(platform::Error *error = nullptr);

    explicit MRHelperApplicationsManager(QList<QVariantMap> helperApplications);
    virtual ~MRHelperApplicationsManager();

    const QList<QVariantMap> &helperApplications() const { return _helperApplications; }
    // The entry, or an empty map.
    QVariantMap helperApplicationWithIdentifier(const QString &identifier) const;

    // "MRSelectedHelperApplicationFor<type>".
    static QString userDefaultsKeyForSelectedHelperApplicationIdentifierForType(const QString &importType);
    QString selectedHelperApplicationIdentifierForType(const QString &importType) const;
    // The stored choice names an entry of the list.
    bool hasSelectedHelperApplicationIdentifierForType(const QString &importType) const;
    // A helper is chosen and is in the list, and either its data is read directly or it is a
    // "launch" helper whose program is installed.
    bool isAvailableHelperApplicationIdentifierForType(const QString &importType) const;
    // Whether a program of the name (without a path) is on the PATH.
    static bool supportApplicationInstalled(const QString &applicationName);
    // The installed program's full path; null when it is not installed.
    virtual QString pathToHelperApplicationWithIdentifier(const QString &identifier) const;
    // A "launch" helper whose program is installed.
    bool canLaunchHelperApplicationWithIdentifier(const QString &identifier) const;
    // NO when the entry says its data is read directly.
    bool shouldLaunchHelperApplicationWithIdentifier(const QString &identifier) const;
    // Starts the helper's program detached; false when it has none or it cannot start.
    virtual bool launchHelperApplicationWithIdentifier(const QString &identifier);
    // Lets the helper read the unit: with import arguments the program writes a GPX file that is
    // then imported into the target document (a failure is presented there); without, the
    // program is launched for the user to work with.
    virtual void performImportActionForHelperApplicationWithIdentifier(const QString &identifier, platform::Document *target);

    // ---- Preferences window: choosing the helper and the phone application ----
    // Keys of an entry: the key of its description in the strings table "Preferences" (where
    // "<applicationName>" stands for its program), and the web page it is downloaded from.
    static inline const QString DescriptionKey = QStringLiteral("MRDescriptionKey");
    static inline const QString DownloadURLKey = QStringLiteral("MRDownloadURL");
    // The entries of the import type, in list order.
    QList<QVariantMap> helperApplicationsForType(const QString &importType) const;
    // The first entry's identifier, which is then remembered as the selected one; null (and a
    // failed check) for a type without entries.
    QString defaultHelperApplicationIdentifierForType(const QString &importType);
    // A null identifier forgets the choice.
    void setSelectedHelperApplicationIdentifier(const QString &identifier, const QString &importType);
    // Opens the entry's download page in the browser when it names one.
    virtual void openURLForHelperApplicationWithIdentifier(const QString &identifier);

private:
    QList<QVariantMap> _helperApplications;
};
