// The main window without a DVR: sizing, split buttons and their pages, pane selection, the
// frame-information list, indicators, timers, message boxes from other threads and the exit path.
#include <QHelpEvent>
#include <QKeyEvent>
#include <QToolTip>
#include <QtTest>
#include <array>
#include <thread>

#include "shell/controls/icon_button.h"
#include "shell/controls/led_button.h"
#include "shell/main_dlg.h"
#include "shell/pane_menu.h"
#include "shell/window_chrome.h"
#include "support/gui_fixture.h"

using tessaly::gui_test::StartApp;
namespace shell = tessaly::shell;
namespace video = tessaly::video;

namespace {

// Channels shown by the panes in use, in pane order.
QList<int> ShownChannels(shell::CMainDlg& window) {
  QList<int> channels;
  for (int pane = 0; pane < video::kPaneCount; ++pane) {
    if (window.Pane(pane)->isVisible()) channels << window.Renderer().PaneChannel(pane);
  }
  return channels;
}

QList<int> Range(int first, int count) {
  QList<int> out;
  for (int i = 0; i < count; ++i) out << first + i;
  return out;
}

QColor PaneBorder(shell::VideoPane* pane) {
  const QImage image = pane->grab().toImage();
  return image.pixelColor(0, image.height() / 2);
}

}  // namespace

class MainDlgTest : public QObject {
  Q_OBJECT

 private slots:
  void SizingRule_data() {
    QTest::addColumn<QSize>("tracked");
    QTest::addColumn<QSize>("kept");
    QTest::newRow("narrow and low") << QSize(640, 480) << QSize(801, 601);
    QTest::newRow("799 wide") << QSize(799, 700) << QSize(801, 700);
    QTest::newRow("800 wide passes") << QSize(800, 700) << QSize(800, 700);
    QTest::newRow("599 high") << QSize(1000, 599) << QSize(1000, 601);
    QTest::newRow("600 high passes") << QSize(1000, 600) << QSize(1000, 600);
    QTest::newRow("large") << QSize(1920, 1080) << QSize(1920, 1080);
  }
  void SizingRule() {
    QFETCH(QSize, tracked);
    QFETCH(QSize, kept);
    QCOMPARE(shell::ApplySizingRule(tracked), kept);
    auto gui = StartApp();
    gui->Window().resize(tracked);
    QCOMPARE(gui->Window().size(), kept);
  }

  void PanesFollowTheWindowSize() {
    auto gui = StartApp();
    auto& w = gui->Window();
    // Layout 16: a 4 x 4 grid over the video area (client size - 94 x 91, origin 11, 9).
    QCOMPARE(w.Layout().layout(), 16);
    QCOMPARE(w.Pane(0)->geometry(), QRect(11, 9, 232, 169));
    QCOMPARE(w.Pane(15)->geometry().topLeft(), QPoint(11 + 3 * 232, 9 + 3 * 169));
    w.resize(1294, 991);
    QCOMPARE(w.Pane(5)->geometry(), QRect(11 + 300, 9 + 225, 300, 225));
  }

  void SplitButtonsShownByChannelCount_data() {
    QTest::addColumn<int>("maxCh");
    QTest::addColumn<QList<int>>("shown");
    QTest::newRow("1 channel") << 0 << QList<int>{1};
    QTest::newRow("4 channels") << 1 << QList<int>{1, 4};
    QTest::newRow("8 channels") << 2 << QList<int>{1, 4, 9, 6, 8, 10};
    QTest::newRow("9 channels") << 3 << QList<int>{1, 4, 9, 6, 8, 10};
    QTest::newRow("16 channels") << 4 << QList<int>{1, 4, 9, 16, 6, 8, 10, 13};
  }
  void SplitButtonsShownByChannelCount() {
    QFETCH(int, maxCh);
    QFETCH(QList<int>, shown);
    auto gui = StartApp({}, {1280, 1024}, QString(), maxCh);
    auto& w = gui->Window();
    QList<int> visible;
    for (int layout : {1, 4, 9, 16, 6, 8, 10, 13}) {
      shell::CIconButton* b = w.Splits().Button(layout);
      // Hidden buttons keep their place in the row.
      QCOMPARE(b->geometry().size(), QSize(29, 27));
      QCOMPARE(b->y(), w.height() - 64);
      if (b->isVisible()) visible << layout;
    }
    QCOMPARE(visible, shown);
    QCOMPARE(w.Splits().Button(13)->x(), 136 + 7 * 34);
  }

