#pragma once

// The speed (metres per second) of routes that have none: the active sport diary's default speed
// when it has one, else by the speed unit the user chose (MRPreferenceValues). A diary that
// cannot be read has no speed of its own.
double MRDefaultSpeedValue();
