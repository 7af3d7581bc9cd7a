// Registry stand-in: the keys below the program's settings key, kept in one INI file,
// $XDG_CONFIG_HOME/vobra/registry.ini (or ~/.config/vobra/registry.ini). One section per
// subkey; each value is a line name=type:data, "dword:" with 8 hex digits or "sz:" with the
// stored bytes (terminator included), bytes outside printable ASCII and the INI's own
// characters escaped as \xHH. Nothing is cached: every read reads the file, every write
// rewrites it (through a temporary file and a rename), so two programs never see a half file.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t HOST_REG_MAX_KEYS = 16;      // keys open at once
constexpr int32_t HOST_REG_NAME_LEN = 256;     // subkey and value names, terminator included
constexpr uint32_t HOST_REG_MAX_DATA = 2048;   // bytes of one value

// Value types, as the registry numbers them.
enum : uint32_t {
  HOST_REG_SZ = 1,
  HOST_REG_DWORD = 4,
};

// Result codes (0 = success).
enum : int32_t {
  HOST_REG_OK = 0,
  HOST_REG_FAILED = 1,    // the file could not be read or written, or no settings folder
  HOST_REG_NOT_FOUND = 2, // no such key or value
  HOST_REG_BAD_KEY = 3,   // not an open key
  HOST_REG_MORE_DATA = 4, // the value is longer than the caller's buffer
  HOST_REG_BAD_VALUE = 5, // bad name, type or size
};

// The settings file's path; false when neither XDG_CONFIG_HOME (absolute) nor HOME is set.
bool host_RegFilePath(char* out, size_t size);
// Opens a subkey (a section); with create it is made when missing. A key handle, or -1.
int32_t host_RegOpenKey(const char* subkey, bool create);
void host_RegCloseKey(int32_t key);
// Reads a value: sets type, copies the bytes into data and sets size (in: the buffer's size,
// out: the value's size). A value longer than the buffer gives HOST_REG_MORE_DATA with size
// set to the value's size and data untouched. data may be null to ask for the size alone.
int32_t host_RegQueryValue(int32_t key, const char* name, uint32_t* type, void* data, uint32_t* size);
// Writes a value: HOST_REG_SZ with any bytes up to HOST_REG_MAX_DATA, HOST_REG_DWORD with 4.
int32_t host_RegSetValue(int32_t key, const char* name, uint32_t type, const void* data, uint32_t size);
// Closes every key.
void host_RegReset();
