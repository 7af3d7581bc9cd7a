// The movie library of the ddraw program: bound at start when the movie switch is set, the
// intro movies, unbound at the end. Least bodies until the movies: nothing is ever bound.
#pragma once
#include <cstdint>

// 1 when the library and its entry points were bound.
int32_t mov_Bind();
int32_t mov_IsBound();
// The intro movies (when the library is bound) and the outro.
void main_PlayIntro();
void main_PlayOutro();
void mov_Unbind();
