// SHA-256 digests of files and bytes, for the manifests that let an examiner check that an
// export and its sources are the files they were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tessaly::media {

// Lower-case hexadecimal digest of `length` bytes.
std::string Sha256Hex(const std::uint8_t* data, std::size_t length);

// Digest of a whole file, read in pieces; nothing when it cannot be read to its end.
std::optional<std::string> Sha256OfFile(const std::string& path);

}  // namespace tessaly::media
