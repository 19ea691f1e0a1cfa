#pragma once

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <type_traits>

// Whether a value of the kit's generic collections stands for nil: a null pointer or shared
// pointer, an invalid QVariant, a null QString or an empty optional. Plain values are never nil.
template<typename T>
bool HVIsNilValue(const T &value)
{
    if constexpr (std::is_pointer_v<T>)
        return value == nullptr;
    else if constexpr (requires { value.get(); value == nullptr; })
        return value == nullptr;
    else if constexpr (std::is_same_v<T, QVariant>)
        return !value.isValid();
    else if constexpr (std::is_same_v<T, QString>)
        return value.isNull();
    else if constexpr (requires { value.has_value(); })
        return !value.has_value();
    else
        return false;
}
