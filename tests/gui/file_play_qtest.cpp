// The FilePlay view against .dvr files written by the simulator: the view button, the index and
// playback into the panes and the frame-information list, the seek by mouse and keys, the row's
// placement, files that cannot be played, the note when a session is closed for a file, the
// speed popup, and the live speed slider.
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QtTest>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "media/playback_speed.h"
#include "shell/file_play_control.h"
#include "shell/frame_info_list.h"
#include "shell/main_dlg.h"
#include "shell/session_glue.h"
#include "shell/speed_dlg.h"
#include "shell/speed_live_slider.h"
#include "shell/split_bar.h"
#include "shell/view_state.h"
#include "shell/window_chrome.h"
#include "support/dvrsim_process.h"
#include "support/gui_fixture.h"
#include "support/live_window.h"

using tessaly::gui_test::StartApp;
namespace shell = tessaly::shell;

namespace {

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

// The slider's thumb centre for `value`, in the slider's coordinates.
QPoint ThumbCentre(QSlider& slider, int value) {
  QStyleOptionSlider option;
  option.initFrom(&slider);
  option.orientation = slider.orientation();
  option.minimum = slider.minimum();
  option.maximum = slider.maximum();
  option.sliderPosition = value;
  option.sliderValue = value;
  return slider.style()
      ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider)
      .center();
}

