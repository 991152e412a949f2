// Just enough JSON for the reports: escaped strings and a writer for flat objects and arrays.
#pragma once

#include <cstdint>
#include <string>

namespace tessaly::cli {

// `text` as a JSON string literal, quotes included.  Control characters are escaped and UTF-8
// sequences (a file name in the machine's locale) pass as they are; a byte that starts no valid
// sequence (a name in some other encoding) becomes U+FFFD, so any input stays valid JSON.
std::string JsonString(const std::string& text);

class JsonObject {
 public:
  JsonObject& Add(const char* key, const std::string& value);
  JsonObject& Add(const char* key, const char* value) { return Add(key, std::string(value)); }
  JsonObject& Add(const char* key, std::int64_t value);
  JsonObject& Add(const char* key, int value) { return Add(key, static_cast<std::int64_t>(value)); }
  JsonObject& Add(const char* key, bool value);
  // `json` is already JSON text (an object or array).
  JsonObject& AddRaw(const char* key, const std::string& json);
  std::string Text() const { return "{" + body_ + "}"; }

 private:
  void Key(const char* key);
  std::string body_;
};

class JsonArray {
 public:
  JsonArray& Add(const JsonObject& item) {
    Separate();
    body_ += item.Text();
    return *this;
  }
  JsonArray& Add(const std::string& item) {
    Separate();
    body_ += JsonString(item);
    return *this;
  }
  std::string Text() const { return "[" + body_ + "]"; }

 private:
  void Separate() {
    if (!body_.empty()) body_ += ',';
  }
  std::string body_;
};

}  // namespace tessaly::cli
