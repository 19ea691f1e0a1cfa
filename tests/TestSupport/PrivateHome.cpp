/*
 * Builds a throwaway folder tree and exports its paths through the process environment, ending the
 * process with status 2 if the root cannot be made.
 */
#include "PrivateHome.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace moraveltest {

std::filesystem::path makePrivateHome()
{
    // mkdtemp fills in the six X in place, so this string holds the real path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "moravel-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        perror("mkdtemp");
        std::exit(2);
    }
    const std::filesystem::path home(pattern);
    const std::pair<const char *, const char *> folders[] = {
        {"XDG_CONFIG_HOME", ".config"}, {"XDG_DATA_HOME", ".local/share"},
        {"XDG_CACHE_HOME", ".cache"},   {"XDG_STATE_HOME", ".local/state"},
        {"XDG_RUNTIME_DIR", "run"},
    };
    setenv("HOME", home.c_str(), 1);
    for (const auto &[variable, relative] : folders) {
        const auto folder = home / relative;
        std::filesystem::create_directories(folder);
        // create_directories leaves the mode to the umask, while a runtime folder must be its
        // owner's alone.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        setenv(variable, folder.c_str(), 1);
    }
    return home;
}

} // namespace moraveltest
