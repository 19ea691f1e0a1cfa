#pragma once

#include "Platform/Foundation/UserDefaults.h"

#include <QProcess>
#include <QString>

namespace sidepaneltest {

// What another program reads in the standard defaults file: python3's plistlib loads it as `d`
// and prints the expression. The defaults are written out first.
inline QString defaultsFileAsPythonReadsIt(const QString &expression)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    if (!defaults.synchronize())
        return QStringLiteral("<not written>");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); print(%1)").arg(expression),
                  platform::UserDefaults::pathForDomain(defaults.domainName())});
    if (!python.waitForFinished(30000))
        return QStringLiteral("<python did not finish>");
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed() + QString::fromUtf8(python.readAllStandardError());
}

} // namespace sidepaneltest
