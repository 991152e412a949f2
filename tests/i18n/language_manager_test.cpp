#include "i18n/language_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "config/config_paths.h"
#include "i18n/english_table.h"
#include "i18n/string_ids.h"
#include "tests/support/temp_dir.h"

namespace tessaly::i18n {
namespace {

using tessaly::testing::TempDir;
namespace ids = tessaly::strings;

constexpr std::uint16_t kGerman = 0x0407;
constexpr std::uint16_t kKorean = 0x0412;

std::string Module(std::string_view version, std::string_view strings) {
  return "[Version]\nProductVersion=" + std::string(version) + "\n[Strings]\n" +
         std::string(strings);
}

const std::string kGermanStrings = "102=Standardsprache gewählt.\n250=KAM\n256=Pause\n";

class LanguageManagerTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::uint16_t locale = 0x0409;
  int localeAsked = 0;
  CLanguageManager manager{[this] {
    ++localeAsked;
    return locale;
  }};

  SelectResult Init(std::uint16_t stored = 0) {
    return manager.InitWithDirs({dir.File("Lang")}, stored);
  }
};

TEST_F(LanguageManagerTest, NoModulesEnglishLocaleGivesEnglishWithoutMessage) {
  EXPECT_EQ(Init(), SelectResult::kSelected);
  EXPECT_EQ(manager.CurrentLanguage(), 0x0409);
  EXPECT_EQ(manager.LoadString(ids::kSessionListFull), "Session List is full!");
  ASSERT_EQ(manager.LanguageChoices().size(), 1u);
  EXPECT_EQ(manager.LanguageChoices()[0].name, "English");
}

TEST_F(LanguageManagerTest, NoModulesGermanLocaleGivesEnglishAndTheMessage) {
  locale = kGerman;
  EXPECT_EQ(Init(), SelectResult::kDefaultSelected);
  EXPECT_EQ(manager.CurrentLanguage(), 0x0409);
  EXPECT_EQ(manager.ActiveLanguage(), 0x0409);
  EXPECT_EQ(EnglishString(ids::kDefaultLanguageSelected),
            "A default language was selected. You can change the lang");
}

TEST_F(LanguageManagerTest, ModuleNamesMatchTagsWithoutRegardToCase) {
  dir.Write("Lang/DE_de.LANG", Module("1.0.1.0", kGermanStrings));
  dir.Write("Lang/xx_XX.lang", Module("1.0.1.0", kGermanStrings));  // no such tag
  dir.Write("Lang/fr_FR.lang/readme", "a folder, not a module");
  Init();
  EXPECT_TRUE(manager.IsPresent(kGerman));
  EXPECT_FALSE(manager.IsPresent(0x040C));
  EXPECT_TRUE(manager.Load(kGerman));
  EXPECT_EQ(manager.LoadString(ids::kCameraShort), "KAM");
  const auto choices = manager.LanguageChoices();
  ASSERT_EQ(choices.size(), 2u);  // table order: German before English
  EXPECT_EQ(choices[0].langId, kGerman);
  EXPECT_EQ(choices[1].langId, 0x0409);
}

TEST_F(LanguageManagerTest, WrongVersionIsListedButCannotBeSelected) {
  dir.Write("Lang/de_DE.lang", Module("1.0.0.0", kGermanStrings));
  Init();
  EXPECT_TRUE(manager.IsPresent(kGerman));
  EXPECT_FALSE(manager.Load(kGerman));
  EXPECT_EQ(manager.ActiveLanguage(), 0x0409);
  // The locale (English here) takes over without a message.
  EXPECT_EQ(manager.Select(kGerman), SelectResult::kSelected);
  EXPECT_EQ(manager.CurrentLanguage(), 0x0409);
  EXPECT_EQ(manager.LoadString(ids::kCameraShort), "CAM");
}

TEST_F(LanguageManagerTest, MissingStringFallsBackToEnglishForThatStringOnly) {
  dir.Write("Lang/de_DE.lang", Module("1.0.1.0",
                                      "102=Standardsprache gewählt.\n256=Pause\n"
                                      "274=\"Kamera %02d  \"\n"));
  EXPECT_EQ(Init(kGerman), SelectResult::kSelected);
  EXPECT_EQ(manager.ActiveLanguage(), kGerman);
  EXPECT_EQ(manager.LoadString(ids::kCameraShort), "CAM");
  EXPECT_EQ(manager.LoadString(ids::kDefaultLanguageSelected), "Standardsprache gewählt.");
  EXPECT_EQ(manager.LoadString(ids::kCameraTitle), "Kamera %02d  ");  // quotes keep blanks
  EXPECT_EQ(manager.LoadString(999), "");
}

TEST_F(LanguageManagerTest, StoredChoiceLoadsWithoutConsultingTheLocale) {
  dir.Write("Lang/ko_KR.lang", Module("1.0.1.0", "102=기본 언어가 선택되었습니다.\n"));
  locale = kGerman;
  EXPECT_EQ(Init(kKorean), SelectResult::kSelected);
  EXPECT_EQ(manager.CurrentLanguage(), kKorean);
  EXPECT_EQ(manager.ActiveLanguage(), kKorean);
  EXPECT_EQ(localeAsked, 0);
}

TEST_F(LanguageManagerTest, LocaleLanguageIsUsedWhenNothingIsStored) {
  dir.Write("Lang/de_DE.lang", Module("1.0.1.0", kGermanStrings));
  locale = kGerman;
  EXPECT_EQ(Init(), SelectResult::kSelected);
  EXPECT_EQ(manager.CurrentLanguage(), kGerman);
  EXPECT_EQ(manager.LoadString(ids::kTipPause), "Pause");
}

TEST_F(LanguageManagerTest, ModuleWithoutTheDefaultLanguageStringIsReplacedByEnglish) {
  dir.Write("Lang/de_DE.lang", Module("1.0.1.0", "250=KAM\n"));
  EXPECT_EQ(Init(kGerman), SelectResult::kSelected);
  EXPECT_EQ(manager.CurrentLanguage(), 0x0409);
  EXPECT_EQ(manager.LoadString(ids::kCameraShort), "CAM");
}

TEST_F(LanguageManagerTest, FailedLoadLeavesEnglishNotThePreviousModule) {
  dir.Write("Lang/de_DE.lang", Module("1.0.1.0", kGermanStrings));
  dir.Write("Lang/fr_FR.lang", Module("1.0.0.0", "102=x\n250=CAMÉRA\n"));
  Init(kGerman);
  ASSERT_EQ(manager.ActiveLanguage(), kGerman);
  EXPECT_FALSE(manager.Load(0x040C));
  EXPECT_EQ(manager.LoadString(ids::kCameraShort), "CAM");
  // A LANGID without a present row changes nothing.
  ASSERT_TRUE(manager.Load(kGerman));
  EXPECT_FALSE(manager.Load(0x0411));
  EXPECT_FALSE(manager.Load(0));
  EXPECT_EQ(manager.ActiveLanguage(), kGerman);
}

TEST_F(LanguageManagerTest, RescanOnlyWhenForced) {
  Init();
  dir.Write("Lang/de_DE.lang", Module("1.0.1.0", kGermanStrings));
  manager.Scan(false);
  EXPECT_FALSE(manager.IsPresent(kGerman));
  manager.Scan(true);
  EXPECT_TRUE(manager.IsPresent(kGerman));
}

TEST_F(LanguageManagerTest, FirstFolderWins) {
  dir.Write("Lang/de_DE.lang", Module("1.0.1.0", "102=a\n250=ERST\n"));
  dir.Write("share/de_DE.lang", Module("1.0.1.0", "102=b\n250=ZWEIT\n"));
  manager.InitWithDirs({dir.File("Lang"), dir.File("share")}, kGerman);
  EXPECT_EQ(manager.LoadString(ids::kCameraShort), "ERST");
}

// Init's own folders: the build folder keeps the modules in Lang/ beside the programs, an
// installed (or unpacked) tree in its data folder; the build folder's copy wins.
TEST_F(LanguageManagerTest, InitFindsTheModulesOfAnInstalledTreeAndOfTheBuildFolder) {
  const std::string bin = dir.File("root/usr/bin");
  dir.Write("root/usr/bin/tessaly", "");  // the programs' folder exists: ".." is taken from it
  const std::filesystem::path installed =
      std::filesystem::path(config::InstalledDataDir(bin) + "/Lang/de_DE.lang").lexically_normal();
  const std::filesystem::path below = installed.lexically_relative(dir.path());
  ASSERT_FALSE(below.empty() || *below.begin() == "..") << installed;
  dir.Write(below.string(), Module("1.0.1.0", "102=a\n250=INST\n"));
  EXPECT_EQ(manager.Init(bin, kGerman), SelectResult::kSelected);
  EXPECT_EQ(manager.ActiveLanguage(), kGerman);
  EXPECT_EQ(manager.LoadString(ids::kCameraShort), "INST");

  dir.Write("root/usr/bin/Lang/de_DE.lang", Module("1.0.1.0", "102=b\n250=BUILD\n"));
  CLanguageManager again{[] { return std::uint16_t{0x0409}; }};
  again.Init(bin, kGerman);
  EXPECT_EQ(again.LoadString(ids::kCameraShort), "BUILD");
}

TEST_F(LanguageManagerTest, StringsAreCutAtFiveHundredCharacters) {
  dir.Write("Lang/de_DE.lang", Module("1.0.1.0", "102=ok\n250=" + std::string(600, 'x') + "\n"));
  Init(kGerman);
  EXPECT_EQ(manager.LoadString(ids::kCameraShort).size(), kMaxStringChars);
}

TEST_F(LanguageManagerTest, StringsCanBeFetchedWhileTheLanguageChanges) {
  dir.Write("Lang/de_DE.lang", Module("1.0.1.0", kGermanStrings));
  Init();
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load()) {
      const std::string text = manager.LoadString(ids::kCameraShort);
      if (text != "CAM" && text != "KAM") ADD_FAILURE() << text;
    }
  });
  for (int i = 0; i < 200; ++i) manager.Load(i % 2 == 0 ? kGerman : 0x0409);
  stop = true;
  reader.join();
}

