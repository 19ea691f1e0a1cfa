#include "MRTestCaseSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QStandardPaths>

#include <cstring>

namespace mrtest {

QString fixturesFolder()
{
    return platform::UserDefaults::standard().stringForKey(FixturesFolderDefault);
}

QString desktopFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

void expectationFailed(const platform::Object *document, const char *function, const char *file, int line,
                       const QString &description)
{
    HVDebugBreak(description);
    const hvdebug::FunctionName name = hvdebug::parseFunctionName(function);
    const QString method = name.className.isEmpty()
                               ? name.selectorName
                               : QStringLiteral("-[%1 %2]").arg(name.className, name.selectorName);
    const char *slash = std::strrchr(file, '/');
    platform::AssertionHandler::current().handleFailure(method, document ? document->description() : QString(),
                                                        QString::fromUtf8(slash ? slash + 1 : file), line,
                                                        description);
    // A handler installed in place of the platform's must not let the test go on either.
    throw platform::InternalInconsistencyException(description);
}

QString addressText(const void *address)
{
    return QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(address), 0, 16);
}

void traceValue(const char *function, const char *file, int line, const QString &name, const void *address,
                const QString &description)
{
    _TraceLogFunction(function, file, line, QStringLiteral("%1 %2 %3").arg(name, addressText(address), description));
}

} // namespace mrtest
