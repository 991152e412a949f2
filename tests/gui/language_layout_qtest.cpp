// Every shipped language in the main window and the settings dialog at the minimum window size:
// no label, button, group title or list text is narrower than its text, no tooltip is wider
// than the smallest screen, no character lacks a glyph, and Arabic and Hebrew lay the windows
// out right to left while the video panes keep their order.
//
// With TESSALY_SCREENSHOT_DIR set, the live window in Arabic (and in Japanese where its module
// is shipped) is saved there as main-window-<tag>.png.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>
#include <QTextLayout>
#include <QToolTip>
#include <QtTest>

#include "shell/controls/icon_button.h"
#include "shell/dvr_client_app.h"
#include "i18n/english_table.h"
#include "i18n/language_manager.h"
#include "i18n/language_module.h"
#include "i18n/locale_table.h"
#include "shell/main_dlg.h"
#include "shell/settings_dlg.h"
#include "support/dvrsim_process.h"
#include "support/gui_fixture.h"
#include "support/live_window.h"

using tessaly::gui_test::GuiApp;
using tessaly::gui_test::StartApp;
namespace i18n = tessaly::i18n;
namespace shell = tessaly::shell;

namespace {

constexpr QSize kMinimumWindow(800, 600);

QString ModulePath(std::string_view tag) {
  return QStringLiteral(TESSALY_BIN_DIR "/Lang/") + QString::fromUtf8(tag.data(), tag.size()) +
         QStringLiteral(".lang");
}

// English and every language whose module the build ships, in table order.
QList<i18n::LocaleRow> ShippedLanguages() {
  QList<i18n::LocaleRow> rows;
  for (const i18n::LocaleRow& row : i18n::LocaleRows()) {
    if (row.langId == i18n::kLangIdEnglish || QFile::exists(ModulePath(row.tag))) rows << row;
  }
  return rows;
}

std::unique_ptr<GuiApp> StartIn(std::uint16_t langId) {
  return StartApp({}, {1280, 1024}, QString(), 4,
                  QByteArrayLiteral("[Main]\nLanguageID=") + QByteArray::number(langId) + '\n');
}

QString Describe(const QWidget& w, const QString& text, int needed, int has) {
  return QStringLiteral("%1 \"%2\": needs %3 px, has %4")
      .arg(w.objectName().isEmpty() ? QString::fromLatin1(w.metaObject()->className())
                                    : w.objectName(),
           text)
      .arg(needed)
      .arg(has);
}

int TextWidth(const QWidget& w, const QString& text) {
  return w.fontMetrics().size(Qt::TextShowMnemonic | Qt::TextSingleLine, text).width();
}

// The problems of one widget's own text; empty when it fits.
QStringList ClippedText(QWidget& w) {
  QStringList problems;
  QStyle* style = w.style();
  auto check = [&](const QString& text, int needed, int has) {
    if (needed > has) problems << Describe(w, text, needed, has);
  };
  if (auto* label = qobject_cast<QLabel*>(&w)) {
    const QString text = label->text();
    if (text.isEmpty() || Qt::mightBeRichText(text)) return problems;
    const int inset = 2 * label->margin() + std::max(label->indent(), 0);
    const QRect room = label->contentsRect();
    if (label->wordWrap()) {
      check(text, label->heightForWidth(label->width()), label->height());
    } else {
      check(text, TextWidth(w, text), room.width() - inset);
    }
  } else if (auto* button = qobject_cast<QAbstractButton*>(&w)) {
    // Icon buttons show a picture; their words are the tooltip, checked below.
    if (qobject_cast<shell::CIconButton*>(&w) || button->text().isEmpty()) return problems;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<QCheckBox*>(&w)) contents = QStyle::SE_CheckBoxContents;
    if (qobject_cast<QRadioButton*>(&w)) contents = QStyle::SE_RadioButtonContents;
    int needed = TextWidth(w, button->text());
    if (!button->icon().isNull()) needed += button->iconSize().width() + 4;
    check(button->text(), needed, style->subElementRect(contents, &option, button).width());
  } else if (auto* group = qobject_cast<QGroupBox*>(&w)) {
    if (group->title().isEmpty()) return problems;
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.textAlignment = group->alignment();
    const QRect title =
        style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    // The style sizes the title's rectangle to the text; it must lie within the box.
    check(group->title(), TextWidth(w, group->title()), title.width());
    if (!group->rect().contains(title)) {
      problems << Describe(w, group->title(), title.width(), group->width());
    }
  } else if (auto* box = qobject_cast<QComboBox*>(&w)) {
    if (box->isEditable() || box->currentText().isEmpty()) return problems;
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.currentText = box->currentText();
    option.editable = false;
    option.frame = box->hasFrame();
    const QRect field =
        style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    check(box->currentText(), box->fontMetrics().horizontalAdvance(box->currentText()),
          field.width());
  }
  return problems;
}