TEST(LanguageChoices, SelectedIsTheCurrentLanguageElseTheFirst) {
  const std::vector<LanguageChoice> choices = {{0x0407, "Deutsch", "Deutsch"},
                                               {0x0409, "English", "English"}};
  EXPECT_EQ(CLanguageManager::SelectedChoice(choices, 0x0409), 1);
  EXPECT_EQ(CLanguageManager::SelectedChoice(choices, 0x0412), 0);
}

TEST_F(LanguageManagerTest, ChoicesCarryTheLanguagesOwnNames) {
  dir.Write("Lang/de_DE.lang", Module("1.0.1.0", kGermanStrings + "109=Deutsch\n111=Englisch\n"));
  Init();
  auto labels = [this] {
    std::vector<std::string> out;
    for (const LanguageChoice& c : manager.LanguageChoices()) out.push_back(LanguageChoiceLabel(c));
    return out;
  };
  // English in effect: German is named in English, with its own name beside it.
  EXPECT_EQ(labels(), (std::vector<std::string>{"Germany \u2014 Deutsch", "English"}));
  // German in effect: the own names stay, whatever the module calls the languages.
  ASSERT_TRUE(manager.Load(kGerman));
  EXPECT_EQ(labels(), (std::vector<std::string>{"Deutsch", "Englisch \u2014 English"}));
}

