/*
 * Turns a bundle identifier into a program name, the name into a path, and starts that program
 * with files as arguments. Each step answers an empty string when it fails, and openURLs() turns
 * that into false. The settings are read at each lookup, so a changed entry counts at once.
 */
#include "Platform/AppKit/Workspace.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace platform {

Workspace &Workspace::sharedWorkspace()
{
    static Workspace workspace;
    return workspace;
}

const QVariantMap &Workspace::builtInApplications()
{
    // The desktop packages of Google Earth install these launchers.
    static const QVariantMap applications{
        {QStringLiteral("com.Google.GoogleEarthPro"), QStringLiteral("google-earth-pro")},
        {QStringLiteral("com.Google.GoogleEarthPlus"), QStringLiteral("google-earth")},
    };
    return applications;
}

QString Workspace::programNameForBundleIdentifier(const QString &bundleIdentifier) const
{
    if (bundleIdentifier.isEmpty())
        return {};
    const QVariantMap configured = UserDefaults::standard().dictionaryForKey(ApplicationsKey);
    // An entry in the setting hides the built-in one even when its name is empty, so an empty name
    // switches a built-in application off.
    const QString name = configured.contains(bundleIdentifier) ? configured.value(bundleIdentifier).toString()
                                                               : builtInApplications().value(bundleIdentifier).toString();
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return {};
    return name;
}

QString Workspace::fullPathForApplicationWithBundleIdentifier(const QString &bundleIdentifier) const
{
    const QString name = programNameForBundleIdentifier(bundleIdentifier);
    return name.isEmpty() ? QString() : QStandardPaths::findExecutable(name);
}

bool Workspace::openURLs(const QList<QUrl> &urls, const QString &bundleIdentifier) const
{
    const QString program = fullPathForApplicationWithBundleIdentifier(bundleIdentifier);
    if (program.isEmpty())
        return false;
    QStringList arguments;
    // The whole list is checked before the launch: one URL that is not a local file means that
    // nothing starts.
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            return false;
        arguments.append(url.toLocalFile());
    }
    return QProcess::startDetached(program, arguments);
}

} // namespace platform
