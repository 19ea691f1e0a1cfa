/*
 * Composes the exception's text from the caller's reason and a fixed name, held in a
 * function-local static built on first use.
 */
#include "Platform/Foundation/InvalidArgumentException.h"

namespace platform {

InvalidArgumentException::InvalidArgumentException(QString reason)
    : _reason(std::move(reason))
    , _what((name() + QStringLiteral(": ") + _reason).toStdString())
{
}

const QString &InvalidArgumentException::name() const
{
    static const QString name = QStringLiteral("NSInvalidArgumentException");
    return name;
}

} // namespace platform
