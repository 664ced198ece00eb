// The renderer drops faces turned away from the viewer, so every builder must
// wind its triangles outwards and close its solids; a slip shows as a hole.
#include "mesh.h"

#include <cmath>
#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace torvelin::gen;
constexpr double kPi = 3.14159265358979323846;

// Volume enclosed by a closed, outward-wound mesh (divergence theorem);
// negative or short if faces are missing or turned inwards.
double signed_volume(const Mesh& m) {
  double v = 0.0;
  for (const auto& t : m.triangles) {
    const Vec3 a = m.vertices[t[0]].position;
    const Vec3 b = m.vertices[t[1]].position;
    const Vec3 c = m.vertices[t[2]].position;
    v += dot(a, cross(b, c)) / 6.0;
  }
  return v;
}

// Triangles whose winding disagrees with the normals stored for shading.
int misdirected(const Mesh& m) {
  int bad = 0;
  for (const auto& t : m.triangles) {
    const Vec3 a = m.vertices[t[0]].position;
    const Vec3 face = cross(m.vertices[t[1]].position - a, m.vertices[t[2]].position - a);
    if (length(face) < 1e-12) continue;
    for (const auto i : t)
      if (dot(face, m.vertices[i].normal) <= 0.0) ++bad;
  }
  return bad;
}

Frame tilted() {
  // An arbitrary right-handed placement, so builders are tested off-axis too.
  Frame f;
  f.origin = {0.3, -1.2, 2.0};
  f.ex = normalize({1.0, 1.0, 0.0});
  f.ey = normalize({-1.0, 1.0, 1.0});
  f.ez = cross(f.ex, f.ey);
  return f;
}

std::vector<Vec2> arch_outline() {
  // Non-convex: a gate with a round-topped opening.
  std::vector<Vec2> p{{-2.0, 0.0}, {-1.0, 0.0}};
  for (int k = 0; k <= 32; ++k) {
    const double a = kPi - kPi * k / 32.0;
    p.push_back({std::cos(a), 1.0 + std::sin(a)});
  }
  p.push_back({1.0, 0.0});
  p.push_back({2.0, 0.0});
  p.push_back({2.0, 3.0});
  p.push_back({-2.0, 3.0});
  return p;
}

struct SolidCase {
  std::string name;
  std::function<Mesh()> make;
  double volume;
  double tolerance;  // relative, for tessellated curves
};

void PrintTo(const SolidCase& c, std::ostream* os) { *os << c.name; }

class Solid : public ::testing::TestWithParam<SolidCase> {};

TEST_P(Solid, IsClosedAndWoundOutwards) {
  const SolidCase& c = GetParam();
  const Mesh m = c.make();
  ASSERT_FALSE(m.triangles.empty());
  EXPECT_NEAR(signed_volume(m), c.volume, c.volume * c.tolerance);
  EXPECT_EQ(misdirected(m), 0);
}

const double kArchArea = 4.0 * 3.0 - (2.0 * 1.0 + 0.5 * kPi);

INSTANTIATE_TEST_SUITE_P(
    Builders, Solid,
    ::testing::Values(
        SolidCase{"box", [] { return box({-1.0, -0.5, 0.0}, {2.0, 0.5, 0.25}, tilted()); }, 3.0 * 1.0 * 0.25, 1e-9},
        SolidCase{"cylinder", [] { return cylinder(0.5, -1.0, 1.0, 128, tilted()); }, kPi * 0.25 * 2.0, 2e-3},
        SolidCase{"tube", [] { return tube(0.7, 1.0, 0.0, 2.0, 128, tilted()); }, kPi * (1.0 - 0.49) * 2.0, 2e-3},
        SolidCase{"lathe_quarter_cut_away",
                  [] { return lathe({{0.0, 0.7}, {0.0, 1.0}, {2.0, 1.0}, {2.0, 0.7}}, 96, 0.5 * kPi, 2.0 * kPi, tilted()); },
                  0.75 * kPi * (1.0 - 0.49) * 2.0, 2e-3},
        SolidCase{"lathe_profile_clockwise",
                  [] { return lathe({{2.0, 0.0}, {2.0, 0.5}, {0.0, 0.5}, {0.0, 0.0}}, 128, 0.0, 2.0 * kPi, {}); },
                  kPi * 0.25 * 2.0, 2e-3},
        SolidCase{"extruded_arch", [] { return extrude(arch_outline(), -0.5, 0.5, tilted()); }, kArchArea, 2e-3},
        SolidCase{"extruded_arch_reversed",
                  [] {
                    auto p = arch_outline();
                    return extrude(std::vector<Vec2>(p.rbegin(), p.rend()), -0.5, 0.5, {});
                  },
                  kArchArea, 2e-3},
        SolidCase{"two_circle_hull",
                  [] { return extrude(two_circle_hull({-1.0, 0.0}, 0.5, {0.0, 0.0}, 1.0, 256), 0.0, 1.0, {}); },
                  // Sectors of both discs plus the two trapezoids under the
                  // tangents, for centres 1 apart: cos(beta) = r0 - r1.
                  [] {
                    const double r0 = 0.5, r1 = 1.0;
                    const double beta = std::acos(r0 - r1);
                    return (kPi - beta) * r0 * r0 + beta * r1 * r1 + (r0 + r1) * std::sin(beta);
                  }(),
                  5e-3}),
    [](const auto& p) { return p.param.name; });

TEST(Triangulate, CoversANonConvexPolygonExactlyOnce) {
  const auto p = arch_outline();
  const auto tris = triangulate(p);
  ASSERT_EQ(tris.size(), p.size() - 2);
  double area = 0.0;
  for (const auto& t : tris) {
    const Vec2 a = p[t[0]], b = p[t[1]], c = p[t[2]];
    const double twice = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    EXPECT_GT(twice, 0.0);  // anticlockwise, none folded over
    area += 0.5 * twice;
  }
  EXPECT_NEAR(area, kArchArea, kArchArea * 2e-3);
}

TEST(CylinderSlot, LiesOnItsCylinderFacingTheRequestedSide) {
  for (const bool outward : {true, false}) {
    const Mesh m = cylinder_slot(0.8, 1.0, 0.5, 0.6, 0.2, outward, {});
    ASSERT_FALSE(m.triangles.empty());
    EXPECT_EQ(misdirected(m), 0) << (outward ? "outward" : "inward");
    for (const Vertex& v : m.vertices) {
      EXPECT_NEAR(std::hypot(v.position.x, v.position.y), 0.8, 1e-12);
      const Vec3 radial = normalize({v.position.x, v.position.y, 0.0});
      EXPECT_GT(dot(v.normal, radial) * (outward ? 1.0 : -1.0), 0.99);
      EXPECT_LE(std::fabs(v.position.z - 0.5), 0.3 + 1e-12);
    }
  }
}

}  // namespace
