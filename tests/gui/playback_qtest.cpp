// Remote playback against the DVR simulator on loopback: the PlayBack dialog fetches the record
// and event lists, a double-click plays an entry, Search finds the record of a moment and the
// progress dialog follows the DVR's answer or the operator's Cancel.  The checks read the bytes
// the simulator received.
//
// With TESSALY_SCREENSHOT_DIR set, the dialog with a record list and its day is saved there as
// playback-dialog.png (the screenshot under docs/ comes from this run), and the window in its
// playback view as main-window-playback.png.
#include <QtTest>
#include <algorithm>

#include "media/record_list.h"
#include "shell/main_dlg.h"
#include "shell/view_state.h"
#include "shell/playback_control.h"
#include "shell/session_glue.h"
#include "shell/speed_remote_control.h"
#include "support/dvrsim_process.h"
#include "support/gui_fixture.h"
#include "support/live_window.h"

using tessaly::gui_test::GuiApp;
using tessaly::gui_test::LoggedOnWindow;
using tessaly::gui_test::SaveScreenshot;
using tessaly::gui_test::StartApp;
using tessaly::testing::DvrSimProcess;
namespace shell = tessaly::shell;
namespace tlink = tessaly::link;

namespace {

using Request = std::vector<std::uint8_t>;

bool Is(const Request& r, int group, int code) {
  return r.size() > 4 && r[2] == 1 && r[3] == group && r[4] == code;
}

std::uint32_t U32(const Request& r, std::size_t at) {
  return static_cast<std::uint32_t>(r[at]) | static_cast<std::uint32_t>(r[at + 1]) << 8 |
         static_cast<std::uint32_t>(r[at + 2]) << 16 | static_cast<std::uint32_t>(r[at + 3]) << 24;
}

// The simulator's clock, so the generated lists are known: 24 hourly records on the master disk,
// record i from 2008-03-04 12:00:00 + i hours, each 3599 s long, LBA 70656 + 200000 i.
const char* const kClock = "clock=2008-03-05 12:00:00";

std::array<std::uint8_t, 4> RecordLba(std::uint32_t index) {
  const std::uint32_t lba = 70656 + index * 200000;
  return {static_cast<std::uint8_t>(lba >> 24), static_cast<std::uint8_t>(lba >> 16),
          static_cast<std::uint8_t>(lba >> 8), static_cast<std::uint8_t>(lba)};
}

}  // namespace

class PlaybackTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<DvrSimProcess> sim_;
  std::unique_ptr<GuiApp> gui_;

  bool Connect(std::vector<std::string> args) {
    // Before the list keys, which generate their entries from the clock.
    args.insert(args.begin(), {"--set", kClock});
    sim_ = std::make_unique<DvrSimProcess>(std::move(args));
    if (!sim_->Started()) {
      qWarning("%s", sim_->StartError().c_str());
      return false;
    }
    gui_ = StartApp();
    auto& w = gui_->Window();
    return tessaly::gui_test::ConnectToLoopback(w, sim_->CmdPort(), sim_->AvPort());
  }

  // Connected, the PlayBack dialog open.
  shell::CPlayBackDlg* OpenDialog(std::vector<std::string> args = {"--channels", "16"}) {
    if (!Connect(std::move(args))) return nullptr;
    auto& w = gui_->Window();
    if (!QTest::qWaitFor([&] { return LoggedOnWindow(w); }, 10000)) return nullptr;
    shell::CIconButton* button = w.ControlButton(QStringLiteral("playBack"));
    if (!QTest::qWaitFor([&] { return button->isEnabled(); }, 10000)) return nullptr;
    QTest::mouseClick(button, Qt::LeftButton);
    shell::CPlayBackDlg& dialog = w.Playback().Dialog();
    return dialog.isVisible() ? &dialog : nullptr;
  }

  bool ShowList(shell::CPlayBackDlg& dialog, tlink::ListKind kind, int rows) {
    QTest::mouseClick(dialog.SelectButton(kind), Qt::LeftButton);
    return QTest::qWaitFor(
        [&] { return !dialog.WaitingForList() && dialog.Model().rowCount() == rows; }, 10000);
  }

  // Connected, an entry of the record list double-clicked: the window plays it in its
  // playback view.
  shell::CPlayBackDlg* PlayRecord(int row) {
    shell::CPlayBackDlg* dialog = OpenDialog();
    if (dialog == nullptr || !ShowList(*dialog, tlink::ListKind::kRecord, 24)) return nullptr;
    DoubleClick(*dialog, row, 1);
    const bool playing = QTest::qWaitFor(
        [&] {
          return gui_->Window().Playback().InView() && gui_->Window().Playback().RemotePlaying();
        },
        10000);
    return playing ? dialog : nullptr;
  }

  std::vector<Request> Sent(int group, int code) const {
    std::vector<Request> out;
    for (const Request& r : sim_->Requests()) {
      if (Is(r, group, code)) out.push_back(r);
    }
    return out;
  }

  // Waits for a request while the window's event loop runs (the window's own timers send some).
  bool Wait(const std::function<bool(const Request&)>& match, int timeoutMs) {
    return QTest::qWaitFor(
        [&] {
          const auto requests = sim_->Requests();
          return std::any_of(requests.begin(), requests.end(), match);
        },
        timeoutMs);
  }

  void DoubleClick(shell::CPlayBackDlg& dialog, int row, int column) {
    QTableView* view = dialog.ListView();
    view->scrollTo(dialog.Model().index(row, column));
    const QRect cell = view->visualRect(dialog.Model().index(row, column));
    // A double-click is a press and release followed by the double-click press.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  }

 private slots:
  void cleanup() {
    gui_.reset();
    sim_.reset();
  }

  void ARecordListRowPlaysItsEntry() {
    shell::CPlayBackDlg* dialog = OpenDialog();
    QVERIFY(dialog);
    auto& w = gui_->Window();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("PlayBack"));
    QCOMPARE(w.View().Get(), tessaly::link::ViewMode::kPlayBack);
    // Remote playback mode begins on the DVR; the disks come from the logon reply.
    QVERIFY(Wait([](const Request& r) { return Is(r, 1, 29); }, 10000));
    QCOMPARE(dialog->HddBox()->count(), 2);
    QCOMPARE(dialog->HddBox()->itemText(0), QStringLiteral("Master"));
    QCOMPARE(dialog->HddBox()->itemText(1), QStringLiteral("Slave"));
    QVERIFY(!dialog->SearchButton()->isEnabled());

    QVERIFY(ShowList(*dialog, tlink::ListKind::kRecord, 24));
    const std::vector<Request> asked = Sent(3, 1);
    QCOMPARE(asked.size(), 1u);
    QCOMPARE(int{asked[0][12]}, 0);  // the master disk
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Record Lists..."));
    QCOMPARE(dialog->Model().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("Index"));
    QCOMPARE(dialog->Model().Cell(0, 0), QStringLiteral("0"));
    // The first cell has the entry image before its number; the others text only.
    const QIcon image = dialog->Model().index(23, 0).data(Qt::DecorationRole).value<QIcon>();
    QVERIFY(!image.isNull());
    QVERIFY(!image.pixmap(16, 16).toImage().isNull());
    QVERIFY(!dialog->Model().index(0, 1).data(Qt::DecorationRole).isValid());
    QCOMPARE(dialog->Model().Cell(0, 1), QStringLiteral("08/03/04  12:00:00"));
    QCOMPARE(dialog->Model().Cell(23, 2), QStringLiteral("08/03/05  11:59:59"));
    QCOMPARE(dialog->Model().Cell(1, 3), QStringLiteral("0x00042140"));
    QVERIFY(dialog->SearchButton()->isEnabled());
    QVERIFY(dialog->DatePicker()->isEnabled());

    // The "Index" column is not a choice.
    DoubleClick(*dialog, 5, 0);
    QCoreApplication::processEvents();
    QVERIFY(dialog->isVisible());
    QVERIFY(Sent(5, 1).empty());

    DoubleClick(*dialog, 5, 2);
    QTRY_VERIFY(!dialog->isVisible());
    QVERIFY(Wait([](const Request& r) { return Is(r, 5, 1); }, 10000));
    const Request play = Sent(5, 1).front();
    QCOMPARE(play.size(), 24u);
    QCOMPARE(int{play[12]}, 1);  // record list
    QCOMPARE(int{play[13]}, 0);
    QCOMPARE(U32(play, 16), 5u);
    const auto lba = RecordLba(5);
    QVERIFY(std::equal(lba.begin(), lba.end(), play.begin() + 20));
    // The dialog's closing stopped the live stream before the play request, not after it.
    const auto requests = sim_->Requests();
    const auto playAt = std::find_if(requests.begin(), requests.end(),
                                     [](const Request& r) { return Is(r, 5, 1); });
    QVERIFY(std::any_of(requests.begin(), playAt, [](const Request& r) { return Is(r, 1, 9); }));
    QVERIFY(std::none_of(playAt, requests.end(), [](const Request& r) { return Is(r, 1, 9); }));

    // The remote playback view: the transport shows.
    QCOMPARE(w.View().Get(), tessaly::link::ViewMode::kPlayBack);
    QVERIFY(w.Playback().InView());
    QVERIFY(w.Playback().RemotePlaying());
    QVERIFY(w.RemoteSpeed().Button(QStringLiteral("remoteForward"))->isVisible());
    QVERIFY(gui_->messages.isEmpty());
  }

  void TheTransportPlaysTheRecordingAndLivePlayLeavesTheView() {
    QVERIFY(PlayRecord(2));
    auto& w = gui_->Window();
    // The pictures carry the played time of record 2, not the DVR's clock.
    QTRY_VERIFY_WITH_TIMEOUT(w.Renderer().Snapshot(0).timeText.rfind("2008/03/04 1", 0) == 0,
                             15000);

    shell::RemoteSpeedControl& remote = w.RemoteSpeed();
    const auto before = sim_->Requests().size();
    QTest::mouseClick(remote.Button(QStringLiteral("remotePause")), Qt::LeftButton);
    QVERIFY(!w.Playback().RemotePlaying());
    QTest::mouseClick(remote.Button(QStringLiteral("remoteForward")), Qt::LeftButton);
    QTest::mouseClick(remote.Button(QStringLiteral("remotePlay")), Qt::LeftButton);
    // Play restarts the stream after its speed request: code 5 with 15 on a split layout.
    QVERIFY(Wait([](const Request& r) { return Is(r, 1, 5) && r[12] == 15; }, 10000));
    QTRY_VERIFY(w.Playback().RemotePlaying());
    std::vector<Request> sent = sim_->Requests();
    sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
    std::vector<std::pair<int, int>> transport;  // (code, value) of the live group's requests
    for (const Request& r : sent) {
      if (r.size() > 12 && r[3] == 1 && (r[4] == 9 || r[4] == 77 || r[4] == 5)) {
        transport.emplace_back(r[4], r[12]);
      }
    }
    QCOMPARE(transport, (std::vector<std::pair<int, int>>{{9, 1}, {77, 6}, {77, 5}, {5, 15}}));
    QTRY_VERIFY_WITH_TIMEOUT(w.Renderer().Snapshot(0).timeText.rfind("2008/03/04 1", 0) == 0,
                             15000);

    // Live "Play" leaves the view: the transport goes, live pictures come.
    QTest::mouseClick(w.ControlButton(QStringLiteral("livePlay")), Qt::LeftButton);
    QVERIFY(!w.Playback().InView());
    QVERIFY(!remote.Button(QStringLiteral("remotePlay"))->isVisible());
    QCOMPARE(w.View().Get(), tessaly::link::ViewMode::kLive);
    QVERIFY(Wait([](const Request& r) { return Is(r, 1, 5) && r[12] == 255; }, 10000));
  }

  void PtzControlModeStopsAPlaybackThatRuns() {
    QVERIFY(PlayRecord(4));
    auto& w = gui_->Window();
    const std::size_t stops = Sent(1, 9).size();
    QCOMPARE(sim_->Control("notice status 3").rfind("OK", 0), 0u);
    QTRY_VERIFY_WITH_TIMEOUT(gui_->messages.contains(QStringLiteral(
                                 "DVR is entering PTZ control mode, please try it later.")),
                             10000);
    QTRY_VERIFY(!w.Playback().RemotePlaying());
    QVERIFY(QTest::qWaitFor([&] { return Sent(1, 9).size() > stops; }, 10000));
  }

  void TheWindowsTimeSearchSendsOnlyAMomentItWasGiven() {
    QVERIFY(PlayRecord(7));
    auto& w = gui_->Window();
    shell::TimeSearchGroup& group = w.Playback().TimeSearch();
    QVERIFY(group.isVisible());
    SaveScreenshot(w, "main-window-playback.png");
    QCOMPARE(group.DiskBox()->count(), 2);

    // No disk chosen: nothing happens.
    QCOMPARE(group.Search(), 0);
    QVERIFY(gui_->messages.isEmpty());
    group.DiskBox()->setCurrentIndex(1);
    emit group.DiskBox()->activated(1);
    QCOMPARE(group.RememberedDisk(), 1);

    // A picker without a value is reported, and nothing is sent.
    group.DateSet()->setChecked(true);
    group.DatePicker()->setDate(QDate(2008, 3, 5));
    QTest::mouseClick(group.SearchButton(), Qt::LeftButton);
    QTRY_COMPARE(gui_->messages, QStringList{QStringLiteral("Time not set!")});
    QVERIFY(Sent(6, 1).empty());

    group.TimeSet()->setChecked(true);
    group.TimePicker()->setTime(QTime(9, 41, 30));
    QTest::mouseClick(group.SearchButton(), Qt::LeftButton);
    QVERIFY(Wait([](const Request& r) { return Is(r, 6, 1); }, 10000));
    const Request search = Sent(6, 1).front();
    QCOMPARE(
        (std::vector<int>{search[12], search[13], search[14], search[15], search[16], search[18]}),
        (std::vector<int>{8, 3, 5, 9, 41, 1}));
    // The entry of the request is the one last chosen in the dialog.
    QCOMPARE(U32(search, 20), 7u);
    const auto lba = RecordLba(7);
    QVERIFY(std::equal(lba.begin(), lba.end(), search.begin() + 24));
  }

  void TheDayTimelineShowsTheDiskAndAClickPicksItsRecord() {
    shell::CPlayBackDlg* dialog = OpenDialog();
    QVERIFY(dialog);
    QVERIFY(ShowList(*dialog, tlink::ListKind::kEvent, 40));
    QVERIFY(ShowList(*dialog, tlink::ListKind::kRecord, 24));
    shell::DayTimelineView* timeline = dialog->Timeline();
    // The newest day of the list, 5 March: records 12 to 23 fall on it, and the events of the
    // last 400 minutes before noon.
    QCOMPARE(dialog->TimelineDay()->date(), QDate(2008, 3, 5));
    QCOMPARE(timeline->Spans().size(), 12u);
    QCOMPARE(timeline->Spans().front().entry, 12u);
    QCOMPARE(timeline->Marks().size(), 40u);

    // A click at 10:30 fills the pickers and selects record 22.
    const int x = timeline->XOf(10 * 3600 + 30 * 60);
    QTest::mouseClick(timeline, Qt::LeftButton, {}, QPoint(x, timeline->height() / 2));
    QCOMPARE(dialog->DatePicker()->date(), QDate(2008, 3, 5));
    const int picked = QTime(0, 0).secsTo(dialog->TimePicker()->time());
    QCOMPARE(timeline->SecondAt(x), picked);
    QVERIFY(std::abs(picked - (10 * 3600 + 30 * 60)) < 3600);
    QCOMPARE(dialog->ListView()->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(dialog->ListView()->selectionModel()->selectedRows().front().row(), 22);
    SaveScreenshot(*dialog, "playback-dialog.png");

    // The day before holds records 0 to 11.
    dialog->TimelineDay()->setDate(QDate(2008, 3, 4));
    QCOMPARE(timeline->Spans().size(), 12u);
    QCOMPARE(timeline->Spans().back().entry, 11u);
  }

  void AUnitWithOnlyASlaveDiskAsksForTheSlaveList() {
    shell::CPlayBackDlg* dialog = OpenDialog({"--channels", "16", "--disks", "2"});
    QVERIFY(dialog);
    QCOMPARE(dialog->HddBox()->count(), 1);
    QCOMPARE(dialog->HddBox()->itemText(0), QStringLiteral("Slave"));
    QCOMPARE(dialog->HddIndex(), 1);
    // The simulator's slave disk holds 12 records.
    QVERIFY(ShowList(*dialog, tlink::ListKind::kRecord, 12));
    QCOMPARE(int{Sent(3, 1).front()[12]}, 1);
    DoubleClick(*dialog, 0, 1);
    QVERIFY(Wait([](const Request& r) { return Is(r, 5, 1); }, 10000));
    QCOMPARE(int{Sent(5, 1).front()[13]}, 1);
  }

  void AFourChannelUnitsEventListArrivesInPages() {
    shell::CPlayBackDlg* dialog = OpenDialog({"--channels", "4", "--set", "events=master 120"});
    QVERIFY(dialog);
    QVERIFY(ShowList(*dialog, tlink::ListKind::kEvent, 120));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Event Lists..."));
    QCOMPARE(dialog->Model().columnCount(), 5);
    // Entry i: kind i % 5, channel mask 1 << (i % 4).
    QCOMPARE(dialog->Model().Cell(0, 2), QStringLiteral("power_on"));
    QCOMPARE(dialog->Model().Cell(2, 3), QStringLiteral("3"));
    QCOMPARE(dialog->Model().Cell(119, 0), QStringLiteral("119"));
    QCOMPARE(dialog->Model().Cell(119, 2), QStringLiteral("network"));
    QCOMPARE(dialog->Model().Cell(119, 3), QStringLiteral("4"));
    // Time search works on the record list only.
    QVERIFY(!dialog->SearchButton()->isEnabled());
    QVERIFY(!dialog->TimePicker()->isEnabled());
  }

  void AFullListShowsEveryEntry() {
    shell::CPlayBackDlg* dialog = OpenDialog({"--channels", "16", "--set", "records=master 2000"});
    QVERIFY(dialog);
    QVERIFY(ShowList(*dialog, tlink::ListKind::kRecord, 2000));
    QCOMPARE(dialog->Model().Cell(0, 0), QStringLiteral("0"));
    QCOMPARE(dialog->Model().Cell(1999, 0), QStringLiteral("1999"));
    // Record 1999 ends one second before the simulator's clock.
    QCOMPARE(dialog->Model().Cell(1999, 2), QStringLiteral("08/03/05  11:59:59"));
  }

  void AnEmptyListLeavesTheViewEmptyAndSaysSo_data() {
    QTest::addColumn<QString>("channels");
    QTest::newRow("16 channels") << QStringLiteral("16");
    // A 4-channel unit sends its lists in pages, and none for an empty one.
    QTest::newRow("4 channels") << QStringLiteral("4");
  }

  void AnEmptyListLeavesTheViewEmptyAndSaysSo() {
    QFETCH(QString, channels);
    shell::CPlayBackDlg* dialog =
        OpenDialog({"--channels", channels.toStdString(), "--set", "clear-lists="});
    QVERIFY(dialog);
    QTest::mouseClick(dialog->SelectButton(tlink::ListKind::kRecord), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->WaitingForList(), 10000);
    QCOMPARE(dialog->Model().rowCount(), 0);
    QTRY_VERIFY(gui_->messages.contains(QStringLiteral("No Record Lists")));
    QVERIFY(dialog->isVisible());
  }

  void AnInactiveEntryIsReported() {
    shell::CPlayBackDlg* dialog = OpenDialog({"--channels", "16", "--set", "list-result=1"});
    QVERIFY(dialog);
    QVERIFY(ShowList(*dialog, tlink::ListKind::kEvent, 40));
    DoubleClick(*dialog, 3, 1);
    QTRY_VERIFY_WITH_TIMEOUT(gui_->messages.contains(QStringLiteral(
                                 "The list is inactive, please check the list again.")),
                             10000);
  }

  void SearchFindsTheRecordAndTheAnswerEntersThePlaybackView() {
    shell::CPlayBackDlg* dialog = OpenDialog();
    QVERIFY(dialog);
    auto& w = gui_->Window();
    QVERIFY(ShowList(*dialog, tlink::ListKind::kRecord, 24));

    // A moment in a gap of the list: the dialog stays open.
    dialog->DatePicker()->setDate(QDate(2008, 3, 6));
    dialog->TimePicker()->setTime(QTime(1, 0, 0));
    QTest::mouseClick(dialog->SearchButton(), Qt::LeftButton);
    QTRY_VERIFY(gui_->messages.contains(QStringLiteral("Can not find this sector.")));
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->SearchFound());

    // Exactly the start of record 22.
    dialog->DatePicker()->setDate(QDate(2008, 3, 5));
    dialog->TimePicker()->setTime(QTime(10, 0, 0));
    QTest::mouseClick(dialog->SearchButton(), Qt::LeftButton);
    QTRY_VERIFY(!dialog->isVisible());
    QVERIFY(dialog->SearchFound());
    QCOMPARE(dialog->SelectedIndex(), 22);
    QVERIFY(Wait([](const Request& r) { return Is(r, 6, 1); }, 10000));
    const Request search = Sent(6, 1).front();
    QCOMPARE(search.size(), 28u);
    QCOMPARE(
        (std::vector<int>{search[12], search[13], search[14], search[15], search[16], search[18]}),
        (std::vector<int>{8, 3, 5, 10, 0, 0}));
    QCOMPARE(U32(search, 20), 22u);
    const auto lba = RecordLba(22);
    QVERIFY(std::equal(lba.begin(), lba.end(), search.begin() + 24));

    shell::CSearchProgressDlg& progress = w.Playback().Progress();
    QVERIFY(progress.isVisible());
    QVERIFY(progress.Label()->text().startsWith(QStringLiteral("DVR is searching data ... ")));
    QVERIFY(!progress.CancelButton()->isVisible());
    // The simulator answers after its search delay.
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isVisible(), 20000);
    QCOMPARE(progress.LastOutcome(), shell::CSearchProgressDlg::Outcome::kAnswered);
    QTRY_VERIFY(gui_->messages.contains(QStringLiteral("search ok.")));
    QVERIFY(w.Playback().InView());
    QCOMPARE(w.View().Get(), tessaly::link::ViewMode::kPlayBack);

    // Reopened after a successful search and closed at once: no new search, back to live.
    const auto searches = Sent(6, 1).size();
    QTest::mouseClick(w.ControlButton(QStringLiteral("playBack")), Qt::LeftButton);
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->SearchFound());
    dialog->reject();
    QTRY_COMPARE(w.View().Get(), tessaly::link::ViewMode::kLive);
    QVERIFY(!w.Playback().InView());
    QVERIFY(Wait([](const Request& r) { return Is(r, 1, 5) && r[12] == 255; }, 10000));
    QCOMPARE(Sent(6, 1).size(), searches);
  }

  void ACancelledSearchStopsTheDvrAndStaysOutOfPlayback() {
    shell::CPlayBackDlg* dialog =
        OpenDialog({"--channels", "16", "--set", "search-delay-ms=600000"});
    QVERIFY(dialog);
    auto& w = gui_->Window();
    shell::CSearchProgressDlg& progress = w.Playback().Progress();
    shell::CSearchProgressDlg::Timing timing;
    timing.countdown = 2;
    timing.tickMs = 50;
    timing.stopGraceMs = 100;
    progress.SetTiming(timing);
    QVERIFY(ShowList(*dialog, tlink::ListKind::kRecord, 24));
    dialog->DatePicker()->setDate(QDate(2008, 3, 5));
    dialog->TimePicker()->setTime(QTime(11, 59, 59));
    QTest::mouseClick(dialog->SearchButton(), Qt::LeftButton);
    QTRY_VERIFY(progress.isVisible());
    // Cancel is offered once the countdown has run out.
    QTRY_VERIFY_WITH_TIMEOUT(progress.CancelButton()->isVisible(), 20000);
    QCOMPARE(progress.Label()->text(), QStringLiteral("DVR is searching data ..."));
    QTest::mouseClick(progress.CancelButton(), Qt::LeftButton);
    QCOMPARE(progress.Label()->text(), QStringLiteral("Stop searching ..."));
    QVERIFY(!progress.CancelButton()->isVisible());
    QVERIFY(progress.isVisible());
    QVERIFY(Wait([](const Request& r) { return Is(r, 6, 5); }, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isVisible(), 20000);
    QCOMPARE(progress.LastOutcome(), shell::CSearchProgressDlg::Outcome::kCancelled);
    QVERIFY(!w.Playback().InView());
    QVERIFY(!w.Playback().RemotePlaying());
    QVERIFY(!gui_->messages.contains(QStringLiteral("search ok.")));
  }

  void ADisconnectClosesTheDialog() {
    shell::CPlayBackDlg* dialog = OpenDialog();
    QVERIFY(dialog);
    auto& w = gui_->Window();
    QTest::mouseClick(w.ConnectButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 10000);
    QTRY_VERIFY(!w.ControlButton(QStringLiteral("playBack"))->isEnabled());
    QVERIFY(!w.Playback().InView());
  }
};

QTEST_MAIN(PlaybackTest)
#include "playback_qtest.moc"
