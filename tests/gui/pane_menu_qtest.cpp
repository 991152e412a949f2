// The pane menu on the main window: its items and texts, saving one pane's or all panes' pictures
// (names, sizes, what a file that cannot be written does) and the print dialog it opens.
#include <QImageReader>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>
#include <vector>

#include "shell/main_dlg.h"
#include "shell/pane_menu.h"
#include "shell/print_image_dlg.h"
#include "support/gui_fixture.h"
#include "video/render/channel_renderer.h"

using tessaly::gui_test::StartApp;
namespace shell = tessaly::shell;
namespace video = tessaly::video;

namespace {

// The menu's items as shown: separators as "-".
QStringList MenuItems(shell::PaneMenu& menu, int pane) {
  QMenu popup;
  menu.Fill(popup, pane);
  QStringList items;
  for (QAction* action : popup.actions()) items << (action->isSeparator() ? "-" : action->text());
  return items;
}

// A uniform 24-bit bottom-up block `width` x `height` handed to pane `pane` as a frame.
void PresentFrame(video::ChannelRenderer& renderer, int pane, int channel, int width, int height) {
  std::vector<std::uint8_t> block(static_cast<std::size_t>(width) * height * 3, 0x80);
  video::FrameInfo frame;
  frame.channel = channel;
  renderer.Present(pane, frame, block.data(), width, height, width * 3);
}

struct Saved {
  QSize size;
  int dotsPerMeter = 0;
};

Saved ReadJpeg(const QString& path) {
  QImageReader reader(path, "jpeg");
  const QImage image = reader.read();
  return {image.size(), image.dotsPerMeterX()};
}

// Lets the saver's worker finish and delivers what it reported to the GUI thread.
void Settle(shell::PaneMenu& menu) {
  QVERIFY(menu.Saver().WaitForWrites(30000));
  QCoreApplication::sendPostedEvents();
}

}  // namespace

class PaneMenuTest : public QObject {
  Q_OBJECT

 private slots:
  // On the second page of layout 4 pane 0 shows channel 4: the texts name camera 5.
  void ItemsNameTheShownChannel() {
    auto gui = StartApp();
    auto& w = gui->Window();
    w.Renderer().SetPaneChannel(0, 4);
    const QStringList expected = {"&Save \"CamNo 05\" Image...",
                                  "Save Image &All...",
                                  "-",
                                  "&Print \"CamNo 05\" Image...",
                                  "-",
                                  "&Reset \"CamNo 05\" Channel",
                                  "Reset &Channel All",
                                  "-",
                                  "Show Watermark",
                                  "-",
                                  "Show Figures"};
    QCOMPARE(MenuItems(w.PaneMenus(), 0), expected);
    w.PaneMenus().ToggleWatermark();
    QCOMPARE(MenuItems(w.PaneMenus(), 0).at(8), QStringLiteral("Hide Watermark"));
  }

  // The proposed name is built from the pane's own number; the path chosen is taken as it stands.
  void SaveOneProposesThePanesNumberAndWritesTheStandardSize_data() {
    QTest::addColumn<int>("aviFormat");
    QTest::addColumn<int>("frameWidth");  // 0: the blank logo
    QTest::addColumn<QSize>("saved");
    QTest::newRow("logo NTSC") << 0 << 0 << QSize(320, 240);
    QTest::newRow("logo PAL") << 1 << 0 << QSize(320, 288);
    QTest::newRow("704 wide NTSC") << 0 << 704 << QSize(720, 480);
    QTest::newRow("704 wide PAL") << 1 << 704 << QSize(720, 576);
  }
  void SaveOneProposesThePanesNumberAndWritesTheStandardSize() {
    QFETCH(int, aviFormat);
    QFETCH(int, frameWidth);
    QFETCH(QSize, saved);
    auto gui = StartApp();
    auto& w = gui->Window();
    gui->app->Config().AVI_format = aviFormat;
    w.Renderer().SetPaneChannel(0, 4);
    if (frameWidth > 0) PresentFrame(w.Renderer(), 0, 4, frameWidth, 240);

    QTemporaryDir dir;
    const QString path = dir.filePath("pane one.jpeg");
    QString proposed;
    w.PaneMenus().Saver().SetPathChooser([&](QWidget*, const QString& name) {
      proposed = name;
      return path;
    });
    QStringList reports;
    w.PaneMenus().Saver().SetFailureReport(
        [&](QWidget*, const QString& message) { reports << message; });
    w.PaneMenus().SavePane(0);
    Settle(w.PaneMenus());
    QCOMPARE(proposed, QStringLiteral("image_01.jpg"));
    QVERIFY(reports.isEmpty());
    const Saved file = ReadJpeg(path);
    QCOMPARE(file.size, saved);
    QCOMPARE(qRound(file.dotsPerMeter * 0.0254), 96);  // dots per inch
  }

