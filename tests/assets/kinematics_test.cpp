#include "kinematics.h"

#include <cmath>

#include <gtest/gtest.h>

#include "model.h"
#include "render.h"

namespace {

using torvelin::mech::frame_pose;
using torvelin::mech::Geometry;
using torvelin::mech::heavy_end_angle;
using torvelin::mech::kFrameCount;
using torvelin::mech::kPi;
using torvelin::mech::Point;
using torvelin::mech::Pose;

// Frame number k steps away from `frame`, counted cyclically (1..24).
int cyclic(int frame, int k) { return ((frame - 1 + k) % kFrameCount + kFrameCount) % kFrameCount + 1; }

double dist(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

struct Direction {
  int frame;
  double x;
  double y;
  const char* name;
};

class HeavyEnd : public ::testing::TestWithParam<Direction> {};

TEST_P(HeavyEnd, PointsTheStatedWayInTheMechanismPlane) {
  const Direction d = GetParam();
  const double a = heavy_end_angle(d.frame);
  EXPECT_NEAR(std::cos(a), d.x, 1e-12) << d.name;
  EXPECT_NEAR(std::sin(a), d.y, 1e-12) << d.name;
}

// The same four frames through the camera the frames are drawn with: screen
// x grows to the right and y downwards.
TEST_P(HeavyEnd, PointsTheStatedWayOnScreen) {
  const Direction d = GetParam();
  const Geometry g;
  const torvelin::gen::RenderSettings rs;
  const auto cam = torvelin::gen::fitted_camera(g, rs, {16, 16, 991, 543});
  const double a = heavy_end_angle(d.frame);
  const auto centre = cam.project({0.0, 0.0, 1.0});  // front web's plane
  const auto tip = cam.project({std::cos(a), std::sin(a), 1.0});
  const double sx = tip.x - centre.x;
  const double sy = -(tip.y - centre.y);  // make screen y point up
  // The dominant screen component has the expected sign.
  if (d.x != 0.0) {
    EXPECT_GT(std::fabs(sx), std::fabs(sy)) << d.name;
    EXPECT_GT(sx * d.x, 0.0) << d.name;
  } else {
    EXPECT_GT(std::fabs(sy), std::fabs(sx)) << d.name;
    EXPECT_GT(sy * d.y, 0.0) << d.name;
  }
}

INSTANTIATE_TEST_SUITE_P(QuarterTurns, HeavyEnd,
                         ::testing::Values(Direction{1, -1.0, 0.0, "left"}, Direction{7, 0.0, -1.0, "down"},
                                           Direction{13, 1.0, 0.0, "right"}, Direction{19, 0.0, 1.0, "up"}));

TEST(Crank, TurnsAnticlockwiseByOne24thEveryFrameIncludingTheWrap) {
  for (int f = 1; f <= kFrameCount; ++f) {
    const double a = heavy_end_angle(f);
    const double b = heavy_end_angle(cyclic(f, 1));
    // Signed angle from a to b, in (-pi, pi].
    const double step = std::atan2(std::sin(b - a), std::cos(b - a));
    EXPECT_NEAR(step, 2.0 * kPi / 24.0, 1e-12) << "frame " << f;
  }
}

TEST(Crank, RejectsFramesOutsideTheRevolution) {
  EXPECT_THROW(heavy_end_angle(0), std::out_of_range);
  EXPECT_THROW(heavy_end_angle(25), std::out_of_range);
}

TEST(Sliders, StandTheSameInFramesOnePlusAndMinusK) {
  const Geometry g;
  for (int k = 1; k < kFrameCount / 2; ++k) {
    const Pose a = frame_pose(g, cyclic(1, k));
    const Pose b = frame_pose(g, cyclic(1, -k));
    EXPECT_NEAR(a.left_crosshead.x, b.left_crosshead.x, 1e-12) << "k=" << k;
    EXPECT_NEAR(a.right_crosshead.x, b.right_crosshead.x, 1e-12) << "k=" << k;
    EXPECT_NEAR(a.blade_x, b.blade_x, 1e-12) << "k=" << k;
    // ... and they really move, so the symmetry is not trivial.
    EXPECT_GT(std::fabs(a.left_crosshead.x - frame_pose(g, 1).left_crosshead.x), 1e-3) << "k=" << k;
  }
}

TEST(Sliders, AreFarthestFromTheCrankInFrame1AndNearestInFrame13) {
  const Geometry g;
  const Pose outer = frame_pose(g, 1);
  const Pose inner = frame_pose(g, 13);
  EXPECT_NEAR(outer.left_crosshead.x, -(g.crank_radius + g.rod_length), 1e-12);
  EXPECT_NEAR(outer.right_crosshead.x, g.crank_radius + g.rod_length, 1e-12);
  EXPECT_NEAR(inner.left_crosshead.x, -(g.rod_length - g.crank_radius), 1e-12);
  EXPECT_NEAR(inner.right_crosshead.x, g.rod_length - g.crank_radius, 1e-12);
  for (int f = 2; f <= kFrameCount; ++f) {
    if (f == 13) continue;
    const Pose p = frame_pose(g, f);
    // Distance from the crankshaft axis (x = 0), strictly between the extremes.
    for (const auto& [x, lo, hi] : {std::tuple{-p.left_crosshead.x, -inner.left_crosshead.x, -outer.left_crosshead.x},
                                    std::tuple{p.right_crosshead.x, inner.right_crosshead.x, outer.right_crosshead.x}}) {
      EXPECT_GT(x, lo) << "frame " << f;
      EXPECT_LT(x, hi) << "frame " << f;
    }
  }
}

TEST(Sliders, MoveInOrdinaryStepsAllRoundIncludingFrame24ToFrame1) {
  const Geometry g;
  // Per frame the pin travels this far along its circle; a slider at most
  // (1 + r / sqrt(L^2 - r^2)) times as far, the rod's leverage at its steepest.
  const double pin_travel = g.crank_radius * 2.0 * kPi / 24.0;
  const double leverage =
      1.0 + g.crank_radius / std::sqrt(g.rod_length * g.rod_length - g.crank_radius * g.crank_radius);
  for (int f = 1; f <= kFrameCount; ++f) {
    const Pose a = frame_pose(g, f);
    const Pose b = frame_pose(g, cyclic(f, 1));
    EXPECT_LE(std::fabs(b.left_crosshead.x - a.left_crosshead.x), pin_travel * leverage) << "frame " << f;
    EXPECT_LE(std::fabs(b.right_crosshead.x - a.right_crosshead.x), pin_travel * leverage) << "frame " << f;
    EXPECT_LE(dist(a.front_pin, b.front_pin), pin_travel) << "frame " << f;
  }
}

TEST(Rods, KeepTheirLengthAndTheCrossheadsStayOnTheAxis) {
  const Geometry g;
  for (int f = 1; f <= kFrameCount; ++f) {
    const Pose p = frame_pose(g, f);
    EXPECT_NEAR(dist(p.back_pin, p.left_crosshead), g.rod_length, 1e-12) << "frame " << f;
    EXPECT_NEAR(dist(p.front_pin, p.right_crosshead), g.rod_length, 1e-12) << "frame " << f;
    EXPECT_NEAR(dist(p.back_pin, {}), g.crank_radius, 1e-12) << "frame " << f;
    EXPECT_NEAR(dist(p.front_pin, {}), g.crank_radius, 1e-12) << "frame " << f;
    EXPECT_EQ(p.left_crosshead.y, 0.0);
    EXPECT_EQ(p.right_crosshead.y, 0.0);
    EXPECT_LT(p.left_crosshead.x, 0.0);
    EXPECT_GT(p.right_crosshead.x, 0.0);
  }
}

TEST(Blade, CrossesItsWindowAndReturnsOncePerRevolution) {
  const Geometry g;
  const double centre = torvelin::mech::blade_window_centre(g);
  int crossings = 0;
  double lo = 1e9;
  double hi = -1e9;
  for (int f = 1; f <= kFrameCount; ++f) {
    const double a = frame_pose(g, f).blade_x - centre;
    const double b = frame_pose(g, cyclic(f, 1)).blade_x - centre;
    if ((a < 0.0) != (b < 0.0)) ++crossings;
    lo = std::min(lo, a);
    hi = std::max(hi, a);
  }
  EXPECT_EQ(crossings, 2);
  // It swings the full stroke, equally far to either side of the centre.
  EXPECT_NEAR(hi - lo, 2.0 * g.crank_radius, 1e-12);
  EXPECT_NEAR(hi, -lo, 1e-12);
}

}  // namespace
