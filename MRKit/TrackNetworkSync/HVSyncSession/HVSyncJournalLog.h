#pragma once

// The plain-text trace of sync sessions, "HVSyncJournal.txt" in the application cache folder,
// UTF-8, appended to. Each call opens, appends and closes the file, so concurrent callers may
// interleave whole writes; nothing is reported to callers.

#include <QString>

#include <functional>

QString HVSyncJournalLogPath();
// The message and "\n".
void HVSyncJournalLog(const QString &message);
// Logs 26 dashes and "\n", runs the block, then logs 26 dashes and "\n\n".
void HVSyncJournalLogGroup(const std::function<void()> &block);
// A header line "[<class> <method>] <class>.m:<line>", and the message on the next line.
void _HVSyncJournalTraceLog(const QString &className, const QString &methodName, int line, const QString &message);
// Deletes the file; a failure is ignored.
void HVSyncJournalLogReset();
