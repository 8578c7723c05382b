#pragma once
// This process's threads as the kernel lists them, for tests that check that an object joins
// the threads it started.

#include <dirent.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace marlix::test {

/** The ids of this process's threads, from /proc/self/task. */
inline std::set<std::string> Threads() {
  std::set<std::string> ids;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ids.insert(entry->d_name);
    closedir(dir);
  }
  return ids;
}

/**
 * True when the thread is gone or already on its way out. A thread that has been joined may
 * still be listed for a moment while the kernel reaps it; but the kernel marks a thread as
 * exiting (PF_EXITING in the flags of its stat record) before it wakes the joiner, so a joined
 * thread always reads as ending here, at once, and one left running never does.
 */
inline bool ThreadEnding(const std::string& id) {
  std::ifstream in("/proc/self/task/" + id + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return true;  // reaped
  // pid (comm) state ppid pgrp session tty_nr tpgid flags ...; comm may hold spaces and ')'.
  std::istringstream rest(stat.substr(stat.rfind(')') + 1));
  std::string state;
  long long skip = 0;
  unsigned long flags = 0;
  rest >> state >> skip >> skip >> skip >> skip >> skip >> flags;
  constexpr unsigned long kExiting = 0x4;
  return !rest || (flags & kExiting) != 0 || state == "Z" || state == "X";
}

/** The threads listed now that were not in before and are not on their way out. */
inline std::set<std::string> ThreadsRunningSince(const std::set<std::string>& before) {
  std::set<std::string> running;
  for (const std::string& id : Threads())
    if (!before.contains(id) && !ThreadEnding(id)) running.insert(id);
  return running;
}

}  // namespace marlix::test
