// Where the configuration file is found: the working directory first, then the user's own
// under $XDG_CONFIG_HOME or ~/.config, each laid out in a scratch directory, with the search's
// environment given, not taken from the process that runs the test.

#include "ini_location.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "env_var.h"
#include "named_case.h"
#include "scratch_dir.h"

namespace marlix {
namespace {

namespace fs = std::filesystem;
using test::EnvVar;

// Unset leaves env.ConfigHome as constructed, Empty assigns an empty string and Relative gives a
// path without a leading slash. The rows for all three expect ~/.config to be used or, with no
// home known, the working directory.
enum class ConfigHome { Unset, InScratch, Empty, Relative };

// Rows fill this aggregate by position, the case name going to the NamedCase base. The flags are
// plain bools side by side, so a field moved here but not in the rows would still compile and test
// something else.
struct SearchCase : test::NamedCase {
  bool inWorkingDir;      // MRLXDEV.INI in the working directory
  // Must not be set together with inWorkingDir: Put would already have made the file, and
  // create_symlink throws when the name is taken.
  bool danglingLocal;     // ... as a link that leads nowhere
  bool underConfigHome;   // in {xdg}/marlix
  bool underHome;         // in {home}/.config/marlix
  ConfigHome configHome;
  bool homeKnown;
  const char* named;      // --ini FILE, {root} for the scratch directory; nullptr for none
  TIniSource source;
  // Checked for TIniSource::None too, where it is the place for a new file and not one that was
  // found.
  const char* path;       // {cwd}, {home}, {xdg} and {root} stand for the directories
};

class IniSearch : public ::testing::TestWithParam<SearchCase> {
 protected:
  // A fatal failure here keeps the test body from running, so nothing is created relative to an
  // empty root. The directories exist in every case; a row decides which of them holds a file.
  void SetUp() override {
    ASSERT_FALSE(root_.Path().empty());
    for (const char* dir : {"work", "home/.config/marlix", "xdg/marlix"}) fs::create_directories(root_ / dir);
  }
  void Put(const fs::path& path) { std::ofstream(path) << "CommPort=SIM\n"; }
  // "{cwd}/MRLXDEV.INI" becomes the root followed by /work/MRLXDEV.INI. Text without a
  // placeholder, such as "boards/lab.ini", comes back as given, which lets a relative --ini name
  // be checked unchanged.
  std::string Expand(std::string text) const {
    const std::pair<const char*, std::string> names[] = {{"{cwd}", (root_ / "work").string()},
                                                         {"{home}", (root_ / "home").string()},
                                                         {"{xdg}", (root_ / "xdg").string()},
                                                         {"{root}", root_.Path().string()}};
    // Each find starts again at the beginning of the text, so a directory's path must not contain
    // its own placeholder, or the inner loop would not end.
    for (const auto& [name, dir] : names)
      for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, std::string(name).size(), dir);
    return text;
  }

