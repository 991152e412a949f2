// CSettingsDlg: the settings and connect dialog. Every connection starts here: it edits the
// profile's session list (address, ports, recording folder, channel count, AVI export values,
// language), takes the user and password for the logon, checks that the address resolves and
// writes everything to the profile. One instance lives with the main window and is reused.
//
// The host look-up runs on the dialog's own resolver (link::HostResolver) with a bounded wait;
// the dialog is disabled meanwhile and the GUI thread keeps serving events, so a dead name server
// cannot hang the window.  The answer comes back as a queued invocation with the dialog as its
// context; an answer after the limit, after Cancel or after the dialog is gone is dropped.
//
// Use from the main window (the connect toggle, and the command-line shortcut):
//   if (dlg.Exec() == 1) {                       // or: dlg.FillForCommandLine(...); dlg.Confirm()
//     glue.SetCredentials(user, password);       // from dlg.Result(); ActiveConfig is filled
//     dlg.ForgetPassword();
//     glue.Connect();
//   }
#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/host_resolver.h"
#include "config/active_config.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace tessaly::config {
class SessionList;
}
namespace tessaly::i18n {
class CLanguageManager;
}
namespace tessaly::video {
struct EncoderInfo;
}

namespace tessaly::shell {

class CIconButton;

// The dialog's questions and messages. The default shows message boxes; tests answer them.
class SettingsPrompt {
 public:
  virtual ~SettingsPrompt() = default;
  // A modal message with an OK button.
  virtual void Message(QWidget* parent, const QString& text) = 0;
  // A modal Yes/No question; true for Yes.
  virtual bool AskYesNo(QWidget* parent, const QString& text) = 0;
};
std::unique_ptr<SettingsPrompt> MakeMessageBoxPrompt();

// How long Connect waits for the address look-up before it counts as not resolvable.
inline constexpr int kDefaultLookupLimitMs = 5000;

// Longest user id and password, in characters: what fits the logon request's 8-byte fields.
inline constexpr int kMaxUserChars = 8;
inline constexpr int kMaxPasswordChars = 8;
inline constexpr int kMinFrameRate = 1;
inline constexpr int kMaxFrameRate = 30;

// What the connection needs beyond the active configuration, which Connect has filled.
struct ConnectRequest {
  std::string address;          // ActiveConfig ip: the text the session connects to
  std::string resolvedAddress;  // the dotted IPv4 text the look-up gave
  std::uint16_t cmdPort = config::kDefaultCmdPort;
  std::uint16_t avPort = config::kDefaultAvPort;
  std::string user;  // "admin" or "guest"
  bool userIsAdmin = false;
  // In memory for this connection only; never stored, logged or shown.
  std::string password;
  bool oneChannelTransfer = false;  // ActiveConfig OneCh after the guest rule
  bool connectionCheck = false;
};

// What the dialog needs from the main window.
struct SettingsHooks {
  // True while no DVR is connected: only then are the address, channel and AVI controls
  // enabled, and only then does Connect/Save change the channel count.
  std::function<bool()> isIdle;
  // The channel count changed while idle: place the split buttons and lay the panes out again.
  std::function<void(int channelCount)> channelCountChanged;
  // The language changed: apply the main window's skin again.
  std::function<void()> reapplySkin;
};

class CSettingsDlg : public QDialog {
  Q_OBJECT

 public:
  CSettingsDlg(config::ActiveConfig& config, config::SessionList& sessions,
               i18n::CLanguageManager& languages, SettingsHooks hooks, QWidget* parent = nullptr);
  ~CSettingsDlg() override;

  void SetPrompt(std::unique_ptr<SettingsPrompt> prompt);
  // What the look-up runs (link::LookUpIpv4 by default).  It runs on the dialog's resolver
  // thread, so it must not touch the dialog; it may block (the dialog stops waiting after the
  // look-up limit).  Set it while no look-up runs.
  void SetResolver(link::HostResolver::Lookup lookup);
  void SetLookupLimitMs(int limitMs) { lookupLimitMs_ = limitMs; }
  // The list of compressors shown (default: video::AviEncoders()).
  void SetEncoders(const std::vector<video::EncoderInfo>* encoders) { encoders_ = encoders; }
  // Non-native folder picker (for tests and desktops without a portal).
  void SetNativeFolderPicker(bool native) { nativePicker_ = native; }

  // Opens the dialog modally: 1 when Connect succeeded, 0 (QDialog::Rejected) otherwise.
  int Exec();
  // The connection's values after a successful Connect. The caller hands the password to the
  // session and then calls ForgetPassword().
  const ConnectRequest& Result() const { return result_; }
  void ForgetPassword();
  // libavcodec name of the chosen compressor; empty when the list had none.
  const std::string& ChosenEncoder() const { return chosenEncoder_; }

  // The command-line shortcut: loads the current session into the fields, then puts the given
  // values over them. Ports outside the pair list are kept as given.
  void FillForCommandLine(const QString& host, std::optional<std::uint16_t> avPort,
                          std::optional<std::uint16_t> cmdPort, const QString& user,
                          const QString& password);
  // Runs Connect on the filled fields without showing the dialog; waits for the look-up with
  // events served. 1 on success; 0 after a message.
  int Confirm();

  // The buttons' operations (also what the buttons do).
  void OnConnect();
  void OnSave();
  void OnRemoveSession();
  void OnBrowse();

