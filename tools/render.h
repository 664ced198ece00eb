// Software rasteriser for the frames: z-buffered triangles on a supersampled
// grid, per-sample lighting, black outlines found from discontinuities in
// part, depth and surface direction, then a tent filter down to the output size.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh.h"
#include "vec.h"

namespace torvelin::gen {

struct Material {
  Vec3 colour;              // base colour, components 0..1
  double specular = 0.35;   // highlight strength
  double shininess = 40.0;  // Blinn-Phong exponent
};

// Parallel projection. Screen x grows to the right, y downwards, in output
// pixels; depth grows away from the viewer, in model units.
struct Camera {
  Vec3 right{1.0, 0.0, 0.0};
  Vec3 up{0.0, 1.0, 0.0};
  Vec3 toward_viewer{0.0, 0.0, 1.0};
  double scale = 1.0;  // output pixels per model unit
  double origin_x = 0.0;
  double origin_y = 0.0;

  Vec2 project(Vec3 p) const {
    return {origin_x + scale * dot(p, right), origin_y - scale * dot(p, up)};
  }
  double depth(Vec3 p) const { return -dot(p, toward_viewer); }
};

// Looks along -toward_viewer with the world's +y kept upright on screen.
Camera make_camera(Vec3 toward_viewer);

struct RenderSettings {
  int width = 1000;
  int height = 550;
  int supersample = 4;          // samples per output pixel along each axis
  double outline_width = 1.25;  // output pixels
  // Reach of the tent filter that turns samples into output pixels, in output
  // pixels from the pixel centre. A box over the pixel alone leaves faint
  // sub-pixel stair steps along every outline; nobody sees them, but with
  // every quantisation step at 1 the encoder keeps them, and the outlines
  // are where nearly all of a frame file's bytes go. This tent smooths the
  // steps and keeps the files well inside their size range (about 172 to
  // 178 kB); the lines look as crisp as with the box.
  double filter_radius = 0.9;
  Vec3 key_light = normalize({-0.35, 0.9, 0.5});
  Vec3 fill_light = normalize({0.7, 0.1, 0.5});
  double ambient = 0.4;
  double key = 0.6;
  double fill = 0.16;
  // Shadows of the key light: map resolution (model units per texel) and how
  // much of the key light and highlight a shadow takes away.
  double shadow_texel = 0.006;
  double shadow_strength = 0.7;
};

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // row-major, top row first, R G B
};

RgbImage render(const std::vector<Mesh>& meshes, const std::vector<Material>& materials,
                const Camera& camera, const RenderSettings& settings);

}  // namespace torvelin::gen
