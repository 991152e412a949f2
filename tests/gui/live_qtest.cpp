// The main window against the DVR simulator on loopback: connect, live pictures in every pane,
// paging while live, disconnect, the session-close notice and the requests at window destruction.
//
// With TESSALY_SCREENSHOT_DIR set, the idle and the live window are saved there as PNG files
// (the screenshots under docs/ come from this run), and the live window once more at 1920 x 1080
// to look at the layout on a large screen.
#include <QtTest>
#include <algorithm>

#include "shell/main_dlg.h"
#include "shell/view_state.h"
#include "shell/recording_control.h"
#include "shell/session_glue.h"
#include "shell/settings_dlg.h"
#include "support/dvrsim_process.h"
#include "support/gui_fixture.h"
#include "support/live_window.h"

using tessaly::gui_test::AllPanesShowVideo;
using tessaly::gui_test::GuiApp;
using tessaly::gui_test::LoggedOnWindow;
using tessaly::gui_test::SaveScreenshot;
using tessaly::gui_test::ShowsVideo;
using tessaly::gui_test::StartApp;
using tessaly::testing::DvrSimProcess;
namespace shell = tessaly::shell;
namespace video = tessaly::video;

namespace {

using Request = std::vector<std::uint8_t>;

// Logon and control requests carry kind, group and code in bytes 2, 3 and 4.
bool Is(const Request& r, int kind, int group, int code) {
  return r.size() > 4 && r[2] == kind && r[3] == group && r[4] == code;
}

int CountLogons(const std::vector<Request>& requests) {
  return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                        [](const Request& r) { return Is(r, 2, 2, 1); }));
}

}  // namespace

class LiveTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<DvrSimProcess> sim_;
  std::unique_ptr<GuiApp> gui_;
  std::vector<int> sleeps_;

  // A connected window; the session's waits are recorded instead of slept.
  bool Connect(int channels = 16, std::vector<std::string> more = {}) {
    std::vector<std::string> args{"--channels", std::to_string(channels)};
    args.insert(args.end(), more.begin(), more.end());
    sim_ = std::make_unique<DvrSimProcess>(args);
    if (!sim_->Started()) {
      qWarning("%s", sim_->StartError().c_str());
      return false;
    }
    gui_ = StartApp();
    auto& w = gui_->Window();
    tessaly::link::SessionTiming timing;
    timing.sleep = [this](int ms) { sleeps_.push_back(ms); };
    timing.reconnectPauseMs = 10;
    w.Glue().SetTiming(timing);
    SaveScreenshot(w, "main-window-idle.png");
    // The command-line road: the settings dialog is filled and confirmed unseen.
    return w.ConnectWith(QStringLiteral("127.0.0.1"), static_cast<std::uint16_t>(sim_->AvPort()),
                         static_cast<std::uint16_t>(sim_->CmdPort()), QStringLiteral("admin"),
                         QString()) == 1;
  }

 private slots:
  void cleanup() {
    gui_.reset();
    sim_.reset();
    sleeps_.clear();
  }

  void ConnectShowsLivePicturesInEveryPane() {
    QVERIFY(Connect());
    auto& w = gui_->Window();
    QTRY_VERIFY_WITH_TIMEOUT(LoggedOnWindow(w), 10000);
    QTRY_COMPARE(w.windowTitle(), QStringLiteral("Tessaly Console - 127.0.0.1"));
    QTRY_COMPARE(w.ConnectButton()->toolTip(), QStringLiteral("Disconnect from the DVR"));
    QTRY_VERIFY(w.ControlButton(QStringLiteral("livePause"))->isEnabled());
    QVERIFY(w.ControlButton(QStringLiteral("saveAvi"))->isEnabled());
    // The logon enables the buttons of every view.
    QVERIFY(w.ControlButton(QStringLiteral("playBack"))->isEnabled());
    QVERIFY(w.ControlButton(QStringLiteral("scanDisk"))->isEnabled());
    // The "DVR" indicator shows the DVR's own recording state: the simulator does not record.
    QTRY_VERIFY(w.Glue().Link().transferOn);
    QCOMPARE(w.Led(shell::Indicator::kDvr)->LedState(), 0);
    QCOMPARE(sim_->Control("notice status 1").rfind("OK", 0), 0u);
    QTRY_COMPARE(w.Led(shell::Indicator::kDvr)->LedState(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(AllPanesShowVideo(w, 16), 15000);
    QCOMPARE(w.Renderer().Snapshot(4).title, std::string("CamNo 05  "));
    // Every shown frame leaves a line in the hidden list and counts for the frame rate.
    QTRY_VERIFY(w.FrameList()->LineCount() > 0);
    QVERIFY(w.FrameList()->Line(0).contains(QStringLiteral(", ")));
    QTRY_VERIFY_WITH_TIMEOUT(w.FrameRateLabel()->text().toInt() > 0, 3000);
    QCoreApplication::processEvents();
    SaveScreenshot(w, "main-window-live.png");
    if (!qEnvironmentVariableIsEmpty("TESSALY_SCREENSHOT_DIR")) {
      // The look on a large screen: the window maximised on 1920 x 1080.
      w.resize(1920, 1080);
      QTRY_VERIFY(w.Pane(15)->geometry().right() > 1700);
      SaveScreenshot(w, "main-window-large.png");
    }
  }

  void ToggleWhileIdleAsksTheSettingsDialog() {
    gui_ = StartApp();
    auto& w = gui_->Window();
    QWidget* asked = nullptr;
    QTimer::singleShot(0, &w, [&] {
      asked = QApplication::activeModalWidget();
      if (asked) static_cast<QDialog*>(asked)->reject();
    });
    QTest::mouseClick(w.ConnectButton(), Qt::LeftButton);
    QCOMPARE(asked, static_cast<QWidget*>(&w.Settings()));
    // Cancelled: no session.
    QVERIFY(w.SessionClosed());
    QCOMPARE(w.ConnectButton()->toolTip(), QStringLiteral("Connect to the DVR..."));
  }

  void SplitButtonsPageWhileLive() {
    QVERIFY(Connect());
    auto& w = gui_->Window();
    // The logon reply lays the panes out for the DVR's count; page after it.
    QTRY_VERIFY_WITH_TIMEOUT(LoggedOnWindow(w), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(AllPanesShowVideo(w, 16), 15000);
    QVERIFY(w.Glue().Link().transferOn);
    QTest::mouseClick(w.Splits().Button(4), Qt::LeftButton);
    QTest::mouseClick(w.Splits().Button(4), Qt::LeftButton);
    QCOMPARE(w.Layout().layout(), 4);
    QCOMPARE(w.Layout().pageStart(4), 4);
    // Channels 4..7 arrive in panes 0..3.
    QTRY_VERIFY_WITH_TIMEOUT(ShowsVideo(w, 0) && w.Renderer().PaneChannel(0) == 4, 10000);
    QTRY_VERIFY(w.Renderer().PaneChannel(3) == 7);
    QTest::mouseClick(w.Pane(2), Qt::LeftButton);
    QCOMPARE(w.Layout().activeChannel(), 6);
  }

  // Pictures from a disk and from the DVR share the panes: the view stops the live stream
  // (1, 9, 1) and ends the session before it shows.
  void ScanDiskStopsTheLiveStreamAndEndsTheSession() {
    QVERIFY(Connect());
    auto& w = gui_->Window();
    QTRY_VERIFY_WITH_TIMEOUT(LoggedOnWindow(w), 10000);
    w.ControlButton(QStringLiteral("scanDisk"))->click();
    QCOMPARE(w.View().Get(), tessaly::link::ViewMode::kScanDisk);
    QTRY_VERIFY_WITH_TIMEOUT(w.Glue().SessionClosed(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          const auto requests = sim_->Requests();
          return std::any_of(requests.begin(), requests.end(),
                             [](const Request& r) { return Is(r, 1, 1, 9); });
        }(),
        10000);
    QTRY_COMPARE(w.ConnectButton()->toolTip(), QStringLiteral("Connect to the DVR..."));
    QCOMPARE(w.View().Get(), tessaly::link::ViewMode::kScanDisk);
  }

  void DisconnectResetsCaptionsAndPictures() {
    QVERIFY(Connect());
    auto& w = gui_->Window();
    QTRY_VERIFY_WITH_TIMEOUT(LoggedOnWindow(w), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(AllPanesShowVideo(w, 16), 15000);
    QTest::mouseClick(w.ConnectButton(), Qt::LeftButton);
    QTRY_VERIFY(w.SessionClosed());
    QTRY_COMPARE(w.Led(shell::Indicator::kDvr)->LedState(), 0);
    QTRY_COMPARE(w.ConnectButton()->toolTip(), QStringLiteral("Connect to the DVR..."));
    QTRY_COMPARE(w.windowTitle(), QStringLiteral("Tessaly Console"));
    QTRY_COMPARE(w.FrameList()->LineCount(), 0);
    // A frame still being decoded when the session closed does not land after the blanking.
    for (int pane = 0; pane < video::kPaneCount; ++pane) {
      const auto snapshot = w.Renderer().Snapshot(pane);
      QVERIFY(snapshot.picture.SharesPixelsWith(w.Renderer().BlankPicture()) ||
              snapshot.picture.image() == w.Renderer().BlankPicture().image());
      QCOMPARE(QString::fromStdString(snapshot.title),
               QStringLiteral("CamNo %1  ").arg(pane + 1, 2, 10, QLatin1Char('0')));
      QCOMPARE(snapshot.timeText, std::string());
    }
    // Nothing is sent at window destruction once the session is closed.
    const auto before = sim_->Requests().size();
    gui_.reset();
    QCOMPARE(sim_->Requests().size(), before);
  }

  void RecordingFollowsTheSession() {
    QVERIFY(Connect(4));
    auto& w = gui_->Window();
    QTRY_VERIFY_WITH_TIMEOUT(LoggedOnWindow(w), 10000);
    shell::CIconButton* record = w.ControlButton(QStringLiteral("saveStream"));
    QTRY_VERIFY(record->isEnabled());
    QTest::mouseClick(record, Qt::LeftButton);
    auto& recorder = w.Recording().NetworkRecorder();
    QVERIFY(recorder.IsRecording());
    QCOMPARE(w.Led(shell::Indicator::kLocal)->LedState(), 1);
    QCOMPARE(record->toolTip(), QStringLiteral("Stop to save video stream"));
    const QString path = QString::fromStdString(recorder.CurrentPath());
    QVERIFY(path.startsWith(gui_->folder.path() + QStringLiteral("/rec/")));
    QVERIFY(path.endsWith(QStringLiteral(".dvr")));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.BytesWritten() > 4 * 1024, 10000);

    // The session ends: the recording is closed and the indicator goes off.
    QTest::mouseClick(w.ConnectButton(), Qt::LeftButton);
    QTRY_COMPARE(w.Led(shell::Indicator::kLocal)->LedState(), 0);
    // The file is closed behind the records still queued for the disk.
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.IsRecording(), 10000);
    QCOMPARE(record->toolTip(), QStringLiteral("Save video stream to PC's HDD"));
    const QFileInfo file(path);
    QVERIFY(file.size() > 4 * 1024);
    // Every record starts with the sixteen sync bytes.
    QFile dvr(path);
    QVERIFY(dvr.open(QIODevice::ReadOnly));
    QCOMPARE(dvr.read(16), QByteArray(16, '\xFF'));
  }

  void LivePauseAndPlay() {
    QVERIFY(Connect(4));
    auto& w = gui_->Window();
    QTRY_VERIFY_WITH_TIMEOUT(LoggedOnWindow(w), 10000);
    QTRY_VERIFY(w.Glue().Link().transferOn);
    QTest::mouseClick(w.ControlButton(QStringLiteral("livePause")), Qt::LeftButton);
    QVERIFY(!w.Glue().Link().transferOn);
    QVERIFY(sim_->WaitForRequest([](const Request& r) { return Is(r, 1, 1, 9); }, 5000));
    const auto before = sim_->Requests().size();
    QTRY_VERIFY(w.ControlButton(QStringLiteral("livePlay"))->isEnabled());
    QTest::mouseClick(w.ControlButton(QStringLiteral("livePlay")), Qt::LeftButton);
    QVERIFY(w.Glue().Link().transferOn);
    // Live again: all channels (code 5) or the selected one (code 128).
    QVERIFY(sim_->WaitForRequests(before + 1, 5000));
    const Request again = sim_->Requests()[before];
    QVERIFY(Is(again, 1, 1, 5) || Is(again, 1, 1, 128));
  }

  void ReconnectTimerBuildsTheSessionAgain() {
    QVERIFY(Connect(4));
    auto& w = gui_->Window();
    QTRY_VERIFY_WITH_TIMEOUT(LoggedOnWindow(w), 10000);
    QCOMPARE(CountLogons(sim_->Requests()), 1);
    QTRY_VERIFY(w.Glue().Link().transferOn);
    QTest::mouseClick(w.Splits().Button(video::kLayout1), Qt::LeftButton);
    QTest::mouseClick(w.Splits().Button(video::kLayout1), Qt::LeftButton);
    QCOMPARE(w.Layout().pageStart(video::kLayout1), 1);
    w.Glue().Core().ReconnectNow();
    QTRY_COMPARE_WITH_TIMEOUT(CountLogons(sim_->Requests()), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(LoggedOnWindow(w), 10000);
    // A periodic reconnection starts every split button's paging over.
    QTRY_COMPARE(w.Layout().pageStart(video::kLayout1), video::StartPage(video::kLayout1));
    QTRY_VERIFY_WITH_TIMEOUT(AllPanesShowVideo(w, 4), 15000);
    QVERIFY(gui_->messages.isEmpty());
  }

  // A PAL DVR while the settings say NTSC: the panes stay black, and the operator is told once
  // per channel why.
  void AChannelThatDecodesNothingIsExplainedOnce() {
    QVERIFY(Connect(4, {"--set", "standard=pal"}));
    auto& w = gui_->Window();
    QTRY_VERIFY_WITH_TIMEOUT(LoggedOnWindow(w), 10000);
    const QString first = QStringLiteral(
        "Channel 01 shows no picture: its pictures are 720x288, not the size of the NTSC "
        "standard set in the settings.");
    QTRY_VERIFY_WITH_TIMEOUT(gui_->messages.contains(first), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(gui_->messages.size(), 4, 20000);
    QCOMPARE(gui_->messages.count(first), 1);
    QVERIFY(!ShowsVideo(w, 0));
  }

  void SessionCloseNoticeLogsOnAgain() {
    QVERIFY(Connect());
    auto& w = gui_->Window();
    QTRY_VERIFY_WITH_TIMEOUT(LoggedOnWindow(w), 10000);
    QCOMPARE(CountLogons(sim_->Requests()), 1);
    QCOMPARE(sim_->Control("notice close").rfind("OK", 0), 0u);
    QVERIFY(sim_->WaitForRequest([](const Request& r) { return Is(r, 2, 2, 1); }, 1000));
    QTRY_COMPARE_WITH_TIMEOUT(CountLogons(sim_->Requests()), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(LoggedOnWindow(w), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(AllPanesShowVideo(w, 16), 15000);
    QVERIFY(gui_->messages.isEmpty());
  }

  void WindowDestructionStopsTheStream() {
    QVERIFY(Connect(4));
    auto& w = gui_->Window();
    QTRY_VERIFY_WITH_TIMEOUT(LoggedOnWindow(w), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(AllPanesShowVideo(w, 4), 15000);
    const auto before = sim_->Requests().size();
    gui_.reset();
    QVERIFY(sim_->WaitForRequests(before + 3, 5000));
    const auto requests = sim_->Requests();
    const std::vector<Request> tail(requests.end() - 3, requests.end());
    QVERIFY(Is(tail[0], 1, 1, 9));
    QVERIFY(Is(tail[1], 1, 1, 25));
    QVERIFY(Is(tail[2], 1, 1, 25));
    QCOMPARE(sleeps_, (std::vector<int>{500, 500, 100}));
  }
};

QTEST_MAIN(LiveTest)
#include "live_qtest.moc"
