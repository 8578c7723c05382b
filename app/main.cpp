// Marlix Studio: the development environment for the Marlix DSP board.

#include <cstdio>
#include <string>
#include <vector>

#include "marlix_app.h"
#include "program_options.h"

int main(int argc, char** argv) {
  using marlix::TProgramOptions;
  // Read before the application exists: --help and --version need no display.
  const TProgramOptions options = marlix::ParseProgramOptions(std::vector<std::string>(argv, argv + argc));
  switch (options.Action) {
    case TProgramOptions::TAction::Help:
      std::fputs(marlix::MarlixUsage().c_str(), stdout);
      return 0;
    case TProgramOptions::TAction::Version:
      std::fputs(marlix::VersionText("marlix").c_str(), stdout);
      return 0;
    case TProgramOptions::TAction::BadUsage:
      std::fprintf(stderr, "marlix: %s\n\n%s", options.Error.c_str(), marlix::MarlixUsage().c_str());
      return marlix::kExitBadUsage;
    case TProgramOptions::TAction::Run:
      break;
  }

  // Qt keeps argc and argv for the application's whole life: they live here until it ends.
  std::vector<std::string> qtArguments = options.QtArguments;
  std::vector<char*> qtArgv;
  for (std::string& arg : qtArguments) qtArgv.push_back(arg.data());
  qtArgv.push_back(nullptr);
  int qtArgc = static_cast<int>(qtArguments.size());

  marlix::TMarlixApp app(QStringLiteral("Marlix"), qtArgc, qtArgv.data());
  app.SetIniFile(options.IniFile);
  app.SetLineOptions(options.Line);
  return app.Run();
}