TEST(LocaleRows, EveryLanguageHasItsOwnName) {
  for (const LocaleRow& row : LocaleRows()) {
    EXPECT_FALSE(row.endonym.empty()) << row.tag;
    // Text, not a placeholder: no ASCII control characters and no format conversions.
    EXPECT_EQ(row.endonym.find_first_of("%\n\t"), std::string_view::npos) << row.tag;
  }
}

struct BadModuleCase {
  const char* name;
  std::string bytes;
};

class BadModule : public ::testing::TestWithParam<BadModuleCase> {};

TEST_P(BadModule, YieldsEnglish) {
  TempDir dir;
  dir.Write("Lang/de_DE.lang", GetParam().bytes);
  CLanguageManager manager([] { return kGerman; });
  manager.InitWithDirs({dir.File("Lang")}, kGerman);
  EXPECT_EQ(manager.ActiveLanguage(), 0x0409);
  EXPECT_EQ(manager.CurrentLanguage(), 0x0409);
  EXPECT_EQ(manager.LoadString(ids::kCameraShort), "CAM");
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadModule,
    ::testing::Values(
        BadModuleCase{"binary", tessaly::testing::JunkBytes(2048)}, BadModuleCase{"empty", ""},
        BadModuleCase{"no_version", "[Strings]\n102=a\n250=b\n"},
        BadModuleCase{"version_in_wrong_section", "[Strings]\nProductVersion=1.0.1.0\n102=a\n"},
        BadModuleCase{"version_with_suffix", Module("1.0.1.0.1", "102=a\n")},
        BadModuleCase{"no_strings_section", "[Version]\nProductVersion=1.0.1.0\n"},
        BadModuleCase{"ids_out_of_range", Module("1.0.1.0", "0102x=a\n-102=a\n99999999999=a\n")},
        BadModuleCase{"megabyte_line", Module("1.0.1.0", std::string(3 << 20, 'z'))},
        BadModuleCase{"oversized", Module("1.0.1.0", "102=a\n" + std::string(5 << 20, ';'))}),
    [](const auto& p) { return std::string(p.param.name); });

struct LocaleCase {
  const char* name;
  std::uint16_t langId;
};

