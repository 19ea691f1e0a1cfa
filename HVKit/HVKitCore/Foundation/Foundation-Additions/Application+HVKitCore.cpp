#include "Application+HVKitCore.h"

#include "Bundle+HVKitAdditions.h"
#include "HVFileManager.h"
#include "String+HVDispatchFileManagerPathExtensions.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Net/PlaceholderAddress.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace HVKitCore {

namespace {

constexpr qint64 LogfileSizeLimit = 100'000;

// The platform's newline characters: line feed, vertical tab, form feed, carriage return, next
// line, line and paragraph separators. Each one ends a line.
bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QStringList splitIntoLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isNewline(text.at(i))) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    lines.append(text.mid(start));
    return lines;
}

} // namespace

QString logfilePath()
{
    static const QString path = [] {
        QString name = HVKitAdditions::applicationBundleIdentifier();
        // Without an identifier (a test runner) the file takes the bundle's name, as the support
        // folder does, rather than becoming the hidden ".log".
        if (name.isEmpty())
            name = HVKitAdditions::applicationBundleName();
        return HVKitAdditions::applicationSupportFolder() + QLatin1Char('/') + name + QStringLiteral(".log");
    }();
    return path;
}

void stripLogfileIfNeeded()
{
    const QString path = logfilePath();
    const auto attributes = platform::FileManager().attributesOfItemAtPath(path);
    const qint64 size = attributes ? attributes->size : 0;
    if (size <= LogfileSizeLimit)
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Bytes that are no UTF-8 become replacement characters, so the file stays a readable text.
    const QStringList lines = splitIntoLines(QString::fromUtf8(file.readAll()));
    file.close();
    const QStringList kept = lines.mid(lines.size() / 2);

    QSaveFile replacement(path);
    if (replacement.open(QIODevice::WriteOnly)) {
        replacement.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        replacement.write(kept.join(QLatin1Char('\n')).toUtf8());
        replacement.commit();
    }
    platform::systemLog(QStringLiteral("strippedLogfile %1 %2").arg(path, QString::number(kept.size())));
}

void redirectStdErrToLogfile()
{
    const QString path = logfilePath();
    HVFileManager::sharedInstance().ensureParentDirectoryForFileAtPath(path);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // A log file left by an earlier version may be readable by others.
    ::fchmod(fd, 0600);
    std::fflush(stderr);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
}

std::optional<platform::Date> logfileCreationDate()
{
    static std::once_flag once;
    static std::optional<platform::Date> date;
    std::call_once(once, [] { date = HVDispatchFileManagerPathExtensions::fileCreationDate(logfilePath()); });
    return date;
}

QString applicationCrashLogsFolder()
{
    static const QString folder = [] {
        QString state = qEnvironmentVariable("XDG_STATE_HOME");
        if (state.isEmpty())
            state = QDir::homePath() + QStringLiteral("/.local/state");
        const QString logs = QDir::cleanPath(state + QStringLiteral("/Logs"));
        platform::FileManager manager;
        if (!manager.fileExistsAtPath(logs))
            manager.createDirectoryAtPath(logs, false);
        return logs;
    }();
    return folder;
}

void env_openURL(const QUrl &url, const QVariantMap &, const std::function<void(bool success)> &completionHandler)
{
    // A browser or mail program given a placeholder address would ask for a host that does not
    // exist, or write to a mailbox nobody reads: such a link is not opened.
    const bool opened = !platform::PlaceholderAddress::refuse(url) && QDesktopServices::openUrl(url);
    if (completionHandler)
        completionHandler(opened);
}

} // namespace HVKitCore
