// Starts the built DVR simulator (tessaly-dvrsim) for an end-to-end test and talks to it: its
// three loopback ports, control lines, and the log of the requests it received.  Plain C++ and
// POSIX; it knows nothing of the client's code.
//
//   tessaly::testing::DvrSimProcess sim({"--channels", "4", "--fps", "25"});
//   ASSERT_TRUE(sim.Started()) << sim.StartError();
//   ... connect the client to 127.0.0.1, sim.AvPort(), sim.CmdPort() ...
//   EXPECT_EQ(sim.Control("notice status 2"), "OK");
//   ASSERT_TRUE(sim.WaitForRequests(3, 5000));
//   auto requests = sim.Requests();  // the exact bytes of each request, in order
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tessaly::testing {

struct DvrSimOptions {
  std::vector<std::string> args;  // extra command-line options (not the ports, file or log ones)
  std::string scenario;           // scenario text ("key = value" lines); empty: none
  std::string password;           // the one password accepted; empty: any (written to a file)
  int startTimeoutMs = 10000;     // bound on the wait for the ports file
};

// Use one object from one thread.
class DvrSimProcess {
 public:
  explicit DvrSimProcess(DvrSimOptions options = {});
  // Only extra command-line options.
  explicit DvrSimProcess(std::vector<std::string> args)
      : DvrSimProcess(OptionsWithArgs(std::move(args))) {}
  ~DvrSimProcess();  // stops the simulator (SIGTERM, then SIGKILL) and removes its folder
  DvrSimProcess(const DvrSimProcess&) = delete;
  DvrSimProcess& operator=(const DvrSimProcess&) = delete;

  bool Started() const { return started_; }
  const std::string& StartError() const { return startError_; }
  int AvPort() const { return avPort_; }
  int CmdPort() const { return cmdPort_; }
  int ControlPort() const { return controlPort_; }
  const std::string& Folder() const { return folder_; }  // the simulator's temp folder

  // Sends one control line and returns the answer line without its newline ("OK ...",
  // "ERR ..."), or "" when no answer came within timeoutMs (generous: the simulator answers at
  // once, but a loaded machine under sanitizers may not run it for seconds).
  std::string Control(const std::string& line, int timeoutMs = 30000);

  // The request log as text, and each logged request's bytes in order (masked password bytes
  // read as 0).
  std::string LogText() const;
  std::vector<std::vector<std::uint8_t>> Requests() const;

  // Polls the log until at least `count` requests are in it (or one matches `match`); false
  // after timeoutMs.
  bool WaitForRequests(std::size_t count, int timeoutMs);
  // Until the simulator's `stats` line contains `text` (as "av=up" once an AV connection is
  // served); false after timeoutMs.
  bool WaitForStats(const std::string& text, int timeoutMs);
  bool WaitForRequest(const std::function<bool(const std::vector<std::uint8_t>&)>& match,
                      int timeoutMs);

  // What the simulator wrote to standard output and standard error.
  std::string Output() const;

  // Runs the simulator to completion with `args` (e.g. write-dvr FILE --records 10); returns
  // its exit status, or -1 when it did not end within timeoutMs (it is then killed).
  static int RunTool(const std::vector<std::string>& args, int timeoutMs = 60000);

 private:
  static DvrSimOptions OptionsWithArgs(std::vector<std::string> args) {
    DvrSimOptions options;
    options.args = std::move(args);
    return options;
  }
  void Kill();

  DvrSimOptions options_;
  std::string folder_;
  pid_t pid_ = -1;
  bool started_ = false;
  std::string startError_;
  int avPort_ = 0;
  int cmdPort_ = 0;
  int controlPort_ = 0;
  int controlFd_ = -1;
  std::string controlBuffer_;
};

}  // namespace tessaly::testing
