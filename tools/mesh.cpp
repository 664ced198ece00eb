/*
 * Builds triangle meshes from 2-D outlines. extrude and lathe first orient the outline
 * anticlockwise and take outward normals per edge, smoothing them where the corners are gentle.
 * They then emit each swept edge as pairs of triangles and close the ends with caps that
 * triangulate cuts up by ear clipping. Both build in local coordinates and apply the Frame last.
 * box, cylinder and tube call them with fixed profiles, cylinder_slot lays a stadium directly on a
 * cylinder, and circle_points and two_circle_hull produce outlines to feed them.
 */
#include "mesh.h"

#include <cmath>
#include <stdexcept>

namespace torvelin::gen {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Shoelace sum: positive for an anticlockwise polygon. For the unit square (0,0),(1,0),(1,1),(0,1)
// the terms are 0, 1, 1, 0, giving 0.5 * 2 = 1.
double signed_area(const std::vector<Vec2>& p) {
  double a = 0.0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Vec2 u = p[i];
    const Vec2 v = p[(i + 1) % p.size()];
    a += u.x * v.y - v.x * u.y;
  }
  return 0.5 * a;
}

// Twice the signed area of triangle abc: positive when c lies to the left of the direction a to b.
double cross2(Vec2 a, Vec2 b, Vec2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

bool inside_triangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  // Uses >= so a point on an edge counts as inside; this assumes abc is anticlockwise.
  return cross2(a, b, p) >= 0.0 && cross2(b, c, p) >= 0.0 && cross2(c, a, p) >= 0.0;
}

std::uint32_t add_vertex(Mesh& m, Vec3 p, Vec3 n) {
  m.vertices.push_back({p, n});
  return static_cast<std::uint32_t>(m.vertices.size() - 1);
}

// Outward 2-D normal of each edge i -> i+1 of an anticlockwise polygon.
std::vector<Vec2> edge_normals(const std::vector<Vec2>& p) {
  // (dy, -dx) / len turns the edge a quarter turn clockwise, which points outward for an
  // anticlockwise polygon. The unit square's edge (0,0) to (1,0) gets (0, -1). A zero-length edge
  // gets a zero vector.
  std::vector<Vec2> n(p.size());
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Vec2 d = p[(i + 1) % p.size()] - p[i];
    const double len = std::hypot(d.x, d.y);
    n[i] = len > 0.0 ? Vec2{d.y / len, -d.x / len} : Vec2{};
  }
  return n;
}

// Normal used at the start (end == false) or end of edge i: the mean with the
// neighbouring edge where the corner is gentle, the edge's own otherwise.
Vec2 corner_normal(const std::vector<Vec2>& n, std::size_t i, bool end) {
  const std::size_t count = n.size();
  // j is the previous edge when end is false and the next edge otherwise.
  const std::size_t j = end ? (i + 1) % count : (i + count - 1) % count;
  const double c = n[i].x * n[j].x + n[i].y * n[j].y;
  // c is the cosine between the two unit normals. Against cos 30 degrees (about 0.866), a
  // right-angle corner (c = 0) keeps its own normal, so box edges stay creased.
  if (c < std::cos(kSmoothAngleDeg * kPi / 180.0)) return n[i];
  const Vec2 s = n[i] + n[j];
  const double len = std::hypot(s.x, s.y);
  return {s.x / len, s.y / len};
}

std::vector<Vec2> anticlockwise(const std::vector<Vec2>& polygon) {
  std::vector<Vec2> p = polygon;
  if (signed_area(p) < 0.0) p = std::vector<Vec2>(polygon.rbegin(), polygon.rend());
  return p;
}

}  // namespace

// Shifts the other mesh's indices by this mesh's old vertex count so they point at the copied
// vertices; this mesh's material is kept.
void Mesh::append(const Mesh& other) {
  const auto base = static_cast<std::uint32_t>(vertices.size());
  vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
  for (const auto& t : other.triangles) triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
}

// Positions go through point and normals through direction, so the normals are not moved by the
// frame's origin.
void Mesh::transform(const Frame& f) {
  for (auto& v : vertices) {
    v.position = f.point(v.position);
    v.normal = f.direction(v.normal);
  }
}

