// CLanguageManager: finds the installed language modules, chooses one from the stored choice
// or the thread locale, and answers every string request by id, falling back to the built-in
// English table for each string the module lacks.
//
// Modules are looked up in "Lang/" beside the executable (the build folder), then in the
// installed data folder (config::InstalledDataDir, <executable dir>/../share/tessaly/Lang in the
// usual layout); the first file whose name matches a row's tag
// without regard to case marks that row present.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/language_module.h"
#include "i18n/locale_table.h"

namespace tessaly::i18n {

// What Select did; kDefaultSelected means neither the stored nor the locale language could be
// loaded and English was chosen: the shell then shows EnglishString(strings::kDefaultLanguage-
// Selected) in an information box.
enum class SelectResult { kSelected, kDefaultSelected };

// One entry of the settings dialog's language list.
struct LanguageChoice {
  std::uint16_t langId = 0;
  std::string name;     // the row's name string in the active language
  std::string endonym;  // the language's own name (a fixed text, not from a module)
};

// The language list's text of a choice: its name and, beside it, its own name; the name alone
// where the two are the same ("Deutsch" while German is in effect).
std::string LanguageChoiceLabel(const LanguageChoice& choice);

class CLanguageManager {
 public:
  using LocaleSource = std::function<std::uint16_t()>;

  // threadLocale gives the thread locale's LANGID; by default it is read from the
  // environment (LC_ALL, LC_MESSAGES, LANG).
  explicit CLanguageManager(LocaleSource threadLocale = {});

  // Program folder and module folders from the executable folder, the stored LanguageID as
  // the current language, Scan(false), Select(0).
  SelectResult Init(const std::string& executableDir, std::uint16_t storedLanguageId);
  // The same with explicit module folders, searched in order (tests, portable use).
  SelectResult InitWithDirs(std::vector<std::string> languageDirs, std::uint16_t storedLanguageId);

  // Rebuilds the present flags; without force only the first time. English is always present.
  void Scan(bool force);
  // Makes the module of a present row active. False when no present row has langId (nothing
  // changes) or when the module has the wrong version or cannot be read (English is active
  // then: the previous module was already released).
  bool Load(std::uint16_t langId);
  // Chooses and loads the language; a non-zero langId first becomes the current language.
  SelectResult Select(std::uint16_t langId);

  // The text of string id, at most 500 characters: from the active module, else from the
  // built-in English table; empty when neither has it. Safe from any thread.
  std::string LoadString(int id) const;

  std::uint16_t CurrentLanguage() const { return current_; }
  // LANGID of the module in effect (0x0409 while English is).
  std::uint16_t ActiveLanguage() const;

  bool IsPresent(std::uint16_t langId) const;
  // Every present row in table order, named in the active language.
  std::vector<LanguageChoice> LanguageChoices() const;
  // Position of the current language in choices, 0 when it is not among them.
  static int SelectedChoice(const std::vector<LanguageChoice>& choices, std::uint16_t current);

  const std::vector<std::string>& LanguageDirs() const { return dirs_; }

 private:
  struct Row {
    LocaleRow locale;
    int present = 0;
    std::string path;  // module file found for the row
  };

  // True while English is in effect or when the active module has string id itself.
  bool ModuleHasString(int id) const;

  LocaleSource threadLocale_;
  std::vector<std::string> dirs_;
  std::vector<Row> rows_;
  std::uint16_t current_ = 0;
  bool scanned_ = false;

  mutable std::mutex moduleMutex_;  // guards module_ and moduleLangId_
  std::shared_ptr<const LanguageModule> module_;
  std::uint16_t moduleLangId_ = kLangIdEnglish;
};

}  // namespace tessaly::i18n
