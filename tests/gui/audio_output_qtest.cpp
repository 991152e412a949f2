// The sound card output for disk audio: no device (or none usable) is no sound, never a hang or
// a crash; the 32-bit volume maps onto the output's level.
#include <QAudioDevice>
#include <QtTest>
#include <vector>

#include "media/audio_player.h"
#include "shell/audio_output.h"

namespace media = tessaly::media;
using tessaly::shell::AudioOutput;

namespace {

class Observer final : public media::AudioPlayerObserver {
 public:
  void ShowAudioMessage(const media::AudioMessage& message) override { shown << message.text; }
  void AudioPlayerStopped() override {}
  QStringList shown;
};

}  // namespace

class AudioOutputTest : public QObject {
  Q_OBJECT

 private slots:
  void WithoutADeviceEverythingFailsQuietly() {
    AudioOutput output{QAudioDevice()};
    const std::vector<std::int16_t> block(media::kAudioBlockBytes, 100);
    QCOMPARE(output.Open(), 0);
    QCOMPARE(output.Write(block), 0);
    QCOMPARE(output.Volume(), 0u);
    output.SetVolume(0xFFFFFFFF);
    output.Reset();
    output.Close();
    output.Close();

    // The player over it ends its run at once and says nothing: the scan goes on silently.
    Observer observer;
    media::AudioPlayer player;
    player.SetObserver(&observer);
    QVERIFY(player.Start(output, false));
    const std::vector<std::uint8_t> disk(media::kAudioBlockBytes, 0x01);
    QCOMPARE(player.SubmitBlock(disk, 10000), 0);
    QVERIFY(!player.IsPlaying());
    player.Stop();
    QVERIFY(observer.shown.isEmpty());
  }

  void TheDefaultOutputOpensAndTakesABlockOrRefusesCleanly() {
    AudioOutput output;
    output.SetWaitMs(5000);
    const int opened = output.Open();
    if (opened == 1) {
      const std::vector<std::int16_t> block(media::kAudioBlockBytes, 0);
      QCOMPARE(output.Write(block), 1);
      output.SetVolume(0);
      output.Reset();
    } else {
      QCOMPARE(opened, 0);
    }
    output.Close();
  }

  void VolumeMapsOntoOneLevel_data() {
    QTest::addColumn<quint32>("volume");
    QTest::addColumn<double>("level");
    QTest::newRow("silent") << 0u << 0.0;
    QTest::newRow("full") << 0xFFFFFFFFu << 1.0;
    // Half on the right, none on the left: the louder channel sets the mono level.
    QTest::newRow("right half") << 0x80000000u << 32768.0 / 65535.0;
    QTest::newRow("left only") << 0x0000FFFFu << 1.0;
  }
  void VolumeMapsOntoOneLevel() {
    QFETCH(quint32, volume);
    QFETCH(double, level);
    QVERIFY(std::abs(AudioOutput::LevelOf(volume) - level) < 1e-9);
  }
  void LevelMapsBackOntoBothChannels() {
    QCOMPARE(AudioOutput::VolumeOf(0.5), 0x80008000u);
    QCOMPARE(AudioOutput::VolumeOf(2.0), 0xFFFFFFFFu);
    QCOMPARE(AudioOutput::VolumeOf(-1.0), 0u);
  }
};

QTEST_MAIN(AudioOutputTest)
#include "audio_output_qtest.moc"