std::vector<std::array<std::uint32_t, 3>> triangulate(const std::vector<Vec2>& polygon) {
  // Clipping works on an index list. It is reversed for a clockwise input, so the ear tests assume
  // anticlockwise order and every returned triple is anticlockwise.
  std::vector<std::uint32_t> idx(polygon.size());
  for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<std::uint32_t>(i);
  if (signed_area(polygon) < 0.0) idx.assign(idx.rbegin(), idx.rend());
  std::vector<std::array<std::uint32_t, 3>> out;
  std::size_t guard = 0;
  std::size_t i = 0;
  while (idx.size() > 3) {
    // guard counts steps since the last clip and is reset on each clip. Going past 4n^2 + 16 means
    // no ear can be found, so the polygon is rejected.
    if (++guard > 4 * polygon.size() * polygon.size() + 16) throw std::runtime_error("triangulate: not a simple polygon");
    const std::size_t n = idx.size();
    const std::uint32_t a = idx[(i + n - 1) % n];
    const std::uint32_t b = idx[i % n];
    const std::uint32_t c = idx[(i + 1) % n];
    // Only a strictly convex corner (cross above 1e-12) can be an ear; collinear and reflex
    // corners are skipped.
    bool ear = cross2(polygon[a], polygon[b], polygon[c]) > 1e-12;
    for (std::size_t k = 0; ear && k < n; ++k) {
      const std::uint32_t q = idx[k];
      if (q == a || q == b || q == c) continue;
      if (inside_triangle(polygon[q], polygon[a], polygon[b], polygon[c])) ear = false;
    }
    if (ear) {
      out.push_back({a, b, c});
      // Erasing b shifts c into position i, so the next pass tests the following corner.
      idx.erase(idx.begin() + static_cast<std::ptrdiff_t>(i % n));
      guard = 0;
    } else {
      i = (i + 1) % n;
    }
    // Wraps i when the erased corner was the last in the list.
    if (i >= idx.size()) i = 0;
  }
  // A polygon with fewer than three points yields no triangles.
  if (idx.size() == 3) out.push_back({idx[0], idx[1], idx[2]});
  return out;
}

// Each side edge gets four vertices of its own, so side normals never blend with the cap normals
// at the rim.
Mesh extrude(const std::vector<Vec2>& polygon, double z0, double z1, const Frame& f) {
  const std::vector<Vec2> p = anticlockwise(polygon);
  const std::vector<Vec2> n = edge_normals(p);
  Mesh m;
  // Sides.
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Vec2 a = p[i];
    const Vec2 b = p[(i + 1) % p.size()];
    const Vec2 na = corner_normal(n, i, false);
    const Vec2 nb = corner_normal(n, i, true);
    const std::uint32_t v0 = add_vertex(m, {a.x, a.y, z0}, {na.x, na.y, 0.0});
    const std::uint32_t v1 = add_vertex(m, {b.x, b.y, z0}, {nb.x, nb.y, 0.0});
    const std::uint32_t v2 = add_vertex(m, {b.x, b.y, z1}, {nb.x, nb.y, 0.0});
    const std::uint32_t v3 = add_vertex(m, {a.x, a.y, z1}, {na.x, na.y, 0.0});
    m.triangles.push_back({v0, v1, v2});
    m.triangles.push_back({v0, v2, v3});
  }
  // Caps.
  const auto tris = triangulate(p);
  const auto top = static_cast<std::uint32_t>(m.vertices.size());
  for (const Vec2 q : p) add_vertex(m, {q.x, q.y, z1}, {0.0, 0.0, 1.0});
  const auto bottom = static_cast<std::uint32_t>(m.vertices.size());
  for (const Vec2 q : p) add_vertex(m, {q.x, q.y, z0}, {0.0, 0.0, -1.0});
  for (const auto& t : tris) {
    m.triangles.push_back({top + t[0], top + t[1], top + t[2]});
    // The winding is reversed so the bottom cap faces -z.
    m.triangles.push_back({bottom + t[0], bottom + t[2], bottom + t[1]});
  }
  m.transform(f);
  return m;
}

Mesh box(Vec3 lo, Vec3 hi, const Frame& f) {
  const std::vector<Vec2> rect{{lo.x, lo.y}, {hi.x, lo.y}, {hi.x, hi.y}, {lo.x, hi.y}};
  return extrude(rect, lo.z, hi.z, f);
}

