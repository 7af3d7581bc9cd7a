// The utility library's mesh over the stand-in's own buffers: a vertex buffer, a 16-bit index
// buffer and an attribute a face, drawn subset by subset; welding of identical vertices, the
// attribute sort and the clone.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "host/d3d8/d8.h"

struct host_D8Mesh {
  host_D8Device* dev;
  uint32_t options, fvf, stride, faces, vertices;
  host_D8Buffer* vb;
  host_D8Buffer* ib;
  std::vector<uint32_t> attributes;
  bool attributes_locked;
};

namespace {

uint32_t stride_of(uint32_t fvf) {
  uint32_t n = 0;
  if (fvf & HOST_D8FVF_XYZ) n += 12;
  if (fvf & HOST_D8FVF_XYZRHW) n += 16;
  if (fvf & HOST_D8FVF_NORMAL) n += 12;
  if (fvf & HOST_D8FVF_PSIZE) n += 4;
  if (fvf & HOST_D8FVF_DIFFUSE) n += 4;
  if (fvf & HOST_D8FVF_SPECULAR) n += 4;
  if (fvf & HOST_D8FVF_TEX1) n += 8;
  return n;
}

uint32_t pool_of(uint32_t options, uint32_t systemmem, uint32_t managed) {
  if (options & systemmem) return HOST_D8POOL_SYSTEMMEM;
  if (options & managed) return HOST_D8POOL_MANAGED;
  return HOST_D8POOL_DEFAULT;
}

} // namespace

int32_t host_D8CreateMeshFVF(uint32_t faces, uint32_t vertices, uint32_t options, uint32_t fvf, host_D8Device* dev,
                             host_D8Mesh** out) {
  if (!out) return HOST_D8_INVALIDCALL;
  *out = nullptr;
  const uint32_t stride = stride_of(fvf);
  if (!dev || faces == 0 || vertices == 0 || vertices > 65535 || faces > 65535 || !(fvf & HOST_D8FVF_XYZ))
    return HOST_D8_INVALIDCALL;
  const uint32_t wo = HOST_D8USAGE_WRITEONLY, dyn = HOST_D8USAGE_DYNAMIC;
  const uint32_t vb_usage = (options & 0x40 ? wo : 0u) | (options & 0x80 ? dyn : 0u);
  const uint32_t ib_usage = (options & 0x400 ? wo : 0u) | (options & 0x800 ? dyn : 0u);
  host_D8Buffer* vb = nullptr;
  host_D8Buffer* ib = nullptr;
  int32_t r = host_D8CreateVertexBuffer(dev, vertices * stride, vb_usage, fvf, pool_of(options, 0x10, 0x20), &vb);
  if (r < 0) return r;
  r = host_D8CreateIndexBuffer(dev, faces * 6, ib_usage, HOST_D8FMT_INDEX16, pool_of(options, 0x100, 0x200), &ib);
  if (r < 0) {
    host_D8BufferRelease(vb);
    return r;
  }
  *out = new host_D8Mesh{dev, options, fvf, stride, faces, vertices, vb, ib, std::vector<uint32_t>(faces, 0), false};
  return HOST_D8_OK;
}

void host_D8MeshRelease(host_D8Mesh* m) {
  if (!m) return;
  host_D8BufferRelease(m->vb);
  host_D8BufferRelease(m->ib);
  delete m;
}

uint32_t host_D8MeshFaceCount(const host_D8Mesh* m) { return m ? m->faces : 0; }
uint32_t host_D8MeshVertexCount(const host_D8Mesh* m) { return m ? m->vertices : 0; }
uint32_t host_D8MeshFVF(const host_D8Mesh* m) { return m ? m->fvf : 0; }
uint32_t host_D8MeshOptions(const host_D8Mesh* m) { return m ? m->options : 0; }

int32_t host_D8MeshLockVertexBuffer(host_D8Mesh* m, uint32_t flags, uint8_t** data) {
  return m ? host_D8BufferLock(m->vb, 0, 0, data, flags) : HOST_D8_INVALIDCALL;
}
int32_t host_D8MeshUnlockVertexBuffer(host_D8Mesh* m) { return m ? host_D8BufferUnlock(m->vb) : HOST_D8_INVALIDCALL; }
int32_t host_D8MeshLockIndexBuffer(host_D8Mesh* m, uint32_t flags, uint16_t** data) {
  if (!m || !data) return HOST_D8_INVALIDCALL;
  uint8_t* p = nullptr;
  const int32_t r = host_D8BufferLock(m->ib, 0, 0, &p, flags);
  *data = reinterpret_cast<uint16_t*>(p);
  return r;
}
int32_t host_D8MeshUnlockIndexBuffer(host_D8Mesh* m) { return m ? host_D8BufferUnlock(m->ib) : HOST_D8_INVALIDCALL; }
int32_t host_D8MeshLockAttributeBuffer(host_D8Mesh* m, uint32_t, uint32_t** data) {
  if (!m || !data || m->attributes_locked) return HOST_D8_INVALIDCALL;
  m->attributes_locked = true;
  *data = m->attributes.data();
  return HOST_D8_OK;
}
int32_t host_D8MeshUnlockAttributeBuffer(host_D8Mesh* m) {
  if (!m || !m->attributes_locked) return HOST_D8_INVALIDCALL;
  m->attributes_locked = false;
  return HOST_D8_OK;
}

