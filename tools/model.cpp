#include "model.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace torvelin::gen {
namespace {

constexpr double kPi = mech::kPi;
constexpr int kFine = 128;  // segments around large round parts
constexpr int kSmall = 64;  // around pins and rods

// Local frame turned by `angle` about the z axis, through `at`.
Frame turned(double angle, Vec3 at = {}) {
  Frame f;
  f.origin = at;
  f.ex = {std::cos(angle), std::sin(angle), 0.0};
  f.ey = {-std::sin(angle), std::cos(angle), 0.0};
  return f;
}

// Local z along world +x (the cylinder axis), local x = world y, local y = world z.
Frame along_axis(double y = 0.0, double z = 0.0) {
  Frame f;
  f.origin = {0.0, y, z};
  f.ex = {0.0, 1.0, 0.0};
  f.ey = {0.0, 0.0, 1.0};
  f.ez = {1.0, 0.0, 0.0};
  return f;
}

void add(std::vector<Mesh>& parts, Mesh m, int material) {
  m.material = material;
  parts.push_back(std::move(m));
}

// Pieces of one part: drawn as a single surface, so no outline runs along
// the joints between them.
Mesh merged(std::initializer_list<Mesh> pieces) {
  Mesh m;
  for (const Mesh& p : pieces) m.append(p);
  return m;
}

// Piston: a drum along the axis with two ring grooves near its crown.
Mesh piston(double x0, double x1, double radius, bool crown_right) {
  const double g = 0.06;  // groove depth and width
  const double c0 = crown_right ? x1 - 0.22 : x0 + 0.22;
  const double c1 = crown_right ? x1 - 0.42 : x0 + 0.42;
  std::vector<Vec2> p{{x0, 0.0}, {x0, radius - 0.04}, {x0 + 0.04, radius}};
  const double lo0 = std::min(c0, c1);
  const double hi0 = std::max(c0, c1);
  for (const double c : {lo0, hi0}) {
    p.push_back({c - g, radius});
    p.push_back({c - g, radius - g});
    p.push_back({c + g, radius - g});
    p.push_back({c + g, radius});
  }
  p.push_back({x1 - 0.04, radius});
  p.push_back({x1, radius - 0.04});
  p.push_back({x1, 0.0});
  return lathe(p, kFine, 0.0, 2.0 * kPi, along_axis());
}

// Blade: a pointed leaf in the xy plane, `w` wide and `h` high, centred on c.
std::vector<Vec2> blade_outline(double w, double h) {
  // Two circular arcs through the tips (0, +-h/2) bulging to +-w/2.
  const double half_h = 0.5 * h;
  const double half_w = 0.5 * w;
  const double radius = (half_h * half_h + half_w * half_w) / (2.0 * half_w);
  const double offset = radius - half_w;
  const double span = std::asin(half_h / radius);
  std::vector<Vec2> p;
  const int n = 48;
  for (int k = 0; k <= n; ++k) {  // right arc, bottom tip to top tip
    const double a = -span + 2.0 * span * static_cast<double>(k) / static_cast<double>(n);
    p.push_back({-offset + radius * std::cos(a), radius * std::sin(a)});
  }
  for (int k = 1; k < n; ++k) {  // left arc, top tip to bottom tip
    const double a = kPi - span + 2.0 * span * static_cast<double>(k) / static_cast<double>(n);
    p.push_back({offset + radius * std::cos(a), radius * std::sin(a)});
  }
  return p;
}

void add_crankshaft(std::vector<Mesh>& parts, const mech::Geometry& g, double angle) {
  const double r = g.crank_radius;
  const Frame f = turned(angle);  // local +x: the front web's heavy end
  // Back web: heavy end opposite the back pin (which is at local +x).
  add(parts, extrude(two_circle_hull({r, 0.0}, 0.44, {-0.42, 0.0}, 0.95, kFine), -1.0, -0.7, f), kSteelGrey);
  add(parts, cylinder(0.3, -0.7, -0.06, kSmall, turned(angle, {r * std::cos(angle), r * std::sin(angle), 0.0})), kSteelGrey);
  add(parts, extrude(two_circle_hull({r, 0.0}, 0.46, {-r, 0.0}, 0.46, kFine), -0.06, 0.06, f), kSteelGrey);
  add(parts, cylinder(0.3, 0.06, 0.75, kSmall, turned(angle, {-r * std::cos(angle), -r * std::sin(angle), 0.0})), kSteelGrey);
  // Front web: heavy end at local +x, front pin at local -x.
  add(parts, extrude(two_circle_hull({-r, 0.0}, 0.44, {0.42, 0.0}, 0.95, kFine), 0.75, 1.05, f), kSteelGrey);
  // Output stub towards the viewer, with a key so its turning shows.
  add(parts, lathe({{1.05, 0.0}, {1.05, 0.46}, {2.62, 0.46}, {2.7, 0.38}, {2.7, 0.0}}, kFine, 0.0, 2.0 * kPi, f), kSteelGrey);
  add(parts, box({-0.11, 0.38, 1.35}, {0.11, 0.56, 2.45}, turned(angle - 0.5 * kPi)), kSteelGrey);
  // Journal into the bearing boss behind.
  add(parts, cylinder(0.46, -1.35, -1.0, kFine, f), kSteelGrey);
}

// Connecting rod from a crank pin to a crosshead pin, centred at depth zc.
void add_rod(std::vector<Mesh>& parts, mech::Point big, mech::Point small, double zc) {
  const double dx = small.x - big.x;
  const double dy = small.y - big.y;
  const double len = std::hypot(dx, dy);
  const Frame f = turned(std::atan2(dy, dx), {big.x, big.y, 0.0});
  add(parts, tube(0.3, 0.56, zc - 0.24, zc + 0.24, kFine, f), kRodBlue);
  add(parts, tube(0.2, 0.36, zc - 0.2, zc + 0.2, kFine, turned(0.0, f.point({len, 0.0, 0.0}))), kRodBlue);
  const std::vector<Vec2> shank{{0.45, -0.27}, {len - 0.3, -0.16}, {len - 0.3, 0.16}, {0.45, 0.27}};
  add(parts, extrude(shank, zc - 0.15, zc + 0.15, f), kRodBlue);
}

// Crosshead with its pin, sliding in a guide channel open towards the viewer.
void add_crosshead(std::vector<Mesh>& parts, double xc) {
  add(parts, box({xc - 0.6, -0.55, -0.8}, {xc + 0.6, 0.55, 0.8}), kCrossheadOrange);
  add(parts, cylinder(0.2, -0.85, 0.92, kSmall, turned(0.0, {xc, 0.0, 0.0})), kSteelGrey);
}

void add_guide(std::vector<Mesh>& parts, double x0, double x1) {
  add(parts, box({x0, -0.95, -1.0}, {x1, -0.55, 0.95}), kCrossheadOrange);  // lower slide
  // The upper slide covers only the back half, leaving the crosshead in view.
  add(parts, box({x0, 0.55, -1.0}, {x1, 0.8, 0.05}), kCrossheadOrange);
  add(parts, box({x0, -0.95, -1.3}, {x1, 0.85, -1.0}), kCrossheadOrange);   // back plate
  add(parts, box({x0 + 0.15, -1.6, -1.2}, {x1 - 0.15, -0.95, 0.75}), kHousing);  // pedestal
}

}  // namespace

