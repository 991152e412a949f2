// ScanDiskControl: the ScanDisk view of the main window.  It lists the attached DVR disks and
// the disk images the operator opened ("Physical Disk "), and plays the chosen one through a
// media::DiskScanner: the transport (Play, Pause, First, Prev, Next, Last — the four steps only
// for a hard disk), the position slider with "Current Sector :", "Speed(0~20) ", the sound
// button, and the disk recorder behind the main window's record button.  Showing the view ends
// a DVR session (the live stream is stopped first); hiding it stops the scan, the sound and a
// disk recording.
//
// Disks and images are opened read-only.  The scan and every single step run on the scanner's
// thread; its reads go through a read worker with a time-out, so the GUI thread never waits on
// the disk beyond that bound.
//
// Threads: the scanner's and the audio player's reports are gathered under a lock and handed to
// the GUI thread in one queued call.  Everything else runs on the GUI thread.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QRect>
#include <QSlider>
#include <QSpinBox>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "link/command_packet.h"
#include "media/audio_player.h"
#include "media/disk_medium.h"
#include "media/disk_scanner.h"
#include "media/storage_device.h"
#include "media/storage_read_worker.h"
#include "shell/controls/icon_button.h"
#include "shell/view_host.h"
#include "video/frame_decoder.h"

namespace tessaly::shell {

class ScanDiskControl final : public QObject,
                              private media::DiskScanObserver,
                              private media::AudioPlayerObserver {
  Q_OBJECT

 public:
  // How long one read of the disk may take before it counts as failed.
  static constexpr int kReadTimeoutMs = 3000;

  struct ImageChoice {
    QString path;
    media::ImageKind kind = media::ImageKind::kHardDisk;
  };
  // The "Open image…" dialog; nullopt when the operator cancelled.
  using ImageChooser = std::function<std::optional<ImageChoice>()>;
  // Where the sound goes; made on first use (tests put in a silent one).
  using SinkFactory = std::function<std::unique_ptr<media::AudioSink>()>;

  ScanDiskControl(ViewHost& window, QWidget* parent);
  ~ScanDiskControl() override;

  // The ScanDisk button: shows the view, or hides it when it is open.
  void Toggle();
  void Show();
  void Close();
  bool IsOpen() const { return open_; }

  // Rebuilds the device table (images opened stay listed) and chooses the first row.
  void Rescan();
  // Lists an image and chooses it; false (with a message) when it is no regular file or cannot
  // be read.  A FIFO or a device node is refused before anything opens it.
  bool AddImage(const QString& path, media::ImageKind kind);
  // Opens the row's device or image read-only and makes it the one to play.
  bool ChooseDevice(int row);

  void Play();
  void Pause();
  void First();
  void Prev();
  void Next();
  void Last();
  void ToggleSound();

  void SetImageChooser(ImageChooser chooser) { chooser_ = std::move(chooser); }
  void SetSinkFactory(SinkFactory factory) { sinkFactory_ = std::move(factory); }

  // The transport row and the device row, each 27 pixels high.
  void Place(const QRect& transport, const QRect& devices);
  void RefreshTexts();

  media::DiskScanner& Scanner() { return scanner_; }
  media::DiskReader& Reader() { return reader_; }
  QWidget* Group() const { return group_; }
  QComboBox* DeviceBox() const { return devices_; }
  CIconButton* Button(const QString& name) const;
  QSlider* Slider() const { return slider_; }
  QLabel* PositionLabel() const { return position_; }
  QSpinBox* SpeedBox() const { return speed_; }
  QPushButton* SoundButton() const { return sound_; }
  QPushButton* RescanButton() const { return rescan_; }

 private:
  // Scan thread.
  void DiskFrameShown(const media::DiskFrameLine& line) override;
  void AudioBlockLost() override;
  void FrameNotRecorded(const media::DiskFrameLine& line) override;
  void ScanEnded(media::ScanEnd end, std::int64_t position) override;
  // Audio player thread.
  void ShowAudioMessage(const media::AudioMessage& message) override;
  void AudioPlayerStopped() override {}

  void PostReports();
  void TakeReports();
  void FillDevices(int select);
  void DeviceChosen(int index);
  void ReleaseDevice();
  void StopScan();
  void Seek();
  // The speed box into the scanner, as Play and every step do.
  void ReadControls();
  void ShowPosition(std::int64_t position);
  void EnableTransport();
  void SetView(link::ViewMode viewMode);
  CIconButton* MakeButton(const QString& name, const QIcon& icon, int tipId);

  ViewHost& window_;
  media::DiskReader reader_;
  std::vector<std::pair<std::string, media::ImageKind>> images_;
  media::StorageReadWorker worker_;
  std::unique_ptr<media::WorkerMedium> medium_;
  video::FrameDecoder decoder_;
  media::AudioPlayer audio_;
  std::unique_ptr<media::AudioSink> sink_;
  SinkFactory sinkFactory_;
  // Declared last of the parts the scan thread uses, so it is joined before they go.
  media::DiskScanner scanner_;
  ImageChooser chooser_;
  bool open_ = false;
  bool listed_ = false;
  int currentRow_ = -1;
  bool muted_ = true;

  QWidget* group_ = nullptr;
  QWidget* deviceGroup_ = nullptr;
  QLabel* diskLabel_ = nullptr;
  QComboBox* devices_ = nullptr;
  QPushButton* rescan_ = nullptr;
  std::vector<CIconButton*> buttons_;
  QSlider* slider_ = nullptr;
  QLabel* position_ = nullptr;
  QLabel* speedLabel_ = nullptr;
  QSpinBox* speed_ = nullptr;
  QPushButton* sound_ = nullptr;
  QTimer* progress_ = nullptr;

  std::mutex reportMutex_;
  std::optional<media::ScanEnd> pendingEnd_;  // under reportMutex_
  std::int64_t pendingFailed_ = -1;           // under reportMutex_
  QStringList pendingMessages_;               // under reportMutex_
  int pendingNotRecorded_ = 0;                // under reportMutex_: told when the run ends
  bool posted_ = false;                       // under reportMutex_
};

}  // namespace tessaly::shell
