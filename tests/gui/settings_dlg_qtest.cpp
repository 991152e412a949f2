// The settings and connect dialog: what it writes to the profile, what it hands the connection,
// its enabling rule, the host look-up and its limits, the session list and the language list.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "config/profile_store.h"
#include "config/session_list.h"
#include "shell/controls/icon_button.h"
#include "i18n/language_manager.h"
#include "i18n/string_ids.h"
#include "shell/main_dlg.h"
#include "shell/session_glue.h"
#include "shell/settings_dlg.h"
#include "support/dvrsim_process.h"
#include "support/gui_fixture.h"
#include "support/live_window.h"
#include "video/avi/encoder_list.h"

namespace shell = tessaly::shell;
namespace config = tessaly::config;
namespace i18n = tessaly::i18n;
namespace video = tessaly::video;
namespace net = tessaly::link;
using tessaly::gui_test::ShowsVideo;

namespace {

// Answers the dialog's questions from a queue and records every text it was shown.
class RecordingPrompt final : public shell::SettingsPrompt {
 public:
  QStringList* shown = nullptr;
  std::deque<bool>* answers = nullptr;
  void Message(QWidget*, const QString& text) override { shown->append(text); }
  bool AskYesNo(QWidget*, const QString& text) override {
    shown->append(text);
    if (answers->empty()) return false;
    const bool yes = answers->front();
    answers->pop_front();
    return yes;
  }
};

// A resolver that can hold its answer back until the test releases it.
struct GatedResolver {
  std::mutex mutex;
  std::condition_variable released;
  bool open = true;
  std::atomic<int> calls{0};
  std::map<std::string, net::ResolveResult> answers;

  net::ResolveResult operator()(const std::string& host) {
    ++calls;
    std::unique_lock lock(mutex);
    released.wait(lock, [this] { return open; });
    const auto it = answers.find(host);
    return it != answers.end() ? it->second : net::ResolveResult{};
  }
  void Hold() {
    std::lock_guard lock(mutex);
    open = false;
  }
  void Release() {
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    released.notify_all();
  }
};

const std::vector<video::EncoderInfo> kFakeEncoders = {
    {"msvideo1", "Microsoft Video-1", 0x4356534D},
    {"mjpeg", "MJPEG (Motion JPEG)", 0x47504A4D},
    {"rawvideo", "raw video", 0},
};

// One dialog on a profile of its own in a temporary folder.
struct Fixture {
  QTemporaryDir dir;
  std::string profilePath;
  std::unique_ptr<config::ProfileStore> store;
  std::unique_ptr<config::SessionList> sessions;
  i18n::CLanguageManager languages{[] { return i18n::kLangIdEnglish; }};
  config::ActiveConfig active;
  QStringList shown;
  std::deque<bool> answers;
  bool idle = true;
  std::vector<int> relaidOut;
  int skins = 0;
  std::shared_ptr<GatedResolver> resolver = std::make_shared<GatedResolver>();
  std::unique_ptr<shell::CSettingsDlg> dlg;

  explicit Fixture(const QByteArray& profile = {}) {
    profilePath = dir.filePath(QStringLiteral("Tessaly.INI")).toStdString();
    if (!profile.isEmpty()) {
      QFile f(QString::fromStdString(profilePath));
      f.open(QIODevice::WriteOnly);
      f.write(profile);
    }
    store = std::make_unique<config::ProfileStore>(profilePath);
    sessions = std::make_unique<config::SessionList>(*store, dir.filePath("rec/").toStdString());
    languages.InitWithDirs(std::vector<std::string>{TESSALY_SOURCE_DIR "/i18n/lang"},
                           sessions->StoredLanguageId());
    config::LoadStartupConfig(*sessions, dir.filePath("Time.ini").toStdString(),
                              dir.path().toStdString(), active);

    shell::SettingsHooks hooks;
    hooks.isIdle = [this] { return idle; };
    hooks.channelCountChanged = [this](int count) { relaidOut.push_back(count); };
    hooks.reapplySkin = [this] { ++skins; };
    dlg = std::make_unique<shell::CSettingsDlg>(active, *sessions, languages, hooks);
    auto prompt = std::make_unique<RecordingPrompt>();
    prompt->shown = &shown;
    prompt->answers = &answers;
    dlg->SetPrompt(std::move(prompt));
    dlg->SetEncoders(&kFakeEncoders);
    dlg->SetNativeFolderPicker(false);
    auto gate = resolver;
    dlg->SetResolver([gate](const std::string& host) { return (*gate)(host); });
    resolver->answers["10.1.2.3"] = {net::ResolveStatus::kResolved, "10.1.2.3"};
    resolver->answers["dvr.example"] = {net::ResolveStatus::kResolved, "192.0.2.7"};
    resolver->answers["nameonly.example"] = {net::ResolveStatus::kNoAddress, {}};
  }
  ~Fixture() { resolver->Release(); }

  // Opens the dialog modally and runs `actions` once it is shown; the dialog is cancelled
  // afterwards unless the actions ended it. Returns Exec()'s result.
  int Run(const std::function<void()>& actions) {
    QTimer::singleShot(0, dlg.get(), [this, actions] {
      actions();
      // Wait out a look-up the actions started, then leave.
      QTRY_VERIFY_WITH_TIMEOUT(!dlg->LookupRunning(), 5000);
      if (dlg->isVisible()) dlg->reject();
    });
    return dlg->Exec();
  }

  // Fresh view of the file, as another reader would see it.
  int FileInt(const char* section, const char* key, int fallback = -1) {
    config::ProfileStore reader(profilePath);
    return reader.GetProfileInt(section, key, fallback);
  }
  std::string FileString(const char* section, const char* key) {
    config::ProfileStore reader(profilePath);
    return reader.GetProfileString(section, key, "<absent>");
  }
  QByteArray FileBytes() {
    QFile f(QString::fromStdString(profilePath));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};

QByteArray SessionsProfile(int count, int current = 0) {
  QByteArray text = "[Main]\nindex=" + QByteArray::number(current) +
                    "\ncount=" + QByteArray::number(count) + "\n";
  for (int i = 0; i < count; ++i) {
    text += "[INDEX_" + QByteArray::number(i) + "]\nindex=" + QByteArray::number(i) +
            "\nip=10.0.0." + QByteArray::number(i + 1) +
            "\navPort=" + QByteArray::number(5000 + 10 * i) +
            "\ncmdPort=" + QByteArray::number(5001 + 10 * i) +
            "\nConnectPorts=" + QByteArray::number(i) + "\nMaxCh=" + QByteArray::number(i % 5) +
            "\nAVI_fullsize=" + QByteArray::number(i % 2) +
            "\nAVI_fccsel=" + QByteArray::number(i % 3) +
            "\nAVI_codec=" + kFakeEncoders[static_cast<std::size_t>(i % 3)].name.c_str() + "\n";
  }
  return text;
}

}  // namespace

class SettingsDlgTest : public QObject {
  Q_OBJECT

