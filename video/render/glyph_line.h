// One line of text from a small alphabet drawn as a run of glyphs: no shaping, no font look-up
// and no allocation per line, and exactly the pixels QPainter::drawText gives the same text.
//
// The pane captions are made of a few characters ("CamNo 01  2008/05/27 12:00:00") and change
// every second on every pane; drawText lays out and shapes each one afresh, with a dozen or more
// heap allocations.  A GlyphLine takes the glyph of each character from the font once, and checks
// once per font that every pair of the alphabet's characters, drawn its way (the font's kerned
// advances, no ligatures), gives drawText's pixels.  A font that fails the check (a ligature, a
// kerning drawText applies and the font's tables do not show, a character the font lacks and
// another font would stand in for) draws nothing its way and the caller draws with drawText.
// GUI thread.
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QPointF>
#include <QRawFont>
#include <array>
#include <memory>
#include <string>
#include <string_view>

class QPainter;

namespace tessaly::video {

// The font's glyphs for an alphabet, and whether they draw as drawText draws them.
class GlyphTable {
 public:
  // Makes the table for `font` and `alphabet` (Latin-1 characters), checked as above.
  GlyphTable(const QFont& font, std::string_view alphabet);

  // Whether every character of every part is one the table draws.
  bool Covers(std::string_view first, std::string_view second) const;
  bool MadeFor(const QFont& font, std::string_view alphabet) const {
    return font == font_ && alphabet == alphabet_;
  }
  const QRawFont& RawFont() const { return raw_; }
  quint32 Glyph(unsigned char c) const { return glyphs_[c]; }

 private:
  bool DrawsAsText();

  QFont font_;
  std::string alphabet_;
  QRawFont raw_;
  // The glyph of each character; 0 where the table does not draw the character.
  std::array<quint32, 256> glyphs_{};
};

// The table for `font` and `alphabet`, shared by the lines that ask for the same pair while any
// of them holds it: made once, and again only for another font or alphabet.  Nothing of it
// outlives its last line (the fonts go before the application does).
std::shared_ptr<const GlyphTable> SharedGlyphTable(const QFont& font, std::string_view alphabet);

// Draws lines of at most kCapacity characters with a table, reusing its glyph and position
// storage from line to line.
class GlyphLine {
 public:
  static constexpr int kCapacity = 64;

  void SetTable(std::shared_ptr<const GlyphTable> table);
  // Whether Draw can draw `first` followed by `second`.
  bool CanDraw(std::string_view first, std::string_view second) const;
  // Draws `first` followed directly by `second` in the painter's pen with the left end of the
  // baseline at `origin`, as drawText(origin, first + second) would.  Nothing when !CanDraw.
  void Draw(QPainter& painter, QPointF origin, std::string_view first, std::string_view second);

 private:
  std::shared_ptr<const GlyphTable> table_;
  std::array<quint32, kCapacity> glyphs_{};
  std::array<QPointF, kCapacity> advances_{};
  std::array<QPointF, kCapacity> positions_{};
  QGlyphRun run_;
};

}  // namespace tessaly::video
