// The mechanism as solid parts: turns a kinematic pose into coloured meshes
// and fixes the view shared by all frames.
#pragma once

#include <vector>

#include "kinematics.h"
#include "mesh.h"
#include "render.h"

namespace torvelin::gen {

// Material slots used by Mesh::material.
enum MaterialId : int {
  kHousing = 0,  // pale green frame, bed and bridges
  kCylinderBrown,
  kPortDark,
  kPistonCyan,
  kCrossheadOrange,
  kRodBlue,
  kSteelGrey,
  kEndBlockGreen,
  kEndBlockInside,  // inner faces of the blade housing, in its own shade
  kBladeRed,
  kBezelMagenta,
  kMaterialCount
};

std::vector<Material> mechanism_materials();

// All parts of the mechanism in `pose`, in model coordinates: x along the
// cylinder axis, y up, z towards the viewer (see kinematics.h).
std::vector<Mesh> build_mechanism(const mech::Geometry& g, const mech::Pose& pose);

// The view for the frames: from above, in front and to the left, scaled and
// centred so that every frame, outlines included, stays inside `margin_box`
// (output pixel columns/rows, inclusive).
struct PixelBox {
  int left;
  int top;
  int right;
  int bottom;
};
Camera fitted_camera(const mech::Geometry& g, const RenderSettings& rs, const PixelBox& margin_box);

}  // namespace torvelin::gen
