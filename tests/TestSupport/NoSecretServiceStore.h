#pragma once

#include "Platform/Foundation/SecretStore.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>

namespace moraveltest {

// The secret store of a machine where no secret service runs: it keeps nothing and says so, as
// the system's store does there. Tests install it where they need that machine whatever this
// one runs.
class NoSecretServiceStore final : public platform::SecretStore
{
public:
    std::optional<QString> readPassword(const QString &service, const QString &account, platform::Error *error) override
    {
        platform::setError(error, makeError(Unavailable, service, account));
        return std::nullopt;
    }
    bool writePassword(const QString &service, const QString &account, const QString &, platform::Error *error) override
    {
        return platform::setError(error, makeError(Unavailable, service, account));
    }
    bool deletePassword(const QString &service, const QString &account, platform::Error *error) override
    {
        return platform::setError(error, makeError(Unavailable, service, account));
    }
};

// The files under the folder whose bytes hold the secret: where a password must never land.
// Another process reads them: closing a file this process opened would drop the locks SQLite
// holds on it, and the program's stores are among these files. A search that could not run
// answers with a line saying so, which no caller takes for an empty list.
inline QStringList filesHolding(const QString &folder, const QByteArray &secret)
{
    QProcess grep;
    grep.start(QStringLiteral("grep"), {QStringLiteral("-rlF"), QStringLiteral("--devices=skip"), QStringLiteral("-e"), QString::fromUtf8(secret), folder});
    if (!grep.waitForFinished(60000) || grep.exitStatus() != QProcess::NormalExit || grep.exitCode() > 1)
        return {QStringLiteral("grep could not search %1: %2").arg(folder, QString::fromLocal8Bit(grep.readAllStandardError()))};
    return QString::fromLocal8Bit(grep.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace moraveltest