 private slots:
  void CaptionLabelsAndFixedLists() {
    Fixture f;
    f.Run([&] {
      QCOMPARE(f.dlg->windowTitle(), QStringLiteral("Tessaly Console Setting..."));
      QCOMPARE(f.dlg->ConnectButton()->text(), QStringLiteral("Co&nnect"));
      QCOMPARE(f.dlg->OneChannelBox()->text(), QStringLiteral("Enable One Channel Transfer"));
      QCOMPARE(f.dlg->RemoveButton()->toolTip(), QStringLiteral("Remove this session information"));
      QCOMPARE(f.dlg->UserBox()->count(), 2);
      QCOMPARE(f.dlg->UserBox()->currentText(), QStringLiteral("admin"));
      QCOMPARE(f.dlg->PortPairBox()->count(), 20);
      QCOMPARE(f.dlg->PortPairBox()->itemText(19), QStringLiteral("5190"));
      QCOMPARE(f.dlg->MaxChannelBox()->itemText(4), QStringLiteral("16-CH"));
      QCOMPARE(f.dlg->CompressorList()->count(), 3);
      QVERIFY(!f.dlg->AvPortEdit()->isVisible());
      QVERIFY(f.dlg->PortPairBox()->isEditable());
      QVERIFY(!f.dlg->CmdPortEdit()->isReadOnly());
      QCOMPARE(f.dlg->PasswordEdit()->echoMode(), QLineEdit::Password);
      QCOMPARE(f.dlg->PasswordEdit()->maxLength(), 8);
      QCOMPARE(f.dlg->FrameRateBox()->minimum(), 1);
      QCOMPARE(f.dlg->FrameRateBox()->maximum(), 30);
    });
  }

  // Every caption comes from the language manager by its string id.
  void EveryLabelByItsStringId() {
    Fixture f;
    namespace ids = tessaly::strings;
    auto group = [&](const char* text) {
      for (QGroupBox* g : f.dlg->findChildren<QGroupBox*>()) {
        if (g->title() == QLatin1String(text)) return g->title();
      }
      return QString();
    };
    auto label = [&](const char* name) {
      auto* l = f.dlg->findChild<QLabel*>(QLatin1String(name));
      return l ? l->text() : QString();
    };
    f.Run([&] {
      const std::pair<QString, int> cases[] = {
          {f.dlg->windowTitle(), ids::kSettingTitle},
          {group("Network"), ids::kTabNetwork},
          {label("ipLabel"), ids::kLabelIpAddress},
          {f.dlg->RemoveButton()->toolTip(), ids::kTipRemoveSession},
          {label("userLabel"), ids::kLabelUserId},
          {label("passwordLabel"), ids::kLabelPassword},
          {label("avPortLabel"), ids::kLabelAvPort},
          {label("cmdPortLabel"), ids::kLabelCommandPort},
          {group("Video"), ids::kTabVideo},
          {label("sizeLabel"), ids::kLabelVideoSize},
          {f.dlg->SizeFullButton()->text(), ids::kVideoSizeFull},
          {f.dlg->SizeHalfButton()->text(), ids::kVideoSizeHalf},
          {label("sourceLabel"), ids::kLabelVideoSource},
          {label("frameRateLabel"), ids::kLabelFrameRate},
          {group("Common"), ids::kTabCommon},
          {f.dlg->OneChannelBox()->text(), ids::kEnableOneChannel},
          {f.dlg->ConnCheckBox()->text(), ids::kEnableConnectionCheck},
          {label("maxChLabel"), ids::kLabelMaxChannel},
          {label("networkModeLabel"), ids::kLabelNetworkMode},
          {label("recPathLabel"), ids::kLabelRecPath},
          {f.dlg->BrowseButton()->toolTip(), ids::kTipSelectRecPath},
          {group("AVI Codec"), ids::kTabAviCodec},
          {group("Language"), ids::kTabLanguage},
          {label("languageLabel"), ids::kLabelLanguage},
          {f.dlg->SaveButton()->text(), ids::kSaveButton},
          {f.dlg->ConnectButton()->text(), ids::kConnectButton},
          {f.dlg->CancelButton()->text(), ids::kCancelButton},
      };
      for (const auto& [shown, id] : cases) {
        QVERIFY2(!shown.isEmpty(), qPrintable(QString::number(id)));
        QCOMPARE(shown, QString::fromStdString(f.languages.LoadString(id)));
      }
      QCOMPARE(f.dlg->NtscButton()->text(), QStringLiteral("NTSC"));
      QCOMPARE(f.dlg->PalButton()->text(), QStringLiteral("PAL"));
      QVERIFY(!f.dlg->NetworkModeBox()->isVisible());
    });
  }

  // The icon buttons' hover background is the button face lifted by 0x1E per channel, held at
  // white instead of carrying into the neighbouring channel.
  void IconButtonHoverColour_data() {
    QTest::addColumn<QColor>("face");
    QTest::addColumn<QColor>("hover");
    QTest::newRow("grey") << QColor(0xD4, 0xD0, 0xC8) << QColor(0xF2, 0xEE, 0xE6);
    QTest::newRow("near white") << QColor(0xF0, 0xE8, 0xD0) << QColor(0xFF, 0xFF, 0xEE);
  }
  void IconButtonHoverColour() {
    QFETCH(QColor, face);
    QFETCH(QColor, hover);
    const QPalette saved = QApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::Button, face);
    QApplication::setPalette(palette);
    Fixture f;
    QApplication::setPalette(saved);
    QCOMPARE(f.dlg->RemoveButton()->StateColour(shell::CIconButton::kBackgroundActive), hover);
    QCOMPARE(f.dlg->BrowseButton()->StateColour(shell::CIconButton::kBackgroundActive), hover);
  }

