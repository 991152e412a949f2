// The main window's keys and its fullscreen view: each key presses the button it stands for (and
// nothing while that button is hidden), the page keys walk a layout's pages both ways, Ctrl+S
// saves the active pane, F11 and a double-click on the background enter and leave fullscreen,
// the controls come back at a screen edge, and Escape leaves fullscreen before it ends anything.
#include <QSignalSpy>
#include <QtTest>

#include "shell/controls/icon_button.h"
#include "shell/fullscreen_view.h"
#include "shell/main_dlg.h"
#include "shell/pane_menu.h"
#include "shell/ptz_controls.h"
#include "support/dvrsim_process.h"
#include "support/gui_fixture.h"
#include "support/live_window.h"
#include "video/render/snapshot.h"

using tessaly::gui_test::GuiApp;
using tessaly::gui_test::StartApp;
namespace shell = tessaly::shell;
namespace video = tessaly::video;

namespace {

std::unique_ptr<GuiApp> StartActive(int maxCh = 4) {
  auto gui = StartApp({}, {1280, 1024}, QString(), maxCh);
  gui->Window().activateWindow();
  if (!QTest::qWaitForWindowActive(&gui->Window())) return nullptr;
  return gui;
}

void MoveOver(QWidget& widget, QPoint windowPos, QWidget& window) {
  const QPoint local = widget.mapFrom(&window, windowPos);
  QMouseEvent move(QEvent::MouseMove, local, widget.mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&widget, &move);
}

}  // namespace

class WindowKeysTest : public QObject {
  Q_OBJECT

