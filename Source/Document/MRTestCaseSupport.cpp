/*
 * Carries the work behind the test macros: reporting failed expectations, renaming test functions
 * for the log and writing value traces. A failure passes through the debug hook and the assertion
 * handler before an exception ends the test. Renamed functions are kept in a table shared by the
 * calling threads under a lock.
 */
#include "MRTestCaseSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QStandardPaths>

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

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
    // Keeps the part after the last slash: "a/b/Case.cpp" is reported as "Case.cpp", and a path
    // without a slash stays whole.
    const char *slash = std::strrchr(file, '/');
    platform::AssertionHandler::current().handleFailure(method, document ? document->description() : QString(),
                                                        QString::fromUtf8(slash ? slash + 1 : file), line,
                                                        description);
    // A handler installed in place of the platform's must not let the test go on either.
    throw platform::InternalInconsistencyException(description);
}

const char *documentFunctionName(const char *prettyFunction)
{
    // Traces may be written from any queue; a name once made stays where it is.
    static std::mutex lock;
    // Keyed by the pointer, not the text, so callers must pass strings that live and stay
    // unchanged for the whole run, as Q_FUNC_INFO does. Entries are never erased, and rehashing
    // doesn't move them, so returned pointers remain valid after the lock is released.
    static std::unordered_map<const char *, std::string> names;
    const std::lock_guard<std::mutex> guard(lock);
    auto found = names.find(prettyFunction);
    if (found == names.end()) {
        std::string name = prettyFunction;
        static const std::string testCasesClass = "MRDocumentTestCases::";
        static const std::string documentClass = "MyDocument::";
        // The search resumes just past the inserted text: a match at 5 is replaced by 12
        // characters, so the next search starts at 17.
        for (std::size_t at = name.find(testCasesClass); at != std::string::npos;
             at = name.find(testCasesClass, at + documentClass.size()))
            name.replace(at, testCasesClass.size(), documentClass);
        found = names.emplace(prettyFunction, std::move(name)).first;
    }
    return found->second.c_str();
}

QString addressText(const void *address)
{
    return QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(address), 0, 16);
}

void traceValue(const char *function, const char *file, int line, const QString &name, const void *address,
                const QString &description)
{
    // The three-argument arg() substitutes in one pass, so a "%1" inside a name or description is
    // left as it is.
    _TraceLogFunction(function, file, line, QStringLiteral("%1 %2 %3").arg(name, addressText(address), description));
}

} // namespace mrtest
