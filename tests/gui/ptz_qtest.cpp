// The PTZ controls, the Set PTZ Channel dialog, DVR recording and the connection check, in the
// main window against the DVR simulator on loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QtTest>
#include <chrono>

#include <algorithm>

#include "config/session_list.h"
#include "shell/main_dlg.h"
#include "shell/ptz_controls.h"
#include "shell/session_glue.h"
#include "shell/settings_dlg.h"
#include "support/dvrsim_process.h"
#include "support/gui_fixture.h"
#include "support/live_window.h"
#include "tests/support/loopback_listener.h"

using tessaly::gui_test::GuiApp;
using tessaly::gui_test::StartApp;
using tessaly::testing::DvrSimProcess;
namespace shell = tessaly::shell;

namespace {

using Request = std::vector<std::uint8_t>;

const QString kNoChannel = QStringLiteral("Please set PTZ channel first.");
const QString kCheckFailed =
    QStringLiteral("Checking connection failed, the connection to DVR is disconnected!");

const char* const kPadNames[] = {"ptzUp",  "ptzLeft", "ptzRight", "ptzDown",
                                 "zoomIn", "zoomOut", "autoPan"};

// A control request of code c with argument bytes 12-15.
auto ControlRequest(int code, std::array<std::uint8_t, 4> args) {
  return [code, args](const Request& r) {
    return r.size() >= 16 && r[2] == 1 && r[3] == 1 && r[4] == code && r[12] == args[0] &&
           r[13] == args[1] && r[14] == args[2] && r[15] == args[3];
  };
}

bool AnyPtzRequest(const std::vector<Request>& requests) {
  return std::any_of(requests.begin(), requests.end(), [](const Request& r) {
    return r.size() > 4 && r[2] == 1 && r[3] == 1 && r[4] >= 45 && r[4] <= 73;
  });
}

// A listener on 127.0.0.1 standing in for the DVR's port 5000; counts the probes it takes.
class ProbeTarget {
 public:
  std::uint16_t Port() const { return listener_.Port(); }
  int Accepted() {
    accepted_ += listener_.AcceptAndCloseWaiting();
    return accepted_;
  }

 private:
  tessaly::test_support::LoopbackListener listener_;
  int accepted_ = 0;
};

}  // namespace

class PtzTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<DvrSimProcess> sim_;
  std::unique_ptr<GuiApp> gui_;

  bool StartSim(int channels) {
    sim_ = std::make_unique<DvrSimProcess>(
        std::vector<std::string>{"--channels", std::to_string(channels)});
    if (!sim_->Started()) qWarning("%s", sim_->StartError().c_str());
    return sim_->Started();
  }

  bool ConnectAs(const QString& user, bool connectionCheck = false) {
    // The dialog takes the check box from the saved session it fills in.
    gui_->app->Sessions()->Store().WriteProfileInt(
        tessaly::config::SessionSectionName(gui_->app->Config().index), "ConnCheck",
        connectionCheck ? 1 : 0);
    return tessaly::gui_test::ConnectToLoopback(gui_->Window(), sim_->CmdPort(), sim_->AvPort(),
                                                user);
  }

  // Logged on and the live start answered: the PTZ controls' fate is decided.
  bool Live(shell::CMainDlg& w) {
    return w.Glue().Session().LoggedOn() && w.Glue().Link().transferOn &&
           w.ConnectButton()->toolTip() == QStringLiteral("Disconnect from the DVR");
  }

  bool StartLive(int channels = 4, const QString& user = QStringLiteral("admin")) {
    if (!StartSim(channels)) return false;
    gui_ = StartApp();
    return ConnectAs(user);
  }

  shell::CIconButton* Button(const QString& name) { return gui_->Window().ControlButton(name); }

  // Opens the dialog with the PTZ settings button, picks entry, confirms or cancels.
  void ChooseChannel(int entry, bool ok = true) {
    auto& w = gui_->Window();
    QTest::mouseClick(Button(QStringLiteral("ptzSettings")), Qt::LeftButton);
    shell::CPtzChannelDlg& dlg = w.Ptz().ChannelDialog();
    QTRY_VERIFY(dlg.isVisible());
    dlg.List()->setCurrentIndex(entry);
    QTest::mouseClick(
        dlg.findChild<QPushButton*>(ok ? QStringLiteral("ok") : QStringLiteral("cancel")),
        Qt::LeftButton);
    QTRY_VERIFY(!dlg.isVisible());
  }

 private slots:
  void cleanup() {
    gui_.reset();
    sim_.reset();
  }

  void TooltipsAndDialogTexts() {
    gui_ = StartApp();
    for (const auto& [name, tip] :
         std::initializer_list<std::pair<const char*, const char*>>{{"ptzUp", "Up"},
                                                                    {"ptzLeft", "Left"},
                                                                    {"ptzRight", "Right"},
                                                                    {"ptzDown", "Down"},
                                                                    {"ptzSettings", "PTZ settings"},
                                                                    {"zoomIn", "Zoom in"},
                                                                    {"zoomOut", "Zoom out"},
                                                                    {"autoPan", "Auto pan"},
                                                                    {"preset1", "Preset1"},
                                                                    {"preset16", "Preset16"}}) {
      QVERIFY2(Button(QString::fromLatin1(name)), name);
      QCOMPARE(Button(QString::fromLatin1(name))->toolTip(), QString::fromLatin1(tip));
    }
    // Hidden while idle, and the DVR recording buttons hidden in the standard layout.
    QVERIFY(!gui_->Window().Ptz().Shown());
    QVERIFY(!Button(QStringLiteral("ptzUp"))->isVisible());
    auto* recStart = gui_->Window().findChild<QPushButton*>(QStringLiteral("recStart"));
    QVERIFY(recStart && recStart->isHidden());

    shell::CPtzChannelDlg& dlg = gui_->Window().Ptz().ChannelDialog();
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Set PTZ Channel"));
    QVERIFY(dlg.findChild<QLabel*>());
    QCOMPARE(dlg.findChild<QLabel*>()->text(), QStringLiteral("Channel:"));
    QCOMPARE(dlg.findChild<QPushButton*>(QStringLiteral("ok"))->text(), QStringLiteral("&OK"));
    QCOMPARE(dlg.findChild<QPushButton*>(QStringLiteral("cancel"))->text(),
             QStringLiteral("&Cancel"));
  }

  void WithoutAChannelEveryButtonTellsAndSendsNothing() {
    QVERIFY(StartLive());
    auto& w = gui_->Window();
    QTRY_VERIFY_WITH_TIMEOUT(Live(w), 10000);
    QTRY_VERIFY(w.Ptz().Shown());
    QVERIFY(Button(QStringLiteral("preset9"))->isVisible());
    int presses = 0;
    for (const char* name : kPadNames) {
      QTest::mouseClick(Button(QString::fromLatin1(name)), Qt::LeftButton);
      ++presses;
    }
    for (int n = 1; n <= 16; ++n) {
      QTest::mouseClick(Button(QStringLiteral("preset%1").arg(n)), Qt::LeftButton);
      ++presses;
    }
    QTRY_COMPARE(static_cast<int>(gui_->messages.count(kNoChannel)), presses);
    // A request after them all reaches the DVR, and none of the PTZ ones came before it.
    w.Glue().SendCommand(1, 13, 0, 0);
    QVERIFY(sim_->WaitForRequest(ControlRequest(13, {0, 0, 0, 0}), 5000));
    QVERIFY(!AnyPtzRequest(sim_->Requests()));
  }

  void TheChosenChannelIsSteeredOneRequestPerPress() {
    QVERIFY(StartLive());
    auto& w = gui_->Window();
    QTRY_VERIFY_WITH_TIMEOUT(Live(w), 10000);
    QTRY_VERIFY(w.Ptz().Shown());

    // The list of a 4-channel DVR: entry 0, then 1 to 4.
    QTest::mouseClick(Button(QStringLiteral("ptzSettings")), Qt::LeftButton);
    QComboBox* list = w.Ptz().ChannelDialog().List();
    QTRY_VERIFY(w.Ptz().ChannelDialog().isVisible());
    QStringList entries;
    for (int i = 0; i < list->count(); ++i) entries << list->itemText(i);
    QCOMPARE(entries, (QStringList{QStringLiteral("Pause"), QStringLiteral("1"),
                                   QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}));
    QCOMPARE(list->currentIndex(), 0);
    w.Ptz().ChannelDialog().reject();

    ChooseChannel(2);
    QCOMPARE(w.Glue().Session().PtzChannel(), 2);
    QCOMPARE(w.Ptz().PictureShown(), 2);

    QTest::mouseClick(Button(QStringLiteral("preset16")), Qt::LeftButton);
    QVERIFY(sim_->WaitForRequest(ControlRequest(73, {0x02, 0x10, 0x02, 0x00}), 5000));
    const std::pair<const char*, int> moves[] = {{"ptzUp", 45},    {"ptzDown", 49}, {"ptzLeft", 53},
                                                 {"ptzRight", 57}, {"zoomIn", 61},  {"zoomOut", 65},
                                                 {"autoPan", 69}};
    for (const auto& [name, code] : moves) {
      QTest::mouseClick(Button(QString::fromLatin1(name)), Qt::LeftButton);
      QVERIFY2(sim_->WaitForRequest(ControlRequest(code, {2, 0, 2, 0}), 5000), name);
    }
    QVERIFY(gui_->messages.isEmpty());
    const auto requests = sim_->Requests();
    const auto presetRequests =
        std::count_if(requests.begin(), requests.end(),
                      [](const Request& r) { return r.size() > 4 && r[3] == 1 && r[4] == 73; });
    QCOMPARE(presetRequests, 1);

    // Cancel changes nothing; the first entry means no channel.
    ChooseChannel(3, false);
    QCOMPARE(w.Glue().Session().PtzChannel(), 2);
    ChooseChannel(0);
    QCOMPARE(w.Glue().Session().PtzChannel(), 0);
    QCOMPARE(w.Ptz().PictureShown(), 0);
  }

  void ANewLogonForgetsTheChannelAndTheOperatorDisconnectHidesTheControls() {
    QVERIFY(StartLive());
    auto& w = gui_->Window();
    QTRY_VERIFY_WITH_TIMEOUT(Live(w), 10000);
    ChooseChannel(3);
    QCOMPARE(w.Ptz().PictureShown(), 3);
    QTest::mouseClick(w.ConnectButton(), Qt::LeftButton);
    QTRY_VERIFY(!w.Ptz().Shown());
    QTRY_COMPARE(w.ConnectButton()->toolTip(), QStringLiteral("Connect to the DVR..."));
    QVERIFY(ConnectAs(QStringLiteral("admin")));
    QTRY_VERIFY_WITH_TIMEOUT(Live(w), 10000);
    QCOMPARE(w.Glue().Session().PtzChannel(), 0);
    QTRY_COMPARE(w.Ptz().PictureShown(), 0);
  }

  void OnlyTheAdministratorGetsTheControls() {
    QVERIFY(StartLive(4, QStringLiteral("guest")));
    auto& w = gui_->Window();
    QTRY_VERIFY_WITH_TIMEOUT(Live(w), 10000);
    // The start answer has been handled once the DVR's recording state shows.
    QTRY_VERIFY(w.Glue().Session().LoggedOn());
    QCOMPARE(sim_->Control("notice status 1").rfind("OK", 0), 0u);
    QTRY_COMPARE(w.Led(shell::Indicator::kDvr)->LedState(), 1);
    QVERIFY(!w.Ptz().Shown());
  }

  void PtzModeOnTheDvrHidesTheControls() {
    QVERIFY(StartLive());
    auto& w = gui_->Window();
    QTRY_VERIFY_WITH_TIMEOUT(Live(w), 10000);
    QTRY_VERIFY(w.Ptz().Shown());
    QCOMPARE(sim_->Control("notice status 4").rfind("OK", 0), 0u);
    QTRY_VERIFY(!w.Ptz().Shown());
    QTRY_VERIFY(gui_->messages.contains(
        QStringLiteral("DVR is entering PTZ control mode, please try it later.")));
  }

  void RecStartAndStopDriveTheDvrAndItsIndicator() {
    QVERIFY(StartLive());
    auto& w = gui_->Window();
    QTRY_VERIFY_WITH_TIMEOUT(Live(w), 10000);
    QTRY_COMPARE(w.Led(shell::Indicator::kDvr)->LedState(), 0);
    w.findChild<QPushButton*>(QStringLiteral("recStart"))->click();
    QVERIFY(sim_->WaitForRequest(ControlRequest(17, {0, 0, 0, 0}), 5000));
    QTRY_COMPARE(w.Led(shell::Indicator::kDvr)->LedState(), 1);
    QVERIFY(sim_->Control("stats").find("recording=1") != std::string::npos);
    w.findChild<QPushButton*>(QStringLiteral("recStop"))->click();
    QVERIFY(sim_->WaitForRequest(ControlRequest(21, {0, 0, 0, 0}), 5000));
    QTRY_COMPARE(w.Led(shell::Indicator::kDvr)->LedState(), 0);
  }

  void ASilentDvrThatStillAcceptsConnectionsIsKept() {
    QVERIFY(StartSim(4));
    gui_ = StartApp();
    auto& w = gui_->Window();
    ProbeTarget dvr;
    w.Glue().Core().SetProbePort(dvr.Port());
    QVERIFY(ConnectAs(QStringLiteral("admin"), true));
    QTRY_VERIFY_WITH_TIMEOUT(Live(w), 10000);
    // While video flows a tick only clears the flag.
    QTRY_VERIFY_WITH_TIMEOUT(w.Glue().Av().VideoSeen(), 10000);
    w.Glue().Core().CheckNow();
    QVERIFY(w.Glue().Core().WaitUntilStepsDone(std::chrono::milliseconds(10000)));
    QCOMPARE(dvr.Accepted(), 0);

    QCOMPARE(sim_->Control("silent av").rfind("OK", 0), 0u);
    // Records already on their way may still count; the ticks go on until a probe runs.
    QTRY_VERIFY_WITH_TIMEOUT((w.Glue().Core().CheckNow(), dvr.Accepted() >= 2), 10000);
    // Once the tick that probed has decided, the session is still there.
    QVERIFY(w.Glue().Core().WaitUntilStepsDone(std::chrono::milliseconds(10000)));
    QCoreApplication::processEvents();
    QVERIFY(!w.SessionClosed());
    QVERIFY(!gui_->messages.contains(kCheckFailed));
  }

  void AnUnreachableDvrEndsTheSessionWithAMessage() {
    QVERIFY(StartSim(4));
    gui_ = StartApp();
    auto& w = gui_->Window();
    const std::uint16_t closedPort = tessaly::test_support::RefusingLoopbackPort();
    w.Glue().Core().SetProbePort(closedPort);
    QVERIFY(ConnectAs(QStringLiteral("admin"), true));
    QTRY_VERIFY_WITH_TIMEOUT(Live(w), 10000);
    QCOMPARE(sim_->Control("silent av").rfind("OK", 0), 0u);
    QTRY_VERIFY_WITH_TIMEOUT((w.Glue().Core().CheckNow(), w.SessionClosed()), 10000);
    QTRY_VERIFY(gui_->messages.contains(kCheckFailed));
    QCOMPARE(gui_->messages.count(kCheckFailed), 1);
    QTRY_COMPARE(w.ConnectButton()->toolTip(), QStringLiteral("Connect to the DVR..."));
    QVERIFY(!w.Ptz().Shown());
  }
};

QTEST_MAIN(PtzTest)
#include "ptz_qtest.moc"
