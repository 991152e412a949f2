// The remote playback transport: the speed steps and what each button sends.
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <QtTest>
#include <array>
#include <vector>

#include "shell/speed_remote_control.h"

namespace shell = tessaly::shell;

namespace {

using Request = std::array<std::uint32_t, 3>;  // group, code, value

struct FakeLink {
  std::vector<Request> sent;
  bool connected = true;
  int restarts = 0;
  std::vector<int> delays;
  std::vector<std::function<void()>> pending;

  shell::RemoteSpeedControl::Link Make() {
    shell::RemoteSpeedControl::Link link;
    link.send = [this](std::uint32_t g, std::uint32_t c, std::uint32_t v) {
      sent.push_back({g, c, v});
      return 36;
    };
    link.connected = [this] { return connected; };
    link.restartStream = [this] { ++restarts; };
    link.later = [this](int ms, std::function<void()> then) {
      delays.push_back(ms);
      pending.push_back(std::move(then));
    };
    return link;
  }
  void RunPending() {
    auto run = std::move(pending);
    pending.clear();
    for (auto& f : run) f();
  }
};

}  // namespace

class SpeedRemoteTest : public QObject {
  Q_OBJECT

 private slots:
  void StepsSendTheSpeedEvenAtTheEnds() {
    QWidget parent;
    FakeLink fake;
    shell::RemoteSpeedControl control(fake.Make(), &parent);
    QCOMPARE(control.Speed(), 5);
    QCOMPARE(control.IndicatorPicture(), 421);
    for (int i = 0; i < 6; ++i) control.Backward();
    std::vector<Request> expected;
    for (std::uint32_t v : {4u, 3u, 2u, 1u, 0u, 0u}) expected.push_back({1, 77, v});
    QCOMPARE(fake.sent, expected);
    QCOMPARE(control.IndicatorPicture(), 415);
    QVERIFY(control.Indicator()->text().isEmpty());

    fake.sent.clear();
    for (int i = 0; i < 10; ++i) control.Forward();
    QCOMPARE(fake.sent.back(), (Request{1, 77, 9}));
    QCOMPARE(fake.sent[8], (Request{1, 77, 9}));
    QCOMPARE(control.IndicatorPicture(), 420);
  }

  // The indicator shows a picture of its own for each of the ten steps, not a digit.
  void EachSpeedStepHasItsOwnPicture() {
    QWidget parent;
    FakeLink fake;
    shell::RemoteSpeedControl control(fake.Make(), &parent);
    for (int i = 0; i < 5; ++i) control.Backward();
    QCOMPARE(control.Speed(), 0);
    std::vector<QImage> pictures;
    for (int speed = 0; speed <= 9; ++speed) {
      QCOMPARE(control.Speed(), speed);
      const QPixmap shown = control.Indicator()->pixmap();
      QVERIFY(!shown.isNull());
      QVERIFY(control.Indicator()->text().isEmpty());
      const QImage image = shown.toImage();
      for (const QImage& earlier : pictures) QVERIFY(image != earlier);
      pictures.push_back(image);
      control.Forward();
    }
    QCOMPARE(control.Indicator()->toolTip(), QStringLiteral("Playback speed"));
  }

  void PlayResetsTheSpeedAndRestartsTheStreamHalfASecondLater() {
    QWidget parent;
    FakeLink fake;
    shell::RemoteSpeedControl control(fake.Make(), &parent);
    control.Forward();
    fake.sent.clear();
    control.Play();
    QCOMPARE(fake.sent, (std::vector<Request>{{1, 77, 5}}));
    QCOMPARE(control.Speed(), 5);
    QCOMPARE(fake.delays, (std::vector<int>{500}));
    QVERIFY(!control.RemotePlayback());
    QCOMPARE(fake.restarts, 0);
    fake.RunPending();
    QVERIFY(control.RemotePlayback());
    QCOMPARE(fake.restarts, 1);

    control.Backward();
    fake.sent.clear();
    control.Pause();
    QCOMPARE(fake.sent, (std::vector<Request>{{1, 9, 1}}));
    QVERIFY(!control.RemotePlayback());
    QCOMPARE(control.Speed(), 5);
  }

  void PlayAndPauseNeedAConnection() {
    QWidget parent;
    FakeLink fake;
    fake.connected = false;
    shell::RemoteSpeedControl control(fake.Make(), &parent);
    control.Forward();
    control.Play();
    control.Pause();
    QCOMPARE(fake.sent, (std::vector<Request>{{1, 77, 6}}));
    QVERIFY(fake.pending.empty());
    QCOMPARE(control.Speed(), 6);
    QCOMPARE(control.Button(QStringLiteral("remoteBackward"))->toolTip(),
             QStringLiteral("Backward"));
    QCOMPARE(control.Button(QStringLiteral("remoteForward"))->toolTip(), QStringLiteral("Forward"));
  }
};

QTEST_MAIN(SpeedRemoteTest)
#include "speed_remote_qtest.moc"
