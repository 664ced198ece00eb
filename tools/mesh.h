// Triangle meshes for the renderer, built from 2-D profiles: extrusions
// (prisms) and lathe solids (bodies of revolution), plus thin patches that lie
// on a cylinder's surface (port slots).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "vec.h"

namespace torvelin::gen {

struct Vertex {
  Vec3 position;
  Vec3 normal;
};

struct Mesh {
  std::vector<Vertex> vertices;
  std::vector<std::array<std::uint32_t, 3>> triangles;  // anticlockwise seen from outside
  int material = 0;

  void append(const Mesh& other);
  void transform(const Frame& f);
};

// Triangulates a simple polygon (either orientation) by ear clipping; returns
// index triples into `polygon`, each anticlockwise.
std::vector<std::array<std::uint32_t, 3>> triangulate(const std::vector<Vec2>& polygon);

// Sides between adjacent polygon edges meeting at less than this angle are
// shaded as one smooth surface; sharper corners keep a crease.
inline constexpr double kSmoothAngleDeg = 30.0;

// Prism: `polygon` in the local xy plane, from z = z0 to z = z1, placed by `f`.
Mesh extrude(const std::vector<Vec2>& polygon, double z0, double z1, const Frame& f = {});

// Box with the given local extents, placed by `f`.
Mesh box(Vec3 lo, Vec3 hi, const Frame& f = {});

// Body of revolution about the local z axis. `profile` is a closed polygon of
// (z, radius) points, radius >= 0. The sweep runs from angle a0 to a1 (radians
// from local +x towards +y); a partial sweep is closed by flat cut faces.
Mesh lathe(const std::vector<Vec2>& profile, int segments, double a0, double a1, const Frame& f);

// Solid cylinder about local z from z0 to z1.
Mesh cylinder(double radius, double z0, double z1, int segments, const Frame& f);

// Tube (hollow cylinder) about local z.
Mesh tube(double inner, double outer, double z0, double z1, int segments, const Frame& f);

// A rounded slot lying on the cylinder of the given radius about local z:
// centred at angle `angle` and height `z`, `length` long along z and `width`
// wide around the circumference (both in model units). The normals point
// away from the axis when `outward`, towards it otherwise.
Mesh cylinder_slot(double radius, double angle, double z, double length, double width,
                   bool outward, const Frame& f);

// Points of a circle, anticlockwise, starting at angle a0.
std::vector<Vec2> circle_points(Vec2 centre, double radius, int count, double a0 = 0.0);

// Outline of the convex hull of two circles (a "stadium" or pear shape),
// anticlockwise.
std::vector<Vec2> two_circle_hull(Vec2 c0, double r0, Vec2 c1, double r1, int segments);

}  // namespace torvelin::gen
