// The live window in its steady state allocates nothing per record on any thread: this program
// replaces the global operator new (and, outside sanitizer builds, malloc itself) and counts every
// allocation per thread while the window shows 16 channels from the simulator for a few seconds:
// receive, decode, the renderer, the repaint requests, the frame list and the paint of every pane
// on the offscreen platform.
//
// On the GUI thread each allocation is told apart by its call stack (this program exports its
// symbols for that):
// - in the window's own per-record work (a pane's paint, the repaint hand-off, the frame list):
//   must not happen;
// - in the toolkit's widget repaint machinery (the update bookkeeping, the paint event's regions,
//   the painter a paint event begins, the flush of the backing store): the toolkit's cost of one
//   widget paint, reported per paint;
// - in the redraw of a caption strip, which happens when the caption's clock moves on (once a
//   second per pane, not per record): must not happen either;
// - anything else (timers, labels): reported.
#include <QtTest>
#include <dlfcn.h>
#include <execinfo.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "shell/frame_info_list.h"
#include "shell/main_dlg.h"
#include "shell/session_glue.h"
#include "shell/video_pane.h"
#include "support/dvrsim_process.h"
#include "support/gui_fixture.h"
#include "support/live_window.h"
#include "tests/support/allocation_hooks.h"

namespace {

struct ThreadCount {
  std::atomic<long> tid{0};
  std::atomic<long> allocations{0};
  std::atomic<long> jpegPool{0};  // the JPEG library's own pools, not counted against the path
};

// Where a GUI-thread allocation was made.
enum Place { kPerRecordWork, kToolkitRepaint, kCaptionRedraw, kElsewhere, kPlaces };
const char* const kPlaceNames[kPlaces] = {"the window's per-record work",
                                          "the toolkit's widget repaint machinery",
                                          "caption redraws (clock)", "elsewhere"};
std::array<std::atomic<long>, kPlaces> gGuiPlaces{};
std::atomic<long> gGuiTid{0};
constexpr int kThreadSlots = 512;
std::array<ThreadCount, kThreadSlots> gThreads;
std::atomic<bool> gCounting{false};
thread_local long tTid = 0;

ThreadCount* SlotOfThisThread() {
  if (tTid == 0) tTid = static_cast<long>(::syscall(SYS_gettid));
  for (ThreadCount& slot : gThreads) {
    long seen = slot.tid.load(std::memory_order_acquire);
    if (seen == tTid) return &slot;
    // A lost race leaves the winner's number in `seen`.
    if (seen == 0 && slot.tid.compare_exchange_strong(seen, tTid)) return &slot;
    if (seen == tTid) return &slot;
  }
  return nullptr;
}

bool NameHas(const char* name, const char* part) {
  return name != nullptr && std::strstr(name, part) != nullptr;
}

// Walks the stack from the allocation outwards; the innermost frame that names a place decides,
// except that the window's own work is only what lies outside the toolkit's and the caption's.
Place PlaceOfThisAllocation() {
  void* frames[48];
  const int depth = backtrace(frames, 48);
  bool toolkit = false;
  bool caption = false;
  for (int i = 0; i < depth; ++i) {
    Dl_info info{};
    if (dladdr(frames[i], &info) == 0 || info.dli_sname == nullptr) continue;
    const char* name = info.dli_sname;
    if (NameHas(name, "CaptionStrip6Render")) caption = true;
    if (NameHas(name, "QWidgetRepaintManager") || NameHas(name, "_ZN8QPainterC") ||
        NameHas(name, "_ZN8QPainter5begin") || NameHas(name, "_ZN8QPainterD") ||
        NameHas(name, "_ZN7QWidget6update") || NameHas(name, "QBackingStore")) {
      toolkit = true;
    }
    if (NameHas(name, "VideoPane10paintEvent") || NameHas(name, "PaneRepaint5Serve") ||
        NameHas(name, "FrameInfoList")) {
      if (caption) return kCaptionRedraw;
      if (toolkit) return kToolkitRepaint;
      return kPerRecordWork;
    }
  }
  if (caption) return kCaptionRedraw;
  return toolkit ? kToolkitRepaint : kElsewhere;
}

}  // namespace