// A tooltip is one line: it must fit on the smallest screen the program runs on.
QStringList TooWideTooltip(const QWidget& w) {
  if (w.toolTip().isEmpty() || Qt::mightBeRichText(w.toolTip())) return {};
  const int needed = QFontMetrics(QToolTip::font()).horizontalAdvance(w.toolTip()) + 16;
  if (needed <= kMinimumWindow.width()) return {};
  return {Describe(w, w.toolTip(), needed, kMinimumWindow.width())};
}

// Every text of top and of its children shown with it (child windows are separate), and the
// tooltips of all of them, also of the controls that other views show.
QStringList ClippedTexts(QWidget& top) {
  QStringList problems = ClippedText(top) + TooWideTooltip(top);
  for (QWidget* w : top.findChildren<QWidget*>()) {
    if (w->isWindow()) continue;
    problems << TooWideTooltip(*w);
    if (w->isVisibleTo(&top)) problems << ClippedText(*w);
  }
  return problems;
}

// Characters the fonts cannot show (a box on the screen): glyph 0 after font fallback.
QString MissingGlyphs(const QString& text) {
  QTextLayout layout(text, QGuiApplication::font());
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  for (const QGlyphRun& run : layout.glyphRuns()) {
    for (quint32 glyph : run.glyphIndexes()) {
      if (glyph == 0) return text;
    }
  }
  return QString();
}

}  // namespace

class LanguageLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // The three modules that came first are always shipped; the others join as they land.
    QVERIFY(ShippedLanguages().size() >= 4);
  }

  void cleanup() { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }

  void TextsFitAtTheMinimumSize_data() {
    QTest::addColumn<int>("langId");
    for (const i18n::LocaleRow& row : ShippedLanguages()) {
      QTest::newRow(std::string(row.tag).c_str()) << static_cast<int>(row.langId);
    }
  }
  void TextsFitAtTheMinimumSize() {
    QFETCH(int, langId);
    auto gui = StartIn(static_cast<std::uint16_t>(langId));
    QVERIFY(!gui->exitCode);
    QCOMPARE(gui->app->Language().ActiveLanguage(), langId);
    auto& window = gui->Window();
    window.resize(kMinimumWindow);
    QCOMPARE(window.size(), kMinimumWindow);
    QCoreApplication::processEvents();
    QStringList problems = ClippedTexts(window);

    shell::CSettingsDlg& dialog = window.Settings();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCoreApplication::processEvents();
    // The dialog fits the smallest screen the window is made for.
    QVERIFY2(dialog.width() <= kMinimumWindow.width() && dialog.height() <= kMinimumWindow.height(),
             qPrintable(QStringLiteral("%1 x %2").arg(dialog.width()).arg(dialog.height())));
    problems << ClippedTexts(dialog);
    dialog.hide();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
  }

  // Every character of every module has a glyph in the fonts the build's packages install.
  void EveryTextHasGlyphs() {
    if (QFontDatabase::families().isEmpty()) QSKIP("no fonts on this machine");
    QStringList missing;
    for (const i18n::LocaleRow& row : ShippedLanguages()) {
      if (row.langId == i18n::kLangIdEnglish) continue;
      const auto module = i18n::LanguageModule::Open(ModulePath(row.tag).toStdString());
      QVERIFY2(module.has_value(), row.tag.data());
      for (const i18n::StringEntry& e : i18n::EnglishTable()) {
        const std::string_view text = module->String(e.id);
        const QString box = MissingGlyphs(QString::fromUtf8(text.data(), text.size()));
        if (!box.isEmpty())
          missing << QStringLiteral("%1 %2: %3").arg(row.tag.data()).arg(e.id).arg(box);
      }
      const QString own = MissingGlyphs(QString::fromUtf8(row.endonym.data(), row.endonym.size()));
      if (!own.isEmpty()) missing << QStringLiteral("%1 own name: %2").arg(row.tag.data(), own);
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
  }

  void DirectionFollowsTheLanguage_data() {
    QTest::addColumn<int>("langId");
    QTest::addColumn<bool>("rightToLeft");
    QTest::newRow("Arabic") << 0x3801 << true;
    QTest::newRow("Hebrew") << 0x040D << true;
    QTest::newRow("English") << 0x0409 << false;
    QTest::newRow("German") << 0x0407 << false;
  }
  void DirectionFollowsTheLanguage() {
    QFETCH(int, langId);
    QFETCH(bool, rightToLeft);
    auto gui = StartIn(static_cast<std::uint16_t>(langId));
    QCOMPARE(gui->app->Language().ActiveLanguage(), langId);
    auto& window = gui->Window();
    const Qt::LayoutDirection expected = rightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
    QCOMPARE(window.layoutDirection(), expected);
    QCOMPARE(window.Settings().layoutDirection(), expected);

    // The control column is on the reading side's far end: right of the video area left to
    // right, left of it right to left.
    const QRect firstPane = window.Pane(0)->geometry();
    const QRect connect = window.ConnectButton()->geometry();
    if (rightToLeft) {
      QVERIFY(connect.right() < firstPane.left());
    } else {
      QVERIFY(connect.left() > window.Pane(3)->geometry().right());
    }
    // The panes keep their order and their left-to-right captions: pane 1 top left.
    for (int i = 0; i + 1 < 4; ++i) {
      QVERIFY(window.Pane(i)->geometry().left() < window.Pane(i + 1)->geometry().left());
      QCOMPARE(window.Pane(i)->layoutDirection(), Qt::LeftToRight);
    }
    // The dialog's own layouts turn: the language label stands on the reading side of its list.
    shell::CSettingsDlg& dialog = window.Settings();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("languageLabel"));
    QVERIFY(label != nullptr);
    const int labelX = label->mapTo(&dialog, QPoint(0, 0)).x();
    const int listX = dialog.LanguageBox()->mapTo(&dialog, QPoint(0, 0)).x();
    QCOMPARE(labelX > listX, rightToLeft);
    dialog.hide();
    // The file player's transport runs left to right in every language.
    auto* transport = window.findChild<QWidget*>(QStringLiteral("filePlayGroup"));
    QVERIFY(transport != nullptr);
    QCOMPARE(transport->layoutDirection(), Qt::LeftToRight);
  }

  // Choosing Arabic in the settings dialog turns the running window, and English turns it back.
  void ChoosingALanguageTurnsTheRunningWindow() {
    auto gui = StartIn(i18n::kLangIdEnglish);
    auto& window = gui->Window();
    shell::CSettingsDlg& dialog = window.Settings();
    const int videoRight = window.Pane(3)->geometry().right();
    auto choose = [&](std::uint16_t langId) {
      QComboBox* box = dialog.LanguageBox();
      const int entry = box->findData(QVariant(langId));
      QVERIFY(entry >= 0);
      box->setCurrentIndex(entry);
      emit box->activated(entry);
    };
    dialog.show();
    choose(0x3801);
    QCOMPARE(gui->app->Language().ActiveLanguage(), 0x3801);
    QTRY_COMPARE(window.layoutDirection(), Qt::RightToLeft);
    QCOMPARE(dialog.layoutDirection(), Qt::RightToLeft);
    QTRY_VERIFY(window.ConnectButton()->geometry().right() < window.Pane(0)->geometry().left());
    // The language list names Arabic in Arabic now; English keeps its own name beside it.
    const int english = dialog.LanguageBox()->findData(QVariant(i18n::kLangIdEnglish));
    QVERIFY(dialog.LanguageBox()->itemText(english).endsWith(QStringLiteral("English")));
    QVERIFY(dialog.LanguageBox()->itemText(english) != QStringLiteral("English"));
    choose(i18n::kLangIdEnglish);
    QTRY_COMPARE(window.layoutDirection(), Qt::LeftToRight);
    QTRY_COMPARE(window.Pane(3)->geometry().right(), videoRight);
    QVERIFY(window.ConnectButton()->geometry().left() > videoRight);
    dialog.hide();
  }

  // The README's pictures of the live window in a right-to-left and in a CJK language.
  void Screenshots() {
    const QByteArray dir = qgetenv("TESSALY_SCREENSHOT_DIR");
    if (dir.isEmpty()) QSKIP("TESSALY_SCREENSHOT_DIR is not set");
    for (const i18n::LocaleRow& row : ShippedLanguages()) {
      if (row.tag != "ar_AE" && row.tag != "jp_JP") continue;
      tessaly::testing::DvrSimProcess sim(std::vector<std::string>{"--channels", "16"});
      QVERIFY2(sim.Started(), sim.StartError().c_str());
      auto gui = StartIn(row.langId);
      auto& window = gui->Window();
      QCOMPARE(window.ConnectWith(
                   QStringLiteral("127.0.0.1"), static_cast<std::uint16_t>(sim.AvPort()),
                   static_cast<std::uint16_t>(sim.CmdPort()), QStringLiteral("admin"), QString()),
               1);
      QTRY_VERIFY_WITH_TIMEOUT(tessaly::gui_test::AllPanesShowVideo(window, 16), 20000);
      QCoreApplication::processEvents();
      const QString file = QString::fromLocal8Bit(dir) + QStringLiteral("/main-window-") +
                           QString::fromLatin1(row.tag.substr(0, 2).data(), 2) +
                           QStringLiteral(".png");
      QVERIFY(window.grab().save(file));
    }
  }
};

QTEST_MAIN(LanguageLayoutTest)
#include "language_layout_qtest.moc"
