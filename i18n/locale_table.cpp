#include "i18n/locale_table.h"

#include <string>

#include "i18n/string_ids.h"

namespace tessaly::i18n {

namespace {

using namespace tessaly::strings;

// The last column is the language's own name (UTF-8), shown beside the translated name in the
// language list so that an operator who cannot read the current language still finds theirs.
constexpr LocaleRow kRows[] = {
    {0x3801, "ar_AE", 1256, kLangArabic, "العربية"},
    {0x042D, "ba_BA", 1252, kLangBasque, "Euskara"},
    {0x0402, "bg_BG", 1251, kLangBulgarian, "Български"},
    {0x0403, "ca_ES", 1252, kLangCatalan, "Català"},
    {0x0405, "cz_CZ", 1250, kLangCzech, "Čeština"},
    {0x0406, "da_DK", 1252, kLangDanish, "Dansk"},
    {0x0407, "de_DE", 1252, kLangGerman, "Deutsch"},
    {0x0408, "el_GR", 1253, kLangGreek, "Ελληνικά"},
    {0x0409, "en_US", 1252, kLangEnglish, "English"},
    {0x040A, "es_ES_T", 1252, kLangSpanish, "Español"},
    {0x0901, "es_AS", 1252, kLangAsturian, "Asturianu"},
    {0x0425, "et_EE", 1257, kLangEstonian, "Eesti"},
    {0x040B, "fi_FI", 1252, kLangFinnish, "Suomi"},
    {0x040C, "fr_FR", 1252, kLangFrench, "Français"},
    {0x0900, "fr_BR", 1252, kLangFrenchBr, "Français"},
    {0x0456, "gl_ES", 1252, kLangGalician, "Galego"},
    {0x040D, "he_IL", 1255, kLangHebrew, "עברית"},
    {0x040E, "hu_HU", 1250, kLangHungarian, "Magyar"},
    {0x0410, "it_IT", 1252, kLangItalian, "Italiano"},
    {0x0411, "jp_JP", 932, kLangJapanese, "日本語"},
    {0x0412, "ko_KR", 949, kLangKorean, "한국어"},
    {0x0427, "lt_LT", 1257, kLangLithuanian, "Lietuvių"},
    {0x0426, "lv_LV", 1257, kLangLatvian, "Latviešu"},
    {0x043A, "mt_MT", 1254, kLangMaltese, "Malti"},
    {0x0414, "nb_NO", 1252, kLangNorwegianBokmal, "Norsk (bokmål)"},
    {0x0814, "nn_NO", 1252, kLangNorwegianNynorsk, "Norsk (nynorsk)"},
    {0x0413, "nl_NL", 1252, kLangDutch, "Nederlands"},
    {0x0415, "pl_PL", 1250, kLangPolish, "Polski"},
    {0x0416, "pt_BR", 1252, kLangPortugueseBrazil, "Português (Brasil)"},
    {0x0816, "pt_PT", 1252, kLangPortuguesePortugal, "Português (Portugal)"},
    {0x0418, "ro_RO", 1250, kLangRomanian, "Română"},
    {0x0419, "ru_RU", 1251, kLangRussian, "Русский"},
    {0x0424, "sl_SI", 1250, kLangSlovenian, "Slovenščina"},
    {0x041C, "sq_AL", 1252, kLangAlbanian, "Shqip"},
    {0x041D, "sv_SE", 1252, kLangSwedish, "Svenska"},
    {0x041F, "tr_TR", 1254, kLangTurkish, "Türkçe"},
    {0x0422, "ua_UA", 1251, kLangUkrainian, "Українська"},
    {0x0804, "zh_CN", 936, kLangChineseSimplified, "简体中文"},
    {0x0404, "zh_TW", 950, kLangChineseTraditional, "繁體中文"},
    {0x042A, "vi_VN", 1258, kLangVietnamese, "Tiếng Việt"},
};

// ISO 639 language code to LANGID; territories matter only where one language has two rows.
struct LanguageCode {
  std::string_view code;
  std::uint16_t langId;
};
constexpr LanguageCode kLanguageCodes[] = {
    {"ar", 0x3801}, {"eu", 0x042D}, {"bg", 0x0402}, {"ca", 0x0403}, {"cs", 0x0405},  {"da", 0x0406},
    {"de", 0x0407}, {"el", 0x0408}, {"en", 0x0409}, {"es", 0x040A}, {"ast", 0x0901}, {"et", 0x0425},
    {"fi", 0x040B}, {"fr", 0x040C}, {"gl", 0x0456}, {"he", 0x040D}, {"iw", 0x040D},  {"hu", 0x040E},
    {"it", 0x0410}, {"ja", 0x0411}, {"ko", 0x0412}, {"lt", 0x0427}, {"lv", 0x0426},  {"mt", 0x043A},
    {"nb", 0x0414}, {"no", 0x0414}, {"nn", 0x0814}, {"nl", 0x0413}, {"pl", 0x0415},  {"pt", 0x0816},
    {"ro", 0x0418}, {"ru", 0x0419}, {"sl", 0x0424}, {"sq", 0x041C}, {"sv", 0x041D},  {"tr", 0x041F},
    {"uk", 0x0422}, {"zh", 0x0804}, {"vi", 0x042A},
};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::span<const LocaleRow> LocaleRows() {
  return kRows;
}

std::uint16_t LangIdFromLocaleName(std::string_view name) {
  // language[_territory][.codeset][@modifier]
  std::size_t end = name.find_first_of(".@");
  if (end != std::string_view::npos) name = name.substr(0, end);
  if (name.empty() || name == "C" || name == "POSIX") return kLangIdEnglish;
  std::size_t sep = name.find_first_of("_-");
  const std::string language = Lower(name.substr(0, sep));
  const std::string territory =
      sep == std::string_view::npos ? std::string() : Lower(name.substr(sep + 1));
  if (language == "pt" && territory == "br") return 0x0416;
  if (language == "zh" &&
      (territory == "tw" || territory == "hk" || territory == "mo" || territory == "hant")) {
    return 0x0404;
  }
  for (const auto& entry : kLanguageCodes) {
    if (entry.code == language) return entry.langId;
  }
  return 0;
}

bool IsRightToLeft(std::uint16_t langId) {
  // The primary language is the low ten bits of a LANGID; the territory does not matter.
  constexpr std::uint16_t kPrimaryMask = 0x03FF;
  constexpr std::uint16_t kArabic = 0x0001;
  constexpr std::uint16_t kHebrew = 0x000D;
  const std::uint16_t primary = langId & kPrimaryMask;
  return primary == kArabic || primary == kHebrew;
}

std::uint16_t ThreadLocaleLangId(const config::EnvironmentLookup& env) {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (auto value = env(variable)) return LangIdFromLocaleName(*value);
  }
  return kLangIdEnglish;
}

}  // namespace tessaly::i18n
