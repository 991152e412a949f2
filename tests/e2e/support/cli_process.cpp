#include "support/cli_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

namespace tessaly::testing {

namespace {

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TempFolder::TempFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code error;
  if (!path_.empty()) std::filesystem::remove_all(path_, error);
}

CliProcess::CliProcess(const std::vector<std::string>& args, const std::filesystem::path& folder,
                       const std::string& password)
    : out_(folder / "cli.out"), err_(folder / "cli.err") {
  pid_ = ::fork();
  if (pid_ == 0) {
    const int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (password.empty()) {
      ::unsetenv("TESSALY_PASSWORD");
    } else {
      ::setenv("TESSALY_PASSWORD", password.c_str(), 1);
    }
    std::vector<char*> argv;
    std::string path = TESSALY_CLI_PATH;
    argv.push_back(path.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
}

CliProcess::~CliProcess() {
  if (pid_ > 0 && !Ended()) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void CliProcess::Signal(int signal) {
  if (pid_ > 0 && !Ended()) ::kill(pid_, signal);
}

bool CliProcess::Ended() {
  if (status_ >= 0) return true;
  if (pid_ <= 0) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

int CliProcess::Wait(int limitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!Ended()) {
    if (std::chrono::steady_clock::now() >= end) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

std::string CliProcess::Out() const {
  return ReadText(out_);
}

std::string CliProcess::Err() const {
  return ReadText(err_);
}

bool CliProcess::WaitForErr(const std::string& text, int limitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (Err().find(text) == std::string::npos) {
    if (Ended()) return Err().find(text) != std::string::npos;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

namespace {

std::vector<std::string> DvrArgs(const std::string& verb, const DvrSimProcess& sim, int avPort,
                                 const std::vector<std::string>& extra) {
  std::vector<std::string> args = {verb,
                                   "--host",
                                   "127.0.0.1",
                                   "--cmd-port",
                                   std::to_string(sim.CmdPort()),
                                   "--av-port",
                                   std::to_string(avPort)};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

}  // namespace

std::vector<std::string> CliDvrArgs(const std::string& verb, const DvrSimProcess& sim,
                                    const std::vector<std::string>& extra) {
  return DvrArgs(verb, sim, sim.AvPort(), extra);
}

std::vector<std::string> CliLiveArgs(const DvrSimProcess& sim, int avPort,
                                     const std::vector<std::string>& extra) {
  return DvrArgs("live", sim, avPort, extra);
}

std::vector<std::string> CliLiveArgs(const DvrSimProcess& sim,
                                     const std::vector<std::string>& extra) {
  return CliLiveArgs(sim, sim.AvPort(), extra);
}

}  // namespace tessaly::testing
