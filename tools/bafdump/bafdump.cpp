// Prints what the reader makes of a binary animation file: frames, loop range, durations in
// ticks, points, tags with their first-frame placing, root motion, and the stream's size as
// the animation stock counts it.
//
//   bafdump FILE.baf
#include <cstdio>
#include <string>

#include "engine3d/d3_baf.h"
#include "engine3d/d3_morph.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/vfs.h"

// Splits the path at its last slash, mounts the folder part as the file system's root and hands
// the stream reader the bare file name. The stream it returns is read straight from its own
// fields, printed and freed. A failed mount or load only sets rc, so both still run through the
// same shutdown at the end, which stops the services in the reverse of their starting order.
int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: bafdump FILE.baf\n");
    return 2;
  }
  const std::string file = argv[1];
  // "dir/a.baf" gives root "dir", and a name without a slash gives ".". For "/a.baf" the slash is
  // at 0, where the cut would leave an empty root, so "/" is given instead.
  const size_t slash = file.rfind('/');
  const std::string root = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  const std::string rel = slash == std::string::npos ? file : file.substr(slash + 1);
  host_SetHeadless(true);
  err_Start([] {}, nullptr, nullptr, 0);
  m_init(8192);
  int rc = 0;
  if (!vfs_init(root.c_str(), VFS_MODE_UPPER)) {
    fprintf(stderr, "bafdump: cannot open %s\n", root.c_str());
    rc = 1;
  } else if (tp_veranimstream* s = d3_LoadBinaryAnimStream(rel.c_str(), rel.c_str(), false)) {
    printf("file %s\nframes %d\nloop %d .. %d\npoints %d\n", file.c_str(), s->frame_count, s->loop_first,
           s->loop_last, s->point_count);
    // Summed in 64 bits, so that many long durations do not overflow an int.
    int64_t total = 0;
    printf("durations (ticks)");
    for (int32_t k = 0; k < s->frame_count; ++k) {
      printf(" %d", s->frames[k].duration);
      total += s->frames[k].duration;
    }
    printf("\ntotal %lld ticks\n", static_cast<long long>(total));
    const tp_animframe& last = s->frames[s->frame_count - 1];
    printf("root motion to the last frame %.3f %.3f %.3f, angles %.3f %.3f %.3f\n", last.root_pos.x,
           last.root_pos.y, last.root_pos.z, last.root_angles.x, last.root_angles.y, last.root_angles.z);
    printf("tags %d\n", s->tag_count);
    for (int32_t t = 0; t < s->tag_count; ++t)
      printf("  \"%s\" pos %.3f %.3f %.3f angles %.3f %.3f %.3f\n", s->tag_names[t], s->frames[0].tag_pos[t].x,
             s->frames[0].tag_pos[t].y, s->frames[0].tag_pos[t].z, s->frames[0].tag_angles[t].x,
             s->frames[0].tag_angles[t].y, s->frames[0].tag_angles[t].z);
    printf("size %d bytes\n", d3_AnimStreamSize(s));
    // Freed here because the memory layer the stream was loaded under goes down below.
    d3_FreeAnimStream(s);
  } else {
    fprintf(stderr, "bafdump: %s gives no animation\n", file.c_str());
    rc = 1;
  }
  vfs_exit(0);
  m_shutdown();
  err_Stop();
  return rc;
}
