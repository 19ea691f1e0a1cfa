#pragma once

// A generated TCX recording at 1 Hz (positions, altitudes, distances, heart rates, cadences and
// speed extensions, in laps of 500 points), written once per size for the whole run so that the
// benchmarks of TCX reading and their references see the same bytes.

#include <QString>

namespace tcxreadingbench {

QString activityFile(int pointCount);

} // namespace tcxreadingbench