  // Port pair i means AV 5000 + 10 i and command AV + 1, stored in the section and in "Main".
  void PortPairStoredInSectionAndMain_data() {
    QTest::addColumn<int>("pair");
    QTest::addColumn<int>("av");
    QTest::newRow("first") << 0 << 5000;
    QTest::newRow("third") << 3 << 5030;
    QTest::newRow("last") << 19 << 5190;
  }
  void PortPairStoredInSectionAndMain() {
    QFETCH(int, pair);
    QFETCH(int, av);
    Fixture f;
    const int result = f.Run([&] {
      f.dlg->AddressBox()->setEditText(QStringLiteral("10.1.2.3"));
      f.dlg->PortPairBox()->setCurrentIndex(pair);
      QCOMPARE(f.dlg->AvPortEdit()->text(), QString::number(av));
      QCOMPARE(f.dlg->CmdPortEdit()->text(), QString::number(av + 1));
      f.dlg->ConnectButton()->click();
    });
    QCOMPARE(result, 1);
    QCOMPARE(f.FileInt("INDEX_0", "avPort"), av);
    QCOMPARE(f.FileInt("INDEX_0", "cmdPort"), av + 1);
    QCOMPARE(f.FileInt("INDEX_0", "ConnectPorts"), pair);
    QCOMPARE(f.FileInt("Main", "ConnectPorts"), pair);
    QCOMPARE(f.FileInt("Main", "count"), 1);
    QCOMPARE(f.active.avPort, av);
    QCOMPARE(f.active.cmdPort, av + 1);
    QCOMPARE(f.dlg->Result().avPort, av);
    QCOMPARE(f.dlg->Result().cmdPort, av + 1);
  }

  // A session on ports outside the pair list shows its own ports, and Connect uses them.
  void StoredPortsOutsideThePairsAreShownAndUsed() {
    Fixture f(QByteArrayLiteral("[Main]\nindex=0\ncount=1\nConnectPorts=1\n[INDEX_0]\nindex=0\n"
                                "ip=10.1.2.3\navPort=6000\ncmdPort=7000\nConnectPorts=1\n"));
    const int result = f.Run([&] {
      QCOMPARE(f.dlg->PortPairBox()->currentText(), QStringLiteral("6000"));
      QCOMPARE(f.dlg->PortPairBox()->currentIndex(), -1);
      QCOMPARE(f.dlg->CmdPortEdit()->text(), QStringLiteral("7000"));
      f.dlg->ConnectButton()->click();
    });
    QCOMPARE(result, 1);
    QCOMPARE(f.dlg->Result().avPort, 6000);
    QCOMPARE(f.dlg->Result().cmdPort, 7000);
    QCOMPARE(f.FileInt("INDEX_0", "avPort"), 6000);
    QCOMPARE(f.FileInt("INDEX_0", "cmdPort"), 7000);
    // The list position stored before stays: the ports are none of its pairs.
    QCOMPARE(f.FileInt("INDEX_0", "ConnectPorts"), 1);
  }

  // Any port 1..65535 can be typed; the command port follows one above the AV port and can be
  // typed over; anything else is refused with the range and nothing is stored.
  void TypedPorts_data() {
    QTest::addColumn<QString>("av");
    QTest::addColumn<QString>("cmd");  // empty: as the AV port left it
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("usedAv");
    QTest::addColumn<int>("usedCmd");
    QTest::newRow("lowest") << "1" << "" << 1 << 1 << 2;
    QTest::newRow("between pairs") << "12345" << "" << 1 << 12345 << 12346;
    QTest::newRow("a pair typed") << "5030" << "" << 1 << 5030 << 5031;
    QTest::newRow("own command port") << "12345" << "80" << 1 << 12345 << 80;
    QTest::newRow("highest") << "65535" << "1" << 1 << 65535 << 1;
    QTest::newRow("zero") << "0" << "" << 0 << 0 << 0;
    QTest::newRow("too high") << "65536" << "" << 0 << 0 << 0;
    QTest::newRow("empty") << "" << "" << 0 << 0 << 0;
    QTest::newRow("command port zero") << "6000" << "0" << 0 << 0 << 0;
  }
  void TypedPorts() {
    QFETCH(QString, av);
    QFETCH(QString, cmd);
    QFETCH(int, result);
    QFETCH(int, usedAv);
    QFETCH(int, usedCmd);
    Fixture f;
    const int outcome = f.Run([&] {
      f.dlg->AddressBox()->setEditText(QStringLiteral("10.1.2.3"));
      f.dlg->PortPairBox()->setEditText(av);
      if (!cmd.isEmpty()) f.dlg->CmdPortEdit()->setText(cmd);
      f.dlg->ConnectButton()->click();
    });
    QCOMPARE(outcome, result);
    if (result == 1) {
      QCOMPARE(int(f.dlg->Result().avPort), usedAv);
      QCOMPARE(int(f.dlg->Result().cmdPort), usedCmd);
      QCOMPARE(f.FileInt("INDEX_0", "avPort"), usedAv);
      QCOMPARE(f.FileInt("INDEX_0", "cmdPort"), usedCmd);
      QVERIFY(f.shown.isEmpty());
    } else {
      QCOMPARE(f.shown, QStringList{QStringLiteral("Please enter an integer between 1 and 65535.")});
      QCOMPARE(f.FileInt("Main", "count", 0), 0);
    }
  }

