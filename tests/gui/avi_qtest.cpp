// The AVI export's window parts: the "Save to AVI File..." dialog, the AVI button's states and
// failures, and an export of the simulator's live stream through the main window.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>

#include "../video/avi_readback.h"
#include "shell/avi_control.h"
#include "shell/avi_save_dlg.h"
#include "shell/controls/icon_button.h"
#include "shell/controls/led_button.h"
#include "shell/dvr_client_app.h"
#include "shell/main_dlg.h"
#include "shell/message_relay.h"
#include "shell/session_glue.h"
#include "support/dvrsim_process.h"
#include "support/gui_fixture.h"
#include "support/live_window.h"
#include "video/avi/encoder_list.h"

namespace shell = tessaly::shell;
namespace video = tessaly::video;
using tessaly::gui_test::StartApp;
using tessaly::testing::DvrSimProcess;

namespace {

using Choice = std::optional<std::pair<QString, std::array<bool, video::kAviChannels>>>;

std::array<bool, video::kAviChannels> Channels(std::initializer_list<int> list) {
  std::array<bool, video::kAviChannels> chosen{};
  for (int c : list) chosen[static_cast<std::size_t>(c)] = true;
  return chosen;
}

video::Picture Grey(int width, int height) {
  std::vector<std::uint8_t> block(static_cast<std::size_t>(width) * height * 3, 128);
  video::Picture picture;
  picture.CreateFromBottomUp(block.data(), width, height);
  return picture;
}

// An AVI button with its lamp, Minimize button and message boxes, outside any window.
struct ButtonRig {
  QWidget window;
  shell::CIconButton* button = new shell::CIconButton(&window);
  shell::CLedButton* led = new shell::CLedButton(QStringLiteral("AVI"), &window);
  QWidget* minimize = new QWidget(&window);
  shell::MessageRelay messages{&window};
  QStringList shown;
  int compressor = 0;
  bool transferring = false;
  int settingsOpened = 0;
  int chooserCalls = 0;
  int lastChannelCount = -1;
  Choice choice;
  std::unique_ptr<shell::AviControl> control;

  ButtonRig() {
    messages.SetPresenter([this](const QString& text) { shown << text; });
    shell::AviControl::Hooks hooks;
    hooks.values = [this] {
      shell::AviStartValues values;
      values.compressor = compressor;
      values.encoder = compressor >= 0 ? video::kDefaultAviEncoder : "";
      values.channelCount = 4;
      return values;
    };
    hooks.choose = [this](int channelCount) {
      ++chooserCalls;
      lastChannelCount = channelCount;
      return choice;
    };
    hooks.transferring = [this] { return transferring; };
    hooks.openSettings = [this] { ++settingsOpened; };
    control = std::make_unique<shell::AviControl>(*button, *led, minimize, messages,
                                                  std::move(hooks), nullptr, nullptr);
    minimize->show();
    // The window sets the idle tooltip when it builds its buttons.
    button->SetTip(QStringLiteral("Save as AVI..."), true);
  }
  bool Idle() const {
    return !control->Saving() && led->LedState() == 0 && !minimize->isHidden() &&
           button->toolTip() == QStringLiteral("Save as AVI...");
  }
  bool Exporting() const {
    return control->Saving() && led->LedState() == 1 && minimize->isHidden() &&
           button->toolTip() == QStringLiteral("Stop to save AVI");
  }
};

}  // namespace

class AviTest : public QObject {
  Q_OBJECT

