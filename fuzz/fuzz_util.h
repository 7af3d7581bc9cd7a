// Shared set-up of the fuzz targets: the services a reader needs, started once per process,
// and a private folder for inputs that a reader takes as a file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Error handler (message boxes recorded, no log files), memory, headless host; once.
void fz_StartServices();
// A private temporary folder of this process, ending in '/'.
const std::string& fz_Dir();
// Writes the bytes as fz_Dir() + name; the full path, or "" when it could not be written.
std::string fz_WriteFile(const char* name, const uint8_t* data, size_t size);
#include <vector>

// Seeds for an empty corpus folder: the first argument that is not an option names it.
// Called from LLVMFuzzerInitialize, so that a fresh corpus starts from valid files made by
// the project's own writers.
void fz_SeedCorpus(int argc, char** argv, const std::vector<std::vector<uint8_t>>& seeds);
inline std::vector<uint8_t> fz_Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
