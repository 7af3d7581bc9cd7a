// Shared set-up of the 3D tools tests: the engine core as the engine tests have it, the
// tools' globals reset, and meshes whose level shows a box of 8 real points (with the box
// corners behind them and two polygons), so that points, footprints and colours exist.
#pragma once
#include <cstdio>
#include <deque>
#include <vector>

#include "engine3d/d3_anim.h"
#include "engine3d/d3_morph.h"
#include "tests/engine3d/d3_fixture.h"
#include "units/d3_tools/d3t.h"

// A stock geometry of the 8 corners of the axis box lo..hi as its points, the same 8 as its
// box corners, and two polygons over the first six points.
struct PointBox {
  d3_Point points[16];
  d3_Poly polys[2]{};
  d3_StockObject stock{};
  PointBox(d3_Vec3 lo, d3_Vec3 hi) {
    for (int i = 0; i < 8; ++i) {
      const d3_Vec3 p = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
      points[i].pos = points[i + 8].pos = p;
      points[i].normal = points[i + 8].normal = {0.0f, 1.0f, 0.0f};
    }
    for (int k = 0; k < 2; ++k) {
      polys[k].idx[0] = 3 * k, polys[k].idx[1] = 3 * k + 1, polys[k].idx[2] = 3 * k + 2;
      polys[k].texture = polys[k].material = -1;
    }
    std::snprintf(stock.name, sizeof stock.name, "pointbox");
    stock.points = points;
    stock.point_count = 8;
    stock.polys = polys;
    stock.poly_count = 2;
    stock.box = d3_TransformBoxCorners;
    stock.transform = d3_TransformLOD;
  }
};

struct D3tTest : D3Test {
  void SetUp() override {
    D3Test::SetUp();
    d3t_Reset();
    tb_Ticks = 1000;
  }
  void TearDown() override {
    d3t_Reset();
    d3_StartCore(); // the objects release their streams first
    d3_FreeAnimStock();
    D3Test::TearDown();
  }

  // A mesh showing a point box, its buffers built; a root of the current universe or a child.
  d3_Object* solid(const char* name, d3_Vec3 lo, d3_Vec3 hi, d3_Vec3 pos, d3_Object* parent = nullptr) {
    PointBox& box = solids.emplace_back(lo, hi);
    d3_Object* o = make(D3_TYPE_MESH, name, parent);
    AddObjectDrawData(o);
    d3_LOD& l = o->draw->lods[0];
    l.geometry = &box.stock;
    o->draw->lod_count = 1;
    InflateObject(o);
    o->lod = &l;
    d3_SetObjectPos(o, &pos);
    return o;
  }

  // A stream of n frames of 30 ticks over points points, no displacement; in the stock.
  static tp_veranimstream* stream(const char* name, int32_t n = 3, int32_t points = 8) {
    tp_veranimstream* s = d3_NewAnimStream(n, "test:stream", "test:frames");
    std::snprintf(s->name, sizeof s->name, "%s", name);
    s->point_count = points;
    const std::vector<float> zero(size_t(3 * points), 0.0f);
    for (int32_t k = 0; k < n; ++k) {
      s->frames[k].duration = 30;
      d3_PackAnimFrame(&s->frames[k], zero.data(), points);
    }
    d3_AddAnimStream(s);
    return s;
  }

  std::deque<PointBox> solids;
};
