// Replaces the program's allocation functions, for the tests that count allocations: every
// operator new and, outside sanitizer builds (which own malloc), every malloc, calloc and realloc
// of the program, Qt's and the C library's included, calls CountAllocation with the address it
// was called from.  Include this in exactly one file of a test program, which defines
//
//   void CountAllocation(const void* caller);
//
// (it must not allocate).  Under a sanitizer only operator new is seen, and `caller` is null.
#pragma once

#include <link.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

void CountAllocation(const void* caller);

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSALY_COUNT_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TESSALY_COUNT_MALLOC 0
#endif
#endif
#ifndef TESSALY_COUNT_MALLOC
#define TESSALY_COUNT_MALLOC 1
#endif

namespace tessaly::testing {

// The JPEG library's own memory pools live for one picture: it takes them from malloc at the
// start of every decode and gives them back at its end, whatever the caller does.  The ranges of
// the library's code tell those calls apart (the decoder's libjpeg API and, where a program links
// it too, the TurboJPEG API of the same library); FindJpegLibrary finds them (call it before
// counting).
inline constexpr int kJpegRanges = 2;
inline std::atomic<std::uintptr_t> gJpegCodeBegin[kJpegRanges]{};
inline std::atomic<std::uintptr_t> gJpegCodeEnd[kJpegRanges]{};
inline int gJpegRangesFound = 0;  // written by FindJpegLibrary only, before counting

inline int FindJpegCode(dl_phdr_info* info, std::size_t, void*) {
  if (info->dlpi_name == nullptr || (std::strstr(info->dlpi_name, "libturbojpeg") == nullptr &&
                                     std::strstr(info->dlpi_name, "libjpeg.so") == nullptr)) {
    return 0;
  }
  for (int i = 0; i < info->dlpi_phnum && gJpegRangesFound < kJpegRanges; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
    const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
    gJpegCodeBegin[gJpegRangesFound].store(begin);
    gJpegCodeEnd[gJpegRangesFound].store(begin + segment.p_memsz);
    ++gJpegRangesFound;
    break;
  }
  return 0;  // on through every loaded object
}

// True once the library's code was found.
inline bool FindJpegLibrary() {
  if (gJpegRangesFound == 0) dl_iterate_phdr(FindJpegCode, nullptr);
  return gJpegRangesFound > 0;
}

inline bool InJpegLibrary(const void* caller) {
  const auto at = reinterpret_cast<std::uintptr_t>(caller);
  for (int i = 0; i < kJpegRanges; ++i) {
    if (at >= gJpegCodeBegin[i].load(std::memory_order_relaxed) &&
        at < gJpegCodeEnd[i].load(std::memory_order_relaxed)) {
      return true;
    }
  }
  return false;
}

}  // namespace tessaly::testing

#if TESSALY_COUNT_MALLOC
// glibc's own entry points.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* malloc(std::size_t size) {
  CountAllocation(__builtin_return_address(0));
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  CountAllocation(__builtin_return_address(0));
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
  CountAllocation(__builtin_return_address(0));
  return __libc_realloc(p, size);
}
}
#endif

void* operator new(std::size_t size) {
#if !TESSALY_COUNT_MALLOC
  CountAllocation(nullptr);
#endif
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
#if !TESSALY_COUNT_MALLOC
  CountAllocation(nullptr);
#endif
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
