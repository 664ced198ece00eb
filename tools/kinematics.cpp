#include "kinematics.h"

#include <cmath>
#include <stdexcept>

namespace torvelin::mech {

double heavy_end_angle(int frame) {
  if (frame < 1 || frame > kFrameCount) throw std::out_of_range("frame number out of range");
  return kPi + 2.0 * kPi * static_cast<double>(frame - 1) / static_cast<double>(kFrameCount);
}

Pose pose_at_angle(const Geometry& g, double angle) {
  Pose p;
  p.heavy_end_angle = angle;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  // The back pin sits on the heavy-end side, the front pin opposite it.
  p.back_pin = {g.crank_radius * c, g.crank_radius * s};
  p.front_pin = {-g.crank_radius * c, -g.crank_radius * s};
  // Each crosshead stays on the axis (y = 0); its rod spans rod_length.
  const double left_reach =
      std::sqrt(g.rod_length * g.rod_length - p.back_pin.y * p.back_pin.y);
  const double right_reach =
      std::sqrt(g.rod_length * g.rod_length - p.front_pin.y * p.front_pin.y);
  p.left_crosshead = {p.back_pin.x - left_reach, 0.0};
  p.right_crosshead = {p.front_pin.x + right_reach, 0.0};
  p.blade_x = p.left_crosshead.x - g.blade_offset;
  return p;
}

Pose frame_pose(const Geometry& g, int frame) { return pose_at_angle(g, heavy_end_angle(frame)); }

double blade_window_centre(const Geometry& g) {
  // Outer dead centre: pin on the axis at -r; inner dead centre: at +r.
  const double outer = -g.crank_radius - g.rod_length - g.blade_offset;
  const double inner = g.crank_radius - g.rod_length - g.blade_offset;
  return 0.5 * (outer + inner);
}

}  // namespace torvelin::mech