  void SplitButtonsPage_data() {
    QTest::addColumn<int>("maxCh");
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("panes");
    QTest::addColumn<QList<int>>("pages");  // first channel after each press
    QTest::newRow("16: Div. 4") << 4 << 4 << 4 << QList<int>{0, 4, 8, 12, 0};
    QTest::newRow("16: Div. 9") << 4 << 9 << 9 << QList<int>{0, 7, 0};
    QTest::newRow("16: Div. 16") << 4 << 16 << 16 << QList<int>{0, 0};
    QTest::newRow("16: Div. 6") << 4 << 6 << 6 << QList<int>{0, 5, 10, 0};
    QTest::newRow("16: Div. 8") << 4 << 8 << 8 << QList<int>{0, 8, 0};
    QTest::newRow("16: Div. 10") << 4 << 10 << 10 << QList<int>{0, 6, 0};
    QTest::newRow("16: Div. 13") << 4 << 13 << 13 << QList<int>{0, 3, 0};
    QTest::newRow("16: Div. 1") << 4 << 1 << 1 << QList<int>{0, 1, 2};
    QTest::newRow("8: Div. 6") << 2 << 6 << 6 << QList<int>{0, 2, 0};
    QTest::newRow("8: Div. 8") << 2 << 8 << 8 << QList<int>{0, 0};
    QTest::newRow("9: Div. 6") << 3 << 6 << 6 << QList<int>{0, 3, 0};
    QTest::newRow("4: Div. 4") << 1 << 4 << 4 << QList<int>{0, 0};
  }
  void SplitButtonsPage() {
    QFETCH(int, maxCh);
    QFETCH(int, layout);
    QFETCH(int, panes);
    QFETCH(QList<int>, pages);
    auto gui = StartApp({}, {1280, 1024}, QString(), maxCh);
    auto& w = gui->Window();
    for (int page : pages) {
      QTest::mouseClick(w.Splits().Button(layout), Qt::LeftButton);
      QCOMPARE(w.Layout().layout(), layout);
      QCOMPARE(ShownChannels(w), Range(page, panes));
      if (layout == 1) QCOMPARE(w.SelectedChannel(), page);
    }
  }

  void ClickMakesThePaneActive() {
    auto gui = StartApp();
    auto& w = gui->Window();
    QCOMPARE(PaneBorder(w.Pane(0)), QColor(0, 0, 255));
    QTest::mouseClick(w.Pane(6), Qt::LeftButton);
    QCOMPARE(w.Layout().activeChannel(), 6);
    QCOMPARE(PaneBorder(w.Pane(6)), QColor(0, 0, 255));
    QCOMPARE(PaneBorder(w.Pane(0)), QColor(128, 128, 128));
  }

  void DoubleClickEnlargesAndReturns() {
    auto gui = StartApp();
    auto& w = gui->Window();
    QTest::mouseClick(w.Pane(6), Qt::LeftButton);
    QTest::mouseDClick(w.Pane(6), Qt::LeftButton);
    QCOMPARE(w.Layout().layout(), video::kEnlargedView);
    QCOMPARE(w.SelectedChannel(), 6);
    QCOMPARE(ShownChannels(w), QList<int>{6});
    QCOMPARE(w.Pane(6)->geometry(), QRect(11, 9, w.width() - 94, w.height() - 91));
    QTest::mouseDClick(w.Pane(6), Qt::LeftButton);
    QCOMPARE(w.Layout().layout(), 16);
    QCOMPARE(ShownChannels(w), Range(0, 16));
  }

  void PaneMenuTexts() {
    auto gui = StartApp();
    auto& w = gui->Window();
    QCOMPARE(shell::PaneMenu::ResetText(4), QStringLiteral("&Reset \"CamNo 05\" Channel"));
    QCOMPARE(w.PaneMenus().WatermarkText(), QStringLiteral("Show Watermark"));
    w.PaneMenus().ToggleWatermark();
    QVERIFY(w.Renderer().WatermarkOn());
    QCOMPARE(w.PaneMenus().WatermarkText(), QStringLiteral("Hide Watermark"));
    w.PaneMenus().ToggleWatermark();
    QVERIFY(!w.Renderer().WatermarkOn());
  }

