// The skinned controls: the icon button's edges in each state, its default-button frame, the
// tooltip width and the dialog colour rule; the indicators' labels, tooltips and icons in every
// language.
#include <QApplication>
#include <QFontMetrics>
#include <QToolTip>
#include <QtTest>

#include "shell/controls/icon_button.h"
#include "shell/controls/led_button.h"
#include "i18n/language_manager.h"
#include "shell/main_dlg.h"
#include "support/gui_fixture.h"

namespace shell = tessaly::shell;

namespace {

const QColor kLight{0xf0, 0x10, 0x10};
const QColor kMidlight{0x10, 0xf0, 0x10};
const QColor kDark{0x10, 0x10, 0xf0};
const QColor kShadow{0xf0, 0xf0, 0x10};
const QColor kFace{0x40, 0x40, 0x40};

// A 40 x 30 button with edge colours that tell each line apart.
struct Fixture {
  shell::CIconButton button;
  Fixture(bool flat, bool border) {
    QPalette pal = button.palette();
    pal.setColor(QPalette::Light, kLight);
    pal.setColor(QPalette::Midlight, kMidlight);
    pal.setColor(QPalette::Dark, kDark);
    pal.setColor(QPalette::Shadow, kShadow);
    button.setPalette(pal);
    button.SetFlatStyle(flat);
    button.SetBorderVisible(border);
    for (int slot = 0; slot < 4; slot += 2) button.SetStateColour(slot, kFace, false);
    button.resize(40, 30);
  }
  QImage Draw() { return button.grab().toImage(); }
};

QColor At(const QImage& image, int x, int y) {
  return image.pixelColor(x < 0 ? image.width() + x : x, y < 0 ? image.height() + y : y);
}

}  // namespace

class SkinnedControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void EdgesFollowTheStyleAndTheState() {
    struct Case {
      const char* name;
      bool flat;
      bool border;
      bool pressed;
      bool isDefault;
      // Expected pixels: outer top-left, outer bottom-right, one pixel further in on each.
      QColor topLeft, bottomRight, innerTopLeft, innerBottomRight;
    };
    const Case cases[] = {
        // Flat buttons show an edge only while hovered or pressed, and only with a border.
        {"flat idle", true, true, false, false, kFace, kFace, kFace, kFace},
        {"flat pressed, border", true, true, true, false, kDark, kLight, kFace, kFace},
        {"flat pressed, no border", true, false, true, false, kFace, kFace, kFace, kFace},
        // The classic raised two-pixel edge, and the shadow frame while pressed.
        {"raised", false, false, false, false, kLight, kShadow, kMidlight, kDark},
        {"raised pressed", false, false, true, false, kDark, kDark, kFace, kFace},
        // The default button's black frame goes round the raised edge.
        {"default", false, false, false, true, Qt::black, Qt::black, kLight, kShadow},
    };
    for (const Case& c : cases) {
      Fixture f(c.flat, c.border);
      f.button.SetDefault(c.isDefault);
      f.button.setDown(c.pressed);
      const QImage image = f.Draw();
      QCOMPARE(At(image, 0, 0), c.topLeft);
      QCOMPARE(At(image, -1, -1), c.bottomRight);
      QCOMPARE(At(image, 1, 1), c.innerTopLeft);
      QCOMPARE(At(image, -2, -2), c.innerBottomRight);
      // The middle keeps the background colour.
      QCOMPARE(At(image, 20, 15), kFace);
      qInfo("%s", c.name);
    }
  }

  // A disabled button's icon is drawn in the disabled look: fainter than the enabled one.
  void ADisabledButtonFadesItsIcon() {
    Fixture f(true, false);
    QPixmap white(24, 24);
    white.fill(Qt::white);
    f.button.SetIconPair(QIcon(white), QIcon(white));
    const auto lightness = [](const QImage& image) {
      long sum = 0;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) sum += image.pixelColor(x, y).lightness();
      }
      return sum;
    };
    const long enabled = lightness(f.Draw());
    f.button.setEnabled(false);
    const long disabled = lightness(f.Draw());
    QVERIFY2(disabled < enabled, qPrintable(QStringLiteral("%1 %2").arg(disabled).arg(enabled)));
  }

  void TooltipsAreAtMostFourHundredPixelsWide() {
    const QString shortTip = QStringLiteral("Play");
    QCOMPARE(shell::CIconButton::WrapTip(shortTip, QToolTip::font()), shortTip);
    QString longTip;
    for (int i = 0; i < 40; ++i) longTip += QStringLiteral("recording ");
    longTip += QString(120, QLatin1Char('x'));  // one word longer than a line
    shell::CIconButton button;
    button.SetTip(longTip, true);
    const QStringList lines = button.toolTip().split(QLatin1Char('\n'));
    QVERIFY(lines.size() > 2);
    const QFontMetrics metrics(QToolTip::font());
    for (const QString& line : lines) {
      QVERIFY2(metrics.horizontalAdvance(line) <= shell::CIconButton::kMaxTipWidth,
               qPrintable(line));
    }
    // Nothing is lost but the spaces where lines were broken.
    QCOMPARE(lines.join(QString()).remove(QLatin1Char(' ')),
             QString(longTip).remove(QLatin1Char(' ')));
    button.SetTip(shortTip, false);
    QVERIFY(button.toolTip().isEmpty());
  }

  void IndicatorsKeepTheirIconsAndTooltipsInEveryLanguage() {
    auto gui = tessaly::gui_test::StartApp();
    auto& w = gui->Window();
    struct Case {
      std::uint16_t langId;
      const char* local;  // the "Local" indicator's label
      const char* dvrTip;
    };
    const Case cases[] = {
        {0x0407, "Lokal", "Der DVR zeichnet auf"},
        {0x040C, "Local", "Le DVR enregistre"},
        {0x0804, "本地", "DVR 正在录像"},
        {0x0409, "Local", "The DVR is recording"},
    };
    for (const Case& c : cases) {
      gui->app->Language().Select(c.langId);
      w.RefreshTooltips();
      QCOMPARE(w.Led(shell::Indicator::kLocal)->Text(), QString::fromUtf8(c.local));
      QCOMPARE(w.Led(shell::Indicator::kDvr)->toolTip(), QString::fromUtf8(c.dvrTip));
      for (auto led : {shell::Indicator::kDvr, shell::Indicator::kAvi, shell::Indicator::kLocal}) {
        shell::CLedButton* b = w.Led(led);
        QVERIFY(!b->toolTip().isEmpty());
        QVERIFY(!b->Text().isEmpty());
        // Both states keep their icons: off and on look different.
        b->SetLedState(1);
        const QImage on = b->grab().toImage();
        b->SetLedState(0);
        QVERIFY(on != b->grab().toImage());
      }
    }
  }

  void DialogHoverColourFollowsTheOperatingSystemClass() {
    struct Case {
      int osClass;
      QColor face;
      QColor expected;
    };
    const Case cases[] = {
        {9, QColor(0x10, 0x20, 0x30), QColor(0xF2, 0xEE, 0xE6)},
        {12, QColor(0x10, 0x20, 0x30), QColor(0xF2, 0xEE, 0xE6)},
        {8, QColor(0x10, 0x20, 0x30), QColor(0x2E, 0x3E, 0x4E)},
        {-1, QColor(0xF0, 0xE8, 0x00), QColor(0xFF, 0xFF, 0x1E)},
    };
    for (const Case& c : cases) {
      QCOMPARE(shell::CIconButton::DialogHoverColour(c.osClass, c.face), c.expected);
    }
  }
};

QTEST_MAIN(SkinnedControlsTest)
#include "skinned_controls_qtest.moc"
