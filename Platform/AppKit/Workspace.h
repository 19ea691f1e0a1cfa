#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace platform {

// Other applications, found and started by their bundle identifier. This system has no bundle
// identifiers: a table maps each identifier to the name of the program that its package
// installs on the PATH. The built-in table holds the applications the frameworks ask for; the
// setting "Workspace applications" (a dictionary of identifier to program name) adds entries or
// replaces them. A program is named, never given as a path, so a setting cannot point anywhere
// but at the PATH.
class Workspace
{
public:
    static inline const QString ApplicationsKey = QStringLiteral("Workspace applications");

    static Workspace &sharedWorkspace();

    // The identifiers and program names of the built-in table.
    static const QVariantMap &builtInApplications();
    // The program name of the identifier, from the setting or the built-in table; empty when
    // neither knows it or the name holds a path.
    QString programNameForBundleIdentifier(const QString &bundleIdentifier) const;
    // The full path of the installed program of the identifier; empty when it is not installed.
    QString fullPathForApplicationWithBundleIdentifier(const QString &bundleIdentifier) const;
    // Starts the application of the identifier on its own (it outlives this process) with the
    // files as its arguments, one argument each, never through a shell. Answers whether the
    // launch was accepted: no for an application that is not installed, a URL that is not a
    // local file, or a program that would not start.
    bool openURLs(const QList<QUrl> &urls, const QString &bundleIdentifier) const;
};

} // namespace platform
