// Fills the placeholders of a numbered string ("CamNo %02d  ", "DVR is searching data ... %d
// sec.", "The picture was saved as %s"). The format comes from a language module, a file
// anyone can edit, so it is never handed to printf: a module whose "%d" became "%s" or "%n"
// would read the wrong argument or write memory. Here each placeholder takes the next argument
// only when the kinds agree; anything else is copied as it stands.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace tessaly::i18n {

using FormatArg = std::variant<long long, std::string_view>;

// Understands %d with an optional '0' flag and width (at most 2 digits, "%02d"), %s and %%.
// A placeholder without an argument of its kind, an unknown conversion and a lone '%' at the
// end are copied unchanged; arguments left over are ignored.
std::string FormatText(std::string_view format, std::initializer_list<FormatArg> args);

}  // namespace tessaly::i18n
