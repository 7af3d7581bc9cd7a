// One input of the loader's fuzz target: the bytes loaded through a memory file (plain or
// gzip), then the tables cleared. The libFuzzer entry and the bounded test share it.
#pragma once
#include <cstddef>
#include <cstdint>

int ls_FuzzOne(const uint8_t* data, size_t size);
