// The --json output of every verb: exactly one JSON object on standard output, also on failure,
// then with an "error" member.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tessaly::cli {

// Members keep the order they were added in.
using Json = nlohmann::ordered_json;

// {"exit": code, "message": text}, for the "error" member.
Json ErrorMember(int exitCode, const std::string& message);

// One line.  Text that is not UTF-8 (a file name in another encoding) has its bad bytes replaced
// by U+FFFD, so the output is always valid JSON.
void PrintJson(const Json& object);

}  // namespace tessaly::cli