std::vector<Material> mechanism_materials() {
  std::vector<Material> m(kMaterialCount);
  m[kHousing] = {{0.74, 0.90, 0.72}, 0.18, 30.0};
  m[kCylinderBrown] = {{0.62, 0.38, 0.18}, 0.30, 40.0};
  m[kPortDark] = {{0.20, 0.11, 0.05}, 0.05, 20.0};
  m[kPistonCyan] = {{0.18, 0.82, 0.88}, 0.5, 35.0};
  m[kCrossheadOrange] = {{0.98, 0.56, 0.10}, 0.35, 40.0};
  m[kRodBlue] = {{0.20, 0.36, 0.90}, 0.5, 35.0};
  m[kSteelGrey] = {{0.64, 0.66, 0.70}, 0.6, 30.0};
  m[kEndBlockGreen] = {{0.18, 0.86, 0.22}, 0.25, 35.0};
  m[kEndBlockInside] = {{0.11, 0.56, 0.15}, 0.1, 20.0};
  m[kBladeRed] = {{0.90, 0.10, 0.10}, 0.45, 50.0};
  m[kBezelMagenta] = {{0.90, 0.12, 0.85}, 0.35, 40.0};
  return m;
}

std::vector<Mesh> build_mechanism(const mech::Geometry& g, const mech::Pose& pose) {
  std::vector<Mesh> parts;
  const double xl = pose.left_crosshead.x;
  const double xr = pose.right_crosshead.x;

  // Housing: bed, the crankshaft's bearing bridge, the cylinder's bridges.
  add(parts, box({-10.0, -2.25, -2.1}, {10.9, -1.6, 1.8}), kHousing);
  {
    std::vector<Vec2> arch{{-1.95, -1.6}, {1.95, -1.6}};
    for (int k = 0; k <= kFine / 2; ++k) {
      const double a = kPi * static_cast<double>(k) / static_cast<double>(kFine / 2);
      arch.push_back({1.95 * std::cos(a), 0.3 + 1.95 * std::sin(a)});
    }
    add(parts, extrude(arch, -2.1, -1.5), kHousing);
    add(parts, cylinder(0.85, -1.5, -1.2, kFine, {}), kHousing);
  }
  for (const double x0 : {5.1, 8.8}) {
    std::vector<Vec2> arch{{-1.3, -1.6}, {1.3, -1.6}};
    for (int k = 0; k <= kFine / 2; ++k) {
      const double a = kPi * static_cast<double>(k) / static_cast<double>(kFine / 2);
      arch.push_back({1.3 * std::cos(a), 1.3 * std::sin(a)});
    }
    // Local xy = world (z, y); local z = world -x.
    Frame f;
    f.ex = {0.0, 0.0, 1.0};
    f.ey = {0.0, 1.0, 0.0};
    f.ez = {-1.0, 0.0, 0.0};
    add(parts, extrude(arch, -(x0 + 0.4), -x0, f), kHousing);
  }

  add_crankshaft(parts, g, pose.heavy_end_angle);
  add_rod(parts, pose.back_pin, pose.left_crosshead, -0.38);
  add_rod(parts, pose.front_pin, pose.right_crosshead, 0.41);

  // Right side: crosshead, piston rod, piston in the cut-away cylinder.
  add_guide(parts, 2.4, 5.4);
  add_crosshead(parts, xr);
  add(parts, cylinder(0.18, xr + 0.55, xr + 2.05, kSmall, along_axis()), kSteelGrey);
  add(parts, piston(xr + 2.0, xr + 3.2, 0.7, true), kPistonCyan);
  {
    const double bore = 0.72;
    const double outer = 1.0;
    // Window cut from the top round to the front, so the piston shows.
    const double cut0 = -0.2;
    const double cut1 = 0.5 * kPi + 0.25;
    // Three rings: whole at the ends, cut open in the middle.
    add(parts, tube(bore, outer, 4.9, 5.7, kFine, along_axis()), kCylinderBrown);
    add(parts, lathe({{5.7, bore}, {5.7, outer}, {8.6, outer}, {8.6, bore}}, kFine, cut1, cut0 + 2.0 * kPi, along_axis()),
        kCylinderBrown);
    add(parts, tube(bore, outer, 8.6, 9.35, kFine, along_axis()), kCylinderBrown);
    // Ring of ports round the middle of the cylinder.
    for (int k = 0; k < 12; ++k) {
      const double a = 2.0 * kPi * static_cast<double>(k) / 12.0 + kPi / 12.0;
      double rel = a - cut1;
      while (rel < 0.0) rel += 2.0 * kPi;
      if (rel < 0.2 || rel > cut0 + 2.0 * kPi - cut1 - 0.2) continue;  // in the window
      add(parts, cylinder_slot(outer + 0.006, a, 7.95, 0.7, 0.3, true, along_axis()), kPortDark);
      add(parts, cylinder_slot(bore - 0.006, a, 7.95, 0.7, 0.22, false, along_axis()), kPortDark);
    }
  }
  add(parts, box({9.35, -1.6, -1.25}, {10.6, 1.3, 1.25}), kEndBlockGreen);

  // Left side: crosshead, plunger, and the blade inside the end block.
  add_guide(parts, -5.4, -2.4);
  add_crosshead(parts, xl);
  add(parts, cylinder(0.18, xl - 1.55, xl - 0.55, kSmall, along_axis()), kSteelGrey);
  add(parts, piston(xl - 2.5, xl - 1.5, 0.55, false), kPistonCyan);
  const double bx = pose.blade_x;
  add(parts, cylinder(0.12, bx, xl - 2.45, kSmall, along_axis()), kSteelGrey);
  add(parts, box({bx - 0.1, -0.12, -0.1}, {bx + 0.1, 0.12, 0.84}), kSteelGrey);
  add(parts, extrude(blade_outline(0.7, 1.9), 0.84, 0.96, turned(0.0, {bx, 0.0, 0.0})), kBladeRed);
  {
    const double x0 = -9.6;
    const double x1 = -5.2;
    const double wall = 0.3;
    const double zf = 1.0;    // inner face of the front wall
    const double front = 0.12;  // front wall thickness
    const double o0 = mech::blade_window_centre(g) - 1.5;
    const double o1 = mech::blade_window_centre(g) + 1.5;
    const double oy = 1.05;
    add(parts,
        merged({box({x0, -1.6, -0.9}, {x1, -1.3, zf}),                      // floor
                box({x0 + wall, -1.3, -0.9}, {x1 - wall, 1.0, -0.6})}),     // back wall
        kEndBlockInside);
    add(parts,
        merged({box({x0, 1.0, -0.9}, {x1, 1.3, zf}),                       // roof
                box({x0, -1.3, -0.9}, {x0 + wall, 1.0, zf}),               // left wall
                box({x1 - wall, -1.3, -0.9}, {x1, 1.0, zf}),               // right wall
                // Front wall round the opening.
                box({x0, -1.6, zf}, {o0, 1.3, zf + front}), box({o1, -1.6, zf}, {x1, 1.3, zf + front}),
                box({o0, oy, zf}, {o1, 1.3, zf + front}), box({o0, -1.6, zf}, {o1, -oy, zf + front})}),
        kEndBlockGreen);
    // Magenta bezel round the opening.
    const double b = 0.12;
    const double z0 = zf + front;
    const double z1 = z0 + 0.08;
    add(parts, box({o0 - b, -oy - b, z0}, {o0, oy + b, z1}), kBezelMagenta);
    add(parts, box({o1, -oy - b, z0}, {o1 + b, oy + b, z1}), kBezelMagenta);
    add(parts, box({o0, oy, z0}, {o1, oy + b, z1}), kBezelMagenta);
    add(parts, box({o0, -oy - b, z0}, {o1, -oy, z1}), kBezelMagenta);
  }
  return parts;
}

