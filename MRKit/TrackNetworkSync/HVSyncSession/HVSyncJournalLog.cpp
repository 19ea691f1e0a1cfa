/*
 * Appends trace text for sync runs to one file, working out its path anew at each write, and turns
 * exceptions met while writing into a system log line so that tracing does not end a run.
 */
#include "HVSyncJournalLog.h"

#include "Bundle+HVKitAdditions.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileManager.h"

#include <QDir>
#include <QFile>

namespace {

void appendToLog(const QByteArray &bytes)
{
    try {
        QFile file(HVSyncJournalLogPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            // The file cannot be opened for appending: write the bytes as a new file.
            QFile fresh(HVSyncJournalLogPath());
            // If this open fails too, the text is dropped.
            if (fresh.open(QIODevice::WriteOnly | QIODevice::Truncate))
                fresh.write(bytes);
            return;
        }
        file.write(bytes);
    } catch (...) {
        platform::systemLog(QStringLiteral("HVSyncJournalLog: %1").arg(platform::describeException(std::current_exception())));
    }
}

} // namespace

QString HVSyncJournalLogPath()
{
    return QDir(HVKitAdditions::applicationCacheFolder()).filePath(QStringLiteral("HVSyncJournal.txt"));
}

void HVSyncJournalLog(const QString &message)
{
    appendToLog((message + QLatin1Char('\n')).toUtf8());
}

void HVSyncJournalLogGroup(const std::function<void()> &block)
{
    const QString dashes(26, QLatin1Char('-'));
    // HVSyncJournalLog() adds its own line end, so the opening dashes are followed by one blank
    // line and the closing ones by two.
    HVSyncJournalLog(dashes + QLatin1Char('\n'));
    if (block)
        block();
    HVSyncJournalLog(dashes + QStringLiteral("\n\n"));
}

void _HVSyncJournalTraceLog(const QString &className, const QString &methodName, int line, const QString &message)
{
    const QString header = QStringLiteral("[%1 %2] %3.m:%4").arg(className, methodName, className).arg(line);
    // Both values go in through one arg() call, so a "%2" inside the header or a "%1" inside the
    // message stays as text.
    HVSyncJournalLog(QStringLiteral("%1\n%2").arg(header, message));
}

void HVSyncJournalLogReset()
{
    platform::FileManager::defaultManager().removeItemAtPath(HVSyncJournalLogPath(), nullptr);
}
