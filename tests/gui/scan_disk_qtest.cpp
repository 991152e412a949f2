// The ScanDisk view against disk images the simulator writes: the view button, an image as a
// device row, the scan into the panes and the frame-information list, the disk recorder, the
// steps, a CD-ROM image (forward only), sound on and off, and a FIFO refused without a hang.
// With TESSALY_SCREENSHOT_DIR set, the view is saved there after playing a disk image.
#include <sys/stat.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <atomic>

#include "media/audio_player.h"
#include "shell/frame_info_list.h"
#include "shell/main_dlg.h"
#include "shell/view_state.h"
#include "shell/scan_disk_control.h"
#include "support/gui_fixture.h"

using tessaly::gui_test::StartApp;
namespace media = tessaly::media;
namespace shell = tessaly::shell;

namespace {


QString WriteImage(const QString& folder, const QString& verb, const QString& name, int records,
                   const QStringList& extra = {}) {
  const QString path = folder + QLatin1Char('/') + name;
  QStringList args = {verb, path, QStringLiteral("--records"), QString::number(records),
                      QStringLiteral("--resolution"), QStringLiteral("3")};
  args << extra;
  if (QProcess::execute(QStringLiteral(TESSALY_DVRSIM_PATH), args) != 0) return QString();
  return path;
}

// Takes every block at once and counts them.
class SilentSink final : public media::AudioSink {
 public:
  explicit SilentSink(std::atomic<int>& writes) : writes_(writes) {}
  int Open() override { return 1; }
  int Write(std::span<const std::int16_t>) override {
    ++writes_;
    return 1;
  }
  std::uint32_t Volume() override { return 0x40004000; }
  void SetVolume(std::uint32_t) override {}
  void Reset() override {}
  void Close() override {}

 private:
  std::atomic<int>& writes_;
};

// Records in a .dvr file: sixteen 0xFF bytes, a header with its length word, the payload.
int CountRecords(const QByteArray& bytes) {
  int records = 0;
  qsizetype at = 0;
  while (at + 32 <= bytes.size()) {
    if (static_cast<unsigned char>(bytes[at]) != 0xFF) return -1;
    const auto word = static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[at + 18]) << 8) |
                                                 static_cast<unsigned char>(bytes[at + 19]));
    const int sectors = word >> 7;
    const int rest = word & 0x7F;
    const int length = rest == 0 ? sectors * 512 - 32 : (sectors * 128 + rest) * 4 - 548;
    at += 32 + length;
    ++records;
  }
  return at == bytes.size() ? records : -1;
}

void SaveScreenshot(QWidget& window, const char* name) {
  const QByteArray dir = qgetenv("TESSALY_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  window.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name));
}

}  // namespace

class ScanDiskTest : public QObject {
  Q_OBJECT

