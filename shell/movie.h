// The movie library of the ddraw program: bound at start when the movie switch is set, the
// intro movies, unbound at the end. Least bodies until the movies: nothing is ever bound.
#pragma once
#include <cstdint>

// 1 when the library and its entry points were bound.
int32_t mov_Bind();
int32_t mov_IsBound();
// The intro movies and the outro: the start calls the intro through sv_Op when the movie
// switch is set, so the body plays only when the library is bound.
void main_PlayIntro();
void main_PlayOutro();
void mov_Unbind();
