// The right-handed rotations about the axes written out from their formulas,
// to check matrices against, and a point comparison (header only, for gtest
// files).
#pragma once
#include "Mat.h"
#include <gtest/gtest.h>
#include <cmath>

inline Vec3 rot_x(float t, Vec3 p) { return {p.x, p.y * std::cos(t) - p.z * std::sin(t), p.y * std::sin(t) + p.z * std::cos(t)}; }
inline Vec3 rot_y(float t, Vec3 p) { return {p.x * std::cos(t) + p.z * std::sin(t), p.y, -p.x * std::sin(t) + p.z * std::cos(t)}; }
inline Vec3 rot_z(float t, Vec3 p) { return {p.x * std::cos(t) - p.y * std::sin(t), p.x * std::sin(t) + p.y * std::cos(t), p.z}; }

inline void expect_near(Vec3 a, Vec3 b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}
