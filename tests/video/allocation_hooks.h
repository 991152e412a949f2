// Counts heap allocations in a test program: including this header replaces the global
// operator new (and, outside sanitizer builds, malloc itself, which Qt's pixel storage and the C
// library use).  Allocations are counted on every thread while gCountAllThreads is set, and on a
// thread that has set tCountThisThread.  Include it in one source file of a test program only.
#pragma once

#include <link.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tessaly::test_alloc {

inline std::atomic<long> gAllocations{0};
inline std::atomic<bool> gCountAllThreads{false};
inline thread_local bool tCountThisThread = false;

inline bool Counting() {
  return tCountThisThread || gCountAllThreads.load(std::memory_order_relaxed);
}

}  // namespace tessaly::test_alloc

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

namespace tessaly::test_alloc {

#if TESSALY_COUNT_MALLOC
// The JPEG library's own memory pools live for one picture: it takes them from malloc at the
// start of every decode and gives them back at its end, whatever the caller does.  Those calls,
// and only those, are not counted: the range of the library's code is found once, before the
// count starts (FindJpegLibrary).
inline std::atomic<std::uintptr_t> gJpegCodeBegin{0};
inline std::atomic<std::uintptr_t> gJpegCodeEnd{0};

inline int FindJpegCode(dl_phdr_info* info, std::size_t, void*) {
  if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, "libjpeg.so") == nullptr) {
    return 0;
  }
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
    const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
    gJpegCodeBegin.store(begin);
    gJpegCodeEnd.store(begin + segment.p_memsz);
    return 1;
  }
  return 0;
}

inline void CountFrom(const void* caller) {
  if (!Counting()) return;
  const auto at = reinterpret_cast<std::uintptr_t>(caller);
  if (at >= gJpegCodeBegin.load(std::memory_order_relaxed) &&
      at < gJpegCodeEnd.load(std::memory_order_relaxed)) {
    return;
  }
  gAllocations.fetch_add(1, std::memory_order_relaxed);
}
#endif

// True when the JPEG library's code was found (always true where malloc is not counted).
inline bool FindJpegLibrary() {
#if TESSALY_COUNT_MALLOC
  return dl_iterate_phdr(FindJpegCode, nullptr) == 1;
#else
  return true;
#endif
}

inline void CountNew() {
#if !TESSALY_COUNT_MALLOC
  if (Counting()) gAllocations.fetch_add(1, std::memory_order_relaxed);
#endif
}

}  // namespace tessaly::test_alloc

#if TESSALY_COUNT_MALLOC
// glibc's own entry points: every other malloc of the program, Qt's and the C library's
// included, is counted here.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* malloc(std::size_t size) {
  tessaly::test_alloc::CountFrom(__builtin_return_address(0));
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  tessaly::test_alloc::CountFrom(__builtin_return_address(0));
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
  tessaly::test_alloc::CountFrom(__builtin_return_address(0));
  return __libc_realloc(p, size);
}
}
#endif

void* operator new(std::size_t size) {
  tessaly::test_alloc::CountNew();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  tessaly::test_alloc::CountNew();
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
