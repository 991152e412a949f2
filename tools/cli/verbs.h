// The verbs of tessaly-cli.  Each lives in a file of its own and registers its subcommand, its
// options and its help on the program's CLI11 app through one function; once the command line
// is parsed, the verb given has put what runs it into `run`.  A new verb is one new file and one
// line in main.cpp.
#pragma once

#include <functional>

namespace CLI {
class App;
}

namespace tessaly::cli {

// Runs the verb chosen on the command line; returns the exit code.
using VerbRun = std::function<int()>;

void AddLiveVerb(CLI::App& app, VerbRun& run);
void AddInfoVerb(CLI::App& app, VerbRun& run);
void AddExportVerb(CLI::App& app, VerbRun& run);
void AddDevicesVerb(CLI::App& app, VerbRun& run);
void AddScanVerb(CLI::App& app, VerbRun& run);
void AddListsVerb(CLI::App& app, VerbRun& run);
void AddPlayVerb(CLI::App& app, VerbRun& run);

}  // namespace tessaly::cli