Mesh lathe(const std::vector<Vec2>& profile, int segments, double a0, double a1, const Frame& f) {
  // In the (z, r) plane, (z, r) -> 3-D (r cos a, r sin a, z). An anticlockwise
  // profile in (r, z) has outward normals; (z, r) flips the orientation, so
  // make it clockwise in (z, r).
  std::vector<Vec2> rz;
  for (const Vec2 q : profile) rz.push_back({q.y, q.x});
  rz = anticlockwise(rz);
  const std::vector<Vec2> n = edge_normals(rz);  // (dr, dz) components
  // Only a sweep of exactly one turn (within 1e-12) counts as full; anything else gets flat cut
  // faces.
  const bool full = std::fabs(a1 - a0 - 2.0 * kPi) < 1e-12;
  const int steps = segments;
  Mesh m;
  for (std::size_t i = 0; i < rz.size(); ++i) {
    const Vec2 a = rz[i];
    const Vec2 b = rz[(i + 1) % rz.size()];
    // An edge with only one end on the axis still sweeps a cone or disc, whose triangles at the
    // axis are degenerate.
    if (a.x <= 0.0 && b.x <= 0.0) continue;  // lies on the axis
    const Vec2 na = corner_normal(n, i, false);
    const Vec2 nb = corner_normal(n, i, true);
    const auto base = static_cast<std::uint32_t>(m.vertices.size());
    // steps + 1 columns of (a, b) vertex pairs. In a full sweep the first and last columns
    // coincide in position but stay separate vertices.
    for (int s = 0; s <= steps; ++s) {
      const double ang = a0 + (a1 - a0) * static_cast<double>(s) / static_cast<double>(steps);
      const double c = std::cos(ang);
      const double sn = std::sin(ang);
      add_vertex(m, {a.x * c, a.x * sn, a.y}, {na.x * c, na.x * sn, na.y});
      add_vertex(m, {b.x * c, b.x * sn, b.y}, {nb.x * c, nb.x * sn, nb.y});
    }
    for (int s = 0; s < steps; ++s) {
      // k is the a-vertex of column s, k + 1 its b-vertex, and k + 2 and k + 3 the same pair in
      // the next column.
      const auto k = base + 2 * static_cast<std::uint32_t>(s);
      m.triangles.push_back({k, k + 2, k + 1});
      m.triangles.push_back({k + 1, k + 2, k + 3});
    }
  }
  if (!full) {
    const auto tris = triangulate(rz);
    for (int side = 0; side < 2; ++side) {
      const double ang = side == 0 ? a0 : a1;
      const double c = std::cos(ang);
      const double sn = std::sin(ang);
      // The cut face at a0 faces backwards along the sweep, at a1 forwards.
      const Vec3 normal = side == 0 ? Vec3{sn, -c, 0.0} : Vec3{-sn, c, 0.0};
      const auto base = static_cast<std::uint32_t>(m.vertices.size());
      for (const Vec2 q : rz) add_vertex(m, {q.x * c, q.x * sn, q.y}, normal);
      for (const auto& t : tris) {
        if (side == 0)
          m.triangles.push_back({base + t[0], base + t[1], base + t[2]});
        else
          m.triangles.push_back({base + t[0], base + t[2], base + t[1]});
      }
    }
  }
  m.transform(f);
  return m;
}

Mesh cylinder(double radius, double z0, double z1, int segments, const Frame& f) {
  // The two profile points at radius 0 make the edges at z0 and z1 sweep into the flat end discs.
  return lathe({{z0, 0.0}, {z0, radius}, {z1, radius}, {z1, 0.0}}, segments, 0.0, 2.0 * kPi, f);
}

Mesh tube(double inner, double outer, double z0, double z1, int segments, const Frame& f) {
  return lathe({{z0, inner}, {z0, outer}, {z1, outer}, {z1, inner}}, segments, 0.0, 2.0 * kPi, f);
}

