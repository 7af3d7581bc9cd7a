// Prints what LoadAGI makes of a geometry file: points, polys, the texture columns with their
// names and the blend descriptors of the texture records loaded for them (size 0 where the
// picture is missing), tags, box and radius, and whether the fast-load chunk was there.
//
//   bgfdump FILE.bgf
//
// The file system's root is the nearest folder above the file that holds "textures/" (the
// data set), else the file's own folder. Like the game, a file without its chunk gains it.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "engine3d/d3_bgf.h"
#include "engine3d/d3_hooks.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/vfs.h"
#include "render3d/d3_ts.h"

namespace {

// Climbs from the file's folder to find the root to mount, then loads the model with the texture
// table already running and prints the record field by field. Polys refer to textures by their
// number in that table, so the listing reads the record and the table together. Textures are
// released while the polys can still be read, then the record is freed, and only then is the
// texture table closed.
bool is_dir(const std::string& path) {
  struct stat st;
  // A failed stat ends the test before st, which it would have left unset, is looked at. Since
  // stat follows symbolic links, a link to a folder counts as one.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: bgfdump FILE.bgf\n");
    return 2;
  }
  const std::string file = argv[1];
  const size_t slash = file.rfind('/');
  std::string root = slash == std::string::npos ? "." : file.substr(0, slash);
  std::string rel = slash == std::string::npos ? file : file.substr(slash + 1);
  // Each turn moves one folder name from up to the front of below, so the two joined still name
  // the same file. From "data/models/a.bgf" the first try is "data/models" with "a.bgf", the next
  // "data" with "models/a.bgf". Only a hit writes root and rel, so a climb without one keeps the
  // file's own folder.
  for (std::string up = root, below = rel;;) {
    if (is_dir(up + "/textures")) {
      root = up;
      rel = below;
      break;
    }
    const size_t s = up.rfind('/');
    // The climb ends at the first name of a relative path, and for an absolute path before "/"
    // itself would be tried.
    if (s == std::string::npos || s == 0) break;
    below = up.substr(s + 1) + "/" + below;
    up = up.substr(0, s);
  }
  host_SetHeadless(true);
  err_Start([] {}, nullptr, nullptr, 0);
  m_init(8192);
  int rc = 0;
  if (!vfs_init(root.c_str(), VFS_MODE_UPPER)) {
    fprintf(stderr, "bgfdump: cannot open %s\n", root.c_str());
    rc = 1;
  } else {
    r3_InstallHooks();
    InitTextures(4096, 0, 0, 16);
    d3_ts_SetTextureArchive("textures/");
    d3_StockObject* s = LoadAGI(rel.c_str(), rel.c_str(), nullptr, 0, 0);
    if (!s) {
      fprintf(stderr, "bgfdump: %s gives no geometry\n", file.c_str());
      rc = 1;
    } else {
      // Indexed directly by d3_BgfLastChunk, so the order of these texts must follow its values 0
      // to 3.
      static const char* kChunk[] = {"none", "present", "written now", "built in memory (not writable)"};
      printf("file %s\nchunk %s\n", file.c_str(), kChunk[d3_BgfLastChunk]);
      printf("points %d\n", s->point_count);
      for (int32_t i = 0; i < s->point_count; ++i) {
        const d3_Point& p = s->points[i];
        printf("  %4d pos %9.4f %9.4f %9.4f  normal %7.4f %7.4f %7.4f\n", i, p.pos.x, p.pos.y, p.pos.z, p.normal.x,
               p.normal.y, p.normal.z);
      }
      printf("polys %d\n", s->poly_count);
      for (int32_t k = 0; k < s->poly_count; ++k) {
        const d3_Poly& q = s->polys[k];
        printf("  %4d points %d %d %d  column %d  texture %d  uv", k, q.idx[0], q.idx[1], q.idx[2], q.material,
               q.texture);
        for (float f : q.uv) printf(" %.3f", f);
        printf("  normal %.3f %.3f %.3f\n", q.normal.x, q.normal.y, q.normal.z);
      }
      printf("texture columns %d, rows %d\n", s->tex_columns, s->tex_rows);
      for (int32_t c = 0; c < s->tex_columns; ++c) {
        // The column's texture is looked up through the polys: the first one of this material with
        // a texture number of 0 or more settles it. Polys with a negative number are passed over,
        // and a column without a usable poly keeps -1.
        int32_t index = -1;
        for (int32_t k = 0; k < s->poly_count && index < 0; ++k)
          if (s->polys[k].material == c) index = s->polys[k].texture;
        // Both ends are checked before the table is indexed, so the -1 of an unused column ends in
        // the "no texture" line.
        const d3_ts_Texture* t = index >= 0 && index < d3_ts_TableSize ? &d3_ts_Table[index] : nullptr;
        if (t)
          printf("  %d \"%s\" record %d blend 0x%06x size %d\n", c, s->tex_names[c], index, t->blend, t->size);
        else
          printf("  %d \"%s\" no texture\n", c, s->tex_names[c]);
      }
      printf("tags %d\n", s->tag_count);
      for (int32_t t = 0; t < s->tag_count; ++t)
        printf("  \"%s\" pos %.3f %.3f %.3f angles %.3f %.3f %.3f\n", s->tags[t].name, s->tags[t].pos.x,
               s->tags[t].pos.y, s->tags[t].pos.z, s->tags[t].angles.x, s->tags[t].angles.y, s->tags[t].angles.z);
      // The box corners are stored behind the real points, eight of them, the lowest first and the
      // highest last. With 100 points they are entries 100 to 107, and point_count does not
      // include them.
      const d3_Point* lo = &s->points[s->point_count];
      const d3_Point* hi = &s->points[s->point_count + 7];
      printf("box %.3f %.3f %.3f .. %.3f %.3f %.3f\ncentre %.3f %.3f %.3f\nradius %.4f diagonal %.4f\n", lo->pos.x,
             lo->pos.y, lo->pos.z, hi->pos.x, hi->pos.y, hi->pos.z, s->centre.x, s->centre.y, s->centre.z, s->radius,
             s->diagonal);
      // Releases once per column, not once per poly: the break leaves the poly loop after the
      // first textured one. Two columns sharing a record therefore release it twice.
      for (int32_t c = 0; c < s->tex_columns; ++c)
        for (int32_t k = 0; k < s->poly_count; ++k)
          if (s->polys[k].material == c && s->polys[k].texture >= 0) {
            d3_ts_ReleaseTexture(&d3_ts_Table[s->polys[k].texture]);
            break;
          }
      d3_FreeStockRecord(s);
    }
    d3_ts_ExitTextures();
  }
  vfs_exit(0);
  m_shutdown();
  err_Stop();
  return rc;
}
