#pragma once

// The kit's assertion hook and its check forms.
//
// A failed check builds its message and hands it to HVDebugBreak, which writes it (followed by
// "##BREAK HERE") only while debugging is enabled or tests run, and always returns. The kit's
// forms (HVEnsure...) then go on: each is an expression answering whether the check held, so a
// caller writes `if (!HVEnsure(x)) return;` and never goes on with a null pointer. The
// application's forms (HVAssert...) hand the failure to the platform's assertion handler after
// reporting it, which raises an internal-inconsistency exception.

#include <QString>
#include <QVariant>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace platform {
class Object;
}

// Writes the message and "##BREAK HERE" through the system log when the platform's debug flag is
// set or tests run; otherwise does nothing. Never stops, raises or aborts.
void HVDebugBreak(const QString &message);
// Whether the test harness runs this process (the platform's tests flag, asked once).
bool HVIsRunningTests();
// Whether a debugger traces the process; asked once per process.
bool HVIsDebuggerAttached();

namespace hvdebug {

// Where a check was written, and whether it belongs to the application (raising) forms.
struct CheckSite
{
    const char *file;
    int line;
    const char *function;
    bool raises;
};

// The class and method of a function as the compiler names it (Q_FUNC_INFO):
// "void HVQueue::addItem(int)" gives "HVQueue" and "addItem"; a free function gives an empty
// class. Lambdas inside a method count as the method.
struct FunctionName
{
    QString className;
    QString selectorName;
};
FunctionName parseFunctionName(const char *prettyFunction);

// Reports a failed check; for the raising forms then calls the platform's assertion handler,
// which does not return. Answers false so that the check expressions can end in it.
bool fail(const CheckSite &site, const QString &message);
bool fail(const CheckSite &site, const char *message);
// The report of a failed comparison of two integers: "a op b (1 op 2)".
QString comparisonText(const char *textA, const char *op, const char *textB, long long a, long long b);

// "nil" for the kinds of values the kit passes around: a null pointer, an empty shared or
// expired weak pointer, an invalid QVariant, a null QString, an empty std::function or optional.
template<typename T>
bool isNil(const T &value)
{
    if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>)
        return value == nullptr;
    else if constexpr (std::is_same_v<T, QVariant>)
        return !value.isValid();
    else if constexpr (std::is_same_v<T, QString>)
        return value.isNull();
    else if constexpr (requires { value.expired(); })
        return value.expired();
    else if constexpr (requires { value.has_value(); })
        return !value.has_value();
    else if constexpr (requires { static_cast<bool>(value); })
        return !static_cast<bool>(value);
    else
        return false;
}

// Shared pointers to objects of the platform's runtime.
template<typename T>
concept ObjectPointer = requires { typename T::element_type; }
                        && std::is_base_of_v<platform::Object, std::remove_cv_t<typename T::element_type>>;
template<typename T>
concept ObjectRawPointer = std::is_pointer_v<T>
                           && std::is_base_of_v<platform::Object, std::remove_cv_t<std::remove_pointer_t<T>>>;

// "<Class 0x…>" of a value a collection keeps, for its description: objects give their class
// and address, plain values their type and where the collection keeps them.
QString describeKeptObject(const QString &name, const void *address);
QString describeKeptVariant(const QVariant &value);
template<typename T>
QString describeKept(const T &value)
{
    if constexpr (ObjectPointer<T>)
        return describeKeptObject(value ? value->className() : QStringLiteral("nil"), value.get());
    else if constexpr (std::is_same_v<T, QVariant>)
        return describeKeptVariant(value);
    else if constexpr (requires { value.get(); })
        return describeKeptObject(QString::fromLatin1(QMetaType::fromType<T>().name()), value.get());
    else
        return describeKeptObject(QString::fromLatin1(QMetaType::fromType<T>().name()), &value);
}