 private slots:
  void KeysPressTheirButtons_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("button");  // object name; a number is a layout button
    QTest::addColumn<bool>("ptzShown");
    QTest::addColumn<int>("presses");
    QTest::newRow("1") << int(Qt::Key_1) << 0 << "1" << false << 1;
    QTest::newRow("4") << int(Qt::Key_4) << 0 << "4" << false << 1;
    QTest::newRow("6") << int(Qt::Key_6) << 0 << "6" << false << 1;
    QTest::newRow("8") << int(Qt::Key_8) << 0 << "8" << false << 1;
    QTest::newRow("9") << int(Qt::Key_9) << 0 << "9" << false << 1;
    QTest::newRow("0 is 16") << int(Qt::Key_0) << 0 << "16" << false << 1;
    QTest::newRow("numpad 4") << int(Qt::Key_4) << int(Qt::KeypadModifier) << "4" << false << 1;
    QTest::newRow("numpad 0") << int(Qt::Key_0) << int(Qt::KeypadModifier) << "16" << false << 1;
    QTest::newRow("up") << int(Qt::Key_Up) << 0 << "ptzUp" << true << 1;
    QTest::newRow("down") << int(Qt::Key_Down) << 0 << "ptzDown" << true << 1;
    QTest::newRow("left") << int(Qt::Key_Left) << 0 << "ptzLeft" << true << 1;
    QTest::newRow("right") << int(Qt::Key_Right) << 0 << "ptzRight" << true << 1;
    QTest::newRow("+") << int(Qt::Key_Plus) << 0 << "zoomIn" << true << 1;
    QTest::newRow("=") << int(Qt::Key_Equal) << 0 << "zoomIn" << true << 1;
    QTest::newRow("numpad -") << int(Qt::Key_Minus) << int(Qt::KeypadModifier) << "zoomOut" << true
                              << 1;
    QTest::newRow("up without the pad") << int(Qt::Key_Up) << 0 << "ptzUp" << false << 0;
    QTest::newRow("+ without the pad") << int(Qt::Key_Plus) << 0 << "zoomIn" << false << 0;
  }
  void KeysPressTheirButtons() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, button);
    QFETCH(bool, ptzShown);
    QFETCH(int, presses);
    auto gui = StartActive();
    QVERIFY(gui);
    auto& w = gui->Window();
    w.Ptz().SetShown(ptzShown);
    bool isLayout = false;
    const int layout = button.toInt(&isLayout);
    QAbstractButton* b = isLayout ? w.Splits().Button(layout) : w.ControlButton(button);
    QVERIFY(b);
    // A PTZ press without a channel tells the operator; the count of presses is what matters.
    QSignalSpy clicked(b, &QAbstractButton::clicked);
    QTest::keyClick(&w, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(clicked.count(), presses);
    if (isLayout) QCOMPARE(w.Layout().layout(), layout);
  }

  void LayoutKeyOfAHiddenButtonDoesNothing() {
    auto gui = StartActive(1);  // a 4-channel unit: no Div. 9, 16, 6 or 8
    QVERIFY(gui);
    auto& w = gui->Window();
    const int before = w.Layout().layout();
    for (Qt::Key key : {Qt::Key_9, Qt::Key_0, Qt::Key_6, Qt::Key_8}) {
      QSignalSpy clicked(w.Splits().Button(key == Qt::Key_0 ? 16 : key - Qt::Key_0),
                         &QAbstractButton::clicked);
      QTest::keyClick(&w, key);
      QCOMPARE(clicked.count(), 0);
    }
    QCOMPARE(w.Layout().layout(), before);
  }

  void SpacePressesPlayWhileNothingIsTransferred() {
    auto gui = StartActive();
    QVERIFY(gui);
    auto& w = gui->Window();
    shell::CIconButton* play = w.ControlButton(QStringLiteral("livePlay"));
    shell::CIconButton* pause = w.ControlButton(QStringLiteral("livePause"));
    play->setEnabled(true);
    pause->setEnabled(true);
    QSignalSpy played(play, &QAbstractButton::clicked);
    QSignalSpy paused(pause, &QAbstractButton::clicked);
    QTest::keyClick(&w, Qt::Key_Space);
    QCOMPARE(played.count(), 1);
    QCOMPARE(paused.count(), 0);
    // A disabled button is not pressed by its key either.
    play->setEnabled(false);
    QTest::keyClick(&w, Qt::Key_Space);
    QCOMPARE(played.count(), 1);
  }

  void PageKeysWalkTheLayoutsPages_data() {
    QTest::addColumn<int>("maxCh");
    QTest::addColumn<int>("layout");
    QTest::addColumn<QList<int>>("firstAfterDown");  // after the button, then each Page Down
    QTest::addColumn<QList<int>>("firstAfterUp");    // then each Page Up
    QTest::newRow("16: Div. 4") << 4 << 4 << QList<int>{0, 4, 8} << QList<int>{4, 0, 12};
    QTest::newRow("16: Div. 6") << 4 << 6 << QList<int>{0, 5} << QList<int>{0, 10, 5};
    QTest::newRow("16: Div. 1") << 4 << 1 << QList<int>{0, 1} << QList<int>{0, 15};
    QTest::newRow("9: Div. 6") << 3 << 6 << QList<int>{0, 3} << QList<int>{0, 3};
  }
  void PageKeysWalkTheLayoutsPages() {
    QFETCH(int, maxCh);
    QFETCH(int, layout);
    QFETCH(QList<int>, firstAfterDown);
    QFETCH(QList<int>, firstAfterUp);
    auto gui = StartActive(maxCh);
    QVERIFY(gui);
    auto& w = gui->Window();
    w.Splits().Button(layout)->click();
    QCOMPARE(w.Renderer().PaneChannel(0), firstAfterDown[0]);
    for (qsizetype i = 1; i < firstAfterDown.size(); ++i) {
      QTest::keyClick(&w, Qt::Key_PageDown);
      QCOMPARE(w.Renderer().PaneChannel(0), firstAfterDown[i]);
    }
    for (const int first : firstAfterUp) {
      QTest::keyClick(&w, Qt::Key_PageUp);
      QCOMPARE(w.Renderer().PaneChannel(0), first);
    }
    QCOMPARE(w.Layout().layout(), layout);
  }

  void PageKeysLeaveALayoutWithoutPagesAlone() {
    auto gui = StartActive();
    QVERIFY(gui);
    auto& w = gui->Window();
    QCOMPARE(w.Layout().layout(), 16);
    QSignalSpy clicked(w.Splits().Button(16), &QAbstractButton::clicked);
    QTest::keyClick(&w, Qt::Key_PageDown);
    QTest::keyClick(&w, Qt::Key_PageUp);
    QCOMPARE(clicked.count(), 0);
  }

  void CtrlSSavesTheActivePane() {
    auto gui = StartActive();
    QVERIFY(gui);
    auto& w = gui->Window();
    QStringList proposed;
    w.PaneMenus().Saver().SetPathChooser([&](QWidget*, const QString& name) {
      proposed << name;
      return QString();  // the operator cancels
    });
    QTest::mouseClick(w.Pane(5), Qt::LeftButton);
    QCOMPARE(w.ActivePane(), 5);
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(proposed, QStringList{QString::fromStdString(video::SnapshotFileName(5))});
  }

  void FullscreenByF11AndEscapeLeavesItFirst() {
    auto gui = StartActive();
    QVERIFY(gui);
    auto& w = gui->Window();
    int exits = 0;
    w.SetExitHandler([&](int) { ++exits; });
    const QRect normal = w.geometry();
    QTest::keyClick(&w, Qt::Key_F11);
    QVERIFY(w.Fullscreen().IsOn());
    QTRY_VERIFY(w.isFullScreen());
    // The video area is the whole window; the controls are out of sight behind the backdrop.
    QTRY_COMPARE(w.Pane(0)->pos(), QPoint(0, 0));
    auto* backdrop = w.findChild<QWidget*>(QStringLiteral("fullscreenBackdrop"));
    QVERIFY(backdrop && backdrop->isVisible());
    QCOMPARE(w.Pane(15)->geometry().right(), (w.width() / 4) * 4 - 1);
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(!w.Fullscreen().IsOn());
    QCOMPARE(exits, 0);
    QTRY_COMPARE(w.geometry(), normal);
    QCOMPARE(w.Pane(0)->pos(), QPoint(video::kVideoLeft, video::kVideoTop));
    QTest::keyClick(&w, Qt::Key_Escape);
    QCOMPARE(exits, 1);
  }

  void WindowManagerEndingFullscreenBringsTheControlsBack() {
    auto gui = StartActive();
    QVERIFY(gui);
    auto& w = gui->Window();
    w.Fullscreen().Enter();
    QVERIFY(w.Fullscreen().ControlsHidden());
    w.setWindowState(Qt::WindowNoState);
    QVERIFY(!w.Fullscreen().IsOn());
    QVERIFY(!w.findChild<QWidget*>(QStringLiteral("fullscreenBackdrop"))->isVisible());
    QCOMPARE(w.Pane(0)->pos(), QPoint(video::kVideoLeft, video::kVideoTop));
  }

  void DoubleClickOnTheBackgroundTogglesFullscreen() {
    auto gui = StartActive();
    QVERIFY(gui);
    auto& w = gui->Window();
    // Left of the video area, clear of the resizing border.
    const QPoint background(shell::kResizeBorder + 2, 300);
    QCOMPARE(w.childAt(background), nullptr);
    QTest::mouseDClick(&w, Qt::LeftButton, {}, background);
    QVERIFY(w.Fullscreen().IsOn());
    // A double-click on a pane is the pane's own (enlarge), not the window's.
    QTest::mouseDClick(w.Pane(0), Qt::LeftButton);
    QVERIFY(w.Fullscreen().IsOn());
    QTest::keyClick(&w, Qt::Key_F11);
    QVERIFY(!w.Fullscreen().IsOn());
  }

  void ControlsComeBackAtAnEdge() {
    auto gui = StartActive();
    QVERIFY(gui);
    auto& w = gui->Window();
    w.Fullscreen().Enter();
    QTRY_VERIFY(w.isFullScreen());
    QVERIFY(w.Fullscreen().ControlsHidden());
    const QPoint middle(w.width() / 2, w.height() / 2);
    // Moving over the middle keeps them hidden; the right edge brings them back.
    MoveOver(*w.childAt(middle), middle, w);
    QVERIFY(w.Fullscreen().ControlsHidden());
    const QPoint edge(w.width() - 1, w.height() / 2);
    MoveOver(*w.childAt(edge), edge, w);
    QVERIFY(!w.Fullscreen().ControlsHidden());
    QCOMPARE(w.Pane(0)->pos(), QPoint(video::kVideoLeft, video::kVideoTop));
    QVERIFY(w.ControlButton(QStringLiteral("connect"))->isVisible());
    QCOMPARE(w.childAt(w.ControlButton(QStringLiteral("connect"))->geometry().center()),
             w.ControlButton(QStringLiteral("connect")));
    // Over the controls they stay; back over the video they go.
    const QPoint column(w.width() - 40, w.height() / 2);
    MoveOver(w, column, w);
    QVERIFY(!w.Fullscreen().ControlsHidden());
    MoveOver(*w.childAt(middle), middle, w);
    QVERIFY(w.Fullscreen().ControlsHidden());
    QCOMPARE(w.Pane(0)->pos(), QPoint(0, 0));
  }

  // The README's pictures of the fullscreen view on live video: the controls out of sight, and
  // brought back by the pointer at the screen's edge.
  void Screenshots() {
    if (qEnvironmentVariableIsEmpty("TESSALY_SCREENSHOT_DIR")) {
      QSKIP("TESSALY_SCREENSHOT_DIR is not set");
    }
    tessaly::testing::DvrSimProcess sim(std::vector<std::string>{"--channels", "16"});
    QVERIFY2(sim.Started(), sim.StartError().c_str());
    auto gui = StartActive();
    QVERIFY(gui);
    auto& w = gui->Window();
    QVERIFY(tessaly::gui_test::ConnectToLoopback(w, sim.CmdPort(), sim.AvPort()));
    QTRY_VERIFY_WITH_TIMEOUT(tessaly::gui_test::AllPanesShowVideo(w, 16), 20000);
    QTest::keyClick(&w, Qt::Key_F11);
    QTRY_VERIFY(w.isFullScreen());
    QTRY_COMPARE(w.Pane(0)->pos(), QPoint(0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(tessaly::gui_test::AllPanesShowVideo(w, 16), 20000);
    QCoreApplication::processEvents();
    tessaly::gui_test::SaveScreenshot(w, "main-window-fullscreen.png");
    const QPoint edge(w.width() - 1, w.height() / 2);
    MoveOver(*w.childAt(edge), edge, w);
    QVERIFY(!w.Fullscreen().ControlsHidden());
    QCoreApplication::processEvents();
    tessaly::gui_test::SaveScreenshot(w, "main-window-fullscreen-controls.png");
  }
};

QTEST_MAIN(WindowKeysTest)
#include "window_keys_qtest.moc"
