// The main window moving from one DVR to another with fewer channels: the pages stepped on the
// larger unit must not leave the smaller unit's panes blank.
#include <QtTest>

#include "shell/main_dlg.h"
#include "shell/session_glue.h"
#include "support/dvrsim_process.h"
#include "support/gui_fixture.h"
#include "support/live_window.h"

using tessaly::gui_test::AllPanesShowVideo;
using tessaly::gui_test::GuiApp;
using tessaly::gui_test::LoggedOnWindow;
using tessaly::gui_test::ShowsVideo;
using tessaly::gui_test::StartApp;
using tessaly::testing::DvrSimProcess;
namespace shell = tessaly::shell;
namespace video = tessaly::video;

class UnitChangeTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<DvrSimProcess> sim_;
  std::unique_ptr<GuiApp> gui_;

  bool ConnectTo(int channels) {
    sim_ = std::make_unique<DvrSimProcess>(
        std::vector<std::string>{"--channels", std::to_string(channels)});
    if (!sim_->Started()) {
      qWarning("%s", sim_->StartError().c_str());
      return false;
    }
    auto& w = gui_->Window();
    return tessaly::gui_test::ConnectToLoopback(w, sim_->CmdPort(), sim_->AvPort());
  }

  // Live on a 16-channel unit, then Div. 4 on its third page and Div. 1 on channel 6.
  void PageOnSixteenChannels() {
    auto& w = gui_->Window();
    QVERIFY(ConnectTo(16));
    QTRY_VERIFY_WITH_TIMEOUT(LoggedOnWindow(w), 10000);
    QTRY_VERIFY(w.Glue().Link().transferOn);
    for (int press = 0; press < 3; ++press) {
      QTest::mouseClick(w.Splits().Button(video::kLayout4), Qt::LeftButton);
    }
    QCOMPARE(w.Layout().pageStart(video::kLayout4), 8);
    for (int press = 0; press < 6; ++press) {
      QTest::mouseClick(w.Splits().Button(video::kLayout1), Qt::LeftButton);
    }
    QCOMPARE(w.Layout().pageStart(video::kLayout1), 5);
    QTRY_VERIFY_WITH_TIMEOUT(ShowsVideo(w, 0) && w.Renderer().PaneChannel(0) == 5, 10000);
    QTest::mouseClick(w.ConnectButton(), Qt::LeftButton);
    QTRY_VERIFY(w.SessionClosed());
  }

 private slots:
  void cleanup() {
    gui_.reset();
    sim_.reset();
  }

  // One-channel transfer is on by default, so both the request and the routing are at stake.
  void SmallerUnitShowsAllItsChannels_data() {
    QTest::addColumn<int>("channels");
    QTest::newRow("4 channels") << 4;
    QTest::newRow("1 channel") << 1;
  }

  void SmallerUnitShowsAllItsChannels() {
    QFETCH(int, channels);
    gui_ = StartApp();
    PageOnSixteenChannels();
    if (QTest::currentTestFailed()) return;
    auto& w = gui_->Window();
    QVERIFY(ConnectTo(channels));
    QTRY_VERIFY_WITH_TIMEOUT(LoggedOnWindow(w), 10000);
    QCOMPARE(w.Layout().layout(), channels == 1 ? video::kLayout1 : video::kLayout4);
    QTRY_VERIFY_WITH_TIMEOUT(AllPanesShowVideo(w, channels), 15000);
  }
};

QTEST_MAIN(UnitChangeTest)
#include "unit_change_qtest.moc"
