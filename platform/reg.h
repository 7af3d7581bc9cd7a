// Registry settings: the few values kept per user outside the INI file (the display driver
// and 3D device of the display-mode dialog, the 3D engine's own settings), below the
// program's settings key. The store itself is host/registry.
#pragma once
#include <cstdint>

constexpr int32_t REG_STRING_LEN = 128; // the buffer of reg_ReadString

// Modes of reg_OpenKey.
enum : int32_t {
  REG_MODE_READ = 1,  // the key must exist
  REG_MODE_WRITE = 2, // opened or created
};

// A key, or -1 (missing key in read mode, any other mode, or an empty name).
int32_t reg_OpenKey(const char* name, int32_t mode);
void reg_CloseKey(int32_t key);
// The value's first 4 bytes as a number (a shorter value zero-filled), or 0.
uint32_t reg_GetDword(int32_t key, const char* name);
// 1 and the number set, or 0 with the number untouched.
int32_t reg_ReadDword(int32_t key, const char* name, uint32_t* out);
int32_t reg_ReadDword(int32_t key, const char* name, int32_t* out);
// Copies a value of at most REG_STRING_LEN bytes into out (which holds REG_STRING_LEN) and
// always terminates it there: a 128-byte value without a zero byte keeps 127. 1, or 0 with
// out untouched (missing, or longer than REG_STRING_LEN).
int32_t reg_ReadString(int32_t key, const char* name, char* out);
// The value read as text and converted in the C locale; 1, or 0 with out untouched when it
// cannot be read, or when it converts to zero with an error (no number, underflow).
int32_t reg_ReadFloat(int32_t key, const char* name, float* out);
// 0 on success, else the store's result code (host/registry.h).
int32_t reg_WriteDword(int32_t key, const char* name, uint32_t value);
int32_t reg_WriteString(int32_t key, const char* name, const char* text); // with its zero byte
int32_t reg_WriteFloat(int32_t key, const char* name, float value);       // "%f", C locale
// Closes every key.
void reg_Reset();
