// The caption strip draws exactly what drawText draws, whichever way it draws a caption (a run of
// glyphs for the usual characters, drawText for the others), and a redraw of the usual caption
// with its clock moved on allocates nothing.
#include "video/render/caption_strip.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>
#include <cstdio>
#include <string>
#include <vector>

#include "allocation_hooks.h"
#include "render_fixtures.h"
#include "video/render/glyph_line.h"
#include "video/split_layout.h"

namespace tessaly::video {
namespace {

// The strip as drawText draws it, with no cache.
QImage ReferenceStrip(int width, int height, const std::string& caption, const QColor& border,
                      const QColor& text) {
  const QFont font = PaneCaptionFont();
  QImage strip(width, height, QImage::Format_RGB32);
  strip.fill(border);
  QPainter painter(&strip);
  painter.setLayoutDirection(Qt::LeftToRight);
  painter.setFont(font);
  painter.setPen(text);
  painter.drawText(2, QFontMetrics(font).ascent(), QString::fromLatin1(caption));
  return strip;
}

QImage Drawn(CaptionStrip& strip, int width, const std::string& title, const std::string& timeText,
             const QColor& border, const QColor& text) {
  QImage image(width, strip.Height(), QImage::Format_RGB32);
  image.fill(Qt::magenta);
  QPainter painter(&image);
  strip.Draw(painter, QPoint(0, 0), width, title, timeText, border, text);
  return image;
}

struct Caption {
  std::string title;
  std::string timeText;
};

std::vector<Caption> Captions() {
  std::vector<Caption> captions;
  // Every title, and time texts that put every digit in every place of the clock.
  for (int channel = 0; channel < kPaneCount; ++channel) {
    char time[32];
    const int d = channel % 10;
    std::snprintf(time, sizeof time, "%d%d%d%d/%d%d/%d%d %d%d:%d%d:%d%d", d, (d + 1) % 10,
                  (d + 2) % 10, (d + 3) % 10, (d + 4) % 10, (d + 5) % 10, (d + 6) % 10,
                  (d + 7) % 10, (d + 8) % 10, (d + 9) % 10, d, (d + 3) % 10, (d + 6) % 10,
                  (d + 9) % 10);
    captions.push_back({std::string(PaneTitleView(channel, kPaneCount)), time});
  }
  captions.push_back({"CamNo 01  ", "2008/05/27 12:00:00"});
  captions.push_back({"CamNo 01  ", ""});
  captions.push_back({"", "2127/12/31 23:59:59"});
  captions.push_back({"", ""});
  // Characters outside the usual ones: a ligature, kerned capitals, a Latin-1 letter.
  captions.push_back({"Office fl ", "2008/05/27 12:00:00"});
  captions.push_back({"AVATAR To ", "2008/05/27"});
  captions.push_back({"Cam\xE9ra 1 ", "12:00:00"});
  // Longer than a glyph line holds.
  captions.push_back({std::string(40, '1'), std::string(40, '2')});
  return captions;
}

TEST(CaptionStrip, EveryCaptionDrawsThePixelsOfDrawText) {
  testing::EnsureGuiApp();
  const std::vector<Caption> captions = Captions();
  const struct {
    QColor border;
    QColor text;
  } looks[] = {{QColor(0, 0, 255), QColor(255, 255, 255)},
               {QColor(128, 128, 128), QColor(255, 255, 25)}};
  // One strip draws every case in turn, as a pane's strip does.
  CaptionStrip strip;
  for (const int width : {240, 173, 480}) {
    for (const auto& look : looks) {
      for (const Caption& c : captions) {
        const QImage expected =
            ReferenceStrip(width, strip.Height(), c.title + c.timeText, look.border, look.text);
        ASSERT_EQ(Drawn(strip, width, c.title, c.timeText, look.border, look.text), expected)
            << "\"" << c.title << c.timeText << "\" " << width << " wide";
      }
    }
  }
}

TEST(CaptionStrip, TheUsualCaptionsAreDrawnAsGlyphRuns) {
  testing::EnsureGuiApp();
  // With the fonts of the machines this runs on (a stand-in for Arial), the titles and clocks
  // take the way that does not allocate; the test above shows they still draw drawText's pixels.
  GlyphLine line;
  line.SetTable(SharedGlyphTable(PaneCaptionFont(), CaptionStrip::kAlphabet));
  EXPECT_TRUE(line.CanDraw("CamNo 16  ", "2008/05/27 12:00:00"));
  EXPECT_FALSE(line.CanDraw("Office ", "2008/05/27 12:00:00"));
  EXPECT_FALSE(line.CanDraw(std::string(40, '1'), std::string(40, '2')));
}

TEST(CaptionStrip, ARedrawWithTheClockMovedOnAllocatesNothing) {
  testing::EnsureGuiApp();
  CaptionStrip strip;
  QImage image(240, strip.Height(), QImage::Format_RGB32);
  QPainter painter(&image);
  const QColor border(0, 0, 255);
  const QColor text(255, 255, 255);
  // The first draw makes the strip and its glyph table.
  strip.Draw(painter, QPoint(0, 0), 240, "CamNo 03  ", "2008/05/27 12:00:00", border, text);
  test_alloc::tCountThisThread = true;
  const long before = test_alloc::gAllocations.load();
  char time[32];
  for (int s = 1; s < 120; ++s) {
    std::snprintf(time, sizeof time, "2008/05/27 12:%02d:%02d", s / 60, s % 60);
    strip.Draw(painter, QPoint(0, 0), 240, "CamNo 03  ", time, border, text);
  }
  const long during = test_alloc::gAllocations.load() - before;
  test_alloc::tCountThisThread = false;
  EXPECT_EQ(during, 0);
}

}  // namespace
}  // namespace tessaly::video
