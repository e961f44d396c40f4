// Loaded into qeb (LD_PRELOAD) to stand for a file system without hard
// links, as FAT and some network file systems are: every link fails as
// there, and so does a file without a name.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/types.h>

namespace {

using OpenAt = int (*)(int, const char*, int, ...);

OpenAt next(const char* name) { return reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, name)); }

int openWithoutUnnamed(OpenAt real, int dir, const char* path, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return real(dir, path, flags, mode);
}

mode_t modeOf(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

}  // namespace

extern "C" {

int linkat(int, const char*, int, const char*, int) {
  errno = EPERM;
  return -1;
}

int link(const char*, const char*) {
  errno = EPERM;
  return -1;
}

int openat(int dir, const char* path, int flags, ...) {
  static const OpenAt real = next("openat");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  return openWithoutUnnamed(real, dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
  static const OpenAt real = next("openat64");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  return openWithoutUnnamed(real, dir, path, flags, mode);
}

}  // extern "C"
