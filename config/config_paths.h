// Where the configuration files live. The profile file is the executable's base name with
// ".INI" in the user's configuration folder ($XDG_CONFIG_HOME/Tessaly, else
// ~/.config/Tessaly); Time.ini is read beside the executable when one is there, else from
// that configuration folder. The --config-dir option, else the TESSALY_CONFIG_DIR
// environment variable, puts both files in another folder (tests, portable use).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly::config {

constexpr std::string_view kConfigDirOption = "--config-dir";
constexpr std::string_view kConfigDirVariable = "TESSALY_CONFIG_DIR";

// Looks up an environment variable; none when it is unset or empty.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment (getenv), plus the home folder from the password database when
// HOME is unset.
EnvironmentLookup ProcessEnvironment();

struct ConfigLocations {
  std::string executableDir;  // folder of the executable, no trailing '/'
  std::string configDir;      // folder of the profile file
  std::string profilePath;    // <configDir>/<executable base name>.INI
  std::string timeIniPath;    // Time.ini beside the executable, else in configDir
};

// Works out the locations. executablePath is the program's own path (for example from
// /proc/self/exe); configDirOption is the value of --config-dir, if given.
ConfigLocations ResolveConfigLocations(std::string_view executablePath,
                                       const std::optional<std::string>& configDirOption,
                                       const EnvironmentLookup& env);

// The same for the running process: its executable, its environment.
ConfigLocations ResolveConfigLocations(const std::optional<std::string>& configDirOption);

// The program's read-only data folder (language modules) in an installed tree: beside the
// executable's folder as the install layout places it, <executableDir>/../share/tessaly for
// the usual one. The build folder keeps the same data beside the executables instead.
std::string InstalledDataDir(std::string_view executableDir);

// The running program's full path (/proc/self/exe); empty when it cannot be read.
std::string ExecutablePath();

// Finds "--config-dir DIR" or "--config-dir=DIR" in the command line. Returns 1 and sets dir
// when present with a value, 0 when absent, -1 when the option lacks its value.
int FindConfigDirOption(int argc, const char* const* argv, std::string& dir);

// Default recording folder: $XDG_VIDEOS_DIR/DVR/, else ~/Videos/DVR/, else ~/DVR/ — the first
// whose parent folder exists (the trailing '/' marks it as a folder, as the stored paths of the
// settings dialog do).
std::string DefaultRecPath(const EnvironmentLookup& env);

}  // namespace tessaly::config
