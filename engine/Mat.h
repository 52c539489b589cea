// 4x4 float matrices (column-major: row r, column c at index 4c + r) and
// small vectors.
#pragma once
#include "Log.h"
#include <algorithm>
#include <cmath>

// x clamped to [0, 1].
inline float clamp01(float x) { return std::min(std::max(x, 0.0f), 1.0f); }
// The smooth step x^2 (3 - 2x) of an x already in [0, 1].
inline float smoothstep01(float x) { return x * x * (3 - 2 * x); }

struct Vec2 {
    float x, y;
};

struct Vec3 {
    float x, y, z;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(float s, Vec3 a) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length(Vec3 a) { return std::sqrt(dot(a, a)); }

struct Mat4 {
    float m[16];

    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }
    const float* data() const { return m; }

    static Mat4 identity()
    {
        return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    }
    static Mat4 diagonal(float a, float b, float c, float d)
    {
        return {{a, 0, 0, 0, 0, b, 0, 0, 0, 0, c, 0, 0, 0, 0, d}};
    }
    static Mat4 scale(float x, float y, float z) { return diagonal(x, y, z, 1); }
    static Mat4 translation(float x, float y, float z)
    {
        return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}};
    }
    // Right-handed rotations, angles in radians.
    static Mat4 rotation_x(float a) { return rotation_x_cos_sin(std::cos(a), std::sin(a)); }
    static Mat4 rotation_y(float a) { return rotation_y_cos_sin(std::cos(a), std::sin(a)); }
    static Mat4 rotation_z(float a) { return rotation_z_cos_sin(std::cos(a), std::sin(a)); }
    // The same with the cosine and sine taken in double precision.
    static Mat4 precise_rotation_x(double a) { return rotation_x_cos_sin((float)std::cos(a), (float)std::sin(a)); }
    static Mat4 precise_rotation_y(double a) { return rotation_y_cos_sin((float)std::cos(a), (float)std::sin(a)); }
    static Mat4 precise_rotation_z(double a) { return rotation_z_cos_sin((float)std::cos(a), (float)std::sin(a)); }
    // The same from the angle's cosine and sine, computed by the caller.
    static Mat4 rotation_x_cos_sin(float c, float s)
    {
        return {{1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}};
    }
    static Mat4 rotation_y_cos_sin(float c, float s)
    {
        return {{c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}};
    }
    static Mat4 rotation_z_cos_sin(float c, float s)
    {
        return {{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    }
    // Rotation by +90 degrees about x (y to z), its cosine the float nearest
    // cos(pi/2): models laid in the x-z plane stand up facing +z.
    static Mat4 quarter_turn_x() { return rotation_x_cos_sin(6.123234e-17f, 1); }
    // Off-centre perspective projection with its near-plane and depth terms
    // given: 2 near, m10 and m14.
    static Mat4 frustum_terms(float left, float right, float bottom, float top, float two_near, float m10,
                              float m14)
    {
        Mat4 r = {{0}};
        r.m[0] = two_near / (right - left);
        r.m[5] = two_near / (top - bottom);
        r.m[8] = (right + left) / (right - left);
        r.m[9] = (top + bottom) / (top - bottom);
        r.m[10] = m10;
        r.m[11] = -1;
        r.m[14] = m14;
        return r;
    }
    // Off-centre perspective projection, as glFrustum.
    static Mat4 frustum(float left, float right, float bottom, float top, float near_z, float far_z)
    {
        return frustum_terms(left, right, bottom, top, 2 * near_z, -(far_z + near_z) / (far_z - near_z),
                             -2 * far_z * near_z / (far_z - near_z));
    }

    // The point p with the homogeneous divide.
    Vec3 transform_point(Vec3 p) const
    {
        float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
        return {(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12]) / w,
                (m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13]) / w,
                (m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]) / w};
    }
};

// a * b: applied to a column vector, b acts first.
inline Mat4 operator*(const Mat4& a, const Mat4& b)
{
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[4 * k + row] * b.m[4 * c + k];
            r.m[4 * c + row] = sum;
        }
    return r;
}

inline Mat4 transpose(const Mat4& a)
{
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            r.m[4 * c + row] = a.m[4 * row + c];
    return r;
}

template <typename T>
void invert_4x4(const T* a, T* out)
{
    // 2x2 sub-determinants of the lower two rows (rows 2 and 3).
    T s0 = a[2] * a[7] - a[6] * a[3];
    T s1 = a[2] * a[11] - a[10] * a[3];
    T s2 = a[2] * a[15] - a[14] * a[3];
    T s3 = a[6] * a[11] - a[10] * a[7];
    T s4 = a[6] * a[15] - a[14] * a[7];
    T s5 = a[10] * a[15] - a[14] * a[11];
    // ... and of the upper two rows (rows 0 and 1).
    T c0 = a[0] * a[5] - a[4] * a[1];
    T c1 = a[0] * a[9] - a[8] * a[1];
    T c2 = a[0] * a[13] - a[12] * a[1];
    T c3 = a[4] * a[9] - a[8] * a[5];
    T c4 = a[4] * a[13] - a[12] * a[5];
    T c5 = a[8] * a[13] - a[12] * a[9];

    // Cofactors of the first row, and the determinant along it.
    T k0 = a[5] * s5 - a[9] * s4 + a[13] * s3;
    T k1 = -(a[1] * s5 - a[9] * s2 + a[13] * s1);
    T k2 = a[1] * s4 - a[5] * s2 + a[13] * s0;
    T k3 = -(a[1] * s3 - a[5] * s1 + a[9] * s0);
    T d = a[0] * k0 + a[4] * k1 + a[8] * k2 + a[12] * k3;
    demo_assert(d!=T(0));
    T inv = T(1) / d;

    out[0] = k0 * inv;
    out[1] = k1 * inv;
    out[2] = k2 * inv;
    out[3] = k3 * inv;
    out[4] = -(a[4] * s5 - a[8] * s4 + a[12] * s3) * inv;
    out[5] = (a[0] * s5 - a[8] * s2 + a[12] * s1) * inv;
    out[6] = -(a[0] * s4 - a[4] * s2 + a[12] * s0) * inv;
    out[7] = (a[0] * s3 - a[4] * s1 + a[8] * s0) * inv;
    out[8] = (a[7] * c5 - a[11] * c4 + a[15] * c3) * inv;
    out[9] = -(a[3] * c5 - a[11] * c2 + a[15] * c1) * inv;
    out[10] = (a[3] * c4 - a[7] * c2 + a[15] * c0) * inv;
    out[11] = -(a[3] * c3 - a[7] * c1 + a[11] * c0) * inv;
    out[12] = -(a[6] * c5 - a[10] * c4 + a[14] * c3) * inv;
    out[13] = (a[2] * c5 - a[10] * c2 + a[14] * c1) * inv;
    out[14] = -(a[2] * c4 - a[6] * c2 + a[14] * c0) * inv;
    out[15] = (a[2] * c3 - a[6] * c1 + a[10] * c0) * inv;
}

inline Mat4 inverse(const Mat4& m)
{
    Mat4 r;
    invert_4x4(m.m, r.m);
    return r;
}