 private slots:
  void dialogPreparesTheBoxesForTheChannelCount() {
    shell::CSaveAviDlg dialog;
    dialog.Prepare(4);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Save to AVI File..."));
    for (int i = 0; i < shell::kAviDialogChannels; ++i) {
      QCheckBox* box = dialog.ChannelBox(i);
      QCOMPARE(box->text(), QStringLiteral("Cam%1").arg(i + 1, 2, 10, QLatin1Char('0')));
      QCOMPARE(box->isEnabled(), i < 4);
      QCOMPARE(box->isChecked(), i < 4);
      QCOMPARE(dialog.Chosen()[static_cast<std::size_t>(i)], i < 4);
    }
    dialog.UnselectAll();
    QCOMPARE(dialog.Chosen(), Channels({}));
    QVERIFY(!dialog.ChannelBox(0)->isChecked());
    dialog.ChannelBox(2)->click();
    QCOMPARE(dialog.Chosen(), Channels({2}));
    dialog.SelectAll();
    QCOMPARE(dialog.Chosen(), Channels({0, 1, 2, 3}));
    // Every opening starts from the channel count again.
    dialog.UnselectAll();
    dialog.Prepare(1);
    QCOMPARE(dialog.Chosen(), Channels({0}));
    QVERIFY(!dialog.ChannelBox(1)->isEnabled());
  }

  void dialogKeepsTheNameAndNeedsOne() {
    shell::CSaveAviDlg dialog;
    QString initial;
    dialog.SetBrowser([&](QWidget*, const QString& start) {
      initial = start;
      return QStringLiteral("clips/evidence.avi");
    });
    QVERIFY(!dialog.OkButton()->isEnabled());
    dialog.Browse();
    QCOMPARE(initial, QStringLiteral("capture"));
    QCOMPARE(dialog.FileName(), QStringLiteral("clips/evidence.avi"));
    QVERIFY(dialog.OkButton()->isEnabled());
    dialog.Prepare(16);
    QCOMPARE(dialog.FileName(), QStringLiteral("clips/evidence.avi"));
    dialog.SetBrowser([](QWidget*, const QString&) { return QString(); });
    dialog.Browse();  // cancelled: the name stays
    QCOMPARE(dialog.FileName(), QStringLiteral("clips/evidence.avi"));
    dialog.SetFileName(QStringLiteral("   "));
    QVERIFY(!dialog.OkButton()->isEnabled());
  }

