#include "render.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace torvelin::gen {
namespace {

struct Sample {
  float depth = std::numeric_limits<float>::infinity();
  std::uint16_t id = 0;  // 0: background, otherwise mesh index + 1
  float nx = 0.0F;
  float ny = 0.0F;
  float nz = 0.0F;
};

struct Grid {
  int width;
  int height;
  std::vector<Sample> samples;
  Sample& at(int x, int y) { return samples[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
  const Sample& at(int x, int y) const {
    return samples[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

struct ScreenVertex {
  double x;
  double y;
  double depth;
  Vec3 normal;
};

void raster_triangle(Grid& g, const ScreenVertex& a, ScreenVertex b, ScreenVertex c, std::uint16_t id) {
  // Front faces run anticlockwise on screen with y up, i.e. clockwise here.
  double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  if (area >= 0.0) return;
  std::swap(b, c);
  area = -area;
  const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
  const int x1 = std::min(g.width - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
  const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
  const int y1 = std::min(g.height - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
  if (x0 > x1 || y0 > y1) return;
  const double inv = 1.0 / area;
  for (int y = y0; y <= y1; ++y) {
    const double py = static_cast<double>(y) + 0.5;
    for (int x = x0; x <= x1; ++x) {
      const double px = static_cast<double>(x) + 0.5;
      const double w0 = (c.x - b.x) * (py - b.y) - (c.y - b.y) * (px - b.x);
      const double w1 = (a.x - c.x) * (py - c.y) - (a.y - c.y) * (px - c.x);
      const double w2 = (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
      if (w0 < 0.0 || w1 < 0.0 || w2 < 0.0) continue;
      const double l0 = w0 * inv;
      const double l1 = w1 * inv;
      const double l2 = w2 * inv;
      const double depth = l0 * a.depth + l1 * b.depth + l2 * c.depth;
      Sample& s = g.at(x, y);
      if (static_cast<float>(depth) >= s.depth) continue;
      s.depth = static_cast<float>(depth);
      s.id = id;
      const Vec3 n = l0 * a.normal + l1 * b.normal + l2 * c.normal;
      s.nx = static_cast<float>(n.x);
      s.ny = static_cast<float>(n.y);
      s.nz = static_cast<float>(n.z);
    }
  }
}

// Depth map seen from the key light (parallel light): texel (i, j) holds the
// nearest distance towards the light's source, in model units.
struct ShadowMap {
  Vec3 u, v, w;  // w points at the light
  double scale = 1.0;  // texels per model unit
  double u0 = 0.0, v0 = 0.0;
  int width = 0, height = 0;
  std::vector<float> depth;

  float at(int i, int j) const {
    if (i < 0 || j < 0 || i >= width || j >= height) return std::numeric_limits<float>::infinity();
    return depth[static_cast<std::size_t>(j) * static_cast<std::size_t>(width) + static_cast<std::size_t>(i)];
  }

  // Fraction of a 3 x 3 texel neighbourhood in which `p` is hidden from the
  // light by something more than `bias` nearer to it.
  double occlusion(Vec3 p, double bias) const {
    const double x = (dot(p, u) - u0) * scale;
    const double y = (dot(p, v) - v0) * scale;
    const double d = -dot(p, w) - bias;
    const int i = static_cast<int>(std::floor(x));
    const int j = static_cast<int>(std::floor(y));
    int hidden = 0;
    for (int dj = -1; dj <= 1; ++dj)
      for (int di = -1; di <= 1; ++di) hidden += static_cast<double>(at(i + di, j + dj)) < d ? 1 : 0;
    return hidden / 9.0;
  }
};

ShadowMap build_shadow_map(const std::vector<Mesh>& meshes, Vec3 light, double texel) {
  ShadowMap sm;
  sm.w = normalize(light);
  sm.u = normalize(cross({0.0, 1.0, 0.0}, sm.w));
  if (length(sm.u) < 0.5) sm.u = {1.0, 0.0, 0.0};
  sm.v = cross(sm.w, sm.u);
  sm.scale = 1.0 / texel;
  double lo_u = std::numeric_limits<double>::infinity(), hi_u = -lo_u, lo_v = lo_u, hi_v = -lo_u;
  for (const Mesh& m : meshes) {
    for (const Vertex& vx : m.vertices) {
      lo_u = std::min(lo_u, dot(vx.position, sm.u));
      hi_u = std::max(hi_u, dot(vx.position, sm.u));
      lo_v = std::min(lo_v, dot(vx.position, sm.v));
      hi_v = std::max(hi_v, dot(vx.position, sm.v));
    }
  }
  sm.u0 = lo_u - 4.0 * texel;
  sm.v0 = lo_v - 4.0 * texel;
  sm.width = static_cast<int>(std::ceil((hi_u - lo_u) * sm.scale)) + 9;
  sm.height = static_cast<int>(std::ceil((hi_v - lo_v) * sm.scale)) + 9;
  sm.depth.assign(static_cast<std::size_t>(sm.width) * static_cast<std::size_t>(sm.height),
                  std::numeric_limits<float>::infinity());
  for (const Mesh& m : meshes) {
    for (const auto& t : m.triangles) {
      double x[3], y[3], z[3];
      for (int k = 0; k < 3; ++k) {
        const Vec3 p = m.vertices[t[static_cast<std::size_t>(k)]].position;
        x[k] = (dot(p, sm.u) - sm.u0) * sm.scale;
        y[k] = (dot(p, sm.v) - sm.v0) * sm.scale;
        z[k] = -dot(p, sm.w);
      }
      double area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
      if (area == 0.0) continue;
      const int i0 = std::max(0, static_cast<int>(std::floor(std::min({x[0], x[1], x[2]}))));
      const int i1 = std::min(sm.width - 1, static_cast<int>(std::ceil(std::max({x[0], x[1], x[2]}))));
      const int j0 = std::max(0, static_cast<int>(std::floor(std::min({y[0], y[1], y[2]}))));
      const int j1 = std::min(sm.height - 1, static_cast<int>(std::ceil(std::max({y[0], y[1], y[2]}))));
      const double inv = 1.0 / area;
      for (int j = j0; j <= j1; ++j) {
        const double py = static_cast<double>(j) + 0.5;
        for (int i = i0; i <= i1; ++i) {
          const double px = static_cast<double>(i) + 0.5;
          // Barycentric weights; both windings count (casters are two-sided).
          const double l0 = ((x[1] - px) * (y[2] - py) - (y[1] - py) * (x[2] - px)) * inv;
          const double l1 = ((x[2] - px) * (y[0] - py) - (y[2] - py) * (x[0] - px)) * inv;
          const double l2 = 1.0 - l0 - l1;
          if (l0 < 0.0 || l1 < 0.0 || l2 < 0.0) continue;
          const auto d = static_cast<float>(l0 * z[0] + l1 * z[1] + l2 * z[2]);
          float& slot = sm.depth[static_cast<std::size_t>(j) * static_cast<std::size_t>(sm.width) + static_cast<std::size_t>(i)];
          slot = std::min(slot, d);
        }
      }
    }
  }
  return sm;
}

Vec3 sample_normal(const Sample& s) {
  return normalize({static_cast<double>(s.nx), static_cast<double>(s.ny), static_cast<double>(s.nz)});
}

// True where two neighbouring samples belong to different surfaces or to a
// crease of one surface: the places that get an outline.
bool discontinuous(const Sample& p, const Sample& q, double depth_step) {
  if (p.id != q.id) return true;
  if (p.id == 0) return false;
  if (std::fabs(static_cast<double>(p.depth) - static_cast<double>(q.depth)) > depth_step) return true;
  return dot(sample_normal(p), sample_normal(q)) < 0.5;
}

Vec3 shade(const Sample& s, Vec3 position, const ShadowMap& sm, const Material& m, const Camera& cam,
           const RenderSettings& rs) {
  Vec3 n = sample_normal(s);
  const Vec3 v = cam.toward_viewer;
  if (dot(n, v) < 0.0) n = n - (2.0 * dot(n, v)) * v;  // grazing interpolated normals
  // Sky-like ambient: faces turned up get a little more than those turned down.
  const double key_n = dot(n, rs.key_light);
  // Faces turned from the light are dark already; only test the lit ones.
  // The bias grows as the light grazes the surface.
  double lit = 1.0;
  if (key_n > 0.0) {
    const double bias = 2.0 * rs.shadow_texel * (1.0 + std::sqrt(1.0 - key_n * key_n) / std::max(key_n, 0.1));
    lit = 1.0 - rs.shadow_strength * sm.occlusion(position + (1.5 * rs.shadow_texel) * n, bias);
  }
  const double diffuse = rs.ambient * (0.8 + 0.2 * n.y) + lit * rs.key * std::max(0.0, key_n) +
                         rs.fill * std::max(0.0, dot(n, rs.fill_light));
  const Vec3 h = normalize(rs.key_light + v);
  const double spec = lit * m.specular * std::pow(std::max(0.0, dot(n, h)), m.shininess);
  return {std::min(1.0, m.colour.x * diffuse + spec), std::min(1.0, m.colour.y * diffuse + spec),
          std::min(1.0, m.colour.z * diffuse + spec)};
}

// Weights of the samples that reach one output pixel along one axis: a tent
// `radius` output pixels either side of the pixel centre, sampled at the
// sample centres and summing to 1. `first` receives the first tap's offset
// from the pixel's own first sample (negative: it reaches into the neighbour).
std::vector<double> tent_taps(int ss, double radius, int& first) {
  if (!(radius > 0.0)) throw std::invalid_argument("filter radius must be positive");
  std::vector<double> taps;
  const int reach = static_cast<int>(std::ceil(radius)) * ss;
  first = 0;
  for (int k = -reach; k < ss + reach; ++k) {
    const double d = std::fabs((static_cast<double>(k) + 0.5) / static_cast<double>(ss) - 0.5);
    const double w = 1.0 - d / radius;
    if (w <= 0.0) continue;
    if (taps.empty()) first = k;
    taps.push_back(w);
  }
  double total = 0.0;
  for (const double w : taps) total += w;
  for (double& w : taps) w /= total;
  return taps;
}

}  // namespace

Camera make_camera(Vec3 toward_viewer) {
  Camera c;
  c.toward_viewer = normalize(toward_viewer);
  c.right = normalize(cross({0.0, 1.0, 0.0}, c.toward_viewer));
  c.up = cross(c.toward_viewer, c.right);
  return c;
}

RgbImage render(const std::vector<Mesh>& meshes, const std::vector<Material>& materials,
                const Camera& camera, const RenderSettings& rs) {
  if (meshes.size() >= 65535) throw std::invalid_argument("too many meshes");
  const int ss = rs.supersample;
  Grid g{rs.width * ss, rs.height * ss, {}};
  g.samples.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height));

  const auto sd = static_cast<double>(ss);
  std::vector<ScreenVertex> sv;
  for (std::size_t mi = 0; mi < meshes.size(); ++mi) {
    const Mesh& m = meshes[mi];
    sv.clear();
    for (const Vertex& v : m.vertices) {
      const Vec2 p = camera.project(v.position);
      sv.push_back({p.x * sd, p.y * sd, camera.depth(v.position), v.normal});
    }
    const auto id = static_cast<std::uint16_t>(mi + 1);
    for (const auto& t : m.triangles) raster_triangle(g, sv[t[0]], sv[t[1]], sv[t[2]], id);
  }

  // Outline mask: mark both sides of every discontinuity, then widen the
  // marks with a square window so lines come out about outline_width wide.
  const double depth_step = 0.12;
  std::vector<std::uint8_t> edge(g.samples.size(), 0);
  const auto idx = [&](int x, int y) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(g.width) + static_cast<std::size_t>(x);
  };
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      const Sample& p = g.at(x, y);
      if (x + 1 < g.width && discontinuous(p, g.at(x + 1, y), depth_step)) edge[idx(x, y)] = edge[idx(x + 1, y)] = 1;
      if (y + 1 < g.height && discontinuous(p, g.at(x, y + 1), depth_step)) edge[idx(x, y)] = edge[idx(x, y + 1)] = 1;
    }
  }
  const int radius = std::max(0, static_cast<int>(std::lround((rs.outline_width * sd - 2.0) / 2.0)));
  std::vector<std::uint8_t> tmp(edge.size(), 0);
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      std::uint8_t v = 0;
      for (int k = std::max(0, x - radius); k <= std::min(g.width - 1, x + radius) && v == 0; ++k) v = edge[idx(k, y)];
      tmp[idx(x, y)] = v;
    }
  }
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      std::uint8_t v = 0;
      for (int k = std::max(0, y - radius); k <= std::min(g.height - 1, y + radius) && v == 0; ++k) v = tmp[idx(x, k)];
      edge[idx(x, y)] = v;
    }
  }

  const ShadowMap shadows = build_shadow_map(meshes, rs.key_light, rs.shadow_texel);

  // Colour of one sample: ink, background white or the lit surface.
  const auto sample_colour = [&](int x, int y) -> Vec3 {
    const Sample& s = g.at(x, y);
    if (edge[idx(x, y)] != 0) return {};
    if (s.id == 0) return {1.0, 1.0, 1.0};
    // Back from the sample's screen position and depth to model space.
    const double ux = ((static_cast<double>(x) + 0.5) / sd - camera.origin_x) / camera.scale;
    const double uy = (camera.origin_y - (static_cast<double>(y) + 0.5) / sd) / camera.scale;
    const Vec3 p = ux * camera.right + uy * camera.up - static_cast<double>(s.depth) * camera.toward_viewer;
    return shade(s, p, shadows, materials.at(static_cast<std::size_t>(meshes[s.id - 1].material)), camera, rs);
  };

  // Down to output pixels, separably: each sample row is shaded once and
  // filtered across into `across` (one value per output column), then the
  // columns are filtered down. Samples beyond the grid count as background.
  int first = 0;
  const std::vector<double> taps = tent_taps(ss, rs.filter_radius, first);
  const auto width = static_cast<std::size_t>(rs.width);
  std::vector<Vec3> across(width * static_cast<std::size_t>(g.height));
  std::vector<Vec3> row(static_cast<std::size_t>(g.width));
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) row[static_cast<std::size_t>(x)] = sample_colour(x, y);
    for (int px = 0; px < rs.width; ++px) {
      Vec3 sum{};
      for (std::size_t k = 0; k < taps.size(); ++k) {
        const int x = px * ss + first + static_cast<int>(k);
        sum = sum + taps[k] * (x >= 0 && x < g.width ? row[static_cast<std::size_t>(x)] : Vec3{1.0, 1.0, 1.0});
      }
      across[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(px)] = sum;
    }
  }

  RgbImage out;
  out.width = rs.width;
  out.height = rs.height;
  out.pixels.assign(width * static_cast<std::size_t>(rs.height) * 3, 255);
  const auto to_byte = [](double v) { return static_cast<std::uint8_t>(std::lround(255.0 * std::clamp(v, 0.0, 1.0))); };
  for (int py = 0; py < rs.height; ++py) {
    for (int px = 0; px < rs.width; ++px) {
      Vec3 sum{};
      for (std::size_t k = 0; k < taps.size(); ++k) {
        const int y = py * ss + first + static_cast<int>(k);
        sum = sum + taps[k] * (y >= 0 && y < g.height ? across[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(px)]
                                                      : Vec3{1.0, 1.0, 1.0});
      }
      const std::size_t o = (static_cast<std::size_t>(py) * width + static_cast<std::size_t>(px)) * 3;
      out.pixels[o + 0] = to_byte(sum.x);
      out.pixels[o + 1] = to_byte(sum.y);
      out.pixels[o + 2] = to_byte(sum.z);
    }
  }
  return out;
}

}  // namespace torvelin::gen