  // Controls, for the main window's skin and for tests.
  QComboBox* AddressBox() const { return ipBox_; }
  QComboBox* UserBox() const { return userBox_; }
  QLineEdit* PasswordEdit() const { return password_; }
  QComboBox* PortPairBox() const { return portBox_; }
  QLineEdit* AvPortEdit() const { return avPortEdit_; }
  QLineEdit* CmdPortEdit() const { return cmdPortEdit_; }
  QRadioButton* SizeFullButton() const { return sizeFull_; }
  QRadioButton* SizeHalfButton() const { return sizeHalf_; }
  QRadioButton* NtscButton() const { return ntsc_; }
  QRadioButton* PalButton() const { return pal_; }
  QSpinBox* FrameRateBox() const { return frameRate_; }
  QCheckBox* OneChannelBox() const { return oneCh_; }
  QCheckBox* ConnCheckBox() const { return connCheck_; }
  QComboBox* MaxChannelBox() const { return maxChBox_; }
  QComboBox* NetworkModeBox() const { return networkBox_; }
  QLineEdit* RecPathEdit() const { return recPath_; }
  QListWidget* CompressorList() const { return codecList_; }
  QComboBox* LanguageBox() const { return languageBox_; }
  CIconButton* RemoveButton() const { return remove_; }
  CIconButton* BrowseButton() const { return browse_; }
  QPushButton* SaveButton() const { return save_; }
  QPushButton* ConnectButton() const { return connect_; }
  QPushButton* CancelButton() const { return cancel_; }
  bool LookupRunning() const { return lookupTicket_ != 0; }

 signals:
  // A Connect has ended: 1 success (a shown dialog then closes), 0 failure after its message
  // (a shown dialog stays open).
  void ConnectFinished(int result);

 public slots:
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void BuildControls();
  QString Text(int id) const;
  void AbandonLookup();
  void LockForLookup(bool locked);
  void SelectLanguageOfListQuietly();
  void Initialise();
  void Relabel();
  void RelabelInPlace();
  void OnShown();
  void ApplyEnabling();
  void FillAddressList();
  void FillCompressorList();
  void FillLanguageList();
  void LoadSessionToFields(int n);
  void ShowFields();
  bool CollectFields();
  // Connect and Save steps 1 to 7; false when the dialog must stay open (nothing more to do).
  bool StoreSession();
  void StartLookup();
  void FinishLookup(const link::ResolveResult& result);
  void EndConnect(int result);
  void OnSessionChosen(int position);
  void OnPortPairChosen(int position);
  void OnAvPortTyped(const QString& text);
  void OnCompressorChosen(int row);
  void OnLanguageChosen(int position);
  void SelectLanguageOfList();
  // Makes langId the language (the manager's Select) and the window direction its own.
  void SelectLanguage(std::uint16_t langId);

  config::ActiveConfig& config_;
  config::SessionList& sessions_;
  i18n::CLanguageManager& languages_;
  SettingsHooks hooks_;
  std::unique_ptr<SettingsPrompt> prompt_;
  // Joined with the dialog; the look-up function's own bound limits that wait.
  std::unique_ptr<link::HostResolver> resolver_;
  int lookupLimitMs_ = kDefaultLookupLimitMs;
  const std::vector<video::EncoderInfo>* encoders_ = nullptr;
  const std::vector<video::EncoderInfo>& Encoders() const;
  bool nativePicker_ = true;

  // Dialog fields, kept between openings.
  config::SessionRecord fields_;
  int sessionNumber_ = 0;
  std::string chosenEncoder_;
  ConnectRequest result_;
  bool confirming_ = false;   // Connect runs for Confirm(), without the dialog shown
  bool filling_ = false;      // controls are being set from the fields; ignore their signals
  bool fillTooLong_ = false;  // the command line's password does not fit the logon request

  link::HostResolver::Ticket lookupTicket_ = 0;  // the look-up Connect waits for, 0 none
  std::uint64_t lookupAttempt_ = 0;              // counts look-ups; names the one waited for
  QTimer lookupLimit_;                           // single shot: the look-up's limit

  QGroupBox* networkGroup_ = nullptr;
  QGroupBox* videoGroup_ = nullptr;
  QGroupBox* commonGroup_ = nullptr;
  QGroupBox* codecGroup_ = nullptr;
  QGroupBox* languageGroup_ = nullptr;
  QLabel* ipLabel_ = nullptr;
  QLabel* userLabel_ = nullptr;
  QLabel* passwordLabel_ = nullptr;
  QLabel* avPortLabel_ = nullptr;
  QLabel* cmdPortLabel_ = nullptr;
  QLabel* sizeLabel_ = nullptr;
  QLabel* sourceLabel_ = nullptr;
  QLabel* frameRateLabel_ = nullptr;
  QLabel* maxChLabel_ = nullptr;
  QLabel* networkLabel_ = nullptr;
  QLabel* recPathLabel_ = nullptr;
  QLabel* languageLabel_ = nullptr;
  QComboBox* ipBox_ = nullptr;
  CIconButton* remove_ = nullptr;
  QComboBox* userBox_ = nullptr;
  QLineEdit* password_ = nullptr;
  QComboBox* portBox_ = nullptr;
  QLineEdit* avPortEdit_ = nullptr;
  QLineEdit* cmdPortEdit_ = nullptr;
  QRadioButton* sizeFull_ = nullptr;
  QRadioButton* sizeHalf_ = nullptr;
  QRadioButton* ntsc_ = nullptr;
  QRadioButton* pal_ = nullptr;
  QSpinBox* frameRate_ = nullptr;
  QCheckBox* oneCh_ = nullptr;
  QCheckBox* connCheck_ = nullptr;
  QComboBox* maxChBox_ = nullptr;
  QComboBox* networkBox_ = nullptr;
  QLineEdit* recPath_ = nullptr;
  CIconButton* browse_ = nullptr;
  QListWidget* codecList_ = nullptr;
  QComboBox* languageBox_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* connect_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace tessaly::shell
