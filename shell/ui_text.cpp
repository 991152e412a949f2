#include "shell/ui_text.h"

#include <atomic>

#include "i18n/english_table.h"
#include "i18n/language_manager.h"

namespace tessaly::shell {

namespace {
std::atomic<const i18n::CLanguageManager*> activeLanguage{nullptr};
}  // namespace

void SetUiLanguage(const i18n::CLanguageManager* manager) {
  activeLanguage.store(manager);
}

QString UiText(int id) {
  if (const i18n::CLanguageManager* manager = activeLanguage.load()) {
    return QString::fromStdString(manager->LoadString(id));
  }
  const std::string_view text = i18n::EnglishString(id);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString UiText(int id, const char* english) {
  QString text = id > 0 ? UiText(id) : QString();
  return text.isEmpty() ? QString::fromUtf8(english) : text;
}

}  // namespace tessaly::shell
