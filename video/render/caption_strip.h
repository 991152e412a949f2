// A pane's title strip as last drawn: the caption on the border colour, kept as pixels.
//
// The caption changes once a second (its time) while the pane repaints at the frame rate, so the
// strip is drawn with text only when its caption, colours or width change; every other paint is
// one copy of the strip.  The caption font and the strip height are worked out once and again
// only when the application's font changes (a language that brings its own).  A caption of the
// usual characters is drawn as a run of glyphs by a painter kept open on the strip, so a redraw
// allocates nothing; any other caption is laid out by drawText.  GUI thread.
#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <string>
#include <string_view>

#include "video/render/glyph_line.h"

namespace tessaly::video {

// The caption font: "Arial" (or its stand-in) with a 12-pixel character cell, not smoothed.
QFont PaneCaptionFont();

class CaptionStrip {
 public:
  // The characters of the titles ("CamNo 01  ") and of the time texts ("2008/05/27 12:00:00"):
  // a caption of these alone is drawn as a run of glyphs.
  static constexpr std::string_view kAlphabet = "CamNo 0123456789/:";

  CaptionStrip();
  CaptionStrip(const CaptionStrip&) = delete;
  CaptionStrip& operator=(const CaptionStrip&) = delete;

  // The strip's height: the caption font's text height + 2.
  int Height();
  // Draws the strip at `topLeft`, `width` wide: filled with `border`, the caption (`title`
  // followed directly by `timeText`) two pixels in from its left edge in `text`.
  void Draw(QPainter& painter, QPoint topLeft, int width, std::string_view title,
            std::string_view timeText, const QColor& border, const QColor& text);

 private:
  void MeasureFont();
  void Render(int width, std::string_view title, std::string_view timeText, const QColor& border,
              const QColor& text);
  // A new strip image `width` wide, with the painter opened on it.
  void NewStrip(int width);

  // The font and its measures, for the application font they were made with.
  QFont appFont_;
  QFont font_;
  int ascent_ = 0;
  int height_ = 0;
  bool measured_ = false;
  GlyphLine glyphs_;

  // What strip_ shows.
  QImage strip_;
  std::string title_;
  std::string timeText_;
  QColor border_;
  QColor text_;
  QBrush borderBrush_;
  QPen textPen_;
  // Open on strip_ while it exists; after strip_, so that it ends before the image goes.
  QPainter painter_;
};

}  // namespace tessaly::video
