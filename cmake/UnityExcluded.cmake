# Sources compiled on their own instead of in a unity batch. A source joins the batches of its
# target unless it declares a name at file scope (helpers in anonymous namespaces, file-local
# state, `using namespace` of a per-file namespace) that another file of its target declares
# differently; such a clash is fixed at its cause, by a more specific name or a shared helper,
# so this list stays empty unless a file truly cannot share a batch (then say why beside it).
# Paths are relative to the repository's root.
set(MORAVEL_UNITY_EXCLUDED
  # The model tests: their file-local helpers (wayPointAt, pointAt, sectionThrough, at, Lat,
  # ...) share names, with different arguments or bodies, with each other and with routetest's,
  # which most route tests reach through `using namespace routetest;` and which a file-local
  # helper of an earlier source in a batch would silently hide. Each needs its own names first.
  tests/Moravel/Model/MRModelControllerQueriesTests.cpp
  tests/Moravel/Model/MRRouteCheckPointTests.cpp
  tests/Moravel/Model/MRRouteConsistencyTests.cpp
  tests/Moravel/Model/MRRouteControllerLayoutRouteTests.cpp
  tests/Moravel/Model/MRRouteControllerTargetDistanceTests.cpp
  tests/Moravel/Model/MRSectionDistancesTests.cpp
  tests/Moravel/Model/MRSectionOverlapTests.cpp
  tests/Moravel/Model/MRSectionRelationsTests.cpp
  tests/Moravel/Model/MRSectionSplittingTests.cpp
  tests/Moravel/Model/MRSectionTests.cpp
  tests/Moravel/Model/MRSectionTrackEditingTests.cpp
  tests/Moravel/Model/MRSequenceTests.cpp
  tests/Moravel/Model/MRSerializationTests.cpp
  tests/Moravel/Model/MRTrackOperationsTests.cpp
  tests/Moravel/Model/MRTrackPointTests.cpp
  tests/Moravel/Model/MRTrackTests.cpp
  tests/Moravel/Model/MRWayPointTests.cpp
  tests/Moravel/Model/MRWorkoutEditingTests.cpp
  tests/Moravel/Model/MRWorkoutLapTests.cpp
  tests/Moravel/Model/MRWorkoutTests.cpp
)
