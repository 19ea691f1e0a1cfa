#pragma once

#include <QString>

// A value that has a text form it can be made from again. Implementors also offer
// `static std::optional<T> initWithStringRepresentation(const QString &, platform::Error *)`.
class TBStringRepresentation
{
public:
    virtual ~TBStringRepresentation() = default;
    virtual QString stringRepresentation() const = 0;
};
