#pragma once

#include "TBStringRepresentation.h"

#include "Platform/Foundation/Error.h"

#include <QString>

#include <cstdint>
#include <optional>

// An immutable version number of up to four parts, compared part by part (1.10 is later than 1.9).
class TBVersion final : public TBStringRepresentation
{
public:
    // The missing parts are 0. There is no version without parts.
    explicit TBVersion(std::int32_t major, std::int32_t minor = 0, std::int32_t revision = 0, std::int32_t build = 0);
    TBVersion() = delete;

    // The version written in the text ("1.2.3.4"): one to four parts separated by "."; each part
    // read as a decimal integer from its leading digits (blanks and a sign allowed, 0 without
    // digits). An empty text or more than four parts fail with TBErrorDomain 33
    // "Invalid version string: <text>".
    static std::optional<TBVersion> initWithStringRepresentation(const QString &text, platform::Error *error = nullptr);
    static std::optional<TBVersion> versionFromString(const QString &text);

    std::int32_t major() const { return _major; }
    std::int32_t minor() const { return _minor; }
    std::int32_t revision() const { return _revision; }
    std::int32_t build() const { return _build; }

    // The parts up to the last positive one of minor, revision and build: 1.2.0.0 is "1.2",
    // 1.0.3 keeps its 0.
    QString stringRepresentation() const override;
    // "<TBVersion 1.2>".
    QString description() const;

    bool isEqual(const TBVersion &other) const;
    bool operator==(const TBVersion &other) const { return isEqual(other); }
    // -1 when this version is earlier than the other, 0 when equal, 1 when later.
    int compare(const TBVersion &other) const;

private:
    std::int32_t _major;
    std::int32_t _minor;
    std::int32_t _revision;
    std::int32_t _build;
};
