#include "media/export/sha256.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace tessaly::media {
namespace {

std::string Digest(const std::string& text) {
  return Sha256Hex(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The standard's own test vectors, and a file read in pieces gives the digest of its bytes.
TEST(Sha256, StandardVectorsAndFiles) {
  EXPECT_EQ(Digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Digest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");

  // Longer than one read: a million 'a' is a standard vector too.
  const std::string million(1'000'000, 'a');
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("tessaly_sha_" + std::to_string(::getpid()));
  {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(million.data(), 1, million.size(), out), million.size());
    std::fclose(out);
  }
  const auto digest = Sha256OfFile(file.string());
  std::filesystem::remove(file);
  ASSERT_TRUE(digest.has_value());
  EXPECT_EQ(*digest, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  EXPECT_EQ(*digest, Digest(million));
  EXPECT_FALSE(Sha256OfFile(file.string()).has_value());
}

}  // namespace
}  // namespace tessaly::media
