// Path helper: the system writes paths with backslashes and expects case-insensitive names.
// Every file access goes through here: '\' becomes '/', and each component is matched
// against the disk ignoring the case of A-Z only, keeping the case found on disk.
#pragma once
#include <cstddef>
#include <cstdio>

constexpr int PATH_MAX_LEN = 1024;

// Writes the resolved form of path into out; returns its length, or -1 when it does not fit.
// A component that does not exist yet keeps the caller's case (and so do all after it).
int path_Resolve(const char* path, char* out, size_t size);
// fopen through path_Resolve.
FILE* path_fopen(const char* path, const char* mode);
// True for a path from outside (files, peers, settings) that stays below its root:
// not empty, no drive prefix ("X:", also behind leading separators), no ".." component.
// Leading separators are allowed (lookups strip them); callers that join it to a root strip
// them too.
bool path_IsContained(const char* path);
// Compares ignoring the case of A-Z only, never the locale.
int path_CompareNoCase(const char* a, const char* b);
int path_CompareNoCaseN(const char* a, const char* b, size_t n);
