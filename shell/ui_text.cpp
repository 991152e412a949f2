#include "shell/ui_text.h"

#include "shell/i18n/english_table.h"

namespace tessaly::shell {

QString UiText(int id) {
  const std::string_view text = i18n::EnglishString(id);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString UiText(int id, const char* english) {
  QString text = id > 0 ? UiText(id) : QString();
  return text.isEmpty() ? QString::fromUtf8(english) : text;
}

}  // namespace tessaly::shell
