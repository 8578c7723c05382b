/*
 * Finds the configuration file and words the messages about where it was looked for. OfProcess()
 * takes a snapshot of the working directory and the home settings; the search and the texts then
 * work from that snapshot, so the user is told the same places that were searched. FindIniFile()
 * hands back a path together with how it was found, and FirstRunText() chooses its wording by that
 * source.
 */
#include "ini_location.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "ini_table.h"

namespace marlix {
namespace {

namespace fs = std::filesystem;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The home directory of the user the process runs as, for a process started without $HOME.
std::string PasswordHome() {
  // sysconf answers -1 when it has no size to suggest, and the fixed size is used then.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 16384));
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
    return {};
  // pw_dir points into buffer, so the text must be copied out before this function returns.
  return found->pw_dir;
}

bool Exists(const std::string& path) {
  // The error_code form does not throw: a path that cannot be examined, say in a directory closed
  // to the user, counts as absent and the search goes on.
  std::error_code error;
  return fs::exists(path, error) && !error;
}

std::string Join(const std::string& dir, const std::string& name) {
  // An empty directory leaves the bare name, which the system resolves against the working
  // directory; FindIniFile() relies on this when the working directory could not be told.
  return dir.empty() ? name : (fs::path(dir) / name).string();
}

}  // namespace

TIniEnvironment TIniEnvironment::OfProcess() {
  TIniEnvironment env;
  std::error_code error;
  const fs::path cwd = fs::current_path(error);
  if (!error) env.WorkingDirectory = cwd.string();
  env.ConfigHome = Env("XDG_CONFIG_HOME");
  env.Home = Env("HOME");
  if (env.Home.empty()) env.Home = PasswordHome();
  return env;
}

std::string UserConfigDirectory(const TIniEnvironment& env) {
  // A relative XDG_CONFIG_HOME is not to be used: it would name another place in every
  // working directory.
  if (!env.ConfigHome.empty() && env.ConfigHome.front() == '/') return Join(env.ConfigHome, "marlix");
  // With ConfigHome "conf" and Home "/home/u" the result is "/home/u/.config/marlix".
  if (!env.Home.empty()) return Join(Join(env.Home, ".config"), "marlix");
  return {};
}

TIniLocation FindIniFile(const TIniEnvironment& env, const std::string& named) {
  if (!named.empty()) return {named, TIniSource::Named};
  const std::string local = Join(env.WorkingDirectory, kIniFileName);
  if (Exists(local)) return {local, TIniSource::WorkingDirectory};
  const std::string userDir = UserConfigDirectory(env);
  const std::string user = userDir.empty() ? std::string() : Join(userDir, kIniFileName);
  if (!user.empty() && Exists(user)) return {user, TIniSource::UserConfig};
  return {user.empty() ? local : user, TIniSource::None};
}

std::string ShownDirectory(const std::string& dir, const TIniEnvironment& env) {
  std::string home = env.Home;
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  // With "/" as home, every absolute path would lie below it and be shown with "~", so nothing is
  // shortened.
  if (home.empty() || home == "/") return dir;
  if (dir == home) return "~";
  // The added slash keeps a sibling apart: for home "/home/ann", "/home/ann/x" becomes "~/x" while
  // "/home/ann2/x" stays whole.
  if (dir.starts_with(home + "/")) return "~" + dir.substr(home.size());
  return dir;
}

std::string SearchedPlacesText(const TIniEnvironment& env) {
  const std::string cwd = env.WorkingDirectory.empty() ? std::string("the working directory") : env.WorkingDirectory;
  const std::string userDir = UserConfigDirectory(env);
  std::string text = std::string(kIniFileName) + " in " + cwd;
  if (!userDir.empty()) text += " or " + ShownDirectory(userDir, env);
  return text;
}

std::string NoIniText(const TIniEnvironment& env) { return "No " + SearchedPlacesText(env) + ": choose a port"; }

std::string FirstRunText(const TIniLocation& location, const TIniEnvironment& env) {
  const std::string looked = location.Source == TIniSource::Named
                                 ? ShownDirectory(location.Path, env) + " does not exist."
                                 : "No " + SearchedPlacesText(env) + ".";
  return std::string(kIniUnreadableText) + "\n" + looked + "\nConnect writes a new configuration with this port to " +
         ShownDirectory(location.Path, env) + ".";
}

std::string UnopenedIniText(const std::string& path, const std::string& reason) {
  return "Cannot open " + path + (reason.empty() ? std::string() : " (" + reason + ")") + ": choose a port";
}

}  // namespace marlix
