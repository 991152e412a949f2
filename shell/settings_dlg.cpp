#include "shell/settings_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstring>

#include "config/session_list.h"
#include "shell/controls/icon_button.h"
#include "i18n/language_manager.h"
#include "i18n/string_ids.h"
#include "shell/ui_direction.h"
#include "video/avi/encoder_list.h"

namespace tessaly::shell {
namespace {

namespace ids = tessaly::strings;

// Control texts that are the same in every language.
constexpr const char* kUserAdmin = "admin";
constexpr const char* kUserGuest = "guest";
constexpr int kGuestPosition = 1;
constexpr const char* kMaxChannelTexts[] = {"1-CH", "4-CH", "8-CH", "9-CH", "16-CH"};
constexpr int kLastMaxChannel = 4;
constexpr const char* kNetworkModeTexts[] = {"Local", "LAN", "WAN"};

// The validation messages of the dialog's input checks; not in the numbered string table.
QString RangeMessage(int low, int high) {
  return QStringLiteral("Please enter an integer between %1 and %2.").arg(low).arg(high);
}
QString LengthMessage(int maxChars) {
  return QStringLiteral("Please enter no more than %1 characters.").arg(maxChars);
}

class MessageBoxPrompt final : public SettingsPrompt {
 public:
  void Message(QWidget* parent, const QString& text) override {
    QMessageBox::information(parent, parent ? parent->windowTitle() : QString(), text,
                             QMessageBox::Ok);
  }
  bool AskYesNo(QWidget* parent, const QString& text) override {
    return QMessageBox::question(parent, parent ? parent->windowTitle() : QString(), text,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  }
};

constexpr int kLowestPort = 1;
constexpr int kHighestPort = 0xFFFF;

// A port typed into a port box; nothing for a text that is not one.
std::optional<int> ParsePort(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  if (!ok || value < kLowestPort || value > kHighestPort) return std::nullopt;
  return value;
}

// The position of the port pair (av, cmd) in the pair list; -1 for ports outside it.
int PortPairPosition(int avPort, int cmdPort) {
  for (int i = 0; i < config::kPortPairCount; ++i) {
    const config::PortPair pair = config::PortPairAt(i);
    if (pair.avPort == avPort && pair.cmdPort == cmdPort) return i;
  }
  return -1;
}

}  // namespace

std::unique_ptr<SettingsPrompt> MakeMessageBoxPrompt() {
  return std::make_unique<MessageBoxPrompt>();
}

CSettingsDlg::CSettingsDlg(config::ActiveConfig& config, config::SessionList& sessions,
                           i18n::CLanguageManager& languages, SettingsHooks hooks, QWidget* parent)
    : QDialog(parent),
      config_(config),
      sessions_(sessions),
      languages_(languages),
      hooks_(std::move(hooks)),
      prompt_(MakeMessageBoxPrompt()),
      resolver_(std::make_unique<link::HostResolver>()) {
  setObjectName(QStringLiteral("settingsDialog"));
  setModal(true);
  lookupLimit_.setSingleShot(true);
  // Past the limit the name counts as not resolvable.
  connect(&lookupLimit_, &QTimer::timeout, this, [this] { FinishLookup(link::ResolveResult{}); });
  BuildControls();
  const QColor hover =
      CIconButton::DialogHoverColour(config_.osClass, palette().color(QPalette::Button));
  remove_->SetStateColour(CIconButton::kBackgroundActive, hover, false);
  browse_->SetStateColour(CIconButton::kBackgroundActive, hover, false);
  Relabel();
  // The compressor list is wanted at the first opening; build it in the background meanwhile.
  video::StartAviEncoderScan();
}

CSettingsDlg::~CSettingsDlg() {
  // No callback may be running or come later once the dialog starts going away.
  resolver_->Cancel(lookupTicket_);
  lookupTicket_ = 0;
}

void CSettingsDlg::SetResolver(link::HostResolver::Lookup lookup) {
  resolver_->Cancel(lookupTicket_);
  resolver_ = std::make_unique<link::HostResolver>(std::move(lookup));
}

void CSettingsDlg::SetPrompt(std::unique_ptr<SettingsPrompt> prompt) {
  prompt_ = prompt ? std::move(prompt) : MakeMessageBoxPrompt();
}

void CSettingsDlg::BuildControls() {
  auto label = [this](const char* name) {
    auto* l = new QLabel(this);
    l->setObjectName(QString::fromLatin1(name));
    return l;
  };

  // Network
  networkGroup_ = new QGroupBox(this);
  ipLabel_ = label("ipLabel");
  ipBox_ = new QComboBox(this);
  ipBox_->setObjectName(QStringLiteral("ipBox"));
  ipBox_->setEditable(true);
  // A typed address is not a list entry until it has been saved.
  ipBox_->setInsertPolicy(QComboBox::NoInsert);
  ipBox_->setMinimumWidth(180);
  remove_ = new CIconButton(this);
  remove_->setObjectName(QStringLiteral("removeSession"));
  remove_->SetIconPair(style()->standardIcon(QStyle::SP_TrashIcon), QIcon());
  remove_->setFixedSize(28, 28);
  userLabel_ = label("userLabel");
  userBox_ = new QComboBox(this);
  userBox_->setObjectName(QStringLiteral("userBox"));
  passwordLabel_ = label("passwordLabel");
  password_ = new QLineEdit(this);
  password_->setObjectName(QStringLiteral("password"));
  password_->setEchoMode(QLineEdit::Password);
  password_->setMaxLength(kMaxPasswordChars);
  avPortLabel_ = label("avPortLabel");
  portBox_ = new QComboBox(this);
  portBox_->setObjectName(QStringLiteral("portPairBox"));
  // The list offers the usual pairs; any port can be typed, for a DVR set up otherwise.
  portBox_->setEditable(true);
  portBox_->setInsertPolicy(QComboBox::NoInsert);
  portBox_->setValidator(new QIntValidator(kLowestPort, kHighestPort, portBox_));
  avPortEdit_ = new QLineEdit(this);
  avPortEdit_->setObjectName(QStringLiteral("avPort"));
  avPortEdit_->setVisible(false);
  avPortEdit_->setEnabled(false);
  cmdPortLabel_ = label("cmdPortLabel");
  cmdPortEdit_ = new QLineEdit(this);
  cmdPortEdit_->setObjectName(QStringLiteral("cmdPort"));
  cmdPortEdit_->setValidator(new QIntValidator(kLowestPort, kHighestPort, cmdPortEdit_));

  auto* net = new QGridLayout(networkGroup_);
  auto* ipRow = new QHBoxLayout;
  ipRow->addWidget(ipBox_, 1);
  ipRow->addWidget(remove_);
  net->addWidget(ipLabel_, 0, 0);
  net->addLayout(ipRow, 0, 1);
  net->addWidget(userLabel_, 1, 0);
  net->addWidget(userBox_, 1, 1);
  net->addWidget(passwordLabel_, 2, 0);
  net->addWidget(password_, 2, 1);
  net->addWidget(avPortLabel_, 3, 0);
  net->addWidget(portBox_, 3, 1);
  net->addWidget(cmdPortLabel_, 4, 0);
  net->addWidget(cmdPortEdit_, 4, 1);

  // Video
  videoGroup_ = new QGroupBox(this);
  sizeLabel_ = label("sizeLabel");
  sizeFull_ = new QRadioButton(this);
  sizeFull_->setObjectName(QStringLiteral("sizeFull"));
  sizeHalf_ = new QRadioButton(this);
  sizeHalf_->setObjectName(QStringLiteral("sizeHalf"));
  sourceLabel_ = label("sourceLabel");
  ntsc_ = new QRadioButton(QStringLiteral("NTSC"), this);
  ntsc_->setObjectName(QStringLiteral("ntsc"));
  pal_ = new QRadioButton(QStringLiteral("PAL"), this);
  pal_->setObjectName(QStringLiteral("pal"));
  // Each pair is exclusive by itself, apart from the other pair.
  auto* sizeGroup = new QButtonGroup(this);
  sizeGroup->addButton(sizeFull_);
  sizeGroup->addButton(sizeHalf_);
  auto* sourceGroup = new QButtonGroup(this);
  sourceGroup->addButton(ntsc_);
  sourceGroup->addButton(pal_);
  frameRateLabel_ = label("frameRateLabel");
  frameRate_ = new QSpinBox(this);
  frameRate_->setObjectName(QStringLiteral("frameRate"));
  frameRate_->setRange(kMinFrameRate, kMaxFrameRate);

  auto* vid = new QGridLayout(videoGroup_);
  vid->addWidget(sizeLabel_, 0, 0);
  vid->addWidget(sizeFull_, 0, 1);
  vid->addWidget(sizeHalf_, 0, 2);
  vid->addWidget(sourceLabel_, 1, 0);
  vid->addWidget(ntsc_, 1, 1);
  vid->addWidget(pal_, 1, 2);
  vid->addWidget(frameRateLabel_, 2, 0);
  vid->addWidget(frameRate_, 2, 1, 1, 2);

  // Common
  commonGroup_ = new QGroupBox(this);
  oneCh_ = new QCheckBox(this);
  oneCh_->setObjectName(QStringLiteral("oneChannel"));
  connCheck_ = new QCheckBox(this);
  connCheck_->setObjectName(QStringLiteral("connectionCheck"));
  maxChLabel_ = label("maxChLabel");
  maxChBox_ = new QComboBox(this);
  maxChBox_->setObjectName(QStringLiteral("maxChannelBox"));
  networkLabel_ = label("networkModeLabel");
  networkBox_ = new QComboBox(this);
  networkBox_->setObjectName(QStringLiteral("networkModeBox"));
  // Stored and reloaded only; nothing acts on it, so the operator does not see it.
  networkLabel_->setVisible(false);
  networkBox_->setVisible(false);
  recPathLabel_ = label("recPathLabel");
  recPath_ = new QLineEdit(this);
  recPath_->setObjectName(QStringLiteral("recPath"));
  browse_ = new CIconButton(this);
  browse_->setObjectName(QStringLiteral("browseRecPath"));
  browse_->SetIconPair(style()->standardIcon(QStyle::SP_DirOpenIcon), QIcon());
  browse_->setFixedSize(28, 28);

  auto* common = new QGridLayout(commonGroup_);
  common->addWidget(oneCh_, 0, 0, 1, 2);
  common->addWidget(connCheck_, 1, 0, 1, 2);
  common->addWidget(maxChLabel_, 2, 0);
  common->addWidget(maxChBox_, 2, 1);
  common->addWidget(networkLabel_, 3, 0);
  common->addWidget(networkBox_, 3, 1);
  common->addWidget(recPathLabel_, 4, 0, 1, 2);
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(recPath_, 1);
  pathRow->addWidget(browse_);
  common->addLayout(pathRow, 5, 0, 1, 2);

  // AVI codec
  codecGroup_ = new QGroupBox(this);
  codecList_ = new QListWidget(codecGroup_);
  codecList_->setObjectName(QStringLiteral("compressorList"));
  codecList_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Some encoders' long names are wider than the column; they end in "..." and show in full
  // as the entry's tool tip, instead of a scroll bar that hides the list's last line.
  codecList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  codecList_->setTextElideMode(Qt::ElideRight);
  codecList_->setMinimumWidth(240);
  auto* codec = new QVBoxLayout(codecGroup_);
  codec->addWidget(codecList_);

  // Language
  languageGroup_ = new QGroupBox(this);
  languageLabel_ = label("languageLabel");
  languageBox_ = new QComboBox(this);
  languageBox_->setObjectName(QStringLiteral("languageBox"));
  auto* lang = new QHBoxLayout(languageGroup_);
  lang->addWidget(languageLabel_);
  lang->addWidget(languageBox_, 1);

  save_ = new QPushButton(this);
  save_->setObjectName(QStringLiteral("save"));
  save_->setAutoDefault(false);
  connect_ = new QPushButton(this);
  connect_->setObjectName(QStringLiteral("connect"));
  connect_->setDefault(true);
  cancel_ = new QPushButton(this);
  cancel_->setObjectName(QStringLiteral("cancel"));
  cancel_->setAutoDefault(false);

  auto* left = new QVBoxLayout;
  left->addWidget(networkGroup_);
  left->addWidget(videoGroup_);
  left->addWidget(languageGroup_);
  left->addStretch(1);
  auto* right = new QVBoxLayout;
  right->addWidget(commonGroup_);
  right->addWidget(codecGroup_, 1);
  auto* columns = new QHBoxLayout;
  columns->addLayout(left, 1);
  columns->addLayout(right, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(save_);
  buttons->addWidget(connect_);
  buttons->addWidget(cancel_);
  auto* top = new QVBoxLayout(this);
  top->addLayout(columns, 1);
  top->addLayout(buttons);

  // Fixed list contents.
  userBox_->addItem(QString::fromLatin1(kUserAdmin));
  userBox_->addItem(QString::fromLatin1(kUserGuest));
  for (const std::string& text : config::PortPairLabels()) {
    portBox_->addItem(QString::fromStdString(text));
  }
  for (const char* text : kMaxChannelTexts) maxChBox_->addItem(QString::fromLatin1(text));
  for (const char* text : kNetworkModeTexts) networkBox_->addItem(QString::fromLatin1(text));

  connect(ipBox_, &QComboBox::activated, this, &CSettingsDlg::OnSessionChosen);
  connect(portBox_, &QComboBox::currentIndexChanged, this, &CSettingsDlg::OnPortPairChosen);
  connect(portBox_, &QComboBox::editTextChanged, this, &CSettingsDlg::OnAvPortTyped);
  connect(maxChBox_, &QComboBox::currentIndexChanged, this, [this](int position) {
    if (!filling_ && position >= 0) fields_.MaxCh = position;
  });
  connect(networkBox_, &QComboBox::currentIndexChanged, this, [this](int position) {
    if (!filling_ && position >= 0) fields_.NetworkMode = position;
  });
  connect(sizeFull_, &QRadioButton::toggled, this, [this](bool on) {
    if (!filling_ && on) fields_.AVI_fullsize = 1;
  });
  connect(sizeHalf_, &QRadioButton::toggled, this, [this](bool on) {
    if (!filling_ && on) fields_.AVI_fullsize = 0;
  });
  connect(ntsc_, &QRadioButton::toggled, this, [this](bool on) {
    if (!filling_ && on) fields_.AVI_format = 0;
  });
  connect(pal_, &QRadioButton::toggled, this, [this](bool on) {
    if (!filling_ && on) fields_.AVI_format = 1;
  });
  connect(codecList_, &QListWidget::currentRowChanged, this, &CSettingsDlg::OnCompressorChosen);
  connect(languageBox_, &QComboBox::activated, this, &CSettingsDlg::OnLanguageChosen);
  connect(remove_, &QAbstractButton::clicked, this, &CSettingsDlg::OnRemoveSession);
  connect(browse_, &QAbstractButton::clicked, this, &CSettingsDlg::OnBrowse);
  connect(save_, &QAbstractButton::clicked, this, &CSettingsDlg::OnSave);
  connect(connect_, &QAbstractButton::clicked, this, &CSettingsDlg::OnConnect);
  connect(cancel_, &QAbstractButton::clicked, this, &CSettingsDlg::reject);
}

QString CSettingsDlg::Text(int id) const {
  return QString::fromStdString(languages_.LoadString(id));
}

void CSettingsDlg::Relabel() {
  setWindowTitle(Text(ids::kSettingTitle));
  networkGroup_->setTitle(Text(ids::kTabNetwork));
  ipLabel_->setText(Text(ids::kLabelIpAddress));
  remove_->SetTip(Text(ids::kTipRemoveSession), true);
  userLabel_->setText(Text(ids::kLabelUserId));
  passwordLabel_->setText(Text(ids::kLabelPassword));
  avPortLabel_->setText(Text(ids::kLabelAvPort));
  cmdPortLabel_->setText(Text(ids::kLabelCommandPort));
  videoGroup_->setTitle(Text(ids::kTabVideo));
  sizeLabel_->setText(Text(ids::kLabelVideoSize));
  sizeFull_->setText(Text(ids::kVideoSizeFull));
  sizeHalf_->setText(Text(ids::kVideoSizeHalf));
  sourceLabel_->setText(Text(ids::kLabelVideoSource));
  frameRateLabel_->setText(Text(ids::kLabelFrameRate));
  commonGroup_->setTitle(Text(ids::kTabCommon));
  oneCh_->setText(Text(ids::kEnableOneChannel));
  connCheck_->setText(Text(ids::kEnableConnectionCheck));
  maxChLabel_->setText(Text(ids::kLabelMaxChannel));
  networkLabel_->setText(Text(ids::kLabelNetworkMode));
  recPathLabel_->setText(Text(ids::kLabelRecPath));
  browse_->SetTip(Text(ids::kTipSelectRecPath), true);
  codecGroup_->setTitle(Text(ids::kTabAviCodec));
  languageGroup_->setTitle(Text(ids::kTabLanguage));
  languageLabel_->setText(Text(ids::kLabelLanguage));
  save_->setText(Text(ids::kSaveButton));
  connect_->setText(Text(ids::kConnectButton));
  cancel_->setText(Text(ids::kCancelButton));
}

// New texts in a shown dialog: it stays where it is and keeps its size, growing only where a
// longer text would not fit.
void CSettingsDlg::RelabelInPlace() {
  const QRect before = geometry();
  Relabel();
  if (!isVisible()) return;
  if (QLayout* top = layout()) top->activate();
  setGeometry(QRect(before.topLeft(), before.size().expandedTo(minimumSizeHint())));
}

// The dialog's opening: lists, enabling, the current session and the language list.
void CSettingsDlg::Initialise() {
  FillCompressorList();
  filling_ = true;
  userBox_->setCurrentIndex(0);
  filling_ = false;
  ApplyEnabling();
  FillAddressList();
  LoadSessionToFields(config_.index);
  ShowFields();
  FillLanguageList();
}

void CSettingsDlg::ApplyEnabling() {
  const bool idle = !hooks_.isIdle || hooks_.isIdle();
  for (QWidget* w :
       std::initializer_list<QWidget*>{ipBox_, maxChBox_, sizeFull_, sizeHalf_, codecList_, ntsc_,
                                       pal_, frameRate_, remove_, browse_}) {
    w->setEnabled(idle);
  }
  avPortEdit_->setEnabled(false);
}

void CSettingsDlg::FillAddressList() {
  filling_ = true;
  ipBox_->clear();
  for (const std::string& ip : sessions_.ListSessions()) {
    ipBox_->addItem(QString::fromStdString(ip));
  }
  filling_ = false;
}

const std::vector<video::EncoderInfo>& CSettingsDlg::Encoders() const {
  return encoders_ ? *encoders_ : video::AviEncoders();
}

void CSettingsDlg::FillCompressorList() {
  const std::vector<video::EncoderInfo>& list = Encoders();
  filling_ = true;
  codecList_->clear();
  for (const video::EncoderInfo& info : list) {
    auto* item = new QListWidgetItem(QString::fromStdString(info.description), codecList_);
    item->setData(Qt::UserRole, QString::fromStdString(info.name));
    item->setToolTip(item->text());
  }
  filling_ = false;
}

void CSettingsDlg::FillLanguageList() {
  const std::vector<i18n::LanguageChoice> choices = languages_.LanguageChoices();
  filling_ = true;
  languageBox_->clear();
  for (const i18n::LanguageChoice& choice : choices) {
    languageBox_->addItem(QString::fromStdString(i18n::LanguageChoiceLabel(choice)),
                          QVariant(choice.langId));
  }
  if (!choices.empty()) {
    languageBox_->setCurrentIndex(
        i18n::CLanguageManager::SelectedChoice(choices, languages_.CurrentLanguage()));
  }
  filling_ = false;
}

void CSettingsDlg::LoadSessionToFields(int n) {
  fields_ = sessions_.ReadSession(n);
  sessionNumber_ = n;
  fields_.MaxCh = std::clamp(fields_.MaxCh, 0, kLastMaxChannel);
  fields_.AVI_fccsel = std::max(fields_.AVI_fccsel, 0);
}

// Puts the fields into the controls.
void CSettingsDlg::ShowFields() {
  filling_ = true;
  // The entry of the session shown is the selected one (what Remove acts on); then the text,
  // which may be a typed or resolved address.
  ipBox_->setCurrentIndex(sessionNumber_ >= 0 && sessionNumber_ < ipBox_->count() ? sessionNumber_
                                                                                  : -1);
  ipBox_->setEditText(QString::fromStdString(fields_.ip));
  // The ports the session uses, whether or not they are one of the list's pairs.
  portBox_->setCurrentIndex(PortPairPosition(fields_.avPort, fields_.cmdPort));
  portBox_->setEditText(QString::number(fields_.avPort));
  avPortEdit_->setText(QString::number(fields_.avPort));
  cmdPortEdit_->setText(QString::number(fields_.cmdPort));
  sizeFull_->setChecked(fields_.AVI_fullsize == 1);
  sizeHalf_->setChecked(fields_.AVI_fullsize != 1);
  ntsc_->setChecked(fields_.AVI_format != 1);
  pal_->setChecked(fields_.AVI_format == 1);
  frameRate_->setValue(fields_.AVI_frame);
  oneCh_->setChecked(fields_.OneCh != 0);
  connCheck_->setChecked(fields_.ConnCheck != 0);
  maxChBox_->setCurrentIndex(fields_.MaxCh);
  networkBox_->setCurrentIndex(
      fields_.NetworkMode >= 0 && fields_.NetworkMode < networkBox_->count() ? fields_.NetworkMode
                                                                             : 0);
  recPath_->setText(QString::fromStdString(fields_.RecPath));
  // The profile names its compressor by identity; its list position may be another build's.
  codecList_->setCurrentRow(video::ChosenEncoderIndex(Encoders(), fields_.AVI_codec));
  filling_ = false;
}

// Takes the controls into the fields and checks them. A failure is shown and keeps the dialog
// open.
bool CSettingsDlg::CollectFields() {
  // An address is what a session is known by; without one nothing is stored or connected.
  const QString host = ipBox_->currentText().trimmed();
  if (host.isEmpty()) {
    prompt_->Message(this, Text(ids::kEnterHost));
    ipBox_->setFocus();
    return false;
  }
  const std::optional<int> avPort = ParsePort(portBox_->currentText());
  const std::optional<int> cmdPort = ParsePort(cmdPortEdit_->text());
  if (!avPort || !cmdPort) {
    prompt_->Message(this, RangeMessage(kLowestPort, kHighestPort));
    if (avPort) {
      cmdPortEdit_->setFocus();
    } else {
      portBox_->setFocus();
    }
    return false;
  }
  const QString user = userBox_->currentText();
  const QString password = password_->text();
  if (user.size() > kMaxUserChars) {
    prompt_->Message(this, LengthMessage(kMaxUserChars));
    userBox_->setFocus();
    return false;
  }
  // The logon request carries the password's bytes as they are sent, at most 8 of them; a
  // password of 8 characters of which some take two bytes would be cut there and the logon
  // refused for a reason the operator cannot see, so it is refused here.
  if (password.size() > kMaxPasswordChars ||
      password.toStdString().size() > static_cast<std::size_t>(kMaxPasswordChars) || fillTooLong_) {
    prompt_->Message(this, LengthMessage(kMaxPasswordChars));
    password_->setFocus();
    return false;
  }
  bool numeric = false;
  const int frames = frameRate_->cleanText().trimmed().toInt(&numeric);
  if (!numeric || frames < kMinFrameRate || frames > kMaxFrameRate) {
    prompt_->Message(this, RangeMessage(kMinFrameRate, kMaxFrameRate));
    frameRate_->setFocus();
    return false;
  }
  fields_.ip = host.toStdString();
  fields_.avPort = *avPort;
  fields_.cmdPort = *cmdPort;
  fields_.RecPath = recPath_->text().toStdString();
  fields_.OneCh = oneCh_->isChecked() ? 1 : 0;
  fields_.ConnCheck = connCheck_->isChecked() ? 1 : 0;
  fields_.MaxCh = std::max(maxChBox_->currentIndex(), 0);
  fields_.NetworkMode = std::max(networkBox_->currentIndex(), 0);
  // Ports outside the list keep the list position stored before.
  if (const int pair = PortPairPosition(*avPort, *cmdPort); pair >= 0) fields_.ConnectPorts = pair;
  fields_.AVI_frame = frames;
  // The position and the identity always name the same entry: with nothing chosen that is the
  // default (what an export would use), and without any compressor the text is empty.
  const std::vector<video::EncoderInfo>& list = Encoders();
  int row = codecList_->currentRow();
  if (row < 0 || static_cast<std::size_t>(row) >= list.size()) {
    row = video::ChosenEncoderIndex(list, {});
  }
  fields_.AVI_fccsel = std::max(row, 0);
  fields_.AVI_codec =
      row >= 0 ? video::EncoderIdentity(list[static_cast<std::size_t>(row)]) : std::string();
  return true;
}

bool CSettingsDlg::StoreSession() {
  if (!CollectFields()) return false;
  const int n = sessions_.SaveSession(fields_, config_);
  if (n < 0) {
    // A refused session leaves the profile as it was.
    prompt_->Message(this, Text(ids::kSessionListFull));
    return false;
  }
  sessionNumber_ = n;
  // The language list position goes into memory as it is; the profile keeps the language.
  config_.Language = std::max(languageBox_->currentIndex(), 0);
  sessions_.Store().WriteProfileInt(config::kMainSection, "LanguageID",
                                    languages_.CurrentLanguage());

  config_.ip = fields_.ip;
  config_.cmdPort = static_cast<std::uint16_t>(fields_.cmdPort);
  config_.avPort = static_cast<std::uint16_t>(fields_.avPort);
  config_.RecPath = fields_.RecPath;
  config_.OneCh = fields_.OneCh;
  config_.ConnCheck = fields_.ConnCheck;
  config_.AVI_frame = fields_.AVI_frame;
  config_.AVI_fullsize = fields_.AVI_fullsize;
  config_.AVI_codec = fields_.AVI_codec;
  config_.AVI_format = fields_.AVI_format;
  config_.NetworkMode = fields_.NetworkMode;
  // A running connection keeps the channel count the DVR announced.
  if (!hooks_.isIdle || hooks_.isIdle()) {
    config_.MaxCh = fields_.MaxCh;
    config_.channelCount = config::ChannelCountForMaxCh(config_.MaxCh);
    if (hooks_.channelCountChanged) hooks_.channelCountChanged(config_.channelCount);
  }

  config_.AVI_fccsel = fields_.AVI_fccsel;
  // The encoder of that entry; none (not the one of an earlier opening) when the list is empty.
  const std::vector<video::EncoderInfo>& list = Encoders();
  const auto pos = static_cast<std::size_t>(config_.AVI_fccsel);
  chosenEncoder_ = pos < list.size() ? list[pos].name : std::string();
  return true;
}

void CSettingsDlg::OnConnect() {
  if (LookupRunning()) return;
  ForgetPassword();
  result_ = ConnectRequest{};
  if (!StoreSession()) {
    EndConnect(0);
    return;
  }
  StartLookup();
}

void CSettingsDlg::StartLookup() {
  LockForLookup(true);
  // The callback runs on the resolver's thread and only posts the answer; the attempt number
  // tells the answer of this look-up from that of an abandoned one.
  const std::uint64_t attempt = ++lookupAttempt_;
  lookupTicket_ =
      resolver_->ResolveAsync(fields_.ip, [this, attempt](const link::ResolveResult& result) {
        QMetaObject::invokeMethod(
            this,
            [this, attempt, result] {
              if (attempt == lookupAttempt_ && LookupRunning()) FinishLookup(result);
            },
            Qt::QueuedConnection);
      });
  if (!LookupRunning()) {
    FinishLookup(link::ResolveResult{});
    return;
  }
  lookupLimit_.start(std::max(lookupLimitMs_, 0));
}

void CSettingsDlg::AbandonLookup() {
  lookupLimit_.stop();
  resolver_->Cancel(lookupTicket_);
  lookupTicket_ = 0;
  LockForLookup(false);
  ApplyEnabling();
}

// While the look-up runs only Cancel (and Escape) act; nothing may change what is being
// connected.
void CSettingsDlg::LockForLookup(bool locked) {
  for (QWidget* w : std::initializer_list<QWidget*>{networkGroup_, videoGroup_, commonGroup_,
                                                    codecGroup_, languageGroup_, save_, connect_}) {
    w->setEnabled(!locked);
  }
}

void CSettingsDlg::FinishLookup(const link::ResolveResult& result) {
  AbandonLookup();
  if (!result.Resolved()) {
    // The session is already in the profile; the dialog stays open for a correction.
    prompt_->Message(
        this, Text(result.status == link::ResolveStatus::kNoAddress ? ids::kCannotGetAddress
                                                                    : ids::kCannotResolveHost));
    EndConnect(0);
    return;
  }
  fields_.ip = result.address;
  filling_ = true;
  ipBox_->setEditText(QString::fromStdString(result.address));
  filling_ = false;

  // The session just written becomes the active one (for an address picked from the list and
  // left unchanged this is that entry).
  sessions_.LoadSessionToActive(sessionNumber_, config_);
  sessions_.Store().WriteProfileInt(config::kMainSection, "index", sessionNumber_);
  config_.index = sessionNumber_;
  // A guest never gets one-channel transfer; the profile keeps the check box.
  if (userBox_->currentIndex() == kGuestPosition) config_.OneCh = 0;

  result_.address = config_.ip;
  result_.resolvedAddress = result.address;
  result_.cmdPort = config_.cmdPort;
  result_.avPort = config_.avPort;
  result_.user = userBox_->currentText().toStdString();
  result_.userIsAdmin = result_.user == kUserAdmin;
  result_.password = password_->text().toStdString();
  result_.oneChannelTransfer = config_.OneCh != 0;
  result_.connectionCheck = config_.ConnCheck != 0;
  EndConnect(1);
}

void CSettingsDlg::EndConnect(int result) {
  if (confirming_) {
    password_->clear();
    fillTooLong_ = false;
  }
  emit ConnectFinished(result);
  if (!confirming_ && result == 1) done(1);
}

void CSettingsDlg::ForgetPassword() {
  std::fill(result_.password.begin(), result_.password.end(), '\0');
  result_.password.clear();
}

void CSettingsDlg::OnSave() {
  if (LookupRunning()) return;
  if (!StoreSession()) return;
  SelectLanguageOfList();
  RelabelInPlace();
  LoadSessionToFields(config_.index);
  ShowFields();
}

void CSettingsDlg::SelectLanguage(std::uint16_t langId) {
  languages_.Select(langId);
  // Arabic and Hebrew mirror every window, this one included, from now on.
  ApplyUiDirection(languages_);
}

void CSettingsDlg::SelectLanguageOfList() {
  const QVariant entry = languageBox_->currentData();
  if (!entry.isValid()) return;
  const auto langId = static_cast<std::uint16_t>(entry.toUInt());
  SelectLanguage(langId);
  sessions_.Store().WriteProfileInt(config::kMainSection, "LanguageID", langId);
}

void CSettingsDlg::OnRemoveSession() {
  if (!prompt_->AskYesNo(this, Text(ids::kConfirmRemoveSession))) return;
  const int selected = ipBox_->currentIndex();
  const int k = selected >= 0 ? selected : sessionNumber_;
  if (sessions_.RemoveSession(k) != 1) return;
  config_.count = sessions_.Count();
  // The profile's current session is now 0; the active configuration follows it.
  config_.index = 0;
  FillAddressList();
  LoadSessionToFields(0);
  ShowFields();
}

void CSettingsDlg::OnBrowse() {
  QFileDialog::Options options = QFileDialog::ShowDirsOnly;
  if (!nativePicker_) options |= QFileDialog::DontUseNativeDialog;
  const QString chosen =
      QFileDialog::getExistingDirectory(this, QString(), recPath_->text(), options);
  if (chosen.isEmpty()) return;
  // Taken exactly as the picker returns it.
  fields_.RecPath = chosen.toStdString();
  recPath_->setText(chosen);
}

void CSettingsDlg::OnSessionChosen(int position) {
  if (filling_ || position < 0) return;
  LoadSessionToFields(position);
  ShowFields();
}

void CSettingsDlg::OnPortPairChosen(int position) {
  if (filling_ || position < 0) return;
  const config::PortPair pair = config::PortPairAt(position);
  fields_.ConnectPorts = position;
  fields_.avPort = pair.avPort;
  fields_.cmdPort = pair.cmdPort;
  avPortEdit_->setText(QString::number(pair.avPort));
  cmdPortEdit_->setText(QString::number(pair.cmdPort));
}

// A typed AV port (also the text of a pair chosen from the list): the command port follows one
// above it, as in every pair, and can be typed over.
void CSettingsDlg::OnAvPortTyped(const QString& text) {
  if (filling_) return;
  const std::optional<int> port = ParsePort(text);
  if (!port) return;
  fields_.avPort = *port;
  avPortEdit_->setText(QString::number(*port));
  if (*port < kHighestPort) {
    fields_.cmdPort = *port + 1;
    cmdPortEdit_->setText(QString::number(fields_.cmdPort));
  }
}

void CSettingsDlg::OnCompressorChosen(int row) {
  const std::vector<video::EncoderInfo>& list = Encoders();
  if (filling_ || row < 0 || static_cast<std::size_t>(row) >= list.size()) return;
  fields_.AVI_codec = video::EncoderIdentity(list[static_cast<std::size_t>(row)]);
}

void CSettingsDlg::OnLanguageChosen(int position) {
  if (filling_ || position < 0) return;
  const auto langId = static_cast<std::uint16_t>(languageBox_->itemData(position).toUInt());
  sessions_.WriteLanguageChoice(position, langId, config_);
  SelectLanguage(langId);
  RelabelInPlace();
  LoadSessionToFields(config_.index);
  ShowFields();
  FillLanguageList();
  if (hooks_.reapplySkin) hooks_.reapplySkin();
}

void CSettingsDlg::OnShown() {
  languages_.Scan(true);
  SelectLanguageOfListQuietly();
  Relabel();
  LoadSessionToFields(config_.index);
  ShowFields();
  FillLanguageList();
  password_->clear();
}

void CSettingsDlg::SelectLanguageOfListQuietly() {
  const QVariant entry = languageBox_->currentData();
  if (entry.isValid()) SelectLanguage(static_cast<std::uint16_t>(entry.toUInt()));
}

void CSettingsDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  OnShown();
}

void CSettingsDlg::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  OnShown();
}

void CSettingsDlg::done(int result) {
  // Leaving stops waiting for a look-up; its late answer is dropped.
  if (LookupRunning()) AbandonLookup();
  QDialog::done(result);
}

int CSettingsDlg::Exec() {
  confirming_ = false;
  Initialise();
  return exec() == 1 ? 1 : 0;
}

void CSettingsDlg::FillForCommandLine(const QString& host, std::optional<std::uint16_t> avPort,
                                      std::optional<std::uint16_t> cmdPort, const QString& user,
                                      const QString& password) {
  Initialise();
  fields_.ip = host.toStdString();
  // A port pair keeps the command port one above the AV port.
  if (avPort) {
    fields_.avPort = *avPort;
    fields_.cmdPort = cmdPort ? *cmdPort : *avPort + 1;
  } else if (cmdPort && *cmdPort > 1) {
    fields_.cmdPort = *cmdPort;
    fields_.avPort = *cmdPort - 1;
  }
  if (const int pair = PortPairPosition(fields_.avPort, fields_.cmdPort); pair >= 0) {
    fields_.ConnectPorts = pair;
  }
  ShowFields();
  // Only the exact user id "admin" is the administrator; any other id logs on as a guest.
  userBox_->setCurrentIndex(user.isEmpty() || user == QLatin1String(kUserAdmin) ? 0
                                                                                : kGuestPosition);
  // The edit would cut a longer password silently; Connect refuses it instead.
  fillTooLong_ = password.toStdString().size() > static_cast<std::size_t>(kMaxPasswordChars);
  password_->setText(fillTooLong_ ? QString() : password);
}

int CSettingsDlg::Confirm() {
  confirming_ = true;
  int outcome = 0;
  bool ended = false;
  QEventLoop loop;
  const QMetaObject::Connection finished =
      connect(this, &CSettingsDlg::ConnectFinished, &loop, [&](int result) {
        outcome = result;
        ended = true;
        loop.quit();
      });
  OnConnect();
  // The look-up is bounded by its limit, so this loop is too.
  if (!ended) loop.exec();
  disconnect(finished);
  confirming_ = false;
  return outcome;
}

}  // namespace tessaly::shell
