// The FilePlay view against .dvr files written by the simulator: the view button, the index and
// playback into the panes and the frame-information list, the seek, cancelling the file dialog,
// the speed popup, and the live speed slider.
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include "media/playback_speed.h"
#include "shell/file_play_control.h"
#include "shell/frame_info_list.h"
#include "shell/main_dlg.h"
#include "shell/session_glue.h"
#include "shell/speed_dlg.h"
#include "shell/speed_live_slider.h"
#include "support/gui_fixture.h"

using tessaly::gui_test::StartApp;
namespace shell = tessaly::shell;

namespace {

constexpr int kFilePlayView = 3;

// A recording of `records` pictures, channel after channel over 4 channels, 320 pixels wide.
QString WriteDvr(const QString& folder, int records, const QStringList& extra = {}) {
  const QString path = folder + QStringLiteral("/clip.dvr");
  QStringList args = {QStringLiteral("write-dvr"),    path,
                      QStringLiteral("--records"),    QString::number(records),
                      QStringLiteral("--resolution"), QStringLiteral("3")};
  args << extra;
  if (QProcess::execute(QStringLiteral(TESSALY_DVRSIM_PATH), args) != 0) return QString();
  return path;
}

}  // namespace

class FilePlayTest : public QObject {
  Q_OBJECT

 private slots:
  void ViewButtonOpensPlaysToTheEndAndClosesAgain() {
    auto gui = StartApp();  // sixteen channels: speed 10 pauses 0 ms per record
    auto& w = gui->Window();
    const QString path = WriteDvr(gui->folder.path(), 40);
    QVERIFY(!path.isEmpty());
    shell::FilePlayControl& view = w.FilePlay();
    view.SetFileChooser([path] { return path; });
    view.Player().SetPlaybackSpeed(10);

    const int framesBefore = w.Renderer().DisplayedFrames();
    shell::CIconButton* button = w.ControlButton(QStringLiteral("filePlay"));
    QVERIFY(button->isEnabled());
    button->click();
    QCOMPARE(w.viewMode, kFilePlayView);
    QCOMPARE(w.Layout().route().viewMode, kFilePlayView);
    QVERIFY(view.Group()->isVisible());
    QCOMPARE(view.Player().Count(), 40);
    QCOMPARE(view.Slider()->maximum(), 40);
    QCOMPARE(view.FromLabel()->text(), QStringLiteral("From : 2008/05/27 10:15:00"));
    QCOMPARE(view.ToLabel()->text(), QStringLiteral("To : 2008/05/27 10:15:03"));

    // Every record shown once, newest line on top; the slider rests at the end.
    shell::CIconButton* play = view.Button(QStringLiteral("filePlayPlay"));
    QTRY_VERIFY(play->isEnabled());
    QTRY_COMPARE(w.FrameList()->count(), 40);
    QVERIFY(w.FrameList()->item(0)->text().startsWith(QStringLiteral("ID:03, Scale:3, Size:")));
    QVERIFY(w.FrameList()->item(39)->text().startsWith(QStringLiteral("ID:00, Scale:3, Size:")));
    QTRY_COMPARE(view.Slider()->value(), 40);
    QVERIFY(view.CurrentLabel()->text().startsWith(QStringLiteral("Current : 2008/05/27")));
    QVERIFY(!view.Player().Playing());
    // The pictures went through the decoder into the panes.
    QCOMPARE(w.Renderer().DisplayedFrames() - framesBefore, 40);

    // A seek shows the ten records from the released position.
    view.Slider()->setSliderDown(true);
    view.Slider()->setValue(12);
    view.Slider()->setSliderDown(false);
    QTRY_COMPARE(w.FrameList()->count(), 50);
    QCOMPARE(view.Player().Position(), 12);

    // Play at the end turns round: the next run goes backward to the start.
    view.Player().SetPosition(40);
    play->click();
    QTRY_VERIFY(play->isEnabled());
    QTRY_COMPARE(view.Slider()->value(), 0);
    QCOMPARE(view.Player().Direction(), -1);

    button->click();
    QCOMPARE(w.viewMode, -1);
    QCOMPARE(w.Layout().route().viewMode, -1);
    QVERIFY(!view.Group()->isVisible());
    QVERIFY(!view.IsOpen());
  }