TEST(LocaleNames, MapOntoTheTableLangIds) {
  const LocaleCase cases[] = {
      {"de_DE.UTF-8", 0x0407},
      {"de_AT", 0x0407},
      {"fr_FR.UTF-8@euro", 0x040C},
      {"pt_BR.UTF-8", 0x0416},
      {"pt_PT", 0x0816},
      {"zh_CN.GB18030", 0x0804},
      {"zh_TW.Big5", 0x0404},
      {"zh_HK", 0x0404},
      {"cs_CZ", 0x0405},
      {"uk_UA", 0x0422},
      {"ja_JP.eucJP", 0x0411},
      {"nn_NO", 0x0814},
      {"nb_NO", 0x0414},
      {"en_GB", 0x0409},
      {"C", 0x0409},
      {"POSIX", 0x0409},
      {"C.UTF-8", 0x0409},
      {"", 0x0409},
      {"xx_YY", 0},
      {"eo", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(LangIdFromLocaleName(c.name), c.langId) << c.name;
}

TEST(LocaleNames, ThreadLocaleFromTheFirstSetVariable) {
  auto env = [](std::map<std::string, std::string> vars) {
    return [vars](const char* name) -> std::optional<std::string> {
      auto it = vars.find(name);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  };
  EXPECT_EQ(ThreadLocaleLangId(env({{"LANG", "de_DE.UTF-8"}})), 0x0407);
  EXPECT_EQ(ThreadLocaleLangId(env({{"LC_MESSAGES", "fr_FR"}, {"LANG", "de_DE"}})), 0x040C);
  EXPECT_EQ(ThreadLocaleLangId(env({{"LC_ALL", "ko_KR"}, {"LC_MESSAGES", "fr_FR"}})), 0x0412);
  EXPECT_EQ(ThreadLocaleLangId(env({})), 0x0409);
}

TEST(LocaleRows, OnlyArabicAndHebrewAreWrittenRightToLeft) {
  std::vector<std::string> rightToLeft;
  for (const LocaleRow& row : LocaleRows()) {
    if (IsRightToLeft(row.langId)) rightToLeft.emplace_back(row.tag);
  }
  EXPECT_EQ(rightToLeft, (std::vector<std::string>{"ar_AE", "he_IL"}));
  // Other territories of the same languages, as a locale name may give them.
  EXPECT_TRUE(IsRightToLeft(0x0401));   // Arabic, Saudi Arabia
  EXPECT_FALSE(IsRightToLeft(0x0409));  // English
  EXPECT_FALSE(IsRightToLeft(0));
}

TEST(EnglishTable, SortedUniqueInRangeAndNonEmpty) {
  int previous = 0;
  for (const StringEntry& e : EnglishTable()) {
    EXPECT_GT(e.id, previous);
    EXPECT_GE(e.id, ids::kFirstId);
    EXPECT_LE(e.id, ids::kLastId);
    EXPECT_FALSE(e.text.empty()) << e.id;
    EXPECT_LE(e.text.size(), kMaxStringChars) << e.id;
    previous = e.id;
  }
  // Every row of the locale table has its name string.
  for (const LocaleRow& row : LocaleRows()) EXPECT_FALSE(EnglishString(row.nameId).empty());
}

TEST(EnglishTable, TextsTheOperatorRecognises) {
  const std::pair<int, std::string_view> cases[] = {
      {ids::kAboutMenu, "About Tessaly..."},
      {ids::kLangGerman, "Germany"},
      {ids::kAlreadyRunning, "Tessaly had excuted!!"},
      {ids::kSessionListFull, "Session List is full!"},
      {ids::kCameraShort, "CAM"},
      {ids::kCameraTitle, "CamNo %02d  "},
      {ids::kPtzChannelNone, "Pause"},
      {ids::kTipDefaultSpeed, "Default Speed \"6\""},
      {ids::kConnectSocketFailed, "ConnectSocket failed!"},
      // The pane menu's texts, formatted with the channel number when the menu opens.
      {ids::kMenuSaveImage, "&Save \"CamNo %02d\" Image..."},
      {ids::kMenuSaveImageAll, "Save Image &All..."},
      {ids::kMenuPrintImage, "&Print \"CamNo %02d\" Image..."},
      {ids::kMenuResetChannel, "&Reset \"CamNo %02d\" Channel"},
      {ids::kMenuResetChannelAll, "Reset &Channel All"},
      {ids::kMenuHideWatermark, "Hide Watermark"},
      {ids::kMenuShowWatermark, "Show Watermark"},
  };
  for (const auto& [id, text] : cases) EXPECT_EQ(EnglishString(id), text) << id;
  EXPECT_EQ(EnglishString(100), "");
  EXPECT_EQ(EnglishString(456), "");
}

}  // namespace
}  // namespace tessaly::i18n
