#pragma once

// The format owner's JavaScript SDK as a second reader of FIT files (tests/oracles/fitsdk,
// installed by scripts/setup): it decodes a file into its messages, with times as FIT times
// (seconds since 1989-12-31T00:00:00Z) and scaled values, for tests to compare with what the
// program made of the same file.

#include "TestSupport.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace moraveltest {

class FITSDKOracle
{
public:
    // Why the SDK cannot be asked here, or nothing when it can.
    static QString unavailable()
    {
        if (node().isEmpty())
            return QStringLiteral("node is not installed (scripts/setup installs nodejs and the FIT SDK)");
        if (!QFileInfo::exists(folder() + QStringLiteral("/node_modules/@garmin/fitsdk/package.json")))
            return QStringLiteral("the FIT SDK is not installed in tests/oracles/fitsdk: run scripts/setup");
        return {};
    }

    // The file's messages as the SDK reads them ("sessionMesgs", "lapMesgs", "recordMesgs", …);
    // an empty object, and the reason in `problem`, when it cannot read them.
    static QJsonObject decode(const QString &path, QString *problem)
    {
        QProcess process;
        process.setWorkingDirectory(folder());
        process.start(node(), {folder() + QStringLiteral("/fit-oracle.mjs"), QStringLiteral("decode"), path});
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            *problem = QStringLiteral("the FIT SDK did not finish");
            return {};
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            *problem = QStringLiteral("the FIT SDK failed: ") + QString::fromUtf8(process.readAllStandardError());
            return {};
        }
        const QJsonObject messages = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
        if (messages.isEmpty())
            *problem = QStringLiteral("the FIT SDK answered no messages");
        return messages;
    }

    // Seconds from the FIT epoch to the program's reference date, 2001-01-01T00:00:00Z.
    static constexpr double FITEpochToReferenceDate = 347241600;

private:
    static QString node() { return QStandardPaths::findExecutable(QStringLiteral("node")); }
    static QString folder() { return sourcePath(QStringLiteral("tests/oracles/fitsdk")); }
};

} // namespace moraveltest
