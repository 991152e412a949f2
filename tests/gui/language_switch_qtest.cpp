// A change of language in the settings dialog: the window title (with the address it shows),
// the About box and the dialog's own texts follow at once, and the dialog stays where it is at
// the size it had.
#include <QComboBox>
#include <QLabel>
#include <QtTest>

#include "i18n/language_manager.h"
#include "i18n/locale_table.h"
#include "i18n/string_ids.h"
#include "shell/about_dlg.h"
#include "shell/dvr_client_app.h"
#include "shell/main_dlg.h"
#include "shell/settings_dlg.h"
#include "shell/ui_text.h"
#include "support/gui_fixture.h"

using tessaly::gui_test::GuiApp;
using tessaly::gui_test::StartApp;
namespace i18n = tessaly::i18n;
namespace shell = tessaly::shell;
namespace strings = tessaly::strings;

namespace {

constexpr std::uint16_t kChinese = 0x0804;
constexpr std::uint16_t kGerman = 0x0407;

std::unique_ptr<GuiApp> StartIn(std::uint16_t langId) {
  return StartApp({}, {1280, 1024}, QString(), 4,
                  QByteArrayLiteral("[Main]\nLanguageID=") + QByteArray::number(langId) + '\n');
}

// Picks the language in the shown dialog's list, as the operator does.
bool ChooseLanguage(shell::CSettingsDlg& dialog, std::uint16_t langId) {
  QComboBox* box = dialog.LanguageBox();
  const int position = box->findData(QVariant(langId));
  if (position < 0) return false;
  box->setCurrentIndex(position);
  emit box->activated(position);
  return true;
}

QString LabelText(QWidget& widget, const char* name) {
  auto* label = widget.findChild<QLabel*>(QString::fromLatin1(name));
  return label ? label->text() : QString();
}

}  // namespace

class LanguageSwitchTest : public QObject {
  Q_OBJECT

 private slots:
  void TitleAndAboutFollowTheLanguage() {
    auto gui = StartIn(kChinese);
    auto& w = gui->Window();
    const QString chineseTitle = shell::UiText(strings::kProductTitle);
    QVERIFY(chineseTitle != QStringLiteral("Tessaly Console"));
    QCOMPARE(w.windowTitle(), chineseTitle);
    {
      shell::CAboutDlg about(&w);
      QCOMPARE(LabelText(about, "versionLine"), shell::UiText(strings::kAboutVersion));
      QVERIFY(LabelText(about, "versionLine") != QStringLiteral("Tessaly Version 3.08.2"));
      QVERIFY(LabelText(about, "keyList").contains(shell::UiText(strings::kKeyLivePause)));
    }
    // A session's title keeps its address across the change.
    w.SetTitle(chineseTitle + QStringLiteral(" - 10.1.2.3"));

    shell::CSettingsDlg& dialog = w.Settings();
    dialog.show();
    QVERIFY(ChooseLanguage(dialog, i18n::kLangIdEnglish));
    QCOMPARE(w.windowTitle(), QStringLiteral("Tessaly Console - 10.1.2.3"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Tessaly Console Setting..."));
    shell::CAboutDlg about(&w);
    QCOMPARE(about.windowTitle(), QStringLiteral("About Tessaly"));
    QCOMPARE(LabelText(about, "versionLine"), QStringLiteral("Tessaly Version 3.08.2"));
    QCOMPARE(LabelText(about, "keysHeading"), QStringLiteral("Keys"));
    QVERIFY(LabelText(about, "keyList").contains(QStringLiteral("Ctrl+S")));
    dialog.reject();
  }

  void AboutListsEveryKey() {
    auto gui = StartIn(i18n::kLangIdEnglish);
    const QStringList lines = shell::CAboutDlg::KeyLines();
    for (const char* key :
         {"F11", "Esc", "1, 4, 6, 8, 9, 0", "Page Up", "Space", "Arrow keys", "Ctrl+S"}) {
      QVERIFY2(lines.join(QLatin1Char('\n')).contains(QLatin1String(key)), key);
    }
    for (const QString& line : lines) QVERIFY(!line.isEmpty());
  }

  void SettingsDialogKeepsItsGeometry() {
    auto gui = StartIn(i18n::kLangIdEnglish);
    shell::CSettingsDlg& dialog = gui->Window().Settings();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QRect placed(QPoint(60, 40), dialog.size().expandedTo(QSize(1000, 760)));
    dialog.setGeometry(placed);
    QTRY_COMPARE(dialog.geometry(), placed);
    for (const std::uint16_t langId : {kChinese, kGerman, i18n::kLangIdEnglish}) {
      QVERIFY(ChooseLanguage(dialog, langId));
      QCoreApplication::processEvents();
      QCOMPARE(dialog.geometry(), placed);
    }
    dialog.reject();
  }
};

QTEST_MAIN(LanguageSwitchTest)
#include "language_switch_qtest.moc"
