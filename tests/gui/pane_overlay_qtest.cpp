// The panes' comforts on the main window: "No video" over a live pane whose camera went silent
// (and gone with its next picture), the figures from the pane menu, and the digital zoom of the
// enlarged pane (wheel, drag, overview) that snapshots never see.
//
// With TESSALY_SCREENSHOT_DIR set, a zoomed pane of the simulator's live stream is saved there
// (docs/zoomed-pane.png comes from this run).
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QtTest>
#include <atomic>
#include <cstdint>
#include <vector>

#include "shell/main_dlg.h"
#include "shell/pane_activity.h"
#include "shell/pane_menu.h"
#include "shell/pane_overlay.h"
#include "shell/pane_zoom_control.h"
#include "shell/session_glue.h"
#include "support/dvrsim_process.h"
#include "support/gui_fixture.h"
#include "support/live_window.h"
#include "video/render/channel_renderer.h"
#include "video/render/pane_painter.h"

using tessaly::gui_test::StartApp;
namespace shell = tessaly::shell;
namespace video = tessaly::video;

namespace {

constexpr int kWidth = 352;
constexpr int kHeight = 240;

// A picture with a left-to-right ramp of blue and a top-to-bottom ramp of green, so a part of
// it differs from the whole, handed to `pane` as a record of `payloadBytes`.
void PresentFrame(video::ChannelRenderer& renderer, int pane, int channel, int payloadBytes) {
  std::vector<std::uint8_t> block(static_cast<std::size_t>(kWidth) * kHeight * 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &block[(static_cast<std::size_t>(y) * kWidth + x) * 3];
      p[0] = static_cast<std::uint8_t>(x * 255 / kWidth);
      p[1] = static_cast<std::uint8_t>(y * 255 / kHeight);
      p[2] = 40;
    }
  }
  video::FrameInfo frame;
  frame.channel = channel;
  frame.payloadLength = payloadBytes;
  frame.timeText = "2026/12/24 10:00:00";
  renderer.Present(pane, frame, block.data(), kWidth, kHeight, kWidth * 3);
}

// Pixels of the overlay's "No video" text colour in the pane as drawn now.
int NoVideoPixels(shell::CMainDlg& w, int pane) {
  const QImage image = w.Pane(pane)->grab().toImage();
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 200 && c.green() < 120 && c.blue() < 120) ++count;
    }
  }
  return count;
}

QStringList MenuItems(shell::PaneMenu& menu, int pane) {
  QMenu popup;
  menu.Fill(popup, pane);
  QStringList items;
  for (QAction* action : popup.actions()) items << (action->isSeparator() ? "-" : action->text());
  return items;
}

struct FakeClock {
  std::atomic<std::int64_t> steadyMs{1000000};
  std::int64_t wallMs = 1798106400000;  // a wall-clock base; only differences matter
  void Advance(std::int64_t ms) {
    steadyMs += ms;
    wallMs += ms;
  }
};

void InjectClock(shell::CMainDlg& w, FakeClock& clock) {
  w.Activity().SetClocks([&clock] { return clock.steadyMs.load(); },
                         [&clock] { return clock.wallMs; });
}

void Wheel(QWidget& pane, QPointF at, int angleDelta) {
  QWheelEvent event(at, pane.mapToGlobal(at), QPoint(), QPoint(0, angleDelta), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&pane, &event);
}

// Makes pane `pane` (showing its own channel) the enlarged view, as a double-click does.
void Enlarge(shell::CMainDlg& w, int pane) {
  QTest::mouseClick(w.Pane(pane), Qt::LeftButton, {}, QPoint(20, 30));
  QTest::mouseDClick(w.Pane(pane), Qt::LeftButton, {}, QPoint(20, 30));
}

}  // namespace

class PaneOverlayTest : public QObject {
  Q_OBJECT

