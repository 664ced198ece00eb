// Small 2-D/3-D vector helpers shared by the mesh builder and the renderer.
#pragma once

#include <cmath>

namespace torvelin::gen {

struct Vec2 {
  double x = 0.0;
  double y = 0.0;
};

// Serves as points, directions and, in the renderer, RGB colours with components 0..1.
struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
constexpr Vec2 operator*(double s, Vec2 a) { return {s * a.x, s * a.y}; }

constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
// Only scalar-on-the-left scaling exists, so write 2.0 * v, not v * 2.0.
constexpr Vec3 operator*(double s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
constexpr double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Right-handed: cross((1,0,0), (0,1,0)) gives (0,0,1); make_camera and the shadow map build their
// screen axes this way.
constexpr Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(Vec3 a) { return std::sqrt(dot(a, a)); }
// A zero vector comes back unchanged instead of dividing by zero, so build_shadow_map checks the
// length afterwards to catch a degenerate axis; (3,0,4) has length 5 and becomes (0.6,0,0.8).
inline Vec3 normalize(Vec3 a) {
  const double len = length(a);
  return len > 0.0 ? (1.0 / len) * a : a;
}

// A right-handed placement: local (x, y, z) maps to origin + x*ex + y*ey + z*ez.
struct Frame {
  Vec3 origin{};
  Vec3 ex{1.0, 0.0, 0.0};
  Vec3 ey{0.0, 1.0, 0.0};
  Vec3 ez{0.0, 0.0, 1.0};

  Vec3 point(Vec3 p) const { return origin + p.x * ex + p.y * ey + p.z * ez; }
  // Unlike point, leaves out origin, so it suits normals and axes; when ex, ey and ez are
  // orthonormal, lengths are kept.
  Vec3 direction(Vec3 d) const { return d.x * ex + d.y * ey + d.z * ez; }
};

}  // namespace torvelin::gen