Camera fitted_camera(const mech::Geometry& g, const RenderSettings& rs, const PixelBox& box) {
  Camera cam = make_camera({-0.62, 0.62, 1.0});
  double lo_x = std::numeric_limits<double>::infinity();
  double hi_x = -lo_x;
  double lo_y = lo_x;
  double hi_y = -lo_x;
  for (int frame = 1; frame <= mech::kFrameCount; ++frame) {
    for (const Mesh& m : build_mechanism(g, mech::frame_pose(g, frame))) {
      for (const Vertex& v : m.vertices) {
        const double sx = dot(v.position, cam.right);
        const double sy = -dot(v.position, cam.up);
        lo_x = std::min(lo_x, sx);
        hi_x = std::max(hi_x, sx);
        lo_y = std::min(lo_y, sy);
        hi_y = std::max(hi_y, sy);
      }
    }
  }
  // Keep the outline (drawn on both sides of a silhouette) and the filter
  // footprint, which reaches filter_radius from a pixel centre, inside the box too.
  const double pad = rs.outline_width + rs.filter_radius + 0.5;
  const double avail_w = static_cast<double>(box.right - box.left + 1) - 2.0 * pad;
  const double avail_h = static_cast<double>(box.bottom - box.top + 1) - 2.0 * pad;
  cam.scale = std::min(avail_w / (hi_x - lo_x), avail_h / (hi_y - lo_y));
  const double cx = 0.5 * static_cast<double>(box.left + box.right + 1);
  const double cy = 0.5 * static_cast<double>(box.top + box.bottom + 1);
  cam.origin_x = cx - cam.scale * 0.5 * (lo_x + hi_x);
  cam.origin_y = cy - cam.scale * 0.5 * (lo_y + hi_y);
  return cam;
}

}  // namespace torvelin::gen
