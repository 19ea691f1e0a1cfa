#pragma once

#include "Platform/Foundation/Date.h"

#include <QString>

#include <cstdint>
#include <optional>

// One diary of the training diary's activity store: the entries of one sport of an athlete.
// Only what the exchange converter reads of it is declared here; the store's entity class
// provides it.
class ASSportDiary
{
public:
    virtual ~ASSportDiary() = default;

    // The sport kind of the diary's entries (the sport catalogue's kinds, 0 other).
    virtual std::uint64_t kind() const = 0;

    // ---- Preferences window: the athlete's diaries ----
    virtual void setKind(std::uint64_t kind) { (void)kind; }
    // Whether the diary holds no activities (only such a diary may be removed).
    virtual bool isEmpty() const { return true; }
    // How its speeds read: "Time" (pace) or "Distance" (distance per time).
    virtual QString speedUnit() const { return QStringLiteral("Distance"); }
    // The speed (metres per second) of its routes that have none; none when not set.
    virtual std::optional<double> defaultSpeed() const { return std::nullopt; }
    virtual void setDefaultSpeed(const std::optional<double> &speed) { (void)speed; }
    virtual QString title() const { return {}; }
    // When the diary was made; the window lists diaries in this order.
    virtual platform::Date date() const { return {}; }
};
