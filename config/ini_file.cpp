#include "config/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

// Plain byte strings, no character set conversion; names compare with ASCII case folding.
#define SI_NO_CONVERSION
// The library is header-only; this file is the one place that instantiates it.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

namespace tessaly::config {

namespace {

// Closes a descriptor on every path out of a function.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

void ConfigureLibrary(CSimpleIniA& ini) {
  ini.SetUnicode(false);
  ini.SetMultiKey(false);
  ini.SetMultiLine(false);
  // "key=value" as the platform's profile writer lays it out.
  ini.SetSpaces(false);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Where the comment lines after the last key or section start; text.size() when the text
// ends in an entry (or holds no comment at all after it), 0 when it holds comments only.
std::size_t TrailingCommentsStart(std::string_view text) {
  std::size_t tail = 0;
  bool anyComment = false;
  for (std::size_t lineStart = 0; lineStart < text.size();) {
    // A CR alone ends a line too, as the library reads it.
    std::size_t lineEnd = text.find_first_of("\r\n", lineStart);
    lineEnd = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
    const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
    const std::size_t first = line.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos) {
      if (line[first] == ';' || line[first] == '#') {
        anyComment = true;
      } else {
        tail = lineEnd;
        anyComment = false;
      }
    }
    lineStart = lineEnd;
  }
  return anyComment ? tail : text.size();
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The text as lines the library reads exactly as they stand: blank, a comment, "[name]" or
// "key=value". The library's own reading of anything else merges settings: a section line
// without its ']' files the keys under it in the section before, a byte-order mark ahead of a
// section line (the library skips only one, at the very start) hides that line and files its
// keys in the unnamed section, "[]" opens the unnamed section (which is written out without a
// header, so its keys land in whatever section precedes them). Such a line, and every key under
// a section line that could not be read, becomes a comment: no longer a setting, never merged
// into another section, and its text stays in the file for a person to mend.
std::string Normalised(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  bool orphaned = false;  // under a section line that could not be read
  std::size_t lineStart = 0;
  while (lineStart < text.size()) {
    // CR LF, LF or a CR alone end a line, as the library reads them.
    std::size_t lineEnd = text.find_first_of("\r\n", lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    std::string_view line = text.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd;
    if (lineStart < text.size()) {
      const bool crlf =
          text[lineStart] == '\r' && lineStart + 1 < text.size() && text[lineStart + 1] == '\n';
      lineStart += crlf ? 2 : 1;
    }

    for (;;) {
      while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
      if (!line.starts_with(kByteOrderMark)) break;
      line.remove_prefix(kByteOrderMark.size());
    }
    // Blank lines ahead of everything go: the library takes a comment at the very start for the
    // file's own comment and lays that out differently from a comment further down.
    if (line.empty() && out.empty()) continue;
    if (line.empty() || line.front() == ';' || line.front() == '#') {
      out.append(line);
      out.push_back('\n');
      continue;
    }
    bool broken = false;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      std::string_view name = line.substr(1, close == std::string_view::npos ? 0 : close - 1);
      while (!name.empty() && IsBlank(name.front())) name.remove_prefix(1);
      while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
      orphaned = close == std::string_view::npos || name.empty();
      broken = orphaned;
      if (!broken) line = line.substr(0, close + 1);
    } else {
      const std::size_t equals = line.find('=');
      std::string_view key = line.substr(0, equals == std::string_view::npos ? 0 : equals);
      while (!key.empty() && IsBlank(key.back())) key.remove_suffix(1);
      broken = orphaned || key.empty();
    }
    if (broken) out.push_back(';');
    out.append(line);
    out.push_back('\n');
  }
  return out;
}

// Whole lines, ending in a line break, as the writer's output does.
std::string AsLines(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out.back() != '\n') out.push_back('\n');
  return out;
}

}  // namespace

// The library attaches a comment to the entry that follows it: a comment with nothing after
// it would vanish on the next write, and of a file of comments only it keeps just the first
// block. Such comments are kept here and written back around the library's output.
struct IniFile::Impl {
  CSimpleIniA ini;
  std::string leadingComments;  // a file of comments only, ahead of entries added later
  std::string trailingComments;
  Impl() { ConfigureLibrary(ini); }
  void Reset() {
    ini.Reset();
    leadingComments.clear();
    trailingComments.clear();
  }
};

IniFile::IniFile() : impl_(std::make_unique<Impl>()) {}
IniFile::~IniFile() = default;
IniFile::IniFile(IniFile&&) noexcept = default;
IniFile& IniFile::operator=(IniFile&&) noexcept = default;

void IniFile::Clear() {
  impl_->Reset();
}

bool IniFile::LoadText(std::string_view text) {
  impl_->Reset();
  SI_Error rc = SI_FAIL;
  try {
    // The library reads up to the first NUL byte; so does everything here.
    text = text.substr(0, text.find('\0'));
    const std::string lines = Normalised(text);
    text = lines;
    rc = impl_->ini.LoadData(text.data(), text.size());
    if (rc >= 0) {
      const std::size_t tail = TrailingCommentsStart(text);
      if (tail == 0) {
        impl_->ini.Reset();
        impl_->leadingComments = AsLines(text);
      } else {
        impl_->trailingComments = AsLines(text.substr(tail));
      }
    }
  } catch (...) {
    rc = SI_NOMEM;
  }
  if (rc < 0) {
    impl_->Reset();
    return false;
  }
  return true;
}

LoadResult IniFile::LoadFile(const std::string& path, std::size_t maxBytes) {
  impl_->Reset();
  std::string bytes;
  int rc = ReadBoundedFile(path, maxBytes, bytes);
  if (rc == 0) return LoadResult::kMissing;
  if (rc < 0) return LoadResult::kRejected;
  return LoadText(bytes) ? LoadResult::kLoaded : LoadResult::kRejected;
}

std::optional<std::string> IniFile::GetValue(std::string_view section, std::string_view key) const {
  const std::string s(section);
  const std::string k(key);
  const char* value = impl_->ini.GetValue(s.c_str(), k.c_str(), nullptr);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::size_t IniFile::KeyCount(std::string_view section) const {
  const std::string s(section);
  int n = impl_->ini.GetSectionSize(s.c_str());
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::vector<std::string> IniFile::SectionNames() const {
  CSimpleIniA::TNamesDepend names;
  impl_->ini.GetAllSections(names);
  names.sort(CSimpleIniA::Entry::LoadOrder());
  std::vector<std::string> out;
  for (const auto& e : names) out.emplace_back(e.pItem);
  return out;
}

std::vector<std::string> IniFile::KeyNames(std::string_view section) const {
  const std::string s(section);
  CSimpleIniA::TNamesDepend names;
  impl_->ini.GetAllKeys(s.c_str(), names);
  names.sort(CSimpleIniA::Entry::LoadOrder());
  std::vector<std::string> out;
  for (const auto& e : names) out.emplace_back(e.pItem);
  return out;
}

int IniFile::SetValue(std::string_view section, std::string_view key, std::string_view value) {
  const std::string s(section);
  const std::string k(key);
  const std::string v(value);
  SI_Error rc = SI_FAIL;
  try {
    rc = impl_->ini.SetValue(s.c_str(), k.c_str(), v.c_str());
  } catch (...) {
    rc = SI_NOMEM;
  }
  return rc >= 0 ? 1 : 0;
}

std::string IniFile::ToText() const {
  std::string out;
  try {
    if (impl_->ini.Save(out) < 0) {
      out.clear();
    } else {
      const bool laidOutByHand = !impl_->leadingComments.empty() && !out.empty();
      out.insert(0, impl_->leadingComments);
      if (!impl_->trailingComments.empty()) {
        if (!out.empty() && out.back() != '\n') out.push_back('\n');
        out += impl_->trailingComments;
      }
      // Comments that stood alone now head entries: read back, the library takes them for the
      // file's comment and lays them out its own way. Laid out that way at once, the next save
      // writes the same bytes.
      if (laidOutByHand) {
        IniFile settled;
        if (settled.LoadText(out)) out = settled.ToText();
      }
    }
  } catch (...) {
    out.clear();
  }
  return out;
}

int IniFile::SaveFile(const std::string& path) const {
  return WriteFileAtomically(path, ToText());
}

int ReadBoundedFile(const std::string& path, std::size_t maxBytes, std::string& out) {
  out.clear();
  // O_NONBLOCK so that a FIFO put in place of the file cannot stall the caller.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return (errno == ENOENT || errno == ENOTDIR) ? 0 : -1;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) return 0;
  if (st.st_size < 0 || static_cast<std::size_t>(st.st_size) > maxBytes) return -1;
  // The size may change under us; read at most one byte past the limit to notice.
  std::string buf;
  buf.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == buf.size()) {
      if (buf.size() > maxBytes) return -1;
      buf.resize(std::min(maxBytes + 1, buf.size() * 2));
    }
    ssize_t n = ::read(fd.get(), buf.data() + used, buf.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  if (used > maxBytes) return -1;
  buf.resize(used);
  out = std::move(buf);
  return 1;
}

int WriteFileAtomically(const std::string& path, std::string_view bytes) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path target(path);
  const fs::path folder = target.parent_path();
  if (!folder.empty()) fs::create_directories(folder, ec);

  // Keep the permissions of the file being replaced; a new file is readable by all, writable
  // by its owner (it holds no secret).
  mode_t mode = 0644;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;

  std::string tmp = path + ".XXXXXX";
  FileDescriptor fd(::mkostemp(tmp.data(), O_CLOEXEC));
  if (fd.get() < 0) return 0;
  bool ok = ::fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
  ok = (::close(fd.release()) == 0) && ok;
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return 0;
  }
  return 1;
}

}  // namespace tessaly::config