void CountAllocation(const void* caller) {
  if (!gCounting.load(std::memory_order_relaxed)) return;
  static thread_local bool inCount = false;
  if (inCount) return;
  ThreadCount* slot = SlotOfThisThread();
  if (slot == nullptr) return;
  if (caller != nullptr && tessaly::testing::InJpegLibrary(caller)) {
    slot->jpegPool.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  slot->allocations.fetch_add(1, std::memory_order_relaxed);
  if (tTid == gGuiTid.load(std::memory_order_relaxed)) {
    inCount = true;
    gGuiPlaces[static_cast<std::size_t>(PlaceOfThisAllocation())].fetch_add(1);
    inCount = false;
  }
}

using tessaly::gui_test::AllPanesShowVideo;
using tessaly::gui_test::GuiApp;
using tessaly::gui_test::LoggedOnWindow;
using tessaly::gui_test::StartApp;
using tessaly::testing::DvrSimProcess;
namespace shell = tessaly::shell;
namespace video = tessaly::video;

namespace {

struct Tally {
  long tid = 0;
  long allocations = 0;
  long jpegPool = 0;
};

std::array<Tally, kThreadSlots> TakeTally() {
  std::array<Tally, kThreadSlots> tally{};
  for (int i = 0; i < kThreadSlots; ++i) {
    ThreadCount& slot = gThreads[static_cast<std::size_t>(i)];
    tally[static_cast<std::size_t>(i)] = {slot.tid.load(), slot.allocations.exchange(0),
                                          slot.jpegPool.exchange(0)};
  }
  return tally;
}

std::string ThreadName(long tid) {
  std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// About two and a half and four seconds of sixteen channels at 15 records a second.
constexpr std::uint64_t kWarmUpRecords = 600;
constexpr std::uint64_t kCountedRecords = 960;

bool EveryPanePaintedTwice(shell::CMainDlg& w) {
  for (int i = 0; i < video::kPaneCount; ++i) {
    if (w.Pane(i)->Repaints() < 2) return false;
  }
  return true;
}

long PaintsSoFar(shell::CMainDlg& w) {
  long paints = 0;
  for (int i = 0; i < video::kPaneCount; ++i) paints += w.Pane(i)->Repaints();
  return paints;
}

}  // namespace

class PaintAllocTest : public QObject {
  Q_OBJECT

 private slots:
  void SteadyStateLiveAllocatesNothingPerRecordOnAnyThread() {
#if TESSALY_COUNT_MALLOC
    QVERIFY(tessaly::testing::FindJpegLibrary());
#endif
    gGuiTid.store(static_cast<long>(::syscall(SYS_gettid)));
    {
      // The first walk loads the unwinder (which allocates): before the count.
      void* frames[4];
      QVERIFY(backtrace(frames, 4) > 0);
      Dl_info info{};
      dladdr(frames[0], &info);
    }
    DvrSimProcess sim({"--channels", "16", "--fps", "15"});
    QVERIFY2(sim.Started(), sim.StartError().c_str());
    std::unique_ptr<GuiApp> gui = StartApp();
    shell::CMainDlg& w = gui->Window();
    w.show();
    QVERIFY(tessaly::gui_test::ConnectToLoopback(w, sim.CmdPort(), sim.AvPort()));
    QTRY_VERIFY_WITH_TIMEOUT(LoggedOnWindow(w), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(AllPanesShowVideo(w, 16), 15000);
    // Warm-up, by what has happened rather than by time: a few seconds of the stream have gone
    // through the receiver (its buffers and every pane's two picture buffers have their sizes)
    // and every pane has painted more than once.
    const std::uint64_t recordsAtStart = w.FrameList()->LinesAdded();
    QTRY_VERIFY_WITH_TIMEOUT(w.FrameList()->LinesAdded() - recordsAtStart >= kWarmUpRecords &&
                                 EveryPanePaintedTwice(w),
                             120000);

    const std::uint64_t recordsBefore = w.FrameList()->LinesAdded();
    const long paintsBefore = PaintsSoFar(w);
    TakeTally();
    for (auto& place : gGuiPlaces) place.store(0);
    gCounting.store(true);
    QTRY_VERIFY_WITH_TIMEOUT(w.FrameList()->LinesAdded() - recordsBefore >= kCountedRecords,
                             120000);
    gCounting.store(false);
    const std::array<Tally, kThreadSlots> tally = TakeTally();
    const auto records = static_cast<long>(w.FrameList()->LinesAdded() - recordsBefore);
    const long paints = PaintsSoFar(w) - paintsBefore;
    QVERIFY2(records > 200, "the stream did not run");
    QVERIFY(paints > 0);

    const long guiTid = gGuiTid.load();
    long guiAllocations = 0;
    long otherAllocations = 0;
    for (const Tally& t : tally) {
      if (t.tid == 0 || (t.allocations == 0 && t.jpegPool == 0)) continue;
      const bool isGui = t.tid == guiTid;
      (isGui ? guiAllocations : otherAllocations) += t.allocations;
      qInfo("thread %ld (%s)%s: %ld allocations, %.3f per record; JPEG pools %ld", t.tid,
            ThreadName(t.tid).c_str(), isGui ? " [GUI]" : "", t.allocations,
            static_cast<double>(t.allocations) / static_cast<double>(records), t.jpegPool);
    }
    qInfo("%ld records, %ld pane paints in the count", records, paints);
    for (int place = 0; place < kPlaces; ++place) {
      const long n = gGuiPlaces[static_cast<std::size_t>(place)].load();
      qInfo("GUI thread, %s: %ld allocations, %.3f per record, %.3f per pane paint",
            kPlaceNames[place], n, static_cast<double>(n) / static_cast<double>(records),
            static_cast<double>(n) / static_cast<double>(paints));
    }
    QCOMPARE(otherAllocations, 0L);
    QCOMPARE(gGuiPlaces[kPerRecordWork].load(), 0L);
    QCOMPARE(gGuiPlaces[kCaptionRedraw].load(), 0L);
  }
};

QTEST_MAIN(PaintAllocTest)
#include "paint_alloc_qtest.moc"
