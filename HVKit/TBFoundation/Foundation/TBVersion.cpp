#include "TBVersion.h"

#include "Error+TBExtensions.h"

#include <QStringList>

#include <limits>

namespace {

// A number read as the platform's intValue reads text: leading blanks and a sign, then digits up
// to the first other character; 0 without digits; clamped to the 32-bit range.
std::int32_t intValue(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text.at(i).unicode() - '0');
        if (value > qint64(std::numeric_limits<std::int32_t>::max()) + 1)
            break;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(value);
}

} // namespace

TBVersion::TBVersion(std::int32_t major, std::int32_t minor, std::int32_t revision, std::int32_t build)
    : _major(major)
    , _minor(minor)
    , _revision(revision)
    , _build(build)
{
}

std::optional<TBVersion> TBVersion::initWithStringRepresentation(const QString &text, platform::Error *error)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (text.isEmpty() || parts.size() < 1 || parts.size() > 4) {
        platform::setError(error, TBExtensions::errorWithDomain(TBErrorDomain, TBErrorCodeInvalidVersionString,
                                                                QStringLiteral("Invalid version string: %1"), text));
        return std::nullopt;
    }
    const auto part = [&](qsizetype index) { return index < parts.size() ? intValue(parts.at(index)) : 0; };
    return TBVersion(part(0), part(1), part(2), part(3));
}

std::optional<TBVersion> TBVersion::versionFromString(const QString &text)
{
    return initWithStringRepresentation(text, nullptr);
}

QString TBVersion::stringRepresentation() const
{
    if (_build > 0)
        return QStringLiteral("%1.%2.%3.%4").arg(_major).arg(_minor).arg(_revision).arg(_build);
    if (_revision > 0)
        return QStringLiteral("%1.%2.%3").arg(_major).arg(_minor).arg(_revision);
    if (_minor > 0)
        return QStringLiteral("%1.%2").arg(_major).arg(_minor);
    return QString::number(_major);
}

QString TBVersion::description() const
{
    return QStringLiteral("<TBVersion %1>").arg(stringRepresentation());
}

bool TBVersion::isEqual(const TBVersion &other) const
{
    return compare(other) == 0;
}

int TBVersion::compare(const TBVersion &other) const
{
    const std::int32_t mine[] = {_major, _minor, _revision, _build};
    const std::int32_t theirs[] = {other._major, other._minor, other._revision, other._build};
    for (int i = 0; i < 4; ++i) {
        if (mine[i] != theirs[i])
            return mine[i] < theirs[i] ? -1 : 1;
    }
    return 0;
}