  void IdleCaptions() {
    auto gui = StartApp({}, {1280, 1024}, QString(), 2);  // 8 channels: the 9-split
    auto& w = gui->Window();
    QCOMPARE(w.Layout().layout(), 9);
    QCOMPARE(w.Renderer().Snapshot(0).title, std::string("CamNo 01  "));
    QCOMPARE(w.Renderer().Snapshot(7).title, std::string("CamNo 08  "));
    QCOMPARE(w.Renderer().Snapshot(8).title, std::string());
  }

  void FrameListKeepsNewestLines() {
    shell::FrameInfoList list;
    for (int i = 0; i < 250; ++i) list.AddLine(QString::number(i));
    QCOMPARE(list.LineCount(), shell::FrameInfoList::kLineLimit);
    QCOMPARE(list.Line(0), QStringLiteral("249"));
    QCOMPARE(list.Line(200), QStringLiteral("49"));
    // Hidden, the list makes no items; shown, it holds the same lines, and takes new ones.
    QCOMPARE(list.count(), 0);
    list.show();
    QCOMPARE(list.count(), shell::FrameInfoList::kLineLimit);
    QCOMPARE(list.item(0)->text(), QStringLiteral("249"));
    QCOMPARE(list.item(200)->text(), QStringLiteral("49"));
    std::thread source([&] { list.AddLine("from a source"); });
    source.join();
    QTRY_COMPARE(list.item(0)->text(), QStringLiteral("from a source"));
    QCOMPARE(list.count(), shell::FrameInfoList::kLineLimit);
    QCOMPARE(list.item(200)->text(), QStringLiteral("50"));
    list.hide();
    list.AddLine("while hidden");
    QCoreApplication::processEvents();
    QCOMPARE(list.item(0)->text(), QStringLiteral("from a source"));
    QCOMPARE(list.Line(0), QStringLiteral("while hidden"));
    QCOMPARE(shell::FrameInfoList::NetworkLine(QStringLiteral("2008/05/27 12:00:00"), 3, 4096),
             QStringLiteral("2008/05/27 12:00:00, 03, 4096"));
    QCOMPARE(shell::FrameInfoList::FileLine(7, 2, 512), QStringLiteral("ID:07, Scale:2, Size:512"));
  }

