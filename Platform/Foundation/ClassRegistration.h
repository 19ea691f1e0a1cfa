#pragma once

#include "Platform/Foundation/ClassInfo.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/KeyInfo.h"
#include "Platform/Foundation/Object.h"

#include <QStringList>

#include <functional>
#include <limits>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace platform {

namespace detail {

template<typename T>
struct SharedObjectPointer : std::false_type {};
template<typename U>
struct SharedObjectPointer<std::shared_ptr<U>> : std::is_base_of<Object, U>
{
    using Element = U;
};

template<typename T>
struct SharedObjectList : std::false_type {};
template<typename U>
struct SharedObjectList<QList<std::shared_ptr<U>>> : std::is_base_of<Object, U>
{
    using Element = U;
};
template<typename U>
struct SharedObjectList<std::vector<std::shared_ptr<U>>> : std::is_base_of<Object, U>
{
    using Element = U;
};

// A C++ value as a key value: objects and object lists as ObjectPtr and ObjectList,
// enumerations as their number, a null string as nil.
template<typename R>
QVariant toKeyValue(const R &value)
{
    using D = std::decay_t<R>;
    if constexpr (std::is_same_v<D, QVariant>) {
        return value;
    } else if constexpr (SharedObjectPointer<D>::value) {
        return toVariant(value);
    } else if constexpr (std::is_same_v<D, ObjectList>) {
        // Shared, not copied: a controller's content is asked for on every change of it.
        return QVariant::fromValue(value);
    } else if constexpr (SharedObjectList<D>::value) {
        ObjectList list;
        list.reserve(qsizetype(value.size()));
        for (const auto &object : value)
            list.append(object);
        return QVariant::fromValue(list);
    } else if constexpr (std::is_same_v<D, QString>) {
        return value.isNull() ? QVariant() : QVariant(value);
    } else if constexpr (std::is_enum_v<D>) {
        return QVariant::fromValue(static_cast<std::underlying_type_t<D>>(value));
    } else {
        return QVariant::fromValue(value);
    }
}

// A key value as the C++ type a setter takes.
template<typename A>
A fromKeyValue(const QVariant &value)
{
    if constexpr (std::is_same_v<A, QVariant>) {
        return value;
    } else if constexpr (SharedObjectPointer<A>::value) {
        return objectFromVariant<typename SharedObjectPointer<A>::Element>(value);
    } else if constexpr (SharedObjectList<A>::value) {
        const auto objects = objectListFromVariant<typename SharedObjectList<A>::Element>(value);
        return A(objects.begin(), objects.end());
    } else if constexpr (std::is_enum_v<A>) {
        return static_cast<A>(value.toLongLong());
    } else if constexpr (std::is_integral_v<A> && !std::is_same_v<A, bool>) {
        // Fractions are cut off, not rounded, as the platform's integer conversions do.
        const int type = value.metaType().id();
        if (type == QMetaType::Double || type == QMetaType::Float)
            return static_cast<A>(value.toDouble());
        if (type == QMetaType::QString) {
            bool ok = false;
            const qlonglong whole = value.toString().trimmed().toLongLong(&ok);
            return ok ? static_cast<A>(whole) : static_cast<A>(value.toString().trimmed().toDouble());
        }
        return value.value<A>();
    } else if constexpr (std::is_arithmetic_v<A>) {
        return value.value<A>();
    } else {
        if (isNilOrNull(value))
            return A{};
        return value.value<A>();
    }
}

// Whether a getter's value reads as a double: numbers, booleans, enumerations and dates.
template<typename D>
constexpr bool readsAsDouble()
{
    return std::is_arithmetic_v<D> || std::is_enum_v<D> || std::is_same_v<D, Date> || std::is_same_v<D, QDateTime>;
}

template<typename D>
double toDoubleValue(const D &value)
{
    if constexpr (std::is_same_v<D, Date>)
        return value.timeIntervalSinceReferenceDate();
    else if constexpr (std::is_same_v<D, QDateTime>)
        return value.isValid() ? Date::fromDateTime(value).timeIntervalSinceReferenceDate()
                               : std::numeric_limits<double>::quiet_NaN();
    else if constexpr (std::is_enum_v<D>)
        return static_cast<double>(static_cast<std::underlying_type_t<D>>(value));
    else
        return static_cast<double>(value);
}

template<typename D>
constexpr KeyKind inferredKeyKind()
{
    if constexpr (SharedObjectPointer<D>::value)
        return KeyKind::ToOne;
    else if constexpr (SharedObjectList<D>::value)
        return KeyKind::OrderedToMany;
    else
        return KeyKind::Attribute;
}

// The argument type of a setter: a member function taking one argument, or a callable taking
// the object and the value.
template<typename F>
struct CallArgument;
template<typename L, typename R, typename O, typename A>
struct CallArgument<R (L::*)(O, A) const> { using Type = std::decay_t<A>; };
template<typename L, typename R, typename O, typename A>
struct CallArgument<R (L::*)(O, A)> { using Type = std::decay_t<A>; };
template<typename L, typename R, typename O, typename A>
struct CallArgument<R (L::*)(O, A) const noexcept> { using Type = std::decay_t<A>; };
template<typename L, typename R, typename O, typename A>
struct CallArgument<R (L::*)(O, A) noexcept> { using Type = std::decay_t<A>; };

template<typename F>
struct SetterArgument : CallArgument<decltype(&F::operator())> {};
template<typename C, typename R, typename A>
struct SetterArgument<R (C::*)(A)> { using Type = std::decay_t<A>; };
template<typename C, typename R, typename A>
struct SetterArgument<R (C::*)(A) noexcept> { using Type = std::decay_t<A>; };
template<typename R, typename O, typename A>
struct SetterArgument<R (*)(O, A)> { using Type = std::decay_t<A>; };

} // namespace detail

