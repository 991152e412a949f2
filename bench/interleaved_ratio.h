// The ratio every benchmark here reports: a path of the program against a baseline doing the
// least the same work needs, run in turn on the same input in the same process.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace tessaly::bench {

// Both sides are timed apart item by item, so that both see the same load on the machine (a busy
// neighbour on a shared core moves single rates by a third).  The ratio is the median over passes
// of each pass's baseline time against its path time, so that a burst of load on one side in a
// few passes does not move it.
class InterleavedRatio {
 public:
  using Clock = std::chrono::steady_clock;

  InterleavedRatio() { passRatios_.reserve(1 << 16); }

  void Add(Clock::duration path, Clock::duration baseline) {
    passPath_ += path;
    passBaseline_ += baseline;
    ++items_;
  }

  void EndPass() {
    pathTime_ += passPath_;
    baselineTime_ += passBaseline_;
    if (passPath_.count() > 0) {
      passRatios_.push_back(std::chrono::duration<double>(passBaseline_) /
                            std::chrono::duration<double>(passPath_));
    }
    passPath_ = passBaseline_ = Clock::duration{};
  }

  // Sets the counters "path_per_s", "baseline_per_s" and "ratio".
  void Report(benchmark::State& state) {
    EndPass();
    const double pathSeconds = std::chrono::duration<double>(pathTime_).count();
    const double baselineSeconds = std::chrono::duration<double>(baselineTime_).count();
    if (pathSeconds <= 0 || baselineSeconds <= 0) return;
    state.counters["path_per_s"] = static_cast<double>(items_) / pathSeconds;
    state.counters["baseline_per_s"] = static_cast<double>(items_) / baselineSeconds;
    double ratio = baselineSeconds / pathSeconds;
    if (!passRatios_.empty()) {
      const auto middle = passRatios_.begin() + static_cast<long>(passRatios_.size() / 2);
      std::nth_element(passRatios_.begin(), middle, passRatios_.end());
      ratio = *middle;
    }
    state.counters["ratio"] = ratio;
  }

 private:
  Clock::duration pathTime_{};
  Clock::duration baselineTime_{};
  Clock::duration passPath_{};
  Clock::duration passBaseline_{};
  std::vector<double> passRatios_;
  std::int64_t items_ = 0;
};

// Prints as usual, then one summary line per benchmark that reported a ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(const char* pathName, const char* baselineName, const char* unit, double goal)
      : pathName_(pathName), baselineName_(baselineName), unit_(unit), goal_(goal) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto ratio = run.counters.find("ratio");
      if (ratio == run.counters.end()) continue;
      rates_[run.benchmark_name()] = {run.counters.at("path_per_s").value,
                                      run.counters.at("baseline_per_s").value, ratio->second.value};
    }
  }

  // Benchmarks whose name starts with `namePrefix` compare with another baseline and goal.
  void SetBaseline(const std::string& namePrefix, const char* baselineName, double goal) {
    baselines_[namePrefix] = {baselineName, goal};
  }

  void PrintSummary() const {
    for (const auto& [name, r] : rates_) {
      Baseline baseline{baselineName_, goal_};
      for (const auto& [prefix, other] : baselines_) {
        if (name.rfind(prefix, 0) == 0) baseline = other;
      }
      std::printf("%s: %s %.0f %s/s, %s %.0f/s, ratio %.3f (%s the goal of %.2f)\n", name.c_str(),
                  pathName_, r.path, unit_, baseline.name, r.baseline, r.ratio,
                  r.ratio >= baseline.goal ? "meets" : "below", baseline.goal);
    }
  }

 private:
  struct Baseline {
    const char* name = "";
    double goal = 0;
  };
  struct Rates {
    double path = 0;
    double baseline = 0;
    double ratio = 0;
  };
  const char* pathName_;
  const char* baselineName_;
  const char* unit_;
  double goal_;
  std::map<std::string, Rates> rates_;
  std::map<std::string, Baseline> baselines_;
};

// main() of a benchmark program that reports ratios.
inline int RunRatioBenchmarks(int argc, char** argv, RatioReporter& reporter) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  benchmark::Shutdown();
  return 0;
}

}  // namespace tessaly::bench