  // Without an address there is nothing to connect to and no session to store.
  void EmptyAddressIsRefusedAndNotSaved_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QStringLiteral("   ");
  }
  void EmptyAddressIsRefusedAndNotSaved() {
    QFETCH(QString, address);
    Fixture f;
    const int result = f.Run([&] {
      f.dlg->AddressBox()->setEditText(address);
      f.dlg->SaveButton()->click();
      f.dlg->ConnectButton()->click();
      QVERIFY(f.dlg->isVisible());
    });
    QCOMPARE(result, 0);
    const QString refusal =
        QStringLiteral("Enter the DVR's address (an IPv4 address or a host name).");
    QCOMPARE(f.shown, (QStringList{refusal, refusal}));
    QCOMPARE(f.FileInt("Main", "count", 0), 0);
    QCOMPARE(f.FileString("INDEX_0", "ip"), std::string("<absent>"));
    QCOMPARE(f.resolver->calls.load(), 0);
  }

  // A guest never gets one-channel transfer for the connection; the profile keeps the box.
  void GuestTurnsOneChannelOffForTheConnectionOnly_data() {
    QTest::addColumn<int>("user");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<int>("active");
    QTest::newRow("admin ticked") << 0 << true << 1;
    QTest::newRow("guest ticked") << 1 << true << 0;
    QTest::newRow("guest clear") << 1 << false << 0;
    QTest::newRow("admin clear") << 0 << false << 0;
  }
  void GuestTurnsOneChannelOffForTheConnectionOnly() {
    QFETCH(int, user);
    QFETCH(bool, ticked);
    QFETCH(int, active);
    Fixture f;
    const int result = f.Run([&] {
      f.dlg->AddressBox()->setEditText(QStringLiteral("10.1.2.3"));
      f.dlg->UserBox()->setCurrentIndex(user);
      f.dlg->OneChannelBox()->setChecked(ticked);
      f.dlg->ConnectButton()->click();
    });
    QCOMPARE(result, 1);
    QCOMPARE(f.active.OneCh, active);
    QCOMPARE(f.dlg->Result().oneChannelTransfer, active == 1);
    QCOMPARE(f.dlg->Result().userIsAdmin, user == 0);
    QCOMPARE(f.FileInt("INDEX_0", "OneCh"), ticked ? 1 : 0);
    // The next opening shows the stored value again.
    f.Run([&] { QCOMPARE(f.dlg->OneChannelBox()->isChecked(), ticked); });
  }

  // While connected the address, channel and AVI controls are locked, and a changed Max
  // Channel is stored without touching the running connection's channel count.
  void ConnectedKeepsChannelCount() {
    Fixture f;
    f.idle = false;
    f.active.channelCount = 4;  // what the DVR announced
    f.Run([&] {
      for (QWidget* w : std::initializer_list<QWidget*>{
               f.dlg->AddressBox(), f.dlg->MaxChannelBox(), f.dlg->SizeFullButton(),
               f.dlg->SizeHalfButton(), f.dlg->CompressorList(), f.dlg->NtscButton(),
               f.dlg->PalButton(), f.dlg->FrameRateBox(), f.dlg->RemoveButton(),
               f.dlg->BrowseButton()}) {
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
      }
      for (QWidget* w : std::initializer_list<QWidget*>{
               f.dlg->UserBox(), f.dlg->PasswordEdit(), f.dlg->PortPairBox(),
               f.dlg->OneChannelBox(), f.dlg->ConnCheckBox(), f.dlg->RecPathEdit(),
               f.dlg->LanguageBox(), f.dlg->SaveButton(), f.dlg->ConnectButton()}) {
        QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
      }
      f.dlg->AddressBox()->setEditText(QStringLiteral("10.1.2.3"));
      f.dlg->MaxChannelBox()->setCurrentIndex(0);
      f.dlg->ConnectButton()->click();
    });
    QCOMPARE(f.active.channelCount, 4);
    QVERIFY(f.relaidOut.empty());
    QCOMPARE(f.FileInt("INDEX_0", "MaxCh"), 0);

    // Idle, the same change lays the window out for one channel.
    f.idle = true;
    f.Run([&] {
      QVERIFY(f.dlg->MaxChannelBox()->isEnabled());
      f.dlg->MaxChannelBox()->setCurrentIndex(0);
      f.dlg->SaveButton()->click();
    });
    QCOMPARE(f.active.channelCount, 1);
    QCOMPARE(f.relaidOut, std::vector<int>{1});
  }

  void StoredMaxChannelSelectsItsEntry_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("0") << 0 << "1-CH";
    QTest::newRow("3") << 3 << "9-CH";
    QTest::newRow("9 is beyond the list") << 9 << "16-CH";
  }
  void StoredMaxChannelSelectsItsEntry() {
    QFETCH(int, stored);
    QFETCH(QString, shown);
    Fixture f("[Main]\ncount=1\n[INDEX_0]\nip=10.1.2.3\nMaxCh=" + QByteArray::number(stored) +
              "\n");
    f.Run([&] { QCOMPARE(f.dlg->MaxChannelBox()->currentText(), shown); });
  }

  // A failed look-up keeps the dialog open, and the session is already in the profile.
  void FailedLookupKeepsDialogAndSavedSession_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown name") << "no-such-host.invalid"
                                  << "Can't nslookup hostname!";
    QTest::newRow("name without address") << "nameonly.example"
                                          << "Can't Get IP-Address.";
  }
  void FailedLookupKeepsDialogAndSavedSession() {
    QFETCH(QString, host);
    QFETCH(QString, message);
    Fixture f;
    bool stayedOpen = false;
    const int result = f.Run([&] {
      f.dlg->AddressBox()->setEditText(host);
      f.dlg->ConnectButton()->click();
      QTRY_VERIFY(!f.dlg->LookupRunning());
      stayedOpen = f.dlg->isVisible();
    });
    QVERIFY(stayedOpen);
    QCOMPARE(result, 0);
    QCOMPARE(f.shown, QStringList{message});
    QCOMPARE(QString::fromStdString(f.FileString("INDEX_0", "ip")), host);
    QCOMPARE(f.FileInt("Main", "count"), 1);
  }

  // A look-up that does not answer within the limit counts as unresolvable; meanwhile the
  // dialog is locked but the GUI thread keeps running, and Cancel still works.
  void SlowLookupIsBoundedByTheLimit() {
    Fixture f;
    f.dlg->SetLookupLimitMs(50);
    f.resolver->Hold();
    bool lockedWhileWaiting = false;
    const int result = f.Run([&] {
      f.dlg->AddressBox()->setEditText(QStringLiteral("10.1.2.3"));
      f.dlg->ConnectButton()->click();
      QVERIFY(f.dlg->LookupRunning());
      lockedWhileWaiting = !f.dlg->ConnectButton()->isEnabled() &&
                           !f.dlg->AddressBox()->isEnabled() && f.dlg->CancelButton()->isEnabled();
      QTRY_VERIFY(!f.dlg->LookupRunning());
      QCOMPARE(f.shown, QStringList{QStringLiteral("Can't nslookup hostname!")});
      QVERIFY(f.dlg->ConnectButton()->isEnabled());
      // A second try while the first look-up is still stuck starts another one.
      f.shown.clear();
      f.dlg->ConnectButton()->click();
      QVERIFY(f.dlg->LookupRunning());
      f.dlg->CancelButton()->click();
      QVERIFY(!f.dlg->LookupRunning());
    });
    QVERIFY(lockedWhileWaiting);
    QCOMPARE(result, 0);
    QVERIFY(f.shown.isEmpty());
    // A late answer after Cancel reaches nobody.
    f.resolver->Release();
    QTest::qWait(20);
    QVERIFY(f.shown.isEmpty());
  }

  // On success the address field takes the dotted address; the profile and the active
  // configuration keep the name as typed.
  void ResolvedNameGivesDottedAddress() {
    Fixture f;
    QString fieldAfter;
    QObject::connect(f.dlg.get(), &shell::CSettingsDlg::ConnectFinished, f.dlg.get(),
                     [&] { fieldAfter = f.dlg->AddressBox()->currentText(); });
    const int result = f.Run([&] {
      f.dlg->AddressBox()->setEditText(QStringLiteral("dvr.example"));
      f.dlg->ConnectButton()->click();
    });
    QCOMPARE(result, 1);
    QCOMPARE(fieldAfter, QStringLiteral("192.0.2.7"));
    QCOMPARE(f.dlg->Result().resolvedAddress, std::string("192.0.2.7"));
    QCOMPARE(f.dlg->Result().address, std::string("dvr.example"));
    QCOMPARE(f.active.ip, std::string("dvr.example"));
    QCOMPARE(f.FileString("INDEX_0", "ip"), std::string("dvr.example"));
    QCOMPARE(f.FileInt("Main", "index"), 0);
  }

  // The password is masked, empty at every showing and never written anywhere.
  void PasswordIsClearedAtEveryShowingAndNeverStored() {
    Fixture f;
    for (int round = 0; round < 2; ++round) {
      f.Run([&] {
        QVERIFY(f.dlg->PasswordEdit()->text().isEmpty());
        f.dlg->AddressBox()->setEditText(QStringLiteral("10.1.2.3"));
        QTest::keyClicks(f.dlg->PasswordEdit(), QStringLiteral("s3cretpw"));
        if (round == 0) {
          f.dlg->CancelButton()->click();
        } else {
          f.dlg->ConnectButton()->click();
        }
      });
    }
    QCOMPARE(f.dlg->Result().password, std::string("s3cretpw"));
    f.dlg->ForgetPassword();
    QVERIFY(f.dlg->Result().password.empty());
    QVERIFY(!f.FileBytes().isEmpty());
    QVERIFY(!f.FileBytes().contains("s3cretpw"));
    f.Run([&] { QVERIFY(f.dlg->PasswordEdit()->text().isEmpty()); });
  }

  void CancelWritesNothing() {
    Fixture f(SessionsProfile(2));
    const QByteArray before = f.FileBytes();
    const int result = f.Run([&] {
      f.dlg->AddressBox()->setEditText(QStringLiteral("10.9.9.9"));
      f.dlg->PortPairBox()->setCurrentIndex(5);
      f.dlg->CancelButton()->click();
    });
    QCOMPARE(result, 0);
    QCOMPARE(f.FileBytes(), before);
  }

  void FullListRefusesANewAddress() {
    Fixture f(SessionsProfile(25));
    const QByteArray before = f.FileBytes();
    bool stayedOpen = false;
    f.Run([&] {
      f.dlg->AddressBox()->setEditText(QStringLiteral("10.9.9.9"));
      f.dlg->ConnectButton()->click();
      stayedOpen = f.dlg->isVisible() && !f.dlg->LookupRunning();
    });
    QVERIFY(stayedOpen);
    QCOMPARE(f.shown, QStringList{QStringLiteral("Session List is full!")});
    QCOMPARE(f.FileBytes(), before);
    QCOMPARE(f.resolver->calls.load(), 0);

    // A known address still connects with a full list.
    f.shown.clear();
    f.resolver->answers["10.0.0.25"] = {net::ResolveStatus::kResolved, "10.0.0.25"};
    const int result = f.Run([&] {
      f.dlg->AddressBox()->setEditText(QStringLiteral("10.0.0.25"));
      f.dlg->ConnectButton()->click();
    });
    QCOMPARE(result, 1);
    QVERIFY(f.shown.isEmpty());
    QCOMPARE(f.FileInt("Main", "count"), 25);
    QCOMPARE(f.FileInt("Main", "index"), 24);
  }

  // Picking an entry loads that session into every control.
  void ChoosingASessionLoadsIt() {
    Fixture f(SessionsProfile(3));
    f.Run([&] {
      QCOMPARE(f.dlg->AddressBox()->count(), 3);
      f.dlg->AddressBox()->setCurrentIndex(2);
      emit f.dlg->AddressBox()->activated(2);
      QCOMPARE(f.dlg->AddressBox()->currentText(), QStringLiteral("10.0.0.3"));
      QCOMPARE(f.dlg->PortPairBox()->currentIndex(), 2);
      QCOMPARE(f.dlg->CmdPortEdit()->text(), QStringLiteral("5021"));
      QCOMPARE(f.dlg->MaxChannelBox()->currentIndex(), 2);
      QVERIFY(f.dlg->SizeHalfButton()->isChecked());
      QVERIFY(!f.dlg->SizeFullButton()->isChecked());
      QCOMPARE(f.dlg->CompressorList()->currentRow(), 2);
    });
  }

  void RemoveSessionAsksAndKeepsTheLastOne() {
    Fixture f(SessionsProfile(3));
    f.Run([&] {
      // No: nothing happens.
      f.answers = {false};
      f.dlg->RemoveButton()->click();
      QCOMPARE(f.dlg->AddressBox()->count(), 3);
      QCOMPARE(f.shown, QStringList{QStringLiteral("Are you delete this information ?")});
      // Yes on entry 0: the others move down and session 0 is loaded.
      f.answers = {true};
      f.dlg->AddressBox()->setCurrentIndex(0);
      f.dlg->RemoveButton()->click();
      QCOMPARE(f.dlg->AddressBox()->count(), 2);
      QCOMPARE(f.dlg->AddressBox()->itemText(0), QStringLiteral("10.0.0.2"));
      QCOMPARE(f.dlg->AddressBox()->currentText(), QStringLiteral("10.0.0.2"));
      f.answers = {true};
      f.dlg->RemoveButton()->click();
      QCOMPARE(f.dlg->AddressBox()->count(), 1);
      // The only session stays.
      f.answers = {true};
      f.dlg->RemoveButton()->click();
      QCOMPARE(f.dlg->AddressBox()->count(), 1);
      QCOMPARE(f.dlg->AddressBox()->itemText(0), QStringLiteral("10.0.0.3"));
    });
    QCOMPARE(f.FileInt("Main", "count"), 1);
    QCOMPARE(f.FileInt("Main", "index"), 0);
    QCOMPARE(f.active.index, 0);
  }

  // Without a choice in the list, Remove acts on the session the dialog shows.
  void RemoveActsOnTheShownSession() {
    Fixture f(SessionsProfile(3, 2));
    f.answers = {true};
    f.Run([&] {
      QCOMPARE(f.dlg->AddressBox()->currentIndex(), 2);
      QCOMPARE(f.dlg->AddressBox()->currentText(), QStringLiteral("10.0.0.3"));
      f.dlg->RemoveButton()->click();
    });
    QCOMPARE(f.FileInt("Main", "count"), 2);
    QCOMPARE(f.FileString("INDEX_0", "ip"), std::string("10.0.0.1"));
    QCOMPARE(f.FileString("INDEX_1", "ip"), std::string("10.0.0.2"));
  }

  // The compressor list is the installed encoder list; the choice is stored by identity (name
  // and FourCC) with its position, and the chosen encoder's name is kept for the export.
  void CompressorListAndChoice() {
    Fixture f;
    f.dlg->SetEncoders(nullptr);
    const std::vector<video::EncoderInfo>& installed = video::AviEncoders();
    const int mjpeg = video::FindEncoder(installed, "mjpeg");
    QVERIFY(mjpeg >= 0);
    f.Run([&] {
      QCOMPARE(f.dlg->CompressorList()->count(), static_cast<int>(installed.size()));
      const auto found =
          f.dlg->CompressorList()->findItems(QStringLiteral("Microsoft Video-1"), Qt::MatchExactly);
      QCOMPARE(found.size(), 1);
      // A fresh profile shows Video-1 chosen, wherever this build's list puts it.
      QCOMPARE(f.dlg->CompressorList()->currentRow(), f.dlg->CompressorList()->row(found.front()));
      f.dlg->AddressBox()->setEditText(QStringLiteral("10.1.2.3"));
      f.dlg->CompressorList()->setCurrentRow(mjpeg);
      f.dlg->ConnectButton()->click();
    });
    QCOMPARE(f.FileInt("INDEX_0", "AVI_fccsel"), mjpeg);
    QCOMPARE(f.FileString("INDEX_0", "AVI_codec"), std::string("mjpeg MJPG"));
    QCOMPARE(f.active.AVI_fccsel, mjpeg);
    QCOMPARE(f.active.AVI_codec, std::string("mjpeg MJPG"));
    QCOMPARE(f.dlg->ChosenEncoder(), std::string("mjpeg"));
  }

  // Whatever the profile holds, the dialog shows and stores one entry of this machine's list:
  // the one the stored identity names, else Microsoft Video-1 (a fresh profile, a missing key,
  // a position beyond the list or from another build, a compressor this build lacks).
  void CompressorChoiceFollowsTheStoredIdentity_data() {
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<QString>("encoder");
    QTest::newRow("fresh profile") << QByteArray() << "msvideo1";
    QTest::newRow("position 0, no text") << QByteArray("AVI_fccsel=0\n") << "msvideo1";
    QTest::newRow("beyond the list") << QByteArray("AVI_fccsel=900\n") << "msvideo1";
    QTest::newRow("unknown compressor")
        << QByteArray("AVI_fccsel=1\nAVI_codec=Stale Codec\n") << "msvideo1";
    QTest::newRow("identity, stale position")
        << QByteArray("AVI_fccsel=0\nAVI_codec=mjpeg MJPG\n") << "mjpeg";
    QTest::newRow("long name of an older profile")
        << QByteArray("AVI_fccsel=3\nAVI_codec=MJPEG (Motion JPEG)\n") << "mjpeg";
  }
  void CompressorChoiceFollowsTheStoredIdentity() {
    QFETCH(QByteArray, keys);
    QFETCH(QString, encoder);
    Fixture f("[Main]\ncount=1\n[INDEX_0]\nip=10.1.2.3\n" + keys);
    f.dlg->SetEncoders(nullptr);
    const std::vector<video::EncoderInfo>& installed = video::AviEncoders();
    const int expected = video::FindEncoder(installed, encoder.toStdString());
    QVERIFY(expected >= 0);
    int shown = -2;
    const int result = f.Run([&] {
      shown = f.dlg->CompressorList()->currentRow();
      f.dlg->ConnectButton()->click();
    });
    QCOMPARE(result, 1);
    QCOMPARE(shown, expected);
    const std::string identity =
        video::EncoderIdentity(installed[static_cast<std::size_t>(expected)]);
    QCOMPARE(f.FileInt("INDEX_0", "AVI_fccsel"), expected);
    QCOMPARE(f.FileString("INDEX_0", "AVI_codec"), identity);
    QCOMPARE(f.active.AVI_codec, identity);
    QCOMPARE(QString::fromStdString(f.dlg->ChosenEncoder()), encoder);
  }

  // Without any compressor nothing is chosen, and no choice of an earlier opening lingers.
  void NoCompressorsStoreNoChoice() {
    Fixture f;
    const std::vector<video::EncoderInfo> none;
    f.Run([&] {
      f.dlg->AddressBox()->setEditText(QStringLiteral("10.1.2.3"));
      f.dlg->CompressorList()->setCurrentRow(2);
      f.dlg->SaveButton()->click();
    });
    QCOMPARE(f.dlg->ChosenEncoder(), std::string("rawvideo"));
    f.dlg->SetEncoders(&none);
    QCOMPARE(f.Run([&] { f.dlg->ConnectButton()->click(); }), 1);
    QCOMPARE(f.FileInt("INDEX_0", "AVI_fccsel"), 0);
    QCOMPARE(f.FileString("INDEX_0", "AVI_codec"), std::string());
    QCOMPARE(f.dlg->ChosenEncoder(), std::string());
  }

  void VideoChoicesAreStored() {
    Fixture f;
    f.Run([&] {
      f.dlg->AddressBox()->setEditText(QStringLiteral("10.1.2.3"));
      f.dlg->SizeFullButton()->click();
      f.dlg->PalButton()->click();
      QVERIFY(!f.dlg->SizeHalfButton()->isChecked());
      QVERIFY(!f.dlg->NtscButton()->isChecked());
      f.dlg->FrameRateBox()->setValue(30);
      f.dlg->ConnCheckBox()->setChecked(true);
      f.dlg->SaveButton()->click();
      QVERIFY(f.dlg->isVisible());
    });
    QCOMPARE(f.FileInt("INDEX_0", "AVI_fullsize"), 1);
    QCOMPARE(f.FileInt("INDEX_0", "AVI_format"), 1);
    QCOMPARE(f.FileInt("INDEX_0", "AVI_frame"), 30);
    QCOMPARE(f.FileInt("INDEX_0", "ConnCheck"), 1);
    QCOMPARE(f.active.AVI_frame, 30);
    QCOMPARE(f.active.ConnCheck, 1);
    // Save neither resolves nor ends the dialog.
    QCOMPARE(f.resolver->calls.load(), 0);
  }

  // A frame rate outside 1..30 keeps the dialog open with the validation message and writes
  // nothing.
  void FrameRateOutsideRangeIsRefused_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("zero") << "0";
    QTest::newRow("31") << "31";
    QTest::newRow("empty") << "";
  }
  void FrameRateOutsideRangeIsRefused() {
    QFETCH(QString, typed);
    Fixture f;
    bool stayedOpen = false;
    f.Run([&] {
      f.dlg->AddressBox()->setEditText(QStringLiteral("10.1.2.3"));
      auto* edit = f.dlg->FrameRateBox()->findChild<QLineEdit*>();
      QVERIFY(edit);
      edit->setText(typed);
      f.dlg->ConnectButton()->click();
      stayedOpen = f.dlg->isVisible() && !f.dlg->LookupRunning();
    });
    QVERIFY(stayedOpen);
    QCOMPARE(f.shown, QStringList{QStringLiteral("Please enter an integer between 1 and 30.")});
    QVERIFY(f.FileBytes().isEmpty());
    QCOMPARE(f.resolver->calls.load(), 0);
  }

  // The password goes into the logon request's 8 bytes as its bytes are sent: 8 characters
  // pass only when they are 8 bytes; a longer one is refused, never cut, and nothing is written.
  void PasswordMustFitTheLogonRequest_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("8 ASCII") << "abcd1234" << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("7 characters, 8 bytes") << QString::fromUtf8("abcdef\xc3\xa9") << true;
    QTest::newRow("8 characters, 9 bytes") << QString::fromUtf8("abcdefg\xc3\xa9") << false;
  }
  void PasswordMustFitTheLogonRequest() {
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    Fixture f;
    const int result = f.Run([&] {
      f.dlg->AddressBox()->setEditText(QStringLiteral("10.1.2.3"));
      // As an input method or a paste would put it (key clicks are ASCII only).
      f.dlg->PasswordEdit()->setText(password);
      QCOMPARE(f.dlg->PasswordEdit()->text(), password);
      f.dlg->ConnectButton()->click();
    });
    QCOMPARE(result, accepted ? 1 : 0);
    if (accepted) {
      QCOMPARE(QString::fromStdString(f.dlg->Result().password), password);
      QVERIFY(f.shown.isEmpty());
    } else {
      QCOMPARE(f.shown, QStringList{QStringLiteral("Please enter no more than 8 characters.")});
      QVERIFY(f.FileBytes().isEmpty());
      QCOMPARE(f.resolver->calls.load(), 0);
    }

    // The command line's password is held to the same rule.
    f.shown.clear();
    f.dlg->FillForCommandLine(QStringLiteral("10.1.2.3"), {}, {}, {}, password);
    QCOMPARE(f.dlg->Confirm(), accepted ? 1 : 0);
    QCOMPARE(f.shown.isEmpty(), accepted);
  }

  void BrowseTakesThePickedFolderAsItIs() {
    Fixture f;
    QTemporaryDir target;
    f.Run([&] {
      QTimer::singleShot(0, [&] {
        auto* picker = f.dlg->findChild<QFileDialog*>();
        QVERIFY(picker);
        picker->setDirectory(target.path());
        picker->selectFile(target.path());
        QMetaObject::invokeMethod(picker, "accept");
      });
      f.dlg->BrowseButton()->click();
      QCOMPARE(f.dlg->RecPathEdit()->text(), target.path());
      f.dlg->AddressBox()->setEditText(QStringLiteral("10.1.2.3"));
      f.dlg->SaveButton()->click();
    });
    QCOMPARE(QString::fromStdString(f.FileString("INDEX_0", "RecPath")), target.path());
  }

  // Choosing a language relabels the dialog at once, stores the choice and asks for the skin.
  void LanguageChoiceRelabels() {
    Fixture f;
    f.Run([&] {
      QComboBox* box = f.dlg->LanguageBox();
      const int german = box->findData(QVariant(static_cast<std::uint16_t>(0x0407)));
      QVERIFY(german >= 0);
      QVERIFY(box->findData(QVariant(static_cast<std::uint16_t>(0x0409))) >= 0);
      box->setCurrentIndex(german);
      emit box->activated(german);
      QCOMPARE(f.dlg->windowTitle(), QString::fromUtf8("Tessaly Konsole – Einstellungen..."));
      QCOMPARE(f.languages.CurrentLanguage(), 0x0407);
      QCOMPARE(f.dlg->LanguageBox()->currentData().toUInt(), 0x0407u);
    });
    QCOMPARE(f.skins, 1);
    QCOMPARE(f.FileInt("Main", "LanguageID"), 0x0407);
    QVERIFY(f.FileInt("Main", "Language") >= 0);
    // The next showing keeps German.
    f.Run([&] {
      QCOMPARE(f.dlg->windowTitle(), QString::fromUtf8("Tessaly Konsole – Einstellungen..."));
    });
  }

  // The command-line shortcut fills the dialog and confirms it without showing it.
  void CommandLineFillAndConfirm() {
    Fixture f;
    f.dlg->FillForCommandLine(QStringLiteral("10.1.2.3"), 40000, 40001, QStringLiteral("guest"),
                              QStringLiteral("pw"));
    QCOMPARE(f.dlg->Confirm(), 1);
    QVERIFY(!f.dlg->isVisible());
    QCOMPARE(f.active.avPort, 40000);
    QCOMPARE(f.active.cmdPort, 40001);
    QCOMPARE(f.FileInt("INDEX_0", "avPort"), 40000);
    QCOMPARE(f.dlg->Result().user, std::string("guest"));
    QCOMPARE(f.dlg->Result().password, std::string("pw"));
    QVERIFY(f.dlg->PasswordEdit()->text().isEmpty());

    // A pair's ports select that pair; an unknown host fails with its message.
    f.dlg->FillForCommandLine(QStringLiteral("no-such-host.invalid"), 5030, std::nullopt, {}, {});
    QCOMPARE(f.dlg->PortPairBox()->currentIndex(), 3);
    QCOMPARE(f.dlg->Confirm(), 0);
    QCOMPARE(f.shown, QStringList{QStringLiteral("Can't nslookup hostname!")});
    QCOMPARE(f.FileInt("INDEX_1", "cmdPort"), 5031);

    // A password that does not fit the logon request is refused, not cut.
    f.shown.clear();
    const QByteArray before = f.FileBytes();
    f.dlg->FillForCommandLine(QStringLiteral("10.1.2.3"), {}, {}, {}, QStringLiteral("123456789"));
    QCOMPARE(f.dlg->Confirm(), 0);
    QCOMPARE(f.shown, QStringList{QStringLiteral("Please enter no more than 8 characters.")});
    QCOMPARE(f.FileBytes(), before);
  }

  // The operator's road: the main window's connect toggle opens the dialog on the stored
  // session, the operator types the password and presses Connect, the session logs on with it
  // and live pictures reach the panes.
  void ConnectToggleThroughTheDialogShowsLivePictures() {
    tessaly::testing::DvrSimOptions options;
    options.args = {"--channels", "4"};
    options.password = "pw4711";
    tessaly::testing::DvrSimProcess sim(options);
    QVERIFY2(sim.Started(), sim.StartError().c_str());
    auto gui = tessaly::gui_test::StartApp();
    QVERIFY(!gui->exitCode);
    shell::CMainDlg& w = gui->Window();

    // The simulator's ports lie off the pair list; a stored session carries them.
    config::SessionList& sessions = *gui->app->Sessions();
    config::SessionRecord record = sessions.ReadSession(0);
    record.ip = "127.0.0.1";
    record.avPort = sim.AvPort();
    record.cmdPort = sim.CmdPort();
    sessions.WriteSessionSection(0, record);
    sessions.Store().WriteProfileInt("Main", "count", 1);

    shell::CSettingsDlg& dlg = w.Settings();
    QStringList shown;
    std::deque<bool> answers;
    auto prompt = std::make_unique<RecordingPrompt>();
    prompt->shown = &shown;
    prompt->answers = &answers;
    dlg.SetPrompt(std::move(prompt));
    dlg.SetEncoders(&kFakeEncoders);

    bool sawDialog = false;
    QTimer::singleShot(0, &dlg, [&] {
      sawDialog = dlg.isVisible();
      QCOMPARE(dlg.AddressBox()->currentText(), QStringLiteral("127.0.0.1"));
      QTest::keyClicks(dlg.PasswordEdit(), QStringLiteral("pw4711"));
      dlg.ConnectButton()->click();
      QTRY_VERIFY_WITH_TIMEOUT(!dlg.LookupRunning(), 5000);
      if (dlg.isVisible()) dlg.reject();
    });
    QTest::mouseClick(w.ConnectButton(), Qt::LeftButton);
    QVERIFY(sawDialog);
    QVERIFY(shown.isEmpty());
    QCOMPARE(gui->app->Config().avPort, sim.AvPort());
    QCOMPARE(gui->app->Config().cmdPort, sim.CmdPort());
    QVERIFY(dlg.Result().password.empty());  // handed to the session and wiped

    QTRY_VERIFY_WITH_TIMEOUT(w.Glue().Session().LoggedOn(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(ShowsVideo(w, 0) && ShowsVideo(w, 3), 15000);
    QVERIFY(gui->messages.isEmpty());
  }

  // Legible in every language: no label, check box, radio button or push button is narrower
  // than its text needs, and the groups do not overlap. With TESSALY_SCREENSHOT_DIR set, the
  // dialog is saved there as settings-dialog.png (English) and settings-dialog-<tag>.png.
  void LegibleInEveryLanguage_data() {
    QTest::addColumn<int>("langId");
    QTest::addColumn<QString>("file");
    QTest::newRow("English") << 0x0409 << "settings-dialog.png";
    QTest::newRow("German") << 0x0407 << "settings-dialog-de.png";
    QTest::newRow("French") << 0x040C << "settings-dialog-fr.png";
    QTest::newRow("Chinese") << 0x0804 << "settings-dialog-zh.png";
    QTest::newRow("Arabic") << 0x3801 << "settings-dialog-ar.png";
  }
  void LegibleInEveryLanguage() {
    QFETCH(int, langId);
    QFETCH(QString, file);
    Fixture f(SessionsProfile(3, 1));
    f.dlg->SetEncoders(nullptr);
    f.Run([&] {
      QComboBox* box = f.dlg->LanguageBox();
      const int entry = box->findData(QVariant(static_cast<std::uint16_t>(langId)));
      QVERIFY(entry >= 0);
      box->setCurrentIndex(entry);
      emit box->activated(entry);
      QCOMPARE(f.languages.CurrentLanguage(), langId);
      // A folder as an operator would have it, not the test's temporary one.
      f.dlg->RecPathEdit()->setText(QStringLiteral("/srv/cctv/recordings/"));
      f.dlg->RecPathEdit()->setCursorPosition(0);
      f.dlg->adjustSize();
      QCoreApplication::processEvents();
      for (QWidget* w : f.dlg->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(f.dlg.get())) continue;
        const bool hasText = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w);
        if (hasText && !qobject_cast<shell::CIconButton*>(w)) {
          QVERIFY2(w->width() >= w->sizeHint().width(), qPrintable(w->objectName()));
        }
      }
      const QList<QGroupBox*> groups = f.dlg->findChildren<QGroupBox*>();
      for (QGroupBox* a : groups) {
        QVERIFY2(f.dlg->rect().contains(a->geometry()), qPrintable(a->title()));
        for (QGroupBox* b : groups) {
          if (a != b) QVERIFY2(!a->geometry().intersects(b->geometry()), qPrintable(a->title()));
        }
      }
      const QByteArray dir = qgetenv("TESSALY_SCREENSHOT_DIR");
      if (!dir.isEmpty()) {
        QVERIFY(f.dlg->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + file));
      }
    });
  }
};

QTEST_MAIN(SettingsDlgTest)
#include "settings_dlg_qtest.moc"
