#include "json_output.h"

#include <cstdio>

namespace tessaly::cli {

Json ErrorMember(int exitCode, const std::string& message) {
  Json error;
  error["exit"] = exitCode;
  error["message"] = message;
  return error;
}

void PrintJson(const Json& object) {
  const std::string text = object.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

}  // namespace tessaly::cli
