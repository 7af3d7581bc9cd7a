# The declaration check on small trees: each case is a folder of files; the check must
# refuse the faulty ones with a line naming the file and pass the sound ones.

function(expect_check name want_fault want_text)
  set(_dir ${WORK}/${name})
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${_dir} -P ${CHECK}
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(want_fault AND _rc EQUAL 0)
    message(FATAL_ERROR "${name}: the check passed a faulty tree")
  endif()
  if(NOT want_fault AND NOT _rc EQUAL 0)
    message(FATAL_ERROR "${name}: the check refused a sound tree:\n${_err}")
  endif()
  if(want_text AND NOT _err MATCHES "${want_text}")
    message(FATAL_ERROR "${name}: the message lacks '${want_text}':\n${_err}")
  endif()
endfunction()

function(write name file text)
  file(WRITE ${WORK}/${name}/${file} "${text}")
endfunction()

file(REMOVE_RECURSE ${WORK})

# A weak stand-in for a body another file owns, in its three spellings.
write(weak_attribute zufall.cpp
"#include \"ai/amt_helpers.h\"
int amt_FindTargetGebaeude(gm_Character* actor, int32_t filter, int32_t filter2, float low, float high,
                           int32_t* id) __attribute__((weak));
int amt_FindTargetGebaeude(gm_Character*, int32_t, int32_t, float, float, int32_t* id) {
  if (id) *id = -1;
  return 0;
}
")
expect_check(weak_attribute TRUE "zufall.cpp makes a symbol weak")
write(weak_gnu stand_in.h "[[gnu::weak]] int pick(int n);\n")
expect_check(weak_gnu TRUE "stand_in.h makes a symbol weak")
write(weak_pragma stand_in.cpp "#pragma weak pick\nint pick(int n) { return n; }\n")
expect_check(weak_pragma TRUE "stand_in.cpp makes a symbol weak")

# Another file's function declared where its header belongs, over two lines, as the town fest
# once declared the building finder.
write(redeclared he_town.cpp
"#include \"actions/he.h\"

// The building finder of the computer's method helpers.
int amt_FindTargetGebaeude(gm_Character* actor, int32_t filter, int32_t filter2, float low, float high,
                           int32_t* id);

namespace {
int guests() { return 0; }
} // namespace

void he_RunEvtStadtfest(HE* a) {
  int32_t id = -1;
  if (amt_FindTargetGebaeude(nullptr, 4, 0x400080, 0.0f, 0.0f, &id)) guests();
}
")
expect_check(redeclared TRUE "he_town.cpp declares amt_FindTargetGebaeude, a function of another file")
write(redeclared_one_line drv.cpp "#include <cstdint>\nvoid cut_Schedule();\nint main() { cut_Schedule(); }\n")
expect_check(redeclared_one_line TRUE "drv.cpp declares cut_Schedule")

# Sound files: headers declare, a file declares its own functions ahead of their bodies, a
# variable made with arguments, calls and statements at any place.
write(sound finder.h "#pragma once\nint amt_FindTargetGebaeude(void* actor, int owner_mode, unsigned mask, float low,\n                           float high, int* id);\n")
write(sound finder.cpp
"#include \"finder.h\"
#include <string>
#include <vector>

namespace {
int walk(int at, int stride);
const std::string kName(50, 'N');
std::vector<int> g_points(kPoints + 8);
} // namespace

int amt_FindTargetGebaeude(void* actor, int owner_mode, unsigned mask, float low,
                           float high, int* id) {
  *id = walk(owner_mode, int(mask));
  return actor != nullptr;
}

namespace {
int walk(int at, int stride) { return (at + stride) % 256; }
} // namespace
")
expect_check(sound FALSE "")
