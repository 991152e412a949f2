#include "config/config_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace tessaly::config {

namespace {

std::string HomeDir(const EnvironmentLookup& env) {
  if (auto home = env("HOME")) return *home;
  return {};
}

std::string StripTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string BaseNameWithoutExtension(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  if (name.empty()) name = "Tessaly";
  return std::string(name);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

EnvironmentLookup ProcessEnvironment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return std::string(value);
    if (std::string_view(name) == "HOME") {
      std::vector<char> buf(16384);
      struct passwd pw {};
      struct passwd* result = nullptr;
      if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result &&
          result->pw_dir && *result->pw_dir) {
        return std::string(result->pw_dir);
      }
    }
    return std::nullopt;
  };
}

ConfigLocations ResolveConfigLocations(std::string_view executablePath,
                                       const std::optional<std::string>& configDirOption,
                                       const EnvironmentLookup& env) {
  ConfigLocations loc;
  // The folder is chosen as a view and copied once: assigning a literal to the string after the
  // copy trips a false -Wrestrict in GCC 12's inlined std::string at -O3.
  const std::size_t slash = executablePath.rfind('/');
  std::string_view executableDir =
      slash == std::string_view::npos ? std::string_view(".") : executablePath.substr(0, slash);
  if (executableDir.empty()) executableDir = "/";
  loc.executableDir = std::string(executableDir);

  std::optional<std::string> overrideDir = configDirOption;
  if (overrideDir && overrideDir->empty()) overrideDir.reset();
  if (!overrideDir) overrideDir = env(kConfigDirVariable.data());

  if (overrideDir) {
    loc.configDir = StripTrailingSlashes(*overrideDir);
  } else if (auto xdg = env("XDG_CONFIG_HOME"); xdg && xdg->front() == '/') {
    // Relative values of XDG_CONFIG_HOME are invalid by the base-directory rules.
    loc.configDir = StripTrailingSlashes(*xdg) + "/Tessaly";
  } else {
    loc.configDir = HomeDir(env) + "/.config/Tessaly";
  }
  loc.profilePath = loc.configDir + "/" + BaseNameWithoutExtension(executablePath) + ".INI";

  const std::string besideExecutable = loc.executableDir + "/Time.ini";
  if (!overrideDir && IsRegularFile(besideExecutable)) {
    loc.timeIniPath = besideExecutable;
  } else {
    loc.timeIniPath = loc.configDir + "/Time.ini";
  }
  return loc;
}

std::string InstalledDataDir(std::string_view executableDir) {
  // Set by the build from the install directories, relative to the programs' folder, so that
  // a tree installed under any prefix (or unpacked anywhere) finds its own data.
  return std::string(executableDir) + "/" + TESSALY_DATA_FROM_BIN;
}

std::string ExecutablePath() {
  std::vector<char> buf(4096);
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

ConfigLocations ResolveConfigLocations(const std::optional<std::string>& configDirOption) {
  return ResolveConfigLocations(ExecutablePath(), configDirOption, ProcessEnvironment());
}

int FindConfigDirOption(int argc, const char* const* argv, std::string& dir) {
  const std::string withEquals = std::string(kConfigDirOption) + "=";
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    std::string_view arg(argv[i]);
    if (arg == kConfigDirOption) {
      if (i + 1 >= argc || argv[i + 1] == nullptr || *argv[i + 1] == '\0') return -1;
      dir = argv[i + 1];
      return 1;
    }
    if (arg.starts_with(withEquals)) {
      if (arg.size() == withEquals.size()) return -1;
      dir = std::string(arg.substr(withEquals.size()));
      return 1;
    }
  }
  return 0;
}

std::string DefaultRecPath(const EnvironmentLookup& env) {
  // The recorder creates one folder level only, so the parent must already be there: a fresh
  // account often has no ~/Videos, and the first recording would fail with "cannot make".
  if (auto videos = env("XDG_VIDEOS_DIR");
      videos && videos->front() == '/' && IsDirectory(*videos)) {
    return StripTrailingSlashes(*videos) + "/DVR/";
  }
  const std::string home = HomeDir(env);
  if (IsDirectory(home + "/Videos")) return home + "/Videos/DVR/";
  return home + "/DVR/";
}

}  // namespace tessaly::config