  void IndicatorsAndIconButtons() {
    shell::CLedButton led(QStringLiteral("DVR"));
    led.SetLedState(1);
    led.SetLedState(1);
    QCOMPARE(led.RedrawCount(), 1);
    led.SetLedState(2);  // a two-state indicator has no state 2
    QCOMPARE(led.LedState(), 1);
    QCOMPARE(led.RedrawCount(), 1);

    shell::CIconButton button;
    const QColor before = button.StateColour(2);
    QCOMPARE(button.SetStateColour(4, Qt::red, true), 3);
    QCOMPARE(button.SetStateColour(-1, Qt::red, true), 3);
    QCOMPARE(button.StateColour(2), before);
    QCOMPARE(button.SetStateColour(2, Qt::red, true), 0);
    QCOMPARE(button.StateColour(2), QColor(Qt::red));

    auto gui = StartApp();
    auto& w = gui->Window();
    for (auto led2 : {shell::Indicator::kDvr, shell::Indicator::kAvi, shell::Indicator::kLocal}) {
      QCOMPARE(w.Led(led2)->LedState(), 0);
      QCOMPARE(w.Led(led2)->geometry().x(), w.width() - 73);
      QCOMPARE(w.Led(led2)->geometry().size(), QSize(63, 26));
    }
    QCOMPARE(w.Led(shell::Indicator::kAvi)->Text(), QStringLiteral("AVI"));
    // Tooltips come from the string table.
    QCOMPARE(w.ConnectButton()->toolTip(), QStringLiteral("Connect to the DVR..."));
    QCOMPARE(w.Splits().Button(8)->toolTip(), QStringLiteral("Div.8"));
    QCOMPARE(w.ControlButton(QStringLiteral("exit"))->toolTip(), QStringLiteral("Exit"));
    // Nothing that has no engine in this build can be pressed, and each still names its
    // operation.
    const std::array<std::pair<const char*, const char*>, 2> notLanded = {{
        {"saveAvi", "Save as AVI..."},
        {"playBack", "PlayBack"},
    }};
    QVERIFY(w.ControlButton(QStringLiteral("scanDisk"))->isEnabled());
    QCOMPARE(w.ControlButton(QStringLiteral("scanDisk"))->toolTip(), QStringLiteral("ScanDisk"));
    for (const auto& [name, tip] : notLanded) {
      shell::CIconButton* b = w.ControlButton(QString::fromLatin1(name));
      QVERIFY2(b != nullptr, name);
      QVERIFY2(!b->isEnabled(), name);
      QCOMPARE(b->toolTip(), QString::fromLatin1(tip));
      // A disabled button still shows its tooltip when the pointer rests on it.
      QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), b->mapToGlobal(QPoint(4, 4)));
      QApplication::sendEvent(b, &help);
      QCOMPARE(QToolTip::text(), QString::fromLatin1(tip));
      QToolTip::hideText();
      QSignalSpy clicked(b, &QAbstractButton::clicked);
      QTest::mouseClick(b, Qt::LeftButton);
      QCOMPARE(clicked.count(), 0);
    }
    // Live play, pause and recording wait for a session.
    QVERIFY(!w.ControlButton(QStringLiteral("livePlay"))->isEnabled());
    QVERIFY(!w.ControlButton(QStringLiteral("saveStream"))->isEnabled());
  }

  void MessagesFromWorkersShowOnceOnTheGuiThread() {
    auto gui = StartApp();
    auto& w = gui->Window();
    QThread* guiThread = QThread::currentThread();
    QList<QThread*> threads;
    w.Messages().SetPresenter([&](const QString& text) {
      threads << QThread::currentThread();
      gui->messages << text;
    });
    std::thread worker([&] {
      w.Messages().Post(QStringLiteral("Logon failed!"));
      w.Messages().Post(QStringLiteral("ConnectSocket failed!"));
    });
    worker.join();  // the worker returned without waiting for a box
    QTRY_COMPARE(gui->messages.size(), 2);
    QCOMPARE(gui->messages, (QStringList{QStringLiteral("Logon failed!"),
                                         QStringLiteral("ConnectSocket failed!")}));
    QCOMPARE(threads, (QList<QThread*>{guiThread, guiThread}));

    // Once the program is ending nothing more is shown.
    w.SetExitHandler([](int) {});
    w.Exit();
    w.Messages().Post(QStringLiteral("Connection failed!"));
    QCoreApplication::processEvents();
    QCOMPARE(gui->messages.size(), 2);
  }

  void RepaintRequestsFold() {
    auto gui = StartApp();
    auto& w = gui->Window();
    QCoreApplication::processEvents();
    shell::VideoPane* pane = w.Pane(3);
    const int before = pane->Repaints();
    std::thread source([&] {
      for (int i = 0; i < 1000; ++i) pane->RequestRepaint();
    });
    source.join();
    QTRY_VERIFY(pane->Repaints() > before);
    QCoreApplication::processEvents();
    QVERIFY(pane->Repaints() - before <= 2);
  }

  void TimersOfTheWindow() {
    auto gui = StartApp();
    auto& w = gui->Window();
    QVERIFY(w.IsTimerActive(shell::MainTimer::kFrameRate));
    w.StartTimer(shell::MainTimer::kCloseSearch, 1);
    QTRY_VERIFY(!w.IsTimerActive(shell::MainTimer::kCloseSearch));
  }

  void EscapeAndCloseTakeTheNormalExit() {
    auto gui = StartApp();
    auto& w = gui->Window();
    QList<int> delays;
    w.SetExitHandler([&](int delayMs) { delays << delayMs; });
    QSignalSpy requested(&w, &shell::CMainDlg::ExitRequested);
    QTest::keyClick(&w, Qt::Key_Escape);
    QCOMPARE(delays, QList<int>{1000});
    QVERIFY(w.close() == false);  // the close request goes to the same path, once
    QCOMPARE(requested.count(), 1);
    QVERIFY(w.isVisible());
  }
};

QTEST_MAIN(MainDlgTest)
#include "main_dlg_qtest.moc"
