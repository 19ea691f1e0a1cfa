#pragma once

// The activity types of the track network: one bit each of an activity mask, which path profiles,
// routes and landmarks keep to say which activities a way suits. The bits 2 and 4 are not used.
enum TNActivityType : unsigned {
    TNActivityTypeUndefined = 0,
    TNActivityTypeWalking = 1,
    TNActivityTypeHiking = 8,
    TNActivityTypeBiking = 16,
    TNActivityTypeBikingMTB = 32,
    TNActivityTypeBikingRace = 64,
    TNActivityTypeDriving = 128,
    TNActivityTypeMotorbike = 256,
};

// The number of activity types other than TNActivityTypeUndefined.
inline constexpr int TNActivityTypeCount = 7;