  // A 4-channel unit saves panes 0..3 with the suffix appended, even to a name ending in .jpg.
  void SaveAllAppendsTheSuffixPerPane() {
    auto gui = StartApp({}, {1280, 1024}, QString(), 1);
    auto& w = gui->Window();
    QCOMPARE(gui->app->Config().channelCount, 4);
    QTemporaryDir dir;
    QString proposed;
    w.PaneMenus().Saver().SetPathChooser([&](QWidget*, const QString& name) {
      proposed = name;
      return dir.filePath("image.jpg");
    });
    w.PaneMenus().SaveAll();
    Settle(w.PaneMenus());
    QCOMPARE(proposed, QStringLiteral("image"));
    QStringList files = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files, (QStringList{"image.jpg_01.jpg", "image.jpg_02.jpg", "image.jpg_03.jpg",
                                 "image.jpg_04.jpg"}));
    QCOMPARE(ReadJpeg(dir.filePath(files[3])).size, QSize(320, 240));
  }

  // Cancel saves nothing and says nothing; files that cannot be written are named in one message
  // after every other pane was tried.
  void CancelAndFailures() {
    auto gui = StartApp({}, {1280, 1024}, QString(), 1);
    auto& w = gui->Window();
    QTemporaryDir dir;
    QStringList reports;
    auto& saver = w.PaneMenus().Saver();
    saver.SetFailureReport([&](QWidget*, const QString& message) { reports << message; });

    saver.SetPathChooser([](QWidget*, const QString&) { return QString(); });
    w.PaneMenus().SavePane(2);
    w.PaneMenus().SaveAll();
    Settle(w.PaneMenus());
    QVERIFY(QDir(dir.path()).isEmpty());
    QVERIFY(reports.isEmpty());

    // Pane 2's file is blocked by a folder of its name; the others are still written.
    QVERIFY(QDir(dir.path()).mkdir("snap_03.jpg"));
    saver.SetPathChooser([&](QWidget*, const QString&) { return dir.filePath("snap"); });
    w.PaneMenus().SaveAll();
    Settle(w.PaneMenus());
    QCOMPARE(reports.size(), 1);
    QVERIFY(reports[0].startsWith("The picture could not be saved."));
    QVERIFY(reports[0].contains(dir.filePath("snap_03.jpg")));
    QVERIFY(!reports[0].contains("snap_01.jpg"));
    for (const char* name : {"snap_01.jpg", "snap_02.jpg", "snap_04.jpg"}) {
      QVERIFY2(QFileInfo(dir.filePath(name)).isFile(), name);
    }

    saver.SetPathChooser([&](QWidget*, const QString&) { return dir.filePath("no/such.jpg"); });
    w.PaneMenus().SavePane(0);
    Settle(w.PaneMenus());
    QCOMPARE(reports.size(), 2);
    QVERIFY(reports[1].contains(dir.filePath("no/such.jpg")));
  }

  // The print dialog works on the pane asked for and names the channel it shows.
  void PrintDialogTakesThePane() {
    auto gui = StartApp();
    auto& w = gui->Window();
    QCOMPARE(w.PaneMenus().PrintTarget(), -1);
    gui->app->Config().AVI_format = 1;
    w.Renderer().SetPaneChannel(3, 6);
    PresentFrame(w.Renderer(), 3, 6, 720, 288);
    w.Renderer().SetChannelTimeText(6, "2026/12/24 03:00:00");
    auto dialog = w.PaneMenus().MakePrintDialog(3);
    QCOMPARE(w.PaneMenus().PrintTarget(), 3);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Print image..."));
    QCOMPARE(dialog->Content().cameraText, QStringLiteral("CamNo 07  "));
    QCOMPARE(dialog->Content().dateText, QStringLiteral(" : 2026/12/24 03:00:00"));
    QCOMPARE(dialog->Content().picture.width(), 720);
    QCOMPARE(dialog->Content().picture.height(), 576);
  }
};

QTEST_MAIN(PaneMenuTest)
#include "pane_menu_qtest.moc"