// The untyped part of a class registration; see ClassRegistration.
class ClassRegistrationBase
{
protected:
    ClassRegistrationBase(const QString &name, std::type_index type, std::type_index superType,
                          std::function<std::shared_ptr<Object>()> factory,
                          std::function<bool(const Object &)> caster);

    void setVersion(int version);
    void addKey(KeyInfo key);
    void setKeyKind(const QString &key, KeyKind kind);
    void setAutomaticNotification(const QString &key, bool automatic);
    void addDependentKeys(const QString &key, const QStringList &keyPaths);
    void addOperation(const QString &name, ClassOperation operation);
    void setFactory(std::function<std::shared_ptr<Object>()> factory);

    ClassInfo *_class;
};

// Registers class T (a subclass of Super) under a name, declaratively, in T's source file:
//
//   static const auto registration = platform::ClassRegistration<MRWayPoint, MRTrackPoint>("MRWayPoint")
//       .version(3)
//       .property("name", &MRWayPoint::name, &MRWayPoint::setName)
//       .property("perimeter", &MRWayPoint::perimeter, &MRWayPoint::setPerimeter)
//       .dependentKeys("bounds", {"latitude", "longitude", "name", "perimeter"})
//       .operation("resetState", &MRWayPoint::resetState);
//
// Getters are const member functions or callables taking const T&; setters are member
// functions taking one argument or callables taking (T&, value). Objects, object lists,
// enumerations and everything QVariant holds convert on their own. A default-constructible
// class gets a factory by name.
template<typename T, typename Super = Object>
class ClassRegistration : public ClassRegistrationBase
{
    static_assert(std::is_base_of_v<Object, T>, "registered classes derive from platform::Object");
    static_assert(std::is_base_of_v<Super, T>, "the superclass must be a base of the class");

public:
    explicit ClassRegistration(const QString &name)
        : ClassRegistrationBase(name, typeid(T), typeid(Super), defaultFactory(),
                                [](const Object &object) { return dynamic_cast<const T *>(&object) != nullptr; })
    {
    }

    ClassRegistration &version(int version)
    {
        setVersion(version);
        return *this;
    }

