// The float check of the executors: a command from a peer whose float is not a number, or is
// infinite, is refused before it changes anything.
#pragma once

struct cm_Command;

// True when the count floats from the record offset lie inside the record and are finite.
bool cm_FloatsFinite(const cm_Command* cmd, int offset, int count);