 private slots:
  // A live pane that has shown nothing for ten seconds says so over its frozen picture, with the
  // time of that picture; its next picture takes the words away at once, before the next tick.
  void NoVideoAfterTheSilenceUntilTheNextPicture() {
    auto gui = StartApp();
    auto& w = gui->Window();
    FakeClock clock;
    InjectClock(w, clock);
    bool runs = true;
    w.Overlay().SetStreamRuns([&runs] { return runs; });
    w.resize(1024, 768);
    w.Overlay().Tick();
    PresentFrame(w.Renderer(), 2, 2, 4000);
    const std::int64_t pictureWall = clock.wallMs;

    clock.Advance(9000);
    w.Overlay().Tick();
    QVERIFY(!w.Overlay().NoVideo(2));
    clock.Advance(1500);
    w.Overlay().Tick();
    QVERIFY(w.Overlay().NoVideo(2));
    QVERIFY(NoVideoPixels(w, 2) > 20);
    const QString expected =
        "Last picture " +
        QDateTime::fromMSecsSinceEpoch(pictureWall).toString("yyyy/MM/dd HH:mm:ss");
    QCOMPARE(w.Overlay().LastPictureText(2), expected);

    PresentFrame(w.Renderer(), 2, 2, 4000);
    QVERIFY(!w.Overlay().NoVideo(2));
    QCOMPARE(NoVideoPixels(w, 2), 0);
    // Silent again later: said again.
    clock.Advance(10000);
    w.Overlay().Tick();
    QVERIFY(w.Overlay().NoVideo(2));

    // A paused or stopped stream is not a dead camera; a fresh start waits the whole period.
    runs = false;
    w.Overlay().Tick();
    QVERIFY(!w.Overlay().NoVideo(2));
    runs = true;
    w.Overlay().Tick();
    clock.Advance(9999);
    w.Overlay().Tick();
    QVERIFY(!w.Overlay().NoVideo(2));
    clock.Advance(1);
    w.Overlay().Tick();
    QVERIFY(w.Overlay().NoVideo(2));

    // Another layout asks the DVR for its channels again: the ten seconds start afresh.
    w.Layout().SetLayout(video::kLayout4, -1, video::Notify::kNo, {});
    w.Overlay().Tick();
    QVERIFY(!w.Overlay().NoVideo(2));
    clock.Advance(10000);
    w.Overlay().Tick();
    QVERIFY(w.Overlay().NoVideo(2));
  }

  // Only panes in use, on a channel the unit has, while the stream runs.
  void OnlyWatchedPanesAreJudged() {
    auto gui = StartApp({}, {1280, 1024}, QString(), 1);  // a 4-channel unit
    auto& w = gui->Window();
    FakeClock clock;
    InjectClock(w, clock);
    w.Overlay().SetStreamRuns([] { return true; });
    w.Overlay().Tick();
    clock.Advance(20000);
    w.Overlay().Tick();
    for (int pane = 0; pane < 4; ++pane) QVERIFY(w.Overlay().NoVideo(pane));
    for (int pane = 4; pane < video::kPaneCount; ++pane) QVERIFY(!w.Overlay().NoVideo(pane));
    // A pane that never had a picture says so without a time.
    QVERIFY(w.Overlay().LastPictureText(0).isEmpty());
  }

  // The pane menu shows and hides the figures; they are the last tick's pictures per second and
  // kbit/s of that pane.
  void FiguresOnRequest() {
    auto gui = StartApp();
    auto& w = gui->Window();
    FakeClock clock;
    InjectClock(w, clock);
    w.Overlay().Tick();
    QCOMPARE(MenuItems(w.PaneMenus(), 1).last(), QStringLiteral("Show Figures"));
    w.PaneMenus().ToggleFigures(1);
    QVERIFY(w.Overlay().FiguresShown(1));
    QVERIFY(!w.Overlay().FiguresShown(0));
    QCOMPARE(MenuItems(w.PaneMenus(), 1).last(), QStringLiteral("Hide Figures"));
    // 25 records of 5000 bytes in two seconds: 12.5 pictures/s, 500 kbit/s.
    for (int i = 0; i < 25; ++i) PresentFrame(w.Renderer(), 1, 1, 5000);
    clock.Advance(2000);
    w.Overlay().Tick();
    QCOMPARE(w.Overlay().FiguresText(1), QStringLiteral("13 pictures/s, 500 kbit/s"));
    QCOMPARE(w.Overlay().FiguresText(0), QStringLiteral("0 pictures/s, 0 kbit/s"));
    clock.Advance(1000);
    w.Overlay().Tick();
    QCOMPARE(w.Overlay().FiguresText(1), QStringLiteral("0 pictures/s, 0 kbit/s"));
    w.PaneMenus().ToggleFigures(1);
    QVERIFY(!w.Overlay().FiguresShown(1));
  }