  void ClosingTheWindowWhilePlayingStopsThePlayerFirst() {
    auto gui = StartApp();
    const QString path = WriteDvr(gui->folder.path(), 30);
    QVERIFY(!path.isEmpty());
    shell::FilePlayControl& view = gui->Window().FilePlay();
    view.Player().SetPlaybackSpeed(0);  // 100 ms per record: still playing when the window goes
    QVERIFY(view.OpenFile(path));
    QVERIFY(view.Player().Playing());
    gui->app.reset();  // the window and its renderer are destroyed under a running play thread
  }

  void CancelledDialogOpensNothing() {
    auto gui = StartApp();
    auto& w = gui->Window();
    w.FilePlay().SetFileChooser([] { return QString(); });
    w.ControlButton(QStringLiteral("filePlay"))->click();
    QCOMPARE(w.viewMode, -1);
    QVERIFY(!w.FilePlay().Player().HasFile());
    QVERIFY(!w.FilePlay().Button(QStringLiteral("filePlayPlay"))->isEnabled());
    QCOMPARE(w.FrameList()->count(), 0);
  }

  void GarbageAndACutLastRecordStillIndexEveryRecord() {
    auto gui = StartApp();
    const QString path = WriteDvr(
        gui->folder.path(), 12,
        {QStringLiteral("--garbage"), QStringLiteral("300"), QStringLiteral("--truncate")});
    QVERIFY(!path.isEmpty());
    shell::FilePlayControl& view = gui->Window().FilePlay();
    view.Player().SetPlaybackSpeed(20);
    QVERIFY(view.OpenFile(path));
    QCOMPARE(view.Player().Count(), 12);
    QTRY_VERIFY(view.Button(QStringLiteral("filePlayPlay"))->isEnabled());
    QVERIFY(!view.OpenFile(gui->folder.path() + QStringLiteral("/missing.dvr")));
    QVERIFY(!view.Button(QStringLiteral("filePlayPlay"))->isEnabled());
  }

  void SpeedPopupSetsTheSpeedAndGoesBackToDefaultWhenOpened() {
    auto gui = StartApp();
    shell::FilePlayControl& view = gui->Window().FilePlay();
    QCOMPARE(view.SpeedButton()->text(), QStringLiteral("6"));
    view.OpenSpeedPopup();
    shell::CSpeedDlg* popup = view.SpeedPopup();
    QVERIFY(popup != nullptr);
    QCOMPARE(popup->windowTitle(), QStringLiteral("Speed"));
    QCOMPARE(popup->Slider()->maximum(), 20);

    struct Case {
      int value;
      bool defaultChecked;
    };
    for (const Case& c : {Case{15, false}, Case{6, true}, Case{0, false}, Case{20, false}}) {
      popup->Slider()->setValue(c.value);
      QCOMPARE(view.PlaybackSpeed(), c.value);
      QCOMPARE(view.SpeedButton()->text(), QString::number(c.value));
      QCOMPARE(popup->DefaultButton()->isChecked(), c.defaultChecked);
      QCOMPARE(popup->Slider()->toolTip(), QString::number(c.value));
    }
    popup->DefaultButton()->click();
    QCOMPARE(view.PlaybackSpeed(), tessaly::media::kDefaultPlaybackSpeed);
    QCOMPARE(popup->Slider()->value(), 6);
    QVERIFY(popup->DefaultButton()->isChecked());

    popup->Slider()->setValue(17);
    popup->hide();
    view.OpenSpeedPopup();  // the same popup, back at the default
    QCOMPARE(view.SpeedPopup(), popup);
    QCOMPARE(view.PlaybackSpeed(), 6);
    QCOMPARE(popup->Slider()->value(), 6);
    QCOMPARE(view.SpeedButton()->text(), QStringLiteral("6"));
  }

  void LiveSpeedSliderPacesTheLiveReceiver() {
    auto gui = StartApp();
    auto& w = gui->Window();
    shell::LiveSpeedSlider& slider = w.LiveSpeed();
    QCOMPARE(slider.maximum(), 20);
    QCOMPARE(slider.value(), 20);
    QCOMPARE(w.Glue().LiveSpeed(), 20);
    for (int speed : {0, 19, 7, 20}) {
      slider.setValue(speed);
      QCOMPARE(w.Glue().LiveSpeed(), speed);
      QCOMPARE(slider.toolTip(), QStringLiteral("Speed %1").arg(speed));
    }
  }
};

QTEST_MAIN(FilePlayTest)
#include "file_play_qtest.moc"
