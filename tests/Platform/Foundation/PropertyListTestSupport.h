#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace plisttest {

// A canonical text of a property-list value with every type spelled out, so that comparisons
// tell qint64 from quint64, 1 from 1.0 and true from 1, and failures show what differs.
QString describe(const QVariant &value);

// Runs a program with an argument list; answers the exit code (-1 when it did not run) and
// stores what it printed.
int run(const QString &program, const QStringList &arguments, QString *output = nullptr);

// The folder of this test source, where its helper scripts live.
QString sourceFolder();

} // namespace plisttest
