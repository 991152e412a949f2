// Runs the built command-line client (tessaly-cli) for an end-to-end test: a child process with
// its standard output and error in files, every wait on it bounded.
//
//   tessaly::testing::CliProcess live(CliLiveArgs(sim, {"--frames", "10"}), folder);
//   EXPECT_EQ(live.Wait(), 0) << live.Err();
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/dvrsim_process.h"

namespace tessaly::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  // Empty when the folder could not be made.
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Use one object from one thread.
class CliProcess {
 public:
  // `password` goes to the environment variable TESSALY_PASSWORD; empty: the variable is unset.
  CliProcess(const std::vector<std::string>& args, const std::filesystem::path& folder,
             const std::string& password = "");
  ~CliProcess();  // kills a program still running
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  void Signal(int signal);
  // The exit code (128 + N after signal N), or -1 when the program did not end within the limit
  // (it is then killed).
  int Wait(int limitMs = 30000);
  std::string Out() const;
  std::string Err() const;
  // Polls standard error until it holds `text`; false after limitMs, or when the program ended
  // without writing it.
  bool WaitForErr(const std::string& text, int limitMs = 30000);

 private:
  // True once the program has ended; its exit code is then in status_.
  bool Ended();

  pid_t pid_ = -1;
  int status_ = -1;
  std::filesystem::path out_;
  std::filesystem::path err_;
};

// `tessaly-cli VERB` (live, lists, play) against the simulator on loopback, then `extra`.
std::vector<std::string> CliDvrArgs(const std::string& verb, const DvrSimProcess& sim,
                                    const std::vector<std::string>& extra);
// `tessaly-cli live` against the simulator on loopback (AV through `avPort`, else the
// simulator's), then `extra`.
std::vector<std::string> CliLiveArgs(const DvrSimProcess& sim, int avPort,
                                     const std::vector<std::string>& extra);
std::vector<std::string> CliLiveArgs(const DvrSimProcess& sim,
                                     const std::vector<std::string>& extra);

}  // namespace tessaly::testing
