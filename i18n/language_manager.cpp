#include "i18n/language_manager.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "config/config_paths.h"
#include "config/profile_store.h"
#include "i18n/english_table.h"
#include "i18n/string_ids.h"

namespace tessaly::i18n {

namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool EndsWithIgnoreCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && EqualsIgnoreCase(s.substr(s.size() - suffix.size()), suffix);
}

// The module files of one folder, sorted by name so that a scan is repeatable.
std::vector<std::string> ModuleFiles(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return names;
  // Bounds the work on a folder someone filled with junk.
  constexpr std::size_t kMaxEntries = 4096;
  std::size_t seen = 0;
  while (dirent* e = ::readdir(d)) {
    if (++seen > kMaxEntries) break;
    std::string_view name(e->d_name);
    if (name.size() <= kModuleExtension.size() || !EndsWithIgnoreCase(name, kModuleExtension)) {
      continue;
    }
    struct stat st {};
    const std::string path = dir + "/" + std::string(name);
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    names.emplace_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

CLanguageManager::CLanguageManager(LocaleSource threadLocale)
    : threadLocale_(std::move(threadLocale)) {
  if (!threadLocale_) {
    threadLocale_ = [] { return ThreadLocaleLangId(config::ProcessEnvironment()); };
  }
  for (const LocaleRow& row : LocaleRows()) rows_.push_back(Row{row, 0, {}});
  for (Row& row : rows_) row.present = row.locale.langId == kLangIdEnglish ? 1 : 0;
}

SelectResult CLanguageManager::Init(const std::string& executableDir,
                                    std::uint16_t storedLanguageId) {
  return InitWithDirs({executableDir + "/Lang", config::InstalledDataDir(executableDir) + "/Lang"},
                      storedLanguageId);
}

SelectResult CLanguageManager::InitWithDirs(std::vector<std::string> languageDirs,
                                            std::uint16_t storedLanguageId) {
  dirs_ = std::move(languageDirs);
  current_ = storedLanguageId;
  Scan(false);
  return Select(0);
}

void CLanguageManager::Scan(bool force) {
  if (scanned_ && !force) return;
  scanned_ = true;
  for (Row& row : rows_) {
    row.present = row.locale.langId == kLangIdEnglish ? 1 : 0;
    row.path.clear();
  }
  for (const std::string& dir : dirs_) {
    for (const std::string& file : ModuleFiles(dir)) {
      std::string_view tag(file);
      tag.remove_suffix(kModuleExtension.size());
      for (Row& row : rows_) {
        if (!EqualsIgnoreCase(tag, row.locale.tag)) continue;
        // The first file found for a row wins (beside the executable before installed).
        if (row.path.empty() && row.locale.langId != kLangIdEnglish) {
          row.present = 1;
          row.path = dir + "/" + file;
        }
        break;
      }
    }
  }
}

bool CLanguageManager::Load(std::uint16_t langId) {
  auto it = std::find_if(rows_.begin(), rows_.end(), [langId](const Row& row) {
    return row.present && row.locale.langId == langId;
  });
  if (langId == 0 || it == rows_.end()) return false;
  {
    std::lock_guard lock(moduleMutex_);
    module_.reset();
    moduleLangId_ = kLangIdEnglish;
  }
  if (langId == kLangIdEnglish) return true;
  auto module = LanguageModule::Open(it->path);
  if (!module) return false;
  auto shared = std::make_shared<const LanguageModule>(std::move(*module));
  std::lock_guard lock(moduleMutex_);
  module_ = std::move(shared);
  moduleLangId_ = langId;
  return true;
}

SelectResult CLanguageManager::Select(std::uint16_t langId) {
  if (langId != 0) current_ = langId;
  Scan(false);
  SelectResult result = SelectResult::kSelected;
  if (current_ == 0 || !Load(current_)) {
    const std::uint16_t locale = threadLocale_();
    if (Load(locale)) {
      current_ = locale;
    } else {
      Load(kLangIdEnglish);
      current_ = kLangIdEnglish;
      result = SelectResult::kDefaultSelected;
    }
  }
  // A module without the default-language message is taken as incomplete: English instead.
  if (!ModuleHasString(strings::kDefaultLanguageSelected)) {
    Load(kLangIdEnglish);
    current_ = kLangIdEnglish;
  }
  return result;
}

std::string CLanguageManager::LoadString(int id) const {
  std::shared_ptr<const LanguageModule> module;
  {
    std::lock_guard lock(moduleMutex_);
    module = module_;
  }
  if (module) {
    std::string_view text = module->String(id);
    if (!text.empty()) return std::string(text);
  }
  return config::TruncateChars(EnglishString(id), kMaxStringChars);
}

bool CLanguageManager::ModuleHasString(int id) const {
  std::lock_guard lock(moduleMutex_);
  return module_ == nullptr || !module_->String(id).empty();
}

std::uint16_t CLanguageManager::ActiveLanguage() const {
  std::lock_guard lock(moduleMutex_);
  return moduleLangId_;
}

bool CLanguageManager::IsPresent(std::uint16_t langId) const {
  return std::any_of(rows_.begin(), rows_.end(), [langId](const Row& row) {
    return row.present && row.locale.langId == langId;
  });
}

std::vector<LanguageChoice> CLanguageManager::LanguageChoices() const {
  std::vector<LanguageChoice> choices;
  for (const Row& row : rows_) {
    if (row.present) {
      choices.push_back(
          {row.locale.langId, LoadString(row.locale.nameId), std::string(row.locale.endonym)});
    }
  }
  return choices;
}

std::string LanguageChoiceLabel(const LanguageChoice& choice) {
  if (choice.endonym.empty() || choice.endonym == choice.name) return choice.name;
  // An em dash between the two names.
  return choice.name + " \u2014 " + choice.endonym;
}

int CLanguageManager::SelectedChoice(const std::vector<LanguageChoice>& choices,
                                     std::uint16_t current) {
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (choices[i].langId == current) return static_cast<int>(i);
  }
  return 0;
}

}  // namespace tessaly::i18n
