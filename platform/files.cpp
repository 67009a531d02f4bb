// Writing files so that a failure never damages what was there: the bytes
// go to a new file beside the target, which replaces the target only once
// it is complete and on disk. Also the PNG of a form's surface.
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "state.h"

namespace standin {

bool writeatomic(const std::string &path, const std::string &bytes) {
  if (path.empty()) return fail("no file named");
  std::string tmp = path + ".XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) return fail("%s: cannot write beside it: %s", path.c_str(), strerror(errno));
  // Keep the mode of the file being replaced; a new file gets the usual one.
  struct stat sb;
  mode_t mode;
  if (stat(path.c_str(), &sb) == 0) {
    mode = sb.st_mode & 07777;
  } else {
    mode_t um = umask(0);
    umask(um);
    mode = 0666 & ~um;
  }
  fchmod(fd, mode);
  size_t want = bytes.size(), done = 0;
  // The fault stops the write halfway, like a full disk would.
  if (faulty(HOSTFAULT_WRITE)) want /= 2;
  bool ok = true;
  while (done < want) {
    ssize_t n = write(fd, bytes.data() + done, want - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  int err = ok ? 0 : errno;
  if (ok && faulty(HOSTFAULT_WRITE)) ok = false, err = ENOSPC;
  if (ok && fsync(fd) != 0) ok = false, err = errno;
  if (close(fd) != 0 && ok) ok = false, err = errno;
  if (ok && rename(tmp.c_str(), path.c_str()) != 0) ok = false, err = errno;
  if (!ok) {
    unlink(tmp.c_str());
    return fail("%s: cannot write: %s", path.c_str(), strerror(err ? err : EIO));
  }
  return true;
}

}  // namespace standin

using namespace standin;

static BOOL savepng(HFORM hf, const char *path) {
  window *w = findform(hf) ? findwnd(hf) : nullptr;
  if (!w) return fail("%u is not a form", hf);
  if (!path) return fail("no file named");
  std::vector<uint8_t> rgb(static_cast<size_t>(w->cx) * w->cy * 3);
  for (size_t i = 0; i < w->surface.size(); ++i) {
    rgb[i * 3] = static_cast<uint8_t>(w->surface[i] >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(w->surface[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(w->surface[i]);
  }
  png_image img;
  memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(w->cx);
  img.height = static_cast<png_uint_32>(w->cy);
  img.format = PNG_FORMAT_RGB;
  // Encoded in memory first, so the file itself goes through writeatomic.
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, rgb.data(), 0, nullptr))
    return fail("%s: cannot encode PNG: %s", path, img.message);
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&img, bytes.data(), &size, 0, rgb.data(), 0, nullptr))
    return fail("%s: cannot encode PNG: %s", path, img.message);
  bytes.resize(size);
  return writeatomic(path, bytes) ? 1 : 0;
}

STANDIN_API BOOL host_form_savepng(HFORM hf, const char *path) {
  return guard(BOOL(0), [&] { return savepng(hf, path); });
}