  test::ScratchDir root_;
};

TEST_P(IniSearch, FindsTheFirstFileThatExists) {
  const SearchCase& c = GetParam();
  if (c.inWorkingDir) Put(root_ / "work" / kIniFileName);
  // No case creates gone.ini, so the name is present in the directory but following it finds no
  // file.
  if (c.danglingLocal) fs::create_symlink(root_ / "gone.ini", root_ / "work" / kIniFileName);
  if (c.underConfigHome) Put(root_ / "xdg/marlix" / kIniFileName);
  if (c.underHome) Put(root_ / "home/.config/marlix" / kIniFileName);
  TIniEnvironment env;
  env.WorkingDirectory = (root_ / "work").string();
  env.Home = c.homeKnown ? (root_ / "home").string() : std::string();
  switch (c.configHome) {
    case ConfigHome::Unset: break;
    case ConfigHome::InScratch: env.ConfigHome = (root_ / "xdg").string(); break;
    case ConfigHome::Empty: env.ConfigHome = ""; break;
    case ConfigHome::Relative: env.ConfigHome = "xdg"; break;
  }
  // An empty name stands for no --ini and starts the search. A given name is expected back even
  // though neither lab.ini is ever created, so being named does not depend on the file being
  // there.
  const TIniLocation found = FindIniFile(env, c.named ? Expand(c.named) : std::string());
  EXPECT_EQ(found.Source, c.source);
  EXPECT_EQ(found.Path, Expand(c.path));
}

using S = TIniSource;
using H = ConfigHome;

// XdgConfigHomeReplacesHome fixes that a usable config home takes the place of ~/.config and is
// not merely tried before it: the file lies under home, yet the result is None with the path under
// {xdg}. The empty and relative rows put a file in both places and expect the one under home. In
// the dangling row the search passes over the broken link and goes on to the user's directory.
INSTANTIATE_TEST_SUITE_P(
    Config, IniSearch,
    ::testing::Values(
        SearchCase{"WorkingDirectoryFirst", true, false, true, true, H::InScratch, true, nullptr,
                   S::WorkingDirectory, "{cwd}/MRLXDEV.INI"},
        SearchCase{"UserConfigUnderHome", false, false, false, true, H::Unset, true, nullptr, S::UserConfig,
                   "{home}/.config/marlix/MRLXDEV.INI"},
        SearchCase{"UserConfigUnderXdgConfigHome", false, false, true, true, H::InScratch, true, nullptr,
                   S::UserConfig, "{xdg}/marlix/MRLXDEV.INI"},
        SearchCase{"XdgConfigHomeReplacesHome", false, false, false, true, H::InScratch, true, nullptr, S::None,
                   "{xdg}/marlix/MRLXDEV.INI"},
        SearchCase{"EmptyXdgConfigHomeMeansHome", false, false, true, true, H::Empty, true, nullptr,
                   S::UserConfig, "{home}/.config/marlix/MRLXDEV.INI"},
        SearchCase{"RelativeXdgConfigHomeIgnored", false, false, true, true, H::Relative, true, nullptr,
                   S::UserConfig, "{home}/.config/marlix/MRLXDEV.INI"},
        SearchCase{"NowhereGoesUnderHome", false, false, false, false, H::Unset, true, nullptr, S::None,
                   "{home}/.config/marlix/MRLXDEV.INI"},
        SearchCase{"NowhereGoesUnderXdgConfigHome", false, false, false, false, H::InScratch, true, nullptr,
                   S::None, "{xdg}/marlix/MRLXDEV.INI"},
        SearchCase{"NowhereAndNoHomeGoesInTheWorkingDirectory", false, false, false, false, H::Unset, false,
                   nullptr, S::None, "{cwd}/MRLXDEV.INI"},
        SearchCase{"DanglingLinkDoesNotCount", false, true, false, true, H::Unset, true, nullptr, S::UserConfig,
                   "{home}/.config/marlix/MRLXDEV.INI"},
        SearchCase{"NamedFileWithoutASearch", true, false, false, true, H::Unset, true, "{root}/lab.ini", S::Named,
                   "{root}/lab.ini"},
        SearchCase{"NamedRelativeFileAsGiven", false, false, false, false, H::Unset, true, "boards/lab.ini",
                   S::Named, "boards/lab.ini"}),
    test::CaseName());

struct TextCase : test::NamedCase {
  const char* configHome;
  const char* home;
  const char* text;
};

class IniSearchText : public ::testing::TestWithParam<TextCase> {};

TEST_P(IniSearchText, SaysWhereItLooked) {
  TIniEnvironment env;
  env.WorkingDirectory = "/work/lab";
  env.ConfigHome = GetParam().configHome;
  env.Home = GetParam().home;
  EXPECT_EQ(NoIniText(env), GetParam().text);
}

// A directory under home is shown with ~, but the match has to end at a path component:
// /home/anna/cfg starts with the letters of /home/ann and still stays as it is. With neither a
// config home nor a home, the text names the working directory alone.
INSTANTIATE_TEST_SUITE_P(
    Config, IniSearchText,
    ::testing::Values(
        TextCase{"UnderHome", "", "/home/ann", "No MRLXDEV.INI in /work/lab or ~/.config/marlix: choose a port"},
        TextCase{"HomeWithATrailingSlash", "", "/home/ann/", "No MRLXDEV.INI in /work/lab or ~/.config/marlix: choose a port"},
        TextCase{"XdgConfigHomeUnderHome", "/home/ann/cfg", "/home/ann",
                 "No MRLXDEV.INI in /work/lab or ~/cfg/marlix: choose a port"},
        TextCase{"XdgConfigHomeElsewhere", "/srv/cfg", "/home/ann",
                 "No MRLXDEV.INI in /work/lab or /srv/cfg/marlix: choose a port"},
        TextCase{"HomeIsOnlyAPrefix", "/home/anna/cfg", "/home/ann",
                 "No MRLXDEV.INI in /work/lab or /home/anna/cfg/marlix: choose a port"},
        TextCase{"NoHomeKnown", "", "", "No MRLXDEV.INI in /work/lab: choose a port"}),
    test::CaseName());

// The parameterised cases are registered as Config/IniSearchText, so this plain test forms a suite
// of its own and does not use that fixture.
TEST(IniSearchText, AFileThatCannotBeOpenedIsNamed) {
  EXPECT_EQ(UnopenedIniText("/lab/board.ini", "No such file or directory"),
            "Cannot open /lab/board.ini (No such file or directory): choose a port");
}

TEST(IniEnvironment, IsTakenFromTheProcess) {
  const EnvVar xdg("XDG_CONFIG_HOME", "/srv/cfg");
  const EnvVar home("HOME", "/home/ann");
  const TIniEnvironment env = TIniEnvironment::OfProcess();
  EXPECT_EQ(env.ConfigHome, "/srv/cfg");
  EXPECT_EQ(env.Home, "/home/ann");
  EXPECT_EQ(env.WorkingDirectory, fs::current_path().string());
}

TEST(IniEnvironment, WithoutHomeTheUsersHomeDirectoryIsUsed) {
  const EnvVar xdg("XDG_CONFIG_HOME", nullptr);
  const EnvVar home("HOME", nullptr);
  const TIniEnvironment env = TIniEnvironment::OfProcess();
  EXPECT_EQ(env.ConfigHome, "");
  // The account that runs the test needs a home in the password database; without one the path
  // check below would compare nothing useful.
  ASSERT_FALSE(env.Home.empty()) << "the password database names no home for uid " << ::getuid();
  EXPECT_EQ(UserConfigDirectory(env), env.Home + "/.config/marlix");
}

struct FirstRunCase : test::NamedCase {
  TIniLocation location;
  const char* configHome;
  const char* text;
};

class FirstRunTextTable : public ::testing::TestWithParam<FirstRunCase> {};

TEST_P(FirstRunTextTable, SaysWhatIsMissingWhereItLookedAndWhereConnectWrites) {
  TIniEnvironment env;
  env.WorkingDirectory = "/work/lab";
  env.ConfigHome = GetParam().configHome;
  env.Home = "/home/ann";
  EXPECT_EQ(FirstRunText(GetParam().location, env), GetParam().text);
}

// With None the second line lists the directories searched; with Named it says that the one file
// does not exist. The last line repeats the location's own path, shortened with ~ where it lies
// under /home/ann.
INSTANTIATE_TEST_SUITE_P(
    Config, FirstRunTextTable,
    ::testing::Values(
        FirstRunCase{"UnderHome", {"/home/ann/.config/marlix/MRLXDEV.INI", TIniSource::None}, "",
                     "Unable to open .INI file\nNo MRLXDEV.INI in /work/lab or ~/.config/marlix.\n"
                     "Connect writes a new configuration with this port to ~/.config/marlix/MRLXDEV.INI."},
        FirstRunCase{"UnderXdgConfigHome", {"/srv/cfg/marlix/MRLXDEV.INI", TIniSource::None}, "/srv/cfg",
                     "Unable to open .INI file\nNo MRLXDEV.INI in /work/lab or /srv/cfg/marlix.\n"
                     "Connect writes a new configuration with this port to /srv/cfg/marlix/MRLXDEV.INI."},
        FirstRunCase{"NamedOnTheCommandLine", {"/home/ann/lab/board.ini", TIniSource::Named}, "",
                     "Unable to open .INI file\n~/lab/board.ini does not exist.\n"
                     "Connect writes a new configuration with this port to ~/lab/board.ini."}),
    test::CaseName());

}  // namespace
}  // namespace marlix
