#include "video/render/glyph_line.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>
#include <mutex>
#include <string>

namespace tessaly::video {
namespace {

// Lays out `first` + `second` with the table's glyphs and the font's kerned advances; the number
// of glyphs, or -1 when the text does not fit or has a character the table does not draw.
int Lay(const GlyphTable& table, std::string_view first, std::string_view second, quint32* glyphs,
        QPointF* advances, QPointF* positions, int capacity) {
  const std::size_t total = first.size() + second.size();
  if (total > static_cast<std::size_t>(capacity)) return -1;
  int n = 0;
  for (const std::string_view part : {first, second}) {
    for (const char c : part) {
      const quint32 glyph = table.Glyph(static_cast<unsigned char>(c));
      if (glyph == 0) return -1;
      glyphs[n++] = glyph;
    }
  }
  if (n == 0) return 0;
  if (!table.RawFont().advancesForGlyphIndexes(glyphs, advances, n, QRawFont::KernedAdvances)) {
    return -1;
  }
  qreal x = 0;
  for (int i = 0; i < n; ++i) {
    positions[i] = QPointF(x, 0);
    x += advances[i].x();
  }
  return n;
}

void DrawRun(QPainter& painter, QGlyphRun& run, QPointF origin, const quint32* glyphs,
             const QPointF* positions, int n) {
  run.setRawData(glyphs, positions, n);
  painter.drawGlyphRun(origin, run);
}

}  // namespace

GlyphTable::GlyphTable(const QFont& font, std::string_view alphabet)
    : font_(font), alphabet_(alphabet), raw_(QRawFont::fromFont(font)) {
  if (!raw_.isValid()) return;
  for (const char c : alphabet) {
    const auto code = static_cast<unsigned char>(c);
    const QChar character(static_cast<char16_t>(code));
    quint32 glyph = 0;
    int count = 1;
    // A character the font has no glyph for would be drawn by drawText in a stand-in font.
    if (raw_.glyphIndexesForChars(&character, 1, &glyph, &count) && count == 1 &&
        raw_.supportsCharacter(character)) {
      glyphs_[code] = glyph;
    }
  }
  if (!DrawsAsText()) glyphs_.fill(0);
}

bool GlyphTable::DrawsAsText() {
  // Every ordered pair of the alphabet's characters appears in one of the probes: the probe of
  // `a` is a b1 a b2 a b3 ..., which holds (a, b) and (b, a) for every b.
  const QFontMetrics metrics(font_);
  const int ascent = metrics.ascent();
  std::string probe;
  std::array<quint32, 2 * 256> glyphs{};
  std::array<QPointF, 2 * 256> advances{};
  std::array<QPointF, 2 * 256> positions{};
  QGlyphRun run;
  run.setRawFont(raw_);
  for (const char a : alphabet_) {
    probe.clear();
    for (const char b : alphabet_) {
      probe.push_back(a);
      probe.push_back(b);
    }
    const int n = Lay(*this, probe, {}, glyphs.data(), advances.data(), positions.data(),
                      static_cast<int>(glyphs.size()));
    if (n < 0) return false;
    const int width = metrics.horizontalAdvance(QString::fromLatin1(probe)) + ascent + 8;
    QImage asText(width, metrics.height() + 4, QImage::Format_RGB32);
    asText.fill(Qt::black);
    QImage asGlyphs = asText;
    {
      QPainter painter(&asText);
      painter.setLayoutDirection(Qt::LeftToRight);
      painter.setFont(font_);
      painter.setPen(Qt::white);
      painter.drawText(2, ascent, QString::fromLatin1(probe));
    }
    {
      QPainter painter(&asGlyphs);
      painter.setPen(Qt::white);
      DrawRun(painter, run, QPointF(2, ascent), glyphs.data(), positions.data(), n);
    }
    if (asText != asGlyphs) return false;
  }
  return true;
}

bool GlyphTable::Covers(std::string_view first, std::string_view second) const {
  for (const std::string_view part : {first, second}) {
    for (const char c : part) {
      if (glyphs_[static_cast<unsigned char>(c)] == 0) return false;
    }
  }
  return true;
}

std::shared_ptr<const GlyphTable> SharedGlyphTable(const QFont& font, std::string_view alphabet) {
  static std::mutex lock;
  static std::weak_ptr<const GlyphTable> last;
  const std::lock_guard<std::mutex> hold(lock);
  std::shared_ptr<const GlyphTable> table = last.lock();
  if (table == nullptr || !table->MadeFor(font, alphabet)) {
    table = std::make_shared<const GlyphTable>(font, alphabet);
    last = table;
  }
  return table;
}

void GlyphLine::SetTable(std::shared_ptr<const GlyphTable> table) {
  table_ = std::move(table);
  if (table_ != nullptr) run_.setRawFont(table_->RawFont());
}

bool GlyphLine::CanDraw(std::string_view first, std::string_view second) const {
  return table_ != nullptr && first.size() + second.size() <= static_cast<std::size_t>(kCapacity) &&
         table_->Covers(first, second);
}

void GlyphLine::Draw(QPainter& painter, QPointF origin, std::string_view first,
                     std::string_view second) {
  if (table_ == nullptr) return;
  const int n =
      Lay(*table_, first, second, glyphs_.data(), advances_.data(), positions_.data(), kCapacity);
  if (n > 0) DrawRun(painter, run_, origin, glyphs_.data(), positions_.data(), n);
}

}  // namespace tessaly::video
