#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class MyDocument;
namespace platform {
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
    static inline const QString IdentifierKey = QStringLiteral("Identifier");
    static inline const QString NameKey = QStringLiteral("Name");
    static inline const QString ImportTypeKey = QStringLiteral("ImportType");
    // The program's name on the PATH; entries without one are not launched.
    static inline const QString ProgramKey = QStringLiteral("Program");
    static inline const QString ArgumentsKey = QStringLiteral("Arguments");
    // Arguments that make the program write what it read into a GPX file, whose path replaces
    // the argument "%@"; a helper without them is only launched.
    static inline const QString ImportArgumentsKey = QStringLiteral("ImportArguments");

    // The shared manager over the bundled list; tests and the application may install another.
    static std::shared_ptr<MRHelperApplicationsManager> sharedManager();
    static void setSharedManager(const std::shared_ptr<MRHelperApplicationsManager> &manager);
    // The entries of the bundled list; empty (with the error) when it is missing or damaged.
    static QList<QVariantMap> helperApplicationsFromResource(platform::Error *error = nullptr);

    explicit MRHelperApplicationsManager(QList<QVariantMap> helperApplications);
    virtual ~MRHelperApplicationsManager();

    const QList<QVariantMap> &helperApplications() const { return _helperApplications; }
    // The entry, or an empty map.
    QVariantMap helperApplicationWithIdentifier(const QString &identifier) const;

    QString selectedHelperApplicationIdentifierForType(const QString &importType) const;
    bool hasSelectedHelperApplicationIdentifierForType(const QString &importType) const;
    // A helper is selected, is in the list and, when it is to be launched, its program is found.
    bool isAvailableHelperApplicationIdentifierForType(const QString &importType) const;
    // Starts the helper's program detached; false when it has none or it cannot start.
    virtual bool launchHelperApplicationWithIdentifier(const QString &identifier);
    // Lets the helper read the unit: with import arguments the program writes a GPX file that is
    // then imported into the target document (a failure is presented there); without, the
    // program is launched for the user to work with.
    virtual void performImportActionForHelperApplicationWithIdentifier(const QString &identifier, MyDocument *target);

    // ---- Preferences window: choosing the helper and the phone application ----
    // Keys of an entry: the key of its description in the strings table "Preferences" (where
    // "<applicationName>" stands for its program), and the web page it is downloaded from.
    static inline const QString DescriptionKey = QStringLiteral("DescriptionKey");
    static inline const QString DownloadURLKey = QStringLiteral("DownloadURL");
    // The entries of the import type, in list order.
    QList<QVariantMap> helperApplicationsForType(const QString &importType) const;
    // The first entry's identifier, which is then remembered as the selected one; null (and a
    // failed check) for a type without entries.
    QString defaultHelperApplicationIdentifierForType(const QString &importType);
    // A null identifier forgets the choice.
    void setSelectedHelperApplicationIdentifierForType(const QString &identifier, const QString &importType);
    // Opens the entry's download page in the browser when it names one.
    virtual void openURLForHelperApplicationWithIdentifier(const QString &identifier);

private:
    QList<QVariantMap> _helperApplications;
};
