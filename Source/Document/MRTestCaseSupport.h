#pragma once

// The forms the developer test cases of the route document use to state what they expect and
// to trace values.
//
// MRTestEnsure(condition, "text") fails with "#ensure failed for <text>", MRTestEnsureNotNil(value,
// "name") with "#ensure failed for <name> != nil": the text goes to HVDebugBreak, then to the
// platform's assertion handler with the test's method, the document, the source file and the
// line, which raises the internal-inconsistency exception that ends the test. The texts are
// given as the test states them, so that a failure reads the same wherever it is written.
//
// MRTestTrace(value, "name") writes the trace line "<name> <address> <description>";
// MRTestTraceMarker() a trace line with empty text. Plain log lines go to platform::systemLog.

#include "HVDebug.h"
#include "HVTraceLog.h"

#include <QString>

namespace platform {
class Object;
}

namespace mrtest {

// Developer tests read their fixture files from the folder this user default names and write
// what they make to the user's desktop folder.
inline const QString FixturesFolderDefault = QStringLiteral("MRDeveloperTestFixturesFolder");
// The fixtures folder; empty while the default is not set.
QString fixturesFolder();
QString desktopFolder();

// Reports the failed expectation and raises; never returns.
[[noreturn]] void expectationFailed(const platform::Object *document, const char *function, const char *file,
                                    int line, const QString &description);

// The object a failed expectation names: the one whose test it is.
inline const platform::Object *testSubject(const platform::Object *object)
{
    return object;
}
// The pretty function name of a document test case as the document's own operation
// ("MyDocument::testTrace"), which is how developers find the cases' traces and failures in the
// log; the name is kept for the rest of the run.
const char *documentFunctionName(const char *prettyFunction);
// "0x…" of an address, "0x0" for none.
QString addressText(const void *address);

// The address and description of a traced value: objects and pointers by what they point to,
// plain values where they are kept.
template<typename T>
const void *tracedAddress(const T &value)
{
    if constexpr (std::is_pointer_v<T>)
        return value;
    else if constexpr (requires { value.get(); })
        return value.get();
    else
        return &value;
}

void traceValue(const char *function, const char *file, int line, const QString &name, const void *address,
                const QString &description);

} // namespace mrtest

#define MRTestEnsure(condition, text)                                                                          \
    do {                                                                                                       \
        if (!(condition))                                                                                      \
            mrtest::expectationFailed(mrtest::testSubject(this), Q_FUNC_INFO, __FILE__, __LINE__,              \
                                      QStringLiteral("#ensure failed for %1").arg(QStringLiteral(text)));      \
    } while (false)

#define MRTestEnsureNotNil(value, name)                                                                        \
    do {                                                                                                       \
        if (hvdebug::isNil(value))                                                                             \
            mrtest::expectationFailed(mrtest::testSubject(this), Q_FUNC_INFO, __FILE__, __LINE__,              \
                                      QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral(name))); \
    } while (false)

#define MRTestTrace(value, name)                                                                               \
    mrtest::traceValue(Q_FUNC_INFO, __FILE__, __LINE__, QStringLiteral(name), mrtest::tracedAddress(value),    \
                       hvdebug::describe(value))

#define MRTestTraceMarker() _TraceLogFunction(Q_FUNC_INFO, __FILE__, __LINE__, QString())
