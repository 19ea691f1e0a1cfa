/*
 * Backs the kit's runtime checks: a failed check is logged and, if its site asks for it, passed to
 * the current assertion handler with a method name parsed from the compiler's function signature.
 * The remaining helpers build the texts for such messages, compare objects and detect a debugger
 * or a test run. Apart from the debugger answer, which is kept after the first probe, nothing is
 * cached here.
 */
#include "HVDebug.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Object.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <mutex>

// Despite the name, execution is not stopped: two lines are logged, and only in debug mode or
// during tests.
void HVDebugBreak(const QString &message)
{
    if (!platform::debugEnabled() && !HVIsRunningTests())
        return;
    platform::systemLog(message);
    platform::systemLog(QStringLiteral("##BREAK HERE"));
}

bool HVIsRunningTests()
{
    // The harness sets the platform's flag before any test runs, so the answer is fixed for
    // the process without a cache of our own.
    return platform::runningTests();
}

namespace {

// Linux reports the tracing process in /proc/self/status ("TracerPid:\t<pid>").
bool probeDebugger()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        platform::systemLog(QStringLiteral("ERROR: Checking for a running debugger via sysctl() failed: %1")
                                .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // The prefix is ten characters long, so "TracerPid:", a tab and "0" leave "0", meaning
        // that no process is tracing this one.
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed().toLongLong() != 0;
    }
    return false;
}

} // namespace

// Probed once per process, so a debugger attached or detached after the first call does not change
// the answer.
bool HVIsDebuggerAttached()
{
    static std::once_flag once;
    static bool attached = false;
    std::call_once(once, [] { attached = probeDebugger(); });
    return attached;
}

namespace hvdebug {

// Splits a signature into its last name part and the part before it. "void ns::Foo<int>::bar(int)"
// gives the selector "bar" and the class "Foo". The part before may equally be a namespace:
// "ns::check" gives the class "ns".
FunctionName parseFunctionName(const char *prettyFunction)
{
    const QString text = QString::fromUtf8(prettyFunction ? prettyFunction : "");
    // The parameter list of the function is the first '(' outside template arguments; what comes
    // before it, after the last blank outside template arguments, is the qualified name.
    int depth = 0;
    int open = -1;
    int nameStart = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('<'))
            ++depth;
        else if (c == QLatin1Char('>') && depth > 0)
            --depth;
        else if (depth == 0 && c == QLatin1Char(' '))
            nameStart = i + 1;
        else if (depth == 0 && c == QLatin1Char('(')
                 && (i == nameStart || text.mid(i - 2, 2) == QLatin1String("::"))) {
            // A parenthesis that begins a part of the name is clang's way to name what has no
            // name: "(anonymous namespace)::Traced::run(int)", "(anonymous class)::operator()".
            int inner = 0;
            // Leaves i on the matching closing parenthesis, from where the outer loop goes on. The
            // blank inside "(anonymous namespace)" is thus never seen as the start of the name.
            for (; i < text.size(); ++i) {
                if (text.at(i) == QLatin1Char('('))
                    ++inner;
                else if (text.at(i) == QLatin1Char(')') && --inner == 0)
                    break;
            }
        } else if (depth == 0 && c == QLatin1Char('(')) {
            // "operator()" names the call operator; its own parentheses are part of the name.
            if (text.mid(i - 8, 8) == QLatin1String("operator") && text.mid(i, 2) == QLatin1String("()")) {
                // Moves to the closing parenthesis, and the loop's own step goes past it, so in
                // "operator()(int)" the second pair is found as the parameter list.
                ++i;
                continue;
            }
            open = i;
            break;
        }
    }
    // Without a parameter list, the length -1 takes everything up to the end.
    const QString qualified = text.mid(nameStart, open < 0 ? -1 : open - nameStart);
    // Split at "::" outside template arguments.
    QStringList parts;
    depth = 0;
    int start = 0;
    for (int i = 0; i < qualified.size(); ++i) {
        const QChar c = qualified.at(i);
        if (c == QLatin1Char('<'))
            ++depth;
        else if (c == QLatin1Char('>') && depth > 0)
            --depth;
        else if (depth == 0 && c == QLatin1Char(':') && i + 1 < qualified.size() && qualified.at(i + 1) == QLatin1Char(':')) {
            parts.append(qualified.mid(start, i - start));
            // The next part starts after both colons; the extra step of i keeps the second colon
            // from being examined again.
            start = i + 2;
            ++i;
        }
    }
    parts.append(qualified.mid(start));
    FunctionName name;
    name.selectorName = parts.last();
    if (parts.size() > 1) {
        QString className = parts.at(parts.size() - 2);
        const int angle = className.indexOf(QLatin1Char('<'));
        // Template arguments are dropped, so all instances of a template report the same class
        // name.
        if (angle > 0)
            className.truncate(angle);
        name.className = className;
    }
    return name;
}

// Answers false whenever it returns, so a check can pass the result on as its own. Logging comes
// first, so the message is logged, where logging applies, before the handler takes control.
bool fail(const CheckSite &site, const QString &message)
{
    HVDebugBreak(message);
    if (site.raises) {
        const FunctionName name = parseFunctionName(site.function);
        const QString method = name.className.isEmpty()
                                   ? name.selectorName
                                   : QStringLiteral("-[%1 %2]").arg(name.className, name.selectorName);
        // Only the file name is reported; a path without a slash is passed whole.
        const char *slash = std::strrchr(site.file, '/');
        platform::AssertionHandler::current().handleFailure(method, QString(),
                                                            QString::fromUtf8(slash ? slash + 1 : site.file),
                                                            site.line, message);
    }
    return false;
}

bool fail(const CheckSite &site, const char *message)
{
    return fail(site, QString::fromUtf8(message));
}

// For the texts "index", "<" and "count" with 20 and 14 the result is "index < count (20 < 14)".
// The operator is used twice, once between the texts and once between the values.
QString comparisonText(const char *textA, const char *op, const char *textB, long long a, long long b)
{
    return QStringLiteral("%1 %2 %3 (%4 %2 %5)")
        .arg(QString::fromUtf8(textA), QString::fromUtf8(op), QString::fromUtf8(textB))
        .arg(a)
        .arg(b);
}

// Uses only the name and the address, so nothing is read from the object itself.
QString describeKeptObject(const QString &name, const void *address)
{
    return QStringLiteral("<%1 %2>").arg(name, QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(address), 0, 16));
}

QString describeKeptVariant(const QVariant &value)
{
    if (const platform::ObjectPtr target = platform::objectFromVariant(value))
        return describeKeptObject(target->className(), target.get());
    // A plain value has no object identity, so its type name is paired with the address of the
    // variant that was passed in.
    return describeKeptObject(QString::fromLatin1(value.typeName() ? value.typeName() : "nil"), &value);
}

QString describeObject(const platform::Object *object)
{
    return object ? object->description() : QStringLiteral("(null)");
}

QString describeValue(const QVariant &value)
{
    if (!value.isValid())
        return QStringLiteral("(null)");
    // Objects are tried before toString(), so that they answer with their own description.
    if (auto object = platform::objectFromVariant(value))
        return object->description();
    return value.toString();
}

// Two null pointers are equal, and a single null equals nothing. The same object is equal to
// itself without isEqual() being asked; otherwise the first object decides.
bool objectsEqual(const platform::Object *a, const platform::Object *b)
{
    if (a == b)
        return true;
    return a && b && a->isEqual(b);
}

} // namespace hvdebug