void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, widget->mapToGlobal(at),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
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
    QCOMPARE(w.View().Get(), tessaly::link::ViewMode::kFilePlay);
    QCOMPARE(w.Layout().route().viewMode, tessaly::link::ViewMode::kFilePlay);
    QVERIFY(view.Group()->isVisible());
    QCOMPARE(view.Player().Count(), 40);
    QCOMPARE(view.Slider()->maximum(), 40);
    QCOMPARE(view.FromLabel()->text(), QStringLiteral("From : 2008/05/27 10:15:00"));
    QCOMPARE(view.ToLabel()->text(), QStringLiteral("To : 2008/05/27 10:15:03"));

    // Every record shown once, newest line on top; the slider rests at the end.
    shell::CIconButton* play = view.Button(QStringLiteral("filePlayPlay"));
    QTRY_VERIFY(play->isEnabled());
    QTRY_COMPARE(w.FrameList()->LineCount(), 40);
    QVERIFY(w.FrameList()->Line(0).startsWith(QStringLiteral("ID:03, Scale:3, Size:")));
    QVERIFY(w.FrameList()->Line(39).startsWith(QStringLiteral("ID:00, Scale:3, Size:")));
    QTRY_COMPARE(view.Slider()->value(), 40);
    QVERIFY(view.CurrentLabel()->text().startsWith(QStringLiteral("Current : 2008/05/27")));
    QVERIFY(!view.Player().Playing());
    // The pictures went through the decoder into the panes.
    QCOMPARE(w.Renderer().DisplayedFrames() - framesBefore, 40);

    // A seek shows the ten records from the released position.
    view.Slider()->setSliderDown(true);
    view.Slider()->setValue(12);
    view.Slider()->setSliderDown(false);
    QTRY_COMPARE(w.FrameList()->LineCount(), 50);
    QCOMPARE(view.Player().Position(), 12);

    // Play at the end turns round: the next run goes backward to the start.
    view.Player().SetPosition(40);
    play->click();
    QTRY_VERIFY(play->isEnabled());
    QTRY_COMPARE(view.Slider()->value(), 0);
    QCOMPARE(view.Player().Direction(), -1);

    button->click();
    QCOMPARE(w.View().Get(), tessaly::link::ViewMode::kNone);
    QCOMPARE(w.Layout().route().viewMode, tessaly::link::ViewMode::kNone);
    QVERIFY(!view.Group()->isVisible());
    QVERIFY(!view.IsOpen());
  }

  // Every control of the row stands clear of the others, of the split and view buttons, of the
  // status line and of the right-hand column, at the smallest window and at the default one;
  // the slider keeps room to pick out a minute of an hour.
  void RowControlsStandClearOfEachOtherAtTheSmallestAndTheDefaultSize_data() {
    QTest::addColumn<int>("maxCh");
    QTest::addColumn<int>("channels");
    QTest::newRow("16 channels") << 4 << 16;
    QTest::newRow("4 channels") << 1 << 4;
    QTest::newRow("1 channel") << 0 << 1;
  }
  void RowControlsStandClearOfEachOtherAtTheSmallestAndTheDefaultSize() {
    QFETCH(int, maxCh);
    QFETCH(int, channels);
    auto gui = StartApp({}, {1280, 1024}, QString(), maxCh);
    QCOMPARE(gui->Window().Layout().channelCount(), channels);
    auto& w = gui->Window();
    const QString path = WriteDvr(gui->folder.path(), 30);
    QVERIFY(!path.isEmpty());
    shell::FilePlayControl& view = w.FilePlay();
    view.SetFileChooser([path] { return path; });
    w.ControlButton(QStringLiteral("filePlay"))->click();
    QVERIFY(view.Player().HasFile());
    view.Player().Pause();

    for (const QSize size : {QSize(800, 600), tessaly::shell::kStartSize}) {
      w.resize(size);
      QCOMPARE(w.size(), size);
      const auto inWindow = [&w](QWidget* c) { return QRect(c->mapTo(&w, QPoint()), c->size()); };
      struct Named {
        QString name;
        QRect rect;
      };
      std::vector<Named> row;
      for (QWidget* c : view.Group()->findChildren<QWidget*>()) {
        if (c->isVisible()) row.push_back({c->objectName(), inWindow(c)});
      }
      for (QWidget* c : std::initializer_list<QWidget*>{view.Slider(), view.FromLabel(),
                                                        view.ToLabel(), view.CurrentLabel()}) {
        QVERIFY(c->isVisible());
        row.push_back({c->objectName(), inWindow(c)});
      }
      std::vector<Named> others;
      for (shell::CIconButton* b : w.Splits().Buttons()) {
        if (b->isVisible()) others.push_back({QStringLiteral("split"), inWindow(b)});
      }
      for (const char* name : {"filePlay", "scanDisk", "playBack"}) {
        others.push_back(
            {QString::fromLatin1(name), inWindow(w.ControlButton(QString::fromLatin1(name)))});
      }
      auto* status = w.findChild<QLabel*>(QStringLiteral("status"));
      QVERIFY(status != nullptr);
      others.push_back({QStringLiteral("status"), inWindow(status)});
      for (auto led : {shell::Indicator::kDvr, shell::Indicator::kAvi, shell::Indicator::kLocal}) {
        others.push_back({QStringLiteral("led"), inWindow(w.Led(led))});
      }
      for (int i = 0; i < tessaly::video::kPaneCount; ++i) {
        if (w.Pane(i)->isVisible()) others.push_back({QStringLiteral("pane"), inWindow(w.Pane(i))});
      }

      const QString at = QStringLiteral(" at %1x%2").arg(size.width()).arg(size.height());
      for (std::size_t i = 0; i < row.size(); ++i) {
        QVERIFY2(w.rect().contains(row[i].rect), qPrintable(row[i].name + at));
        for (std::size_t j = i + 1; j < row.size(); ++j) {
          QVERIFY2(!row[i].rect.intersects(row[j].rect),
                   qPrintable(row[i].name + QStringLiteral(" / ") + row[j].name + at));
        }
        for (const Named& o : others) {
          QVERIFY2(!row[i].rect.intersects(o.rect),
                   qPrintable(row[i].name + QStringLiteral(" / ") + o.name + at));
        }
      }
      // The times can be read whole.
      for (QLabel* label : {view.FromLabel(), view.ToLabel(), view.CurrentLabel()}) {
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text() + at));
      }
      // 60 minutes on at least two pixels each.
      QVERIFY2(view.Slider()->width() >= 120, qPrintable(QString::number(view.Slider()->width())));
    }
  }

  // A press in the groove puts the player where the thumb lands; a drag pauses the player and
  // shows the time under the thumb; every key the slider knows seeks at once.
  void GrooveClickDragAndEachKeyMoveThePlayer() {
    auto gui = StartApp();
    auto& w = gui->Window();
    w.resize(tessaly::shell::kStartSize);
    const QString path = WriteDvr(gui->folder.path(), 200);
    QVERIFY(!path.isEmpty());
    shell::FilePlayControl& view = w.FilePlay();
    view.SetFileChooser([path] { return path; });
    w.ControlButton(QStringLiteral("filePlay"))->click();
    view.Player().Pause();
    QCoreApplication::processEvents();
    shell::CTipSlider* slider = view.Slider();
    QCOMPARE(slider->maximum(), 200);

    // Groove click three quarters along: the thumb and the player go there.
    const QPoint target(ThumbCentre(*slider, 150).x(), slider->height() / 2);
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, target);
    QVERIFY2(std::abs(slider->value() - 150) <= 3, qPrintable(QString::number(slider->value())));
    QCOMPARE(view.Player().Position(), slider->value());
    QVERIFY(!slider->Dragging());
    QVERIFY(slider->TipShown().isEmpty());

    // A drag while playing: the press pauses, each move shows the time at the thumb (records
    // are a tenth of a second apart), the release seeks there and plays on.
    view.Player().SetPlaybackSpeed(0);
    QVERIFY(view.Player().Play());
    const QPoint from = ThumbCentre(*slider, slider->value());
    SendMouse(slider, QEvent::MouseButtonPress, from, Qt::LeftButton);
    QVERIFY(slider->Dragging());
    QVERIFY(!view.Player().Playing());
    const QPoint to(ThumbCentre(*slider, 40).x(), from.y());
    SendMouse(slider, QEvent::MouseMove, to, Qt::LeftButton);
    const int dragged = slider->sliderPosition();
    QVERIFY2(std::abs(dragged - 40) <= 3, qPrintable(QString::number(dragged)));
    QCOMPARE(slider->TipShown(), QString::fromStdString(view.Player().TimeTextAt(dragged)));
    QVERIFY(slider->TipWindow()->isVisible());
    QCOMPARE(slider->TipWindow()->text(), slider->TipShown());
    QCOMPARE(slider->TipShown(),
             QStringLiteral("2008/05/27 10:15:%1").arg(dragged / 10, 2, 10, QLatin1Char('0')));
    QVERIFY(!view.Player().Playing());
    SendMouse(slider, QEvent::MouseButtonRelease, to, Qt::NoButton);
    QVERIFY(!slider->Dragging());
    QVERIFY(slider->TipShown().isEmpty());
    QVERIFY(!slider->TipWindow()->isVisible());
    QVERIFY(view.Player().Playing());
    view.Player().Pause();
    QVERIFY(view.Player().Position() >= dragged);

    // Keys, from position 100, each seeking at once (single step 1, page step 10).
    struct Case {
      Qt::Key key;
      int expected;
    };
    const Case cases[] = {{Qt::Key_Right, 101}, {Qt::Key_Left, 99},    {Qt::Key_Up, 101},
                          {Qt::Key_Down, 99},   {Qt::Key_PageUp, 110}, {Qt::Key_PageDown, 90},
                          {Qt::Key_End, 200},   {Qt::Key_Home, 0}};
    for (const Case& c : cases) {
      slider->setValue(100);  // the program's own move: no seek
      view.Player().SetPosition(100);
      QTest::keyClick(slider, c.key);
      QCOMPARE(slider->value(), c.expected);
      QCOMPARE(view.Player().Position(), c.expected);
    }
    // The wheel seeks at once too.
    slider->setValue(100);
    view.Player().SetPosition(100);
    const QPoint centre = slider->rect().center();
    QWheelEvent wheel(centre, slider->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(slider, &wheel);
    QVERIFY(slider->value() != 100);
    QCOMPARE(view.Player().Position(), slider->value());
  }

  // A FIFO named as a recording has no writer: opening it must not wait for one.  It is refused
  // with the system's text, like a folder or a missing file.
  void AFifoOrAFolderIsRefusedWithoutWaiting() {
    auto gui = StartApp();
    auto& w = gui->Window();
    const QString fifo = gui->folder.path() + QStringLiteral("/x.dvr");
    QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    shell::FilePlayControl& view = w.FilePlay();

    // Should the open wait after all, a writer releases it, so that the test fails instead of
    // hanging.
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::atomic<bool> released{false};
    std::thread watchdog([&] {
      std::unique_lock lock(m);
      if (cv.wait_for(lock, std::chrono::seconds(60), [&] { return done; })) return;
      released = true;
      const int writer = ::open(fifo.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    });
    const bool opened = view.OpenFile(fifo);
    {
      std::lock_guard lock(m);
      done = true;
    }
    cv.notify_all();
    watchdog.join();
    QVERIFY(!released);
    QVERIFY(!opened);
    QVERIFY(!view.OpenFile(gui->folder.path()));
    QVERIFY(!view.Player().HasFile());
    QTRY_COMPARE(gui->messages.size(), 2);
    QCOMPARE(gui->messages.at(0), QStringLiteral("Can not open file!"));
    QCOMPARE(gui->messages.at(1), QStringLiteral("Can not open file!"));
  }

  // Opening FilePlay while connected closes the session, and the status line says so after the
  // session's own idle texts.
  void OpeningTheViewWhileConnectedClosesTheSessionAndSaysSo() {
    tessaly::testing::DvrSimProcess sim(std::vector<std::string>{"--channels", "4"});
    QVERIFY2(sim.Started(), sim.StartError().c_str());
    auto gui = StartApp();
    auto& w = gui->Window();
    QVERIFY(tessaly::gui_test::ConnectToLoopback(w, sim.CmdPort(), sim.AvPort()));
    QTRY_VERIFY_WITH_TIMEOUT(tessaly::gui_test::LoggedOnWindow(w), 20000);
    const QString path = WriteDvr(gui->folder.path(), 10);
    QVERIFY(!path.isEmpty());
    w.FilePlay().SetFileChooser([path] { return path; });
    w.ControlButton(QStringLiteral("filePlay"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.SessionClosed(), 20000);
    auto* status = w.findChild<QLabel*>(QStringLiteral("status"));
    QTRY_COMPARE(status->text(), QStringLiteral("The DVR session was closed to play a file."));
    QCOMPARE(w.ConnectButton()->toolTip(), QStringLiteral("Connect to the DVR..."));
    QCOMPARE(w.View().Get(), tessaly::link::ViewMode::kFilePlay);
    QVERIFY(w.FilePlay().Player().HasFile());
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
    QCOMPARE(w.View().Get(), tessaly::link::ViewMode::kNone);
    QVERIFY(!w.FilePlay().Player().HasFile());
    QVERIFY(!w.FilePlay().Button(QStringLiteral("filePlayPlay"))->isEnabled());
    QCOMPARE(w.FrameList()->LineCount(), 0);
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
