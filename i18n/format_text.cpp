#include "i18n/format_text.h"

#include <cstddef>

namespace tessaly::i18n {

std::string FormatText(std::string_view format, std::initializer_list<FormatArg> args) {
  std::string out;
  out.reserve(format.size() + 16);
  const FormatArg* next = args.begin();
  std::size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (c != '%' || i + 1 >= format.size()) {
      out.push_back(c);
      ++i;
      continue;
    }
    if (format[i + 1] == '%') {
      out.push_back('%');
      i += 2;
      continue;
    }
    // %[0][width]d or %s; the width is bounded so a module cannot ask for a huge padding.
    std::size_t j = i + 1;
    const bool zeroPad = format[j] == '0';
    if (zeroPad) ++j;
    int width = 0;
    std::size_t digits = 0;
    while (j < format.size() && format[j] >= '0' && format[j] <= '9' && digits < 2) {
      width = width * 10 + (format[j] - '0');
      ++j;
      ++digits;
    }
    const char conversion = j < format.size() ? format[j] : '\0';
    const bool haveArg = next != args.end();
    if (conversion == 'd' && haveArg && std::holds_alternative<long long>(*next)) {
      const long long value = std::get<long long>(*next++);
      // The magnitude in unsigned arithmetic: negating the smallest long long would overflow.
      const unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                                     : static_cast<unsigned long long>(value);
      std::string number = std::to_string(magnitude);
      const std::size_t signWidth = value < 0 ? 1 : 0;
      const std::size_t wanted = static_cast<std::size_t>(width);
      if (number.size() + signWidth < wanted) {
        const std::string pad(wanted - number.size() - signWidth, zeroPad ? '0' : ' ');
        number = zeroPad ? pad + number : number;
        if (!zeroPad) out += pad;
      }
      if (value < 0) out.push_back('-');
      out += number;
      i = j + 1;
    } else if (conversion == 's' && digits == 0 && !zeroPad && haveArg &&
               std::holds_alternative<std::string_view>(*next)) {
      out += std::get<std::string_view>(*next++);
      i = j + 1;
    } else {
      out.push_back('%');
      ++i;
    }
  }
  return out;
}

}  // namespace tessaly::i18n
