#include "Platform/Net/URLRequest.h"

namespace platform {

QByteArray URLRequest::valueForHTTPHeaderField(const QByteArray &field) const
{
    for (const auto &[name, value] : headerFields)
        if (name.compare(field, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

void URLRequest::setValueForHTTPHeaderField(const QByteArray &value, const QByteArray &field)
{
    for (auto it = headerFields.begin(); it != headerFields.end(); ++it) {
        if (it->first.compare(field, Qt::CaseInsensitive) != 0)
            continue;
        if (value.isNull())
            headerFields.erase(it);
        else
            it->second = value;
        return;
    }
    if (!value.isNull())
        headerFields.append({field, value});
}

} // namespace platform
