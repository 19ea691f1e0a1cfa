#pragma once

#include <cstdint>

// One diary of the training diary's activity store: the entries of one sport of an athlete.
// Only what the exchange converter reads of it is declared here; the store's entity class
// provides it.
class ASSportDiary
{
public:
    virtual ~ASSportDiary() = default;

    // The sport kind of the diary's entries (the sport catalogue's kinds, 0 other).
    virtual std::uint64_t kind() const = 0;
};