Mesh cylinder_slot(double radius, double angle, double z, double length, double width,
                   bool outward, const Frame& f) {
  // Stadium outline in (arc length, z), fanned from its centre and wrapped
  // onto the cylinder so every vertex lies on the surface.
  const double half_w = 0.5 * width;
  // straight is the half length of the straight sides. For length 0.7 and width 0.3 it is 0.2, so
  // the end arcs are centred at +-0.2 and reach +-0.35.
  const double straight = 0.5 * length - half_w;
  std::vector<Vec2> outline;
  const int arc = 24;
  // Upper half-circle from angle 0 to pi, then lower from pi to 2 pi: 50 points. The straight
  // sides are the gaps between the two arcs, including the wrap back to the first point.
  for (int k = 0; k <= arc; ++k) {
    const double t = kPi * static_cast<double>(k) / static_cast<double>(arc);
    outline.push_back({half_w * std::cos(t), straight + half_w * std::sin(t)});
  }
  for (int k = 0; k <= arc; ++k) {
    const double t = kPi + kPi * static_cast<double>(k) / static_cast<double>(arc);
    outline.push_back({half_w * std::cos(t), -straight + half_w * std::sin(t)});
  }
  Mesh m;
  auto place = [&](Vec2 q) {
    // Dividing arc length by the radius gives the angle, so the width is measured along the
    // circumference.
    const double a = angle + q.x / radius;
    const Vec3 radial{std::cos(a), std::sin(a), 0.0};
    add_vertex(m, {radius * radial.x, radius * radial.y, z + q.y}, outward ? radial : -radial);
  };
  // Rings from the centre outwards keep each triangle close to the surface.
  const int rings = 4;
  // Vertex 0 is the centre; rings 1 to 4 follow, each the outline scaled by r / 4.
  place({0.0, 0.0});
  for (int r = 1; r <= rings; ++r) {
    const double s = static_cast<double>(r) / static_cast<double>(rings);
    for (const Vec2 q : outline) place(s * q);
  }
  const auto n = static_cast<std::uint32_t>(outline.size());
  auto ring_index = [&](int r, std::uint32_t k) {
    // Ring r starts at index 1 + (r - 1) * n, and k % n closes each ring by wrapping k + 1 back to
    // 0.
    return 1 + static_cast<std::uint32_t>(r - 1) * n + (k % n);
  };
  auto tri = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    // An inward slot flips every triangle so it faces the axis.
    if (outward)
      m.triangles.push_back({a, b, c});
    else
      m.triangles.push_back({a, c, b});
  };
  for (std::uint32_t k = 0; k < n; ++k) tri(0, ring_index(1, k), ring_index(1, k + 1));
  for (int r = 1; r < rings; ++r) {
    for (std::uint32_t k = 0; k < n; ++k) {
      tri(ring_index(r, k), ring_index(r + 1, k), ring_index(r + 1, k + 1));
      tri(ring_index(r, k), ring_index(r + 1, k + 1), ring_index(r, k + 1));
    }
  }
  m.transform(f);
  return m;
}

std::vector<Vec2> circle_points(Vec2 centre, double radius, int count, double a0) {
  std::vector<Vec2> p;
  // Returns count points, without repeating the first point at the end.
  for (int k = 0; k < count; ++k) {
    const double a = a0 + 2.0 * kPi * static_cast<double>(k) / static_cast<double>(count);
    p.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
  }
  return p;
}

std::vector<Vec2> two_circle_hull(Vec2 c0, double r0, Vec2 c1, double r1, int segments) {
  // Tangent lines touch both circles at the angle phi +- beta, where phi is the
  // direction from c0 to c1 and cos(beta) = (r0 - r1) / distance.
  const Vec2 d = c1 - c0;
  const double dist = std::hypot(d.x, d.y);
  const double phi = std::atan2(d.y, d.x);
  // Needs the distance to exceed |r0 - r1| to keep the acos argument within [-1, 1]. Equal radii
  // give beta = pi / 2, a half circle on each end.
  const double beta = std::acos((r0 - r1) / dist);
  std::vector<Vec2> p;
  // Around c1 from phi - beta to phi + beta, then around c0 the long way.
  const int n1 = std::max(4, static_cast<int>(segments * beta / kPi));
  for (int k = 0; k <= n1; ++k) {
    const double a = phi - beta + 2.0 * beta * static_cast<double>(k) / static_cast<double>(n1);
    p.push_back({c1.x + r1 * std::cos(a), c1.y + r1 * std::sin(a)});
  }
  const int n0 = std::max(4, static_cast<int>(segments * (kPi - beta) / kPi));
  for (int k = 0; k <= n0; ++k) {
    // The arc on c0 ends at phi - beta + 2 pi, the same angle at which the arc on c1 began, which
    // closes the outline.
    const double a = phi + beta + 2.0 * (kPi - beta) * static_cast<double>(k) / static_cast<double>(n0);
    p.push_back({c0.x + r0 * std::cos(a), c0.y + r0 * std::sin(a)});
  }
  return p;
}

}  // namespace torvelin::gen