// Text of a value for the "(%@ == %@)" part of a message.
QString describeObject(const platform::Object *object);
QString describeValue(const QVariant &value);
template<typename T>
QString describe(const T &value)
{
    if constexpr (ObjectRawPointer<T>)
        return describeObject(value);
    else if constexpr (ObjectPointer<T>)
        return describeObject(value.get());
    else if constexpr (std::is_same_v<T, QString>)
        return value.isNull() ? QStringLiteral("(null)") : value;
    else if constexpr (std::is_convertible_v<T, QString>)
        return QString(value);
    else if constexpr (std::is_same_v<T, QVariant>)
        return describeValue(value);
    else if constexpr (std::is_arithmetic_v<T>)
        return QString::number(value);
    else if constexpr (std::is_enum_v<T>)
        return QString::number(static_cast<long long>(value));
    else if constexpr (std::is_pointer_v<T>)
        return QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(value), 0, 16);
    else if constexpr (requires { QVariant::fromValue(value); })
        return describeValue(QVariant::fromValue(value));
    else
        return QStringLiteral("?");
}

bool objectsEqual(const platform::Object *a, const platform::Object *b);
// Equality of objects: identical, or equal by the class's own equality; two nils are equal.
template<typename A, typename B>
bool equalObjects(const A &a, const B &b)
{
    if constexpr (ObjectPointer<A> && ObjectPointer<B>)
        return objectsEqual(a.get(), b.get());
    else if constexpr (ObjectRawPointer<A> && ObjectRawPointer<B>)
        return objectsEqual(a, b);
    else
        return a == b;
}

template<typename T>
long long asInteger(const T &value)
{
    return static_cast<long long>(value);
}

// The integer comparisons: evaluate each side once and report "<a> op <b> (<va> op <vb>)".
template<typename A, typename B, typename Compare>
bool compareIntegers(const A &a, const B &b, Compare compare, const char *textA, const char *op,
                     const char *textB, const CheckSite &site)
{
    if (compare(asInteger(a), asInteger(b)))
        return true;
    return fail(site, comparisonText(textA, op, textB, asInteger(a), asInteger(b)));
}

template<typename A, typename B>
bool compareObjects(const A &a, const B &b, const char *textA, const char *textB, const CheckSite &site)
{
    if (equalObjects(a, b))
        return true;
    return fail(site, QStringLiteral("%1 == %2 (%3 == %4)")
                          .arg(QString::fromUtf8(textA), QString::fromUtf8(textB), describe(a), describe(b)));
}

template<typename A, typename B>
bool compareEqual(const A &a, const B &b, const char *textA, const char *textB, const CheckSite &site)
{
    if (a == b)
        return true;
    return fail(site, QStringLiteral("%1 == %2").arg(QString::fromUtf8(textA), QString::fromUtf8(textB)));
}

template<typename T>
bool checkNil(const T &value, bool wantNil, const char *text, const char *prefix, const CheckSite &site)
{
    if (isNil(value) == wantNil)
        return true;
    return fail(site, QStringLiteral("#ensure failed for %1%2 %3")
                          .arg(QString::fromUtf8(prefix), QString::fromUtf8(text),
                               wantNil ? QStringLiteral("== nil") : QStringLiteral("!= nil")));
}

template<typename T>
void unhandledSwitch(const T &value, const char *text, const CheckSite &site)
{
    fail(site, QStringLiteral("#ensure failed for switch(%1):%2").arg(QString::fromUtf8(text)).arg(asInteger(value)));
}

} // namespace hvdebug

#define HV_CHECK_SITE(raises) (hvdebug::CheckSite{__FILE__, __LINE__, Q_FUNC_INFO, raises})

// ---- The kit's forms: report and go on; each answers whether the check held. ----

