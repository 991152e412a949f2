// The language modules shipped with the program: complete, loadable and with the same format
// placeholders as English, so a translated printf-style format never reads the wrong argument.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "shell/config/ini_file.h"
#include "shell/i18n/english_table.h"
#include "shell/i18n/language_manager.h"
#include "shell/i18n/language_module.h"
#include "shell/i18n/string_ids.h"

namespace tessaly::i18n {
namespace {

std::vector<std::string> Placeholders(std::string_view text) {
  static const std::regex kFormat(R"(%[-+ #0]*[0-9]*(\.[0-9]+)?[a-zA-Z%])");
  std::vector<std::string> out;
  const std::string s(text);
  for (auto it = std::sregex_iterator(s.begin(), s.end(), kFormat); it != std::sregex_iterator();
       ++it) {
    out.push_back(it->str());
  }
  return out;
}

struct Shipped {
  const char* tag;
  std::uint16_t langId;
};

class ShippedModule : public ::testing::TestWithParam<Shipped> {
 protected:
  std::string SourcePath() const {
    return std::string(TESSALY_SOURCE_DIR) + "/shell/i18n/lang/" + GetParam().tag + ".lang";
  }
};

TEST_P(ShippedModule, HasTheVersionAndEveryEnglishString) {
  EXPECT_EQ(LanguageModule::ReadVersion(SourcePath()), std::string(kModuleVersion));
  auto module = LanguageModule::Open(SourcePath());
  ASSERT_TRUE(module.has_value());
  for (const StringEntry& e : EnglishTable()) {
    const std::string_view text = module->String(e.id);
    EXPECT_FALSE(text.empty()) << GetParam().tag << " lacks " << e.id;
    EXPECT_EQ(Placeholders(text), Placeholders(e.text)) << GetParam().tag << " " << e.id;
    // Accelerator marks: one where English has one ("Date&Time" is printed, not a control).
    if (e.id == strings::kPrintDateTime) continue;
    EXPECT_EQ(text.find('&') != std::string_view::npos, e.text.find('&') != std::string_view::npos)
        << GetParam().tag << " " << e.id;
  }
  EXPECT_EQ(module->Size(), EnglishTable().size()) << "ids the program does not know";
}

TEST_P(ShippedModule, IsCopiedBesideTheExecutablesAndSelectable) {
  CLanguageManager manager([] { return kLangIdEnglish; });
  ASSERT_EQ(manager.Init(std::string(TESSALY_BIN_DIR), GetParam().langId), SelectResult::kSelected);
  EXPECT_EQ(manager.ActiveLanguage(), GetParam().langId);
  EXPECT_NE(manager.LoadString(strings::kSessionListFull), "Session List is full!");
}

INSTANTIATE_TEST_SUITE_P(Modules, ShippedModule,
                         ::testing::Values(Shipped{"de_DE", 0x0407}, Shipped{"fr_FR", 0x040C},
                                           Shipped{"zh_CN", 0x0804}),
                         [](const auto& p) { return std::string(p.param.tag); });

TEST(Placeholders, FoundInFormats) {
  EXPECT_EQ(Placeholders("CamNo %02d  "), (std::vector<std::string>{"%02d"}));
  EXPECT_EQ(Placeholders("%s #%d"), (std::vector<std::string>{"%s", "%d"}));
  EXPECT_TRUE(Placeholders("Div. 16").empty());
}

}  // namespace
}  // namespace tessaly::i18n