  void baseFileNameDropsOneAviExtension_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("base");
    QTest::newRow("plain") << "clips/capture"
                           << "clips/capture";
    QTest::newRow("extension") << "clips/capture.avi"
                               << "clips/capture";
    QTest::newRow("upper case") << "clips/capture.AVI"
                                << "clips/capture";
    QTest::newRow("blanks") << "  capture  "
                            << "capture";
    QTest::newRow("once") << "capture.avi.avi"
                          << "capture.avi";
    QTest::newRow("other extension") << "capture.mp4"
                                     << "capture.mp4";
  }
  void baseFileNameDropsOneAviExtension() {
    QFETCH(QString, typed);
    QFETCH(QString, base);
    QCOMPARE(shell::AviBaseFileName(typed), base);
  }

  void buttonStartsAndStopsTheExport() {
    QTemporaryDir dir;
    ButtonRig rig;
    rig.choice = std::make_pair(dir.filePath(QStringLiteral("capture.avi")), Channels({1}));
    QVERIFY(rig.Idle());
    rig.control->Toggle();
    QVERIFY(rig.Exporting());
    QVERIFY(rig.control->Export().Exporting(1));
    QVERIFY(!rig.control->Export().Exporting(0));
    rig.control->Export().ExportPicture(1, Grey(320, 240));
    rig.control->Toggle();
    QVERIFY(rig.Idle());
    QVERIFY(!rig.control->Export().Exporting(1));
    rig.control->Stop();  // waits for the file, completed in the background
    const auto file = tessaly::video::testing::ReadAvi(
        dir.filePath(QStringLiteral("capture_CH-02-0000.avi")).toStdString());
    QVERIFY(file.has_value());
    QCOMPARE(file->frames, 1);
    QVERIFY(rig.shown.isEmpty());
  }

  void cancelOrNoChannelLeavesTheExportOff() {
    ButtonRig rig;
    rig.control->Toggle();  // Cancel
    QCOMPARE(rig.chooserCalls, 1);
    QCOMPARE(rig.lastChannelCount, 4);
    QVERIFY(rig.Idle());
    rig.choice = std::make_pair(QStringLiteral("capture"), Channels({}));
    rig.control->Toggle();
    QVERIFY(rig.Idle());
  }

  void withoutACompressorTheSettingsOpenOnlyWhileNotTransferring() {
    ButtonRig rig;
    rig.compressor = -1;
    rig.transferring = true;
    rig.control->Toggle();
    QCOMPARE(rig.settingsOpened, 0);
    rig.transferring = false;
    rig.control->Toggle();
    QCOMPARE(rig.settingsOpened, 1);
    QCOMPARE(rig.chooserCalls, 0);
    QVERIFY(rig.Idle());
  }

  // A file that cannot be written ends the export and tells the operator once, even when every
  // chosen channel fails.
  void aFailingWriterEndsTheExportAndIsShownOnce() {
    QTemporaryDir dir;
    ButtonRig rig;
    rig.choice = std::make_pair(dir.filePath(QStringLiteral("missing/capture")), Channels({0, 1}));
    rig.control->Toggle();
    QVERIFY(rig.Exporting());
    const video::Picture picture = Grey(320, 240);
    rig.control->Export().ExportPicture(0, picture);
    QTRY_COMPARE(rig.shown.size(), 1);
    QCOMPARE(rig.shown.front(), QStringLiteral("AVI Save failed !"));
    QVERIFY(rig.Exporting());  // channel 1 still exports
    rig.control->Export().ExportPicture(1, picture);
    QTRY_VERIFY(rig.Idle());
    QCoreApplication::processEvents();
    QCOMPARE(rig.shown.size(), 1);
  }

  // The simulator's live pictures reach the chosen channels' files through the renderer.
  void exportsTheLiveStreamOfTheSimulator() {
    DvrSimProcess sim({"--channels", "4"});
    QVERIFY2(sim.Started(), sim.StartError().c_str());
    auto gui = StartApp();
    shell::CMainDlg& w = gui->Window();
    QVERIFY(tessaly::gui_test::ConnectToLoopback(w, sim.CmdPort(), sim.AvPort()));
    QTRY_VERIFY_WITH_TIMEOUT(w.ControlButton(QStringLiteral("saveAvi"))->isEnabled(), 10000);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("live"));
    w.Avi().SetChooser([&](int) -> Choice { return std::make_pair(name, Channels({0, 2})); });
    w.Avi().Toggle();
    QVERIFY(w.Avi().Saving());
    QCOMPARE(w.Led(shell::Indicator::kAvi)->LedState(), 1);
    const std::filesystem::path first = (name + QStringLiteral("_CH-01-0000.avi")).toStdString();
    const std::filesystem::path third = (name + QStringLiteral("_CH-03-0000.avi")).toStdString();
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(first) && std::filesystem::exists(third),
                             10000);
    w.ControlButton(QStringLiteral("saveAvi"))->click();
    QVERIFY(!w.Avi().Saving());
    QCOMPARE(w.Led(shell::Indicator::kAvi)->LedState(), 0);
    w.Avi().Stop();  // waits for the files, completed in the background
    for (const auto& path : {first, third}) {
      const auto file = tessaly::video::testing::ReadAvi(path.string());
      QVERIFY(file.has_value());
      QVERIFY(file->frames >= 1);
      QVERIFY(file->width == 320 || file->width == 720);
      // A fresh profile exports Microsoft Video-1, wherever this build lists it.
      QCOMPARE(video::FourccText(file->fourcc), std::string("MSVC"));
    }
    QVERIFY(!std::filesystem::exists((name + QStringLiteral("_CH-02-0000.avi")).toStdString()));
  }
};

QTEST_MAIN(AviTest)
#include "avi_qtest.moc"