#define HVEnsure(cond) \
    (static_cast<bool>(cond) || hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for " #cond))
#define HVEnsureNotNil(expr) hvdebug::checkNil((expr), false, #expr, "", HV_CHECK_SITE(false))
#define HVEnsureNil(expr) hvdebug::checkNil((expr), true, #expr, "", HV_CHECK_SITE(false))
#define HVEnsureParameterNotNil(param) hvdebug::checkNil((param), false, #param, "parameter ", HV_CHECK_SITE(false))
// For the default branch of a switch over a value that should have been handled.
#define HVEnsureSwitch(expr) hvdebug::unhandledSwitch((expr), #expr, HV_CHECK_SITE(false))
#define HVEnsureEqualInts(a, b) \
    hvdebug::compareIntegers((a), (b), std::equal_to<long long>(), #a, "==", #b, HV_CHECK_SITE(false))
#define HVEnsureNotEqualInts(a, b) \
    hvdebug::compareIntegers((a), (b), std::not_equal_to<long long>(), #a, "!=", #b, HV_CHECK_SITE(false))
#define HVEnsureLess(a, b) \
    hvdebug::compareIntegers((a), (b), std::less<long long>(), #a, "<", #b, HV_CHECK_SITE(false))
#define HVEnsureLessOrEqual(a, b) \
    hvdebug::compareIntegers((a), (b), std::less_equal<long long>(), #a, "<=", #b, HV_CHECK_SITE(false))
#define HVEnsureGreater(a, b) \
    hvdebug::compareIntegers((a), (b), std::greater<long long>(), #a, ">", #b, HV_CHECK_SITE(false))
#define HVEnsureGreaterOrEqual(a, b) \
    hvdebug::compareIntegers((a), (b), std::greater_equal<long long>(), #a, ">=", #b, HV_CHECK_SITE(false))
#define HVEnsureEqualObjects(a, b) hvdebug::compareObjects((a), (b), #a, #b, HV_CHECK_SITE(false))
#define HVEnsureEqual(a, b) hvdebug::compareEqual((a), (b), #a, #b, HV_CHECK_SITE(false))

// ---- The application's forms: report, then raise through the platform's assertion handler. ----

#define HVAssert(cond) \
    (static_cast<bool>(cond) || hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for " #cond))
#define HVAssertNotNil(expr) hvdebug::checkNil((expr), false, #expr, "", HV_CHECK_SITE(true))
#define HVAssertNil(expr) hvdebug::checkNil((expr), true, #expr, "", HV_CHECK_SITE(true))
#define HVAssertParameterNotNil(param) hvdebug::checkNil((param), false, #param, "parameter ", HV_CHECK_SITE(true))
#define HVAssertSwitch(expr) hvdebug::unhandledSwitch((expr), #expr, HV_CHECK_SITE(true))
#define HVAssertEqualInts(a, b) \
    hvdebug::compareIntegers((a), (b), std::equal_to<long long>(), #a, "==", #b, HV_CHECK_SITE(true))
#define HVAssertNotEqualInts(a, b) \
    hvdebug::compareIntegers((a), (b), std::not_equal_to<long long>(), #a, "!=", #b, HV_CHECK_SITE(true))
#define HVAssertLess(a, b) \
    hvdebug::compareIntegers((a), (b), std::less<long long>(), #a, "<", #b, HV_CHECK_SITE(true))
#define HVAssertLessOrEqual(a, b) \
    hvdebug::compareIntegers((a), (b), std::less_equal<long long>(), #a, "<=", #b, HV_CHECK_SITE(true))
#define HVAssertGreater(a, b) \
    hvdebug::compareIntegers((a), (b), std::greater<long long>(), #a, ">", #b, HV_CHECK_SITE(true))
#define HVAssertGreaterOrEqual(a, b) \
    hvdebug::compareIntegers((a), (b), std::greater_equal<long long>(), #a, ">=", #b, HV_CHECK_SITE(true))
#define HVAssertEqualObjects(a, b) hvdebug::compareObjects((a), (b), #a, #b, HV_CHECK_SITE(true))
#define HVAssertEqual(a, b) hvdebug::compareEqual((a), (b), #a, #b, HV_CHECK_SITE(true))