 private slots:
  void AnImagePlaysIntoThePanesAndTheDiskRecorderKeepsEveryFrame() {
    auto gui = StartApp();
    auto& w = gui->Window();
    const QString image = WriteImage(gui->folder.path(), QStringLiteral("write-disk"),
                                     QStringLiteral("disk.img"), 24,
                                     {QStringLiteral("--audio-every"), QStringLiteral("4")});
    QVERIFY(!image.isEmpty());
    shell::ScanDiskControl& view = w.ScanDisk();
    std::atomic<int> audioWrites{0};
    view.SetSinkFactory([&] { return std::make_unique<SilentSink>(audioWrites); });

    shell::CIconButton* button = w.ControlButton(QStringLiteral("scanDisk"));
    QVERIFY(button->isEnabled());
    button->click();
    QCOMPARE(w.View().Get(), tessaly::link::ViewMode::kScanDisk);
    QCOMPARE(w.Layout().route().viewMode, tessaly::link::ViewMode::kScanDisk);
    QVERIFY(view.Group()->isVisible());

    QVERIFY(view.AddImage(image, media::ImageKind::kHardDisk));
    QVERIFY(view.DeviceBox()->currentText().contains(QStringLiteral("disk.img")));
    QCOMPARE(view.DeviceBox()->itemText(view.DeviceBox()->count() - 1),
             QStringLiteral("Open image…"));
    QCOMPARE(view.Slider()->maximum(), static_cast<int>(QFileInfo(image).size() / 512));
    QVERIFY(view.Button(QStringLiteral("scanDiskPrev"))->isEnabled());
    QCOMPARE(view.SoundButton()->text(), QStringLiteral("Sound On"));
    view.SoundButton()->click();
    QCOMPARE(view.SoundButton()->text(), QStringLiteral("Sound Off"));

    // Record what the disk plays.
    shell::CIconButton* record = w.ControlButton(QStringLiteral("saveStream"));
    QVERIFY(record->isEnabled());
    record->click();
    view.SpeedBox()->setValue(10);

    const int framesBefore = w.Renderer().DisplayedFrames();
    shell::CIconButton* play = view.Button(QStringLiteral("scanDiskPlay"));
    play->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.FrameList()->LineCount(), 24, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(play->isEnabled(), 60000);
    QVERIFY(w.FrameList()->Line(0).startsWith(QStringLiteral("ID:03, Scale:3, Size:")));
    QCOMPARE(w.Renderer().DisplayedFrames() - framesBefore, 24);
    QVERIFY(view.PositionLabel()->text().startsWith(QStringLiteral("Current Sector : ")));
    // Six audio blocks, after the silent buffer the player starts with.
    QTRY_COMPARE_WITH_TIMEOUT(audioWrites.load(), 7, 60000);
    QCoreApplication::processEvents();
    SaveScreenshot(w, "main-window-scandisk.png");

    // First goes back to the recording area's start and shows its first frame, on the scan
    // thread.
    view.Button(QStringLiteral("scanDiskFirst"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.FrameList()->LineCount(), 25, 60000);
    QVERIFY(w.FrameList()->Line(0).startsWith(QStringLiteral("ID:00, Scale:3, Size:")));
    QTRY_VERIFY_WITH_TIMEOUT(play->isEnabled(), 60000);

    // Hiding the view stops the disk recording: one file, every frame in it.
    button->click();
    QCOMPARE(w.View().Get(), tessaly::link::ViewMode::kNone);
    const QStringList files =
        QDir(gui->folder.path() + QStringLiteral("/rec")).entryList({QStringLiteral("*.dvr")});
    QCOMPARE(files.size(), 1);
    QFile file(gui->folder.path() + QStringLiteral("/rec/") + files[0]);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(CountRecords(file.readAll()), 25);
  }

  void ACdromImageScansForwardOnly() {
    auto gui = StartApp();
    auto& w = gui->Window();
    const QString image = WriteImage(gui->folder.path(), QStringLiteral("write-cdrom"),
                                     QStringLiteral("backup.iso"), 30,
                                     {QStringLiteral("--garbage"), QStringLiteral("77")});
    QVERIFY(!image.isEmpty());
    shell::ScanDiskControl& view = w.ScanDisk();
    w.ControlButton(QStringLiteral("scanDisk"))->click();
    QVERIFY(view.AddImage(image, media::ImageKind::kCdrom));
    for (const char* name : {"scanDiskFirst", "scanDiskPrev", "scanDiskNext", "scanDiskLast"}) {
      QVERIFY2(!view.Button(QLatin1String(name))->isEnabled(), name);
    }
    view.SpeedBox()->setValue(10);
    shell::CIconButton* play = view.Button(QStringLiteral("scanDiskPlay"));
    play->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.FrameList()->LineCount(), 30, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(play->isEnabled(), 60000);
    QVERIFY(gui->messages.isEmpty());
  }

  void TheConnectToggleClosesTheViewFirst() {
    auto gui = StartApp();
    auto& w = gui->Window();
    w.ControlButton(QStringLiteral("scanDisk"))->click();
    QVERIFY(w.ScanDisk().IsOpen());
    QTimer::singleShot(0, &w, [] {
      if (QWidget* dialog = QApplication::activeModalWidget()) {
        static_cast<QDialog*>(dialog)->reject();
      }
    });
    QTest::mouseClick(w.ConnectButton(), Qt::LeftButton);
    QVERIFY(!w.ScanDisk().IsOpen());
    QVERIFY(!w.ScanDisk().Group()->isVisible());
    QCOMPARE(w.View().Get(), tessaly::link::ViewMode::kNone);
  }

  // "Speed(0~20) " is taken while the position is at least 1; at position 0 (a device just
  // chosen) it waits for the next step or Play, which read the box.
  void TheSpeedBoxIsTakenOnlyPastTheFirstPosition() {
    auto gui = StartApp();
    auto& w = gui->Window();
    const QString image = WriteImage(gui->folder.path(), QStringLiteral("write-disk"),
                                     QStringLiteral("disk.img"), 6);
    QVERIFY(!image.isEmpty());
    shell::ScanDiskControl& view = w.ScanDisk();
    w.ControlButton(QStringLiteral("scanDisk"))->click();
    QVERIFY(view.AddImage(image, media::ImageKind::kHardDisk));
    media::DiskScanner& scanner = view.Scanner();
    QCOMPARE(scanner.Position(), 0);
    QCOMPARE(scanner.Speed(), media::kDefaultScanSpeed);

    view.SpeedBox()->setValue(15);
    QCOMPARE(scanner.Speed(), media::kDefaultScanSpeed);
    view.Button(QStringLiteral("scanDiskNext"))->click();
    QCOMPARE(scanner.Speed(), 15);
    QTRY_VERIFY_WITH_TIMEOUT(!scanner.Busy(), 60000);
    QVERIFY(scanner.Position() > media::kRecordingAreaLba);

    view.SpeedBox()->setValue(3);
    QCOMPARE(scanner.Speed(), 3);

    // Choosing the device again puts the position back to 0; Play reads the box.
    QVERIFY(view.ChooseDevice(view.DeviceBox()->currentIndex()));
    QCOMPARE(scanner.Position(), 0);
    view.SpeedBox()->setValue(20);
    QCOMPARE(scanner.Speed(), 3);
    view.Button(QStringLiteral("scanDiskPlay"))->click();
    QCOMPARE(scanner.Speed(), 20);
    QTRY_VERIFY_WITH_TIMEOUT(view.Button(QStringLiteral("scanDiskPlay"))->isEnabled(), 60000);
  }

  // The disk recorder cannot keep a frame longer than a .dvr record holds: the operator is
  // told how many it left out once the scan has ended.
  void FramesTooLongToRecordAreToldOf() {
    auto gui = StartApp();
    auto& w = gui->Window();
    const QString image = WriteImage(gui->folder.path(), QStringLiteral("write-disk"),
                                     QStringLiteral("disk.img"), 8,
                                     {QStringLiteral("--long-every"), QStringLiteral("4")});
    QVERIFY(!image.isEmpty());
    shell::ScanDiskControl& view = w.ScanDisk();
    w.ControlButton(QStringLiteral("scanDisk"))->click();
    QVERIFY(view.AddImage(image, media::ImageKind::kHardDisk));
    w.ControlButton(QStringLiteral("saveStream"))->click();
    view.SpeedBox()->setValue(10);
    shell::CIconButton* play = view.Button(QStringLiteral("scanDiskPlay"));
    play->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.FrameList()->LineCount(), 8, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(play->isEnabled(), 60000);
    QTRY_COMPARE(gui->messages.size(), 1);
    QVERIFY2(gui->messages[0].startsWith(QStringLiteral("Not recorded: 2 frame(s)")),
             qPrintable(gui->messages[0]));
  }

  void AFifoIsRefusedWithoutOpeningIt() {
    auto gui = StartApp();
    auto& w = gui->Window();
    const QString fifo = gui->folder.path() + QStringLiteral("/pipe");
    QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    w.ControlButton(QStringLiteral("scanDisk"))->click();
    const int rows = w.ScanDisk().DeviceBox()->count();
    QVERIFY(!w.ScanDisk().AddImage(fifo, media::ImageKind::kHardDisk));
    QCOMPARE(w.ScanDisk().DeviceBox()->count(), rows);
    QTRY_COMPARE(gui->messages.size(), 1);
  }
};

QTEST_MAIN(ScanDiskTest)
#include "scan_disk_qtest.moc"
