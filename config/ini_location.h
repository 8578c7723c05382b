#pragma once
// Where the configuration file is: MRLXDEV.INI in the working directory, else the user's own in
// $XDG_CONFIG_HOME/marlix (~/.config/marlix), or the file that the command line names.

#include <string>

namespace marlix {

inline constexpr char kIniFileName[] = "MRLXDEV.INI";

/** What the search looks at; OfProcess() takes it from the running process. */
struct TIniEnvironment {
  std::string WorkingDirectory;  // absolute; empty when it cannot be told
  std::string ConfigHome;        // $XDG_CONFIG_HOME; empty (or relative, which does not count) for none
  std::string Home;              // $HOME, else the user's home directory from the password database

  static TIniEnvironment OfProcess();
};

enum class TIniSource {
  Named,             // the command line named the file (--ini FILE): no search
  WorkingDirectory,  // MRLXDEV.INI in the working directory
  UserConfig,        // the user's own, in $XDG_CONFIG_HOME/marlix or ~/.config/marlix
  None,              // found nowhere; Path is where a saved configuration is to go
};

struct TIniLocation {
  std::string Path;
  TIniSource Source = TIniSource::None;
};

/** The user's configuration directory: $XDG_CONFIG_HOME/marlix when that is an absolute path,
    else $HOME/.config/marlix; empty when neither is known. */
std::string UserConfigDirectory(const TIniEnvironment& env);

/**
 * The configuration file to load. A named file is taken as it is, whether it exists or not.
 * Otherwise the first of MRLXDEV.INI in the working directory and MRLXDEV.INI in the user's
 * configuration directory that exists (a link is followed; one that leads nowhere does not
 * count); with neither, Source None and the path in the user's configuration directory (in the
 * working directory when no home is known).
 */
TIniLocation FindIniFile(const TIniEnvironment& env, const std::string& named = {});

/** A directory for the user to read: the home directory shown as "~". */
std::string ShownDirectory(const std::string& dir, const TIniEnvironment& env);

/** Where the search looks, for the user: "MRLXDEV.INI in DIR or ~/.config/marlix". */
std::string SearchedPlacesText(const TIniEnvironment& env);

/** The status line when the search found nothing:
    "No MRLXDEV.INI in DIR or ~/.config/marlix: choose a port". */
std::string NoIniText(const TIniEnvironment& env);

/**
 * The top of the Port dialog that a start without a configuration file opens: the loading's
 * message, where the file was looked for and where Connect is to write a new one, in three
 * lines: "Unable to open .INI file", "No MRLXDEV.INI in DIR or ~/.config/marlix." (for a file
 * named on the command line: "PATH does not exist."), "Connect writes a new configuration with
 * this port to ~/.config/marlix/MRLXDEV.INI." (to location.Path, the home shown as "~").
 */
std::string FirstRunText(const TIniLocation& location, const TIniEnvironment& env);

/** The status line when the configuration file could not be opened:
    "Cannot open PATH (REASON): choose a port". */
std::string UnopenedIniText(const std::string& path, const std::string& reason);

}  // namespace marlix
