// Language module text from an untrusted file: parse it, look up every string id and fill each
// text's placeholders as the program would.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "i18n/format_text.h"
#include "i18n/language_module.h"
#include "i18n/string_ids.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaly::i18n;
  auto module =
      LanguageModule::FromText(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!module) return 0;
  for (int id = tessaly::strings::kFirstId - 1; id <= tessaly::strings::kLastId + 1; ++id) {
    std::string_view text = module->String(id);
    if (text.size() > kMaxStringChars * 4) __builtin_trap();  // 500 characters, 4 bytes at most
    // Each placeholder adds at most one argument's text (here 20 bytes, or a 99-wide number).
    const std::string filled = FormatText(text, {-1234567890123LL, std::string_view("argument")});
    if (filled.size() > text.size() * 50) __builtin_trap();
  }
  return 0;
}
