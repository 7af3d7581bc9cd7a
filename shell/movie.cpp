// Least bodies of the movie binding.
#include "shell/movie.h"

int32_t mov_Bind() { return 0; }
int32_t mov_IsBound() { return 0; }
void main_PlayIntro() {}
void main_PlayOutro() {}
void mov_Unbind() {}