int32_t host_D8MeshDrawSubset(host_D8Mesh* m, uint32_t subset) {
  if (!m || m->attributes_locked) return HOST_D8_INVALIDCALL;
  host_D8SetVertexShader(m->dev, m->fvf);
  host_D8SetStreamSource(m->dev, 0, m->vb, m->stride);
  host_D8SetIndices(m->dev, m->ib, 0);
  // One draw for every run of faces of that attribute (one run once sorted).
  int32_t r = HOST_D8_OK;
  for (uint32_t f = 0; f < m->faces;) {
    if (m->attributes[f] != subset) {
      f++;
      continue;
    }
    uint32_t e = f;
    while (e < m->faces && m->attributes[e] == subset) e++;
    const int32_t d = host_D8DrawIndexedPrimitive(m->dev, HOST_D8PT_TRIANGLELIST, 0, m->vertices, f * 3, e - f);
    if (d < 0) r = d;
    f = e;
  }
  return r;
}

int32_t host_D8WeldVertices(host_D8Mesh* m, uint32_t* adjacency) {
  if (!m) return HOST_D8_INVALIDCALL;
  uint8_t* v = nullptr;
  uint16_t* idx = nullptr;
  if (host_D8MeshLockVertexBuffer(m, 0, &v) < 0) return HOST_D8_INVALIDCALL;
  if (host_D8MeshLockIndexBuffer(m, 0, &idx) < 0) {
    host_D8MeshUnlockVertexBuffer(m);
    return HOST_D8_INVALIDCALL;
  }
  // The first vertex of equal bytes stands for the others; the kept ones close up in order.
  std::map<std::vector<uint8_t>, uint16_t> seen;
  std::vector<uint16_t> remap(m->vertices);
  std::vector<uint8_t> kept;
  uint16_t next = 0;
  for (uint32_t i = 0; i < m->vertices; i++) {
    std::vector<uint8_t> key(v + size_t(i) * m->stride, v + size_t(i + 1) * m->stride);
    auto it = seen.find(key);
    if (it != seen.end()) {
      remap[i] = it->second;
      continue;
    }
    seen.emplace(key, next);
    kept.insert(kept.end(), key.begin(), key.end());
    remap[i] = next++;
  }
  for (uint32_t k = 0; k < m->faces * 3; k++) idx[k] = idx[k] < m->vertices ? remap[idx[k]] : 0;
  memcpy(v, kept.data(), kept.size());
  m->vertices = next;
  if (adjacency) {
    // Faces meeting over an edge (the same two welded vertices, either way round).
    std::map<std::pair<uint16_t, uint16_t>, uint32_t> edges;
    std::fill(adjacency, adjacency + size_t(m->faces) * 3, 0xFFFFFFFFu);
    for (uint32_t f = 0; f < m->faces; f++)
      for (uint32_t e = 0; e < 3; e++) {
        const uint16_t a = idx[f * 3 + e], b = idx[f * 3 + (e + 1) % 3];
        auto it = edges.find({b, a});
        if (it != edges.end() && adjacency[it->second] == 0xFFFFFFFFu) {
          adjacency[f * 3 + e] = it->second / 3;
          adjacency[it->second] = f;
        } else {
          edges[{a, b}] = f * 3 + e;
        }
      }
  }
  host_D8MeshUnlockIndexBuffer(m);
  host_D8MeshUnlockVertexBuffer(m);
  return HOST_D8_OK;
}

int32_t host_D8MeshOptimizeInplace(host_D8Mesh* m, uint32_t flags, const uint32_t*) {
  if (!m) return HOST_D8_INVALIDCALL;
  if (!(flags & HOST_D8MESHOPT_ATTRSORT)) return HOST_D8_OK;
  uint16_t* idx = nullptr;
  if (host_D8MeshLockIndexBuffer(m, 0, &idx) < 0) return HOST_D8_INVALIDCALL;
  std::vector<uint32_t> order(m->faces);
  for (uint32_t f = 0; f < m->faces; f++) order[f] = f;
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return m->attributes[a] < m->attributes[b]; });
  std::vector<uint16_t> old(idx, idx + size_t(m->faces) * 3);
  std::vector<uint32_t> attrs = m->attributes;
  for (uint32_t f = 0; f < m->faces; f++) {
    memcpy(idx + size_t(f) * 3, old.data() + size_t(order[f]) * 3, 6);
    m->attributes[f] = attrs[order[f]];
  }
  host_D8MeshUnlockIndexBuffer(m);
  return HOST_D8_OK;
}

int32_t host_D8MeshCloneFVF(host_D8Mesh* m, uint32_t options, uint32_t fvf, host_D8Device* dev, host_D8Mesh** out) {
  if (!out) return HOST_D8_INVALIDCALL;
  *out = nullptr;
  if (!m || fvf != m->fvf) return HOST_D8_INVALIDCALL; // the callers clone into their own format only
  host_D8Mesh* c = nullptr;
  int32_t r = host_D8CreateMeshFVF(m->faces, m->vertices, options, fvf, dev, &c);
  if (r < 0) return r;
  uint8_t *sv = nullptr, *dv = nullptr;
  uint16_t *si = nullptr, *di = nullptr;
  host_D8MeshLockVertexBuffer(m, HOST_D8LOCK_READONLY, &sv);
  host_D8MeshLockVertexBuffer(c, 0, &dv);
  if (sv && dv) memcpy(dv, sv, size_t(m->vertices) * m->stride);
  host_D8MeshUnlockVertexBuffer(c);
  host_D8MeshUnlockVertexBuffer(m);
  host_D8MeshLockIndexBuffer(m, HOST_D8LOCK_READONLY, &si);
  host_D8MeshLockIndexBuffer(c, 0, &di);
  if (si && di) memcpy(di, si, size_t(m->faces) * 6);
  host_D8MeshUnlockIndexBuffer(c);
  host_D8MeshUnlockIndexBuffer(m);
  c->attributes = m->attributes;
  *out = c;
  return HOST_D8_OK;
}