    // A read-write key.
    template<typename Getter, typename Setter>
    ClassRegistration &property(const QString &name, Getter getter, Setter setter)
    {
        using Value = std::decay_t<std::invoke_result_t<Getter, const T &>>;
        using Argument = typename detail::SetterArgument<Setter>::Type;
        KeyInfo key = makeKey<Value>(name, getter);
        key.scalar = std::is_arithmetic_v<Argument> || std::is_enum_v<Argument>;
        key.setter = [setter](Object &object, const QVariant &value) {
            std::invoke(setter, static_cast<T &>(object), detail::fromKeyValue<Argument>(value));
        };
        addKey(std::move(key));
        return *this;
    }

    // A read-only key: setting it raises like an unknown key.
    template<typename Getter>
    ClassRegistration &property(const QString &name, Getter getter)
    {
        using Value = std::decay_t<std::invoke_result_t<Getter, const T &>>;
        addKey(makeKey<Value>(name, getter));
        return *this;
    }

    // Overrides the inferred kind (for instance an unordered to-many key held as a list).
    ClassRegistration &keyKind(const QString &key, KeyKind kind)
    {
        setKeyKind(key, kind);
        return *this;
    }

    // Keys whose changes the class announces itself: setValueForKey does not notify for them.
    ClassRegistration &manualNotification(const QStringList &keys)
    {
        for (const QString &key : keys)
            setAutomaticNotification(key, false);
        return *this;
    }

    // The key paths whose changes are also changes of the key, for observers of the key.
    ClassRegistration &dependentKeys(const QString &key, const QStringList &keyPaths)
    {
        addDependentKeys(key, keyPaths);
        return *this;
    }

    // A named operation: a callable taking (T&, const QVariantList&), (T&, const QVariant&) or
    // (T&), or a member function of T taking nothing or one QVariant; any result converts to QVariant.
    template<typename F>
    ClassRegistration &operation(const QString &name, F function)
    {
        addOperation(name, [function](Object &object, const QVariantList &arguments) -> QVariant {
            T &self = static_cast<T &>(object);
            // A QVariant parameter would also take the whole list, so it is asked for first.
            if constexpr (std::is_invocable_v<F, T &, const QVariant &>)
                return call([&] { return std::invoke(function, self, arguments.value(0)); });
            else if constexpr (std::is_invocable_v<F, T &, const QVariantList &>)
                return call([&] { return std::invoke(function, self, arguments); });
            else
                return call([&] { return std::invoke(function, self); });
        });
        return *this;
    }

    // Replaces the default factory (for classes without a public default constructor).
    ClassRegistration &factory(std::function<std::shared_ptr<T>()> create)
    {
        setFactory([create] { return std::static_pointer_cast<Object>(create()); });
        return *this;
    }

private:
    static std::function<std::shared_ptr<Object>()> defaultFactory()
    {
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
            return [] { return std::static_pointer_cast<Object>(std::make_shared<T>()); };
        else
            return {};
    }

    template<typename Value, typename Getter>
    static KeyInfo makeKey(const QString &name, Getter getter)
    {
        KeyInfo key;
        key.name = name;
        key.kind = detail::inferredKeyKind<Value>();
        key.scalar = std::is_arithmetic_v<Value> || std::is_enum_v<Value>;
        key.getter = [getter](const Object &object) {
            return detail::toKeyValue(std::invoke(getter, static_cast<const T &>(object)));
        };
        if constexpr (detail::readsAsDouble<Value>()) {
            key.doubleGetter = [getter](const Object &object) {
                return detail::toDoubleValue<Value>(std::invoke(getter, static_cast<const T &>(object)));
            };
        }
        return key;
    }

    template<typename Call>
    static QVariant call(Call &&invoke)
    {
        if constexpr (std::is_void_v<std::invoke_result_t<Call>>) {
            invoke();
            return {};
        } else {
            return detail::toKeyValue(invoke());
        }
    }
};

} // namespace platform
