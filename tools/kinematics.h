// Plane kinematics of the mechanism, independent of any drawing.
//
// Coordinates: the mechanism plane, x along the cylinder axis (positive to the
// right as seen in the pictures), y upwards, origin on the crankshaft axis.
// Lengths are model units (1 unit = 10 mm). Angles are radians, measured
// anticlockwise from +x as seen from the front (the viewer's side).
//
// The crankshaft carries two crank pins half a turn apart. The front crank
// web's heavy end (its counterweight) points the opposite way to the front
// pin. The front pin drives the right connecting rod, the back pin the left
// one, so both sliders reach their outer dead centres together.
#pragma once

namespace torvelin::mech {

inline constexpr int kFrameCount = 24;
inline constexpr double kPi = 3.14159265358979323846;

struct Point {
  double x = 0.0;
  double y = 0.0;
};

struct Geometry {
  double crank_radius = 1.0;  // crankshaft axis to crank pin centre
  double rod_length = 3.6;    // crank pin centre to crosshead pin centre
  // Along the axis, from the left crosshead pin to the blade's centre line.
  double blade_offset = 3.6;
};

struct Pose {
  double heavy_end_angle = 0.0;  // direction of the front web's heavy end
  Point front_pin;               // drives the right rod
  Point back_pin;                // drives the left rod
  Point left_crosshead;          // left crosshead pin centre (on the axis)
  Point right_crosshead;         // right crosshead pin centre (on the axis)
  double blade_x = 0.0;          // blade centre line, moves with the left slider
};

// Heavy-end angle for picture `frame` (1-based, 1..kFrameCount): pointing left
// in frame 1 and turning anticlockwise by one 24th of a turn per frame.
double heavy_end_angle(int frame);

Pose pose_at_angle(const Geometry& g, double heavy_end_angle);
Pose frame_pose(const Geometry& g, int frame);

// The blade window's centre line along x: halfway between the blade's two
// extreme positions, so the blade crosses it twice per revolution.
double blade_window_centre(const Geometry& g);

}  // namespace torvelin::mech