  // Live from the simulator: the enlarged pane zooms its camera's picture while the stream runs,
  // and no live pane says "No video".
  void ZoomOnALivePane() {
    tessaly::testing::DvrSimProcess sim(std::vector<std::string>{"--channels", "16"});
    QVERIFY2(sim.Started(), sim.StartError().c_str());
    auto gui = StartApp();
    auto& w = gui->Window();
    QVERIFY(tessaly::gui_test::ConnectToLoopback(w, sim.CmdPort(), sim.AvPort()));
    QTRY_VERIFY_WITH_TIMEOUT(tessaly::gui_test::LoggedOnWindow(w), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(tessaly::gui_test::AllPanesShowVideo(w, 16), 15000);
    Enlarge(w, 5);
    QCOMPARE(w.Layout().layout(), video::kEnlargedView);
    QTRY_VERIFY_WITH_TIMEOUT(tessaly::gui_test::ShowsVideo(w, 5), 10000);
    shell::VideoPane& pane = *w.Pane(5);
    const QRect area = video::PanePictureRect(pane.rect());
    Wheel(pane, QPointF(area.left() + area.width() * 0.52, area.top() + area.height() * 0.5),
          120 * 4);
    QCOMPARE(w.PaneZoom().ZoomedPane(), 5);
    w.PaneMenus().ToggleFigures(5);
    // Two ticks of the window's timer give the figures of a whole second.
    QTRY_VERIFY_WITH_TIMEOUT(!w.Overlay().FiguresText(5).startsWith(QLatin1Char('0')), 10000);
    QVERIFY(!w.Overlay().NoVideo(5));
    tessaly::gui_test::SaveScreenshot(w, "zoomed-pane.png");
  }

  // The wheel zooms the enlarged pane about the pointer, dragging pans, the overview shows the
  // view; a snapshot keeps the whole picture; a double-click returns to the layout unzoomed.
  void ZoomOnTheEnlargedPane() {
    auto gui = StartApp();
    auto& w = gui->Window();
    w.resize(1024, 768);
    w.show();
    shell::VideoPane& small = *w.Pane(5);
    // In a split layout the wheel does nothing.
    Wheel(small, QPointF(30, 30), 120);
    QCOMPARE(w.PaneZoom().ZoomedPane(), -1);

    Enlarge(w, 5);
    QCOMPARE(w.Layout().layout(), video::kEnlargedView);
    // The layout change blanked the panes; the channel's next picture arrives.
    PresentFrame(w.Renderer(), 5, 5, 4000);
    QSize whole;
    {
      const video::PaneSnapshot shot = w.Renderer().Snapshot(5);
      whole = shot.picture.image().size();
    }
    shell::VideoPane& pane = *w.Pane(5);
    const QRect area = video::PanePictureRect(pane.rect());
    const QPointF centre = QRectF(area).center();
    Wheel(pane, centre, 120 * 4);
    QCOMPARE(w.PaneZoom().ZoomedPane(), 5);
    QVERIFY(w.PaneZoom().Zoom().Factor() > 2.0);
    QVERIFY(std::abs(w.PaneZoom().Zoom().Centre().x - 0.5) < 0.01);
    QVERIFY(std::abs(w.PaneZoom().Zoom().Centre().y - 0.5) < 0.01);
    for (int i = 0; i < 30; ++i) Wheel(pane, centre, 120);
    QCOMPARE(w.PaneZoom().Zoom().Factor(), video::kMaxZoom);

    // Dragging to the left shows what lies right of the view.
    const double before = w.PaneZoom().Zoom().Centre().x;
    QTest::mousePress(&pane, Qt::LeftButton, {}, centre.toPoint());
    QMouseEvent move(QEvent::MouseMove, centre - QPointF(100, 0), pane.mapToGlobal(centre),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&pane, &move);
    QTest::mouseRelease(&pane, Qt::LeftButton, {}, (centre - QPointF(100, 0)).toPoint());
    QVERIFY(w.PaneZoom().Zoom().Centre().x > before);
    // The window stayed where it was: the drag panned, it did not move the window.
    QVERIFY(w.Pane(5)->testAttribute(Qt::WA_NoMousePropagation));

    // The drawn pane shows the zoomed part (one colour over the whole middle row of the view is
    // far less than the ramp's full range) and the snapshot is the whole picture.
    const QImage drawn = pane.grab().toImage();
    const int row = area.top() + area.height() / 3;
    const int leftBlue = drawn.pixelColor(area.left() + 2, row).blue();
    const int rightBlue = drawn.pixelColor(area.left() + area.width() / 2, row).blue();
    QVERIFY(std::abs(rightBlue - leftBlue) < 60);
    {
      const video::PaneSnapshot shot = w.Renderer().Snapshot(5);
      QCOMPARE(shot.picture.image().size(), whole);
    }

    QTest::mouseDClick(&pane, Qt::LeftButton, {}, QPoint(20, 30));
    QVERIFY(w.Layout().layout() != video::kEnlargedView);
    QVERIFY(w.PaneZoom().Source(5, QSize(kWidth, kHeight)).isEmpty());
    QCOMPARE(w.PaneZoom().ZoomedPane(), -1);
    QVERIFY(!w.Pane(5)->testAttribute(Qt::WA_NoMousePropagation));
  }
};

QTEST_MAIN(PaneOverlayTest)
#include "pane_overlay_qtest.moc"
