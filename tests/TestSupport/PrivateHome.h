#pragma once

#include <filesystem>

namespace moraveltest {

// Points HOME and the XDG folders into a fresh folder under the system's temporary folder, so
// that no test or benchmark reads or writes a user's settings, stores or caches. Answers the
// folder; the caller removes it when it ends.
std::filesystem::path makePrivateHome();

} // namespace moraveltest
