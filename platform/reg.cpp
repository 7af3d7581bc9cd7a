// Registry settings over the host's store. Values are taken as the bytes they hold, whatever
// their type: a number read of a text value gives the text's first 4 bytes.
#include "platform/reg.h"

#include <locale.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/registry.h"

namespace {

constexpr int FLOAT_TEXT_LEN = 64;

// The value's bytes into buf (HOST_REG_MAX_DATA); the byte count, or -1.
int32_t read_bytes(int32_t key, const char* name, uint8_t* buf) {
  uint32_t type = 0, size = HOST_REG_MAX_DATA;
  if (host_RegQueryValue(key, name, &type, buf, &size) != HOST_REG_OK) return -1;
  return int32_t(size);
}

bool read_number(int32_t key, const char* name, uint32_t* out) {
  static uint8_t buf[HOST_REG_MAX_DATA];
  int32_t n = read_bytes(key, name, buf);
  if (n < 0) return false;
  uint8_t b[4] = {};
  memcpy(b, buf, n < 4 ? size_t(n) : 4);
  *out = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

// Floats go to text and back in the C locale, whatever the program's locale is.
locale_t c_locale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return loc;
}

} // namespace

int32_t reg_OpenKey(const char* name, int32_t mode) {
  if (mode != REG_MODE_READ && mode != REG_MODE_WRITE) return -1;
  return host_RegOpenKey(name, mode == REG_MODE_WRITE);
}

void reg_CloseKey(int32_t key) { host_RegCloseKey(key); }

uint32_t reg_GetDword(int32_t key, const char* name) {
  uint32_t x = 0;
  return read_number(key, name, &x) ? x : 0;
}

int32_t reg_ReadDword(int32_t key, const char* name, uint32_t* out) {
  uint32_t x;
  if (!out || !read_number(key, name, &x)) return 0;
  *out = x;
  return 1;
}

int32_t reg_ReadDword(int32_t key, const char* name, int32_t* out) {
  uint32_t x;
  if (!out || !read_number(key, name, &x)) return 0;
  *out = int32_t(x);
  return 1;
}

int32_t reg_ReadString(int32_t key, const char* name, char* out) {
  if (!out) return 0;
  char buf[REG_STRING_LEN];
  uint32_t type = 0, size = REG_STRING_LEN;
  if (host_RegQueryValue(key, name, &type, buf, &size) != HOST_REG_OK) return 0;
  memcpy(out, buf, size);
  out[size < uint32_t(REG_STRING_LEN) ? size : REG_STRING_LEN - 1] = 0;
  return 1;
}

int32_t reg_ReadFloat(int32_t key, const char* name, float* out) {
  char text[REG_STRING_LEN];
  if (!out || !reg_ReadString(key, name, text)) return 0;
  locale_t loc = c_locale();
  if (!loc) return 0;
  locale_t old = uselocale(loc);
  errno = 0;
  char* end = nullptr;
  double d = strtod(text, &end);
  bool failed = d == 0.0 && (end == text || errno != 0);
  uselocale(old);
  if (failed) return 0;
  // Out of float range becomes an infinity, as the processor's conversion gives.
  *out = std::isfinite(d) && std::fabs(d) > FLT_MAX ? float(std::copysign(INFINITY, d)) : float(d);
  return 1;
}

int32_t reg_WriteDword(int32_t key, const char* name, uint32_t value) {
  uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  return host_RegSetValue(key, name, HOST_REG_DWORD, b, 4);
}

int32_t reg_WriteString(int32_t key, const char* name, const char* text) {
  if (!text) return HOST_REG_BAD_VALUE;
  size_t n = strlen(text) + 1;
  if (n > HOST_REG_MAX_DATA) return HOST_REG_BAD_VALUE;
  return host_RegSetValue(key, name, HOST_REG_SZ, text, uint32_t(n));
}

int32_t reg_WriteFloat(int32_t key, const char* name, float value) {
  locale_t loc = c_locale();
  if (!loc) return HOST_REG_FAILED;
  char text[FLOAT_TEXT_LEN];
  locale_t old = uselocale(loc);
  int n = snprintf(text, sizeof text, "%f", double(value));
  uselocale(old);
  // 3.4e38 in "%f" form needs 46 characters; an infinity or NaN fewer.
  if (n < 0 || n >= int(sizeof text)) return HOST_REG_FAILED;
  return reg_WriteString(key, name, text);
}

void reg_Reset() { host_RegReset(); }
