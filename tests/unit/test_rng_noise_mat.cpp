// Generator draws, the noise table and its lookup, matrix product and inverse.
#include "Mat.h"
#include "Noise.h"
#include "Rng.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// Checks the generator, noise table and 4x4 matrix code on the CPU against known words, floats and
// small hand-checkable cases. The tests build on each other: raw 64-bit draws are pinned first,
// then their conversion to floats, then the table filled from such draws, then blended lookups
// into a table. The lookup fixture fills its table from its own seed and takes expected values
// from the entries themselves. The matrix tests share one comparison helper and end with death
// tests for matrices that have no inverse.
struct TableBox {
    NoiseTable t;
};

// Expected draws from a separate big-integer implementation of the generator.
struct DrawCase {
    const char* name;
    Rng rng;
    // A zero fourth word means that only three draws are listed, as for seed 12345.
    uint64_t first[4];
};

TEST(Rng, FirstDrawsOfSeedAndFixedStates)
{
    const DrawCase cases[] = {
        {"seed 0", Rng(0),
         {0x142e13bb5626a786ULL, 0x0eb83fd2ee499042ULL, 0x8130298e92e0697cULL, 0xdfddee0c6c7e2f12ULL}},
        {"seed 12345", Rng(12345), {0xe0d16d2e16b0274fULL, 0xf07d739c5b6721e9ULL, 0xd7c214e2518705e9ULL, 0}},
        {"scene", scene_rng_state.make(),
         {0x583b48ff6f810deeULL, 0xe3b3ed0a69cb1adfULL, 0x15c2ee2505abbd0cULL, 0xdcb411567d544d2eULL}},
        {"noise texture", noise_texture_rng_state.make(),
         {0x4acb48fb0fa16cc0ULL, 0x7b597fad156dddfcULL, 0xa1f198e1e54d4e82ULL, 0x1d9e14cf1715f493ULL}},
        {"parameter sequence", param_sequence_rng_state.make(),
         {0x95a60ed4837204dbULL, 0xb7f40601500d3d9bULL, 0xe16a46492c57420aULL, 0x42fc351885f8f8a4ULL}},
        {"particle start", particle_start_rng_state.make(),
         {0xa017e153449abcc9ULL, 0xbdf426c4e0649932ULL, 0xd8c617f1bdb1dac9ULL, 0x45bcb3ffc0555897ULL}},
        {"flood fill", flood_fill_rng_state.make(),
         {0xb1a28984e80eef91ULL, 0xf85fb5a550b72bf5ULL, 0x0108cb58a118f11fULL, 0x2afbf52e8a606732ULL}},
    };
    for (const DrawCase& c : cases) {
        // Drawing advances the state, so each const case is copied before use.
        Rng rng = c.rng;
        int n = c.first[3] ? 4 : 3;
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(rng.next_u64(), c.first[i]) << c.name << ", draw " << i;
    }
}

TEST(Rng, FixedStatesAreTheListedWords)
{
    Rng r = scene_rng_state.make();
    EXPECT_EQ(r.u, 0xdfd47fa83d78b4c3ULL);
    EXPECT_EQ(r.v, 0xe32ec48cff57601aULL);
    EXPECT_EQ(r.w, 0x0a0cc6d787f7c0f4ULL);
}

// States (u, 0, 0) whose next draw is the given word: the conversion of known
// draws through double and then float.
TEST(Rng, UnitOfKnownDraws)
{
    struct Case {
        uint64_t u;
        uint64_t draw;
        float expected;
    };
    // The result range is closed at 1: the largest draw rounds to 2^64 as a double and so gives
    // 1.0f. In the last two rows doubles are 2048 apart, so ...7fffffffff rounds up to the float
    // tie and goes to the even neighbour 1, while ...7ffffff7ff stays below the tie and gives 1 -
    // 2^-24.
    const Case cases[] = {
        {0xb5a94f5d7ee32d95ULL, 0, 0.0f},
        {0x87ed1e22cee32d95ULL, 0x8000000000000000ULL, 0.5f},
        {0xb55d17f4b8c3ea9bULL, 0xffffffffffffffffULL, 1.0f},
        // Rounds to a double just at the float tie below 1, which carries up.
        {0xdd751a83c0e954ebULL, 0xffffff7fffffffffULL, 1.0f},
        {0x5aae38375a0baef0ULL, 0xffffff7ffffff7ffULL, 0x1.fffffep-1f},
    };
    for (const Case& c : cases) {
        // Two generators start from the same state because each call consumes a draw.
        Rng draw(c.u, 0, 0), unit(c.u, 0, 0);
        EXPECT_EQ(draw.next_u64(), c.draw);
        EXPECT_EQ(unit.unit(), c.expected) << std::hex << c.draw;
    }
}

TEST(Noise, TableFromSceneGeneratorRowByRow)
{
    std::unique_ptr<TableBox> table(new TableBox);
    Rng rng = scene_rng_state.make();
    fill_noise_table(table->t, rng);
    const NoiseTable& t = table->t;
    // Entries are 2 * unit - 1 with x running fastest: the first scene draw, 0x583b48ff..., is
    // about 0.34465 of the range and gives -0.31069; the second goes to t[0][1].
    EXPECT_EQ(t[0][0], -0.310690761f);
    EXPECT_EQ(t[0][1], 0.778928399f);
    EXPECT_EQ(t[0][255], -0.862125516f);
    EXPECT_EQ(t[1][0], -0.546982527f);
    EXPECT_EQ(t[5][3], -0.895712256f);
    EXPECT_EQ(t[255][255], -0.687270403f);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_TRUE(t[y][x] >= -1 && t[y][x] <= 1) << x << ", " << y;
}

class NoiseLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        table.reset(new TableBox);
        Rng rng(77);
        fill_noise_table(table->t, rng);
    }
    // Takes the row first, as the table is indexed, whereas at() takes x first.
    float T(int y, int x) const { return table->t[y][x]; }
    float at(float x, float y) const { return noise_lookup(table->t, x, y); }
    std::unique_ptr<TableBox> table;
};

TEST_F(NoiseLookup, IntegerCoordinatesGiveTheEntry)
{
    EXPECT_EQ(at(3, 5), T(5, 3));
    EXPECT_EQ(at(0, 0), T(0, 0));
    EXPECT_EQ(at(255, 255), T(255, 255));
    EXPECT_EQ(at(256, 256), T(0, 0));
    EXPECT_EQ(at(-1, -256), T(0, 255));
    // Both wrap by the period of 256: 256007 becomes column 7 and -759 becomes row 9.
    EXPECT_EQ(at(256 * 1000 + 7, -256 * 3 + 9), T(9, 7));
}

TEST_F(NoiseLookup, BilinearBlendAndWrap)
{
    // -0.5 lies halfway between column -1, which wraps to 255, and column 0; 255.5 lies between
    // the same two.
    float half = 0.5f * T(0, 255) + 0.5f * T(0, 0);
    EXPECT_FLOAT_EQ(at(-0.5f, 0), half);
    EXPECT_FLOAT_EQ(at(255.5f, 0), half);
    EXPECT_EQ(at(-0.5f, 0), at(255.5f, 0));

    float fx = 0.25f, fy = 0.75f;
    // The weights of the four entries are 0.1875, 0.0625, 0.5625 and 0.1875, in the order written.
    float expected = (1 - fy) * ((1 - fx) * T(5, 3) + fx * T(5, 4)) + fy * ((1 - fx) * T(6, 3) + fx * T(6, 4));
    EXPECT_FLOAT_EQ(at(3.25f, 5.75f), expected);
    // Across both seams at once.
    expected = 0.25f * (T(255, 255) + T(255, 0) + T(0, 255) + T(0, 0));
    EXPECT_NEAR(at(255.5f, -0.5f), expected, 1e-6f);
}

TEST_F(NoiseLookup, CoordinatesAtTheSeamStayInTheTable)
{
    // Rounds up to exactly 256 once wrapped: the cell is 0.
    EXPECT_EQ(at(-1e-10f, 0), T(0, 0));
    EXPECT_EQ(at(0, -1e-30f), T(0, 0));
    EXPECT_NEAR(at(-1e-10f, -1e-10f), T(0, 0), 1e-6f);
    // The nearest float is 256 - 2^-16, so column 255 keeps a weight of about 1.5e-5. Entries
    // differ by at most 2, which keeps the error near 3e-5.
    EXPECT_NEAR(at(255.99998f, 3), T(3, 0), 1e-4f);
}

TEST_F(NoiseLookup, NonFiniteCoordinatesCountAsZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Only the bad coordinate becomes 0; the other still selects its row or column.
    EXPECT_EQ(at(nan, 4), T(4, 0));
    EXPECT_EQ(at(6, nan), T(0, 6));
    EXPECT_EQ(at(inf, -inf), T(0, 0));
}

// Matrices.

void expect_near_matrix(const Mat4& a, const Mat4& b, float tolerance, const char* what)
{
    // A tolerance of 0 demands equal values, though 0 and -0 still match, and a NaN fails at any
    // tolerance.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << what << ", element " << i;
}

TEST(Mat4, ProductIsColumnMajor)
{
    Mat4 a, b;
    for (int i = 0; i < 16; ++i) {
        a[i] = float(i + 1);
        b[i] = float((i * 7) % 11 - 5);
    }
    // Element i is column i / 4, row i % 4. The first is row 0 of a times column 0 of b: 1 * -5 +
    // 5 * 2 + 9 * -2 + 13 * 5 = 52. Such small integers are exact in float, so equality is fair.
    const float expected[16] = {52, 52, 52, 52, 22, 24, 26, 28, -63, -70, -77, -84, 50, 56, 62, 68};
    Mat4 r = a * b;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(r[i], expected[i]) << i;
}

TEST(Mat4, ProductAppliesTheRightFactorFirst)
{
    Mat4 t = Mat4::translation(1, 2, 3), s = Mat4::scale(2, 2, 2);
    // Scaling first gives 2 + 1 = 3 in x; with the factors swapped below, it is (1 + 1) * 2 = 4.
    Vec3 p = (t * s).transform_point({1, 1, 1});
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 4);
    EXPECT_EQ(p.z, 5);
    p = (s * t).transform_point({1, 1, 1});
    EXPECT_EQ(p.x, 4);
    EXPECT_EQ(p.y, 6);
    EXPECT_EQ(p.z, 8);
}

TEST(Mat4, InverseTimesMatrixIsIdentity)
{
    Mat4 general;
    const float g[16] = {2, -1, 0.5f, 0.25f, 1, 3, -2, 0.5f, 0, 1, 4, -1, 5, -3, 2, 1};
    for (int i = 0; i < 16; ++i)
        general[i] = g[i];
    // Exchanges x with y and z with w, so elimination without row exchanges would divide by zero.
    Mat4 swap = {{0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0}}; // zero leading element
    const Mat4 cases[] = {
        Mat4::translation(1, -2, 3) * Mat4::rotation_y(0.7f) * Mat4::rotation_x(-1.2f) * Mat4::scale(2, 3, 0.5f),
        Mat4::frustum(-0.8f, 0.6f, -0.45f, 0.5f, 0.1f, 100.0f),
        general,
        swap,
    };
    for (const Mat4& m : cases) {
        expect_near_matrix(inverse(m) * m, Mat4::identity(), 2e-5f, "inverse * m");
        expect_near_matrix(m * inverse(m), Mat4::identity(), 2e-5f, "m * inverse");
    }
}

TEST(Mat4, InverseOfSimpleMatrices)
{
    expect_near_matrix(inverse(Mat4::translation(1, -2, 3)), Mat4::translation(-1, 2, -3), 0, "translation");
    // Powers of two have exact reciprocals, which allows the zero tolerance.
    expect_near_matrix(inverse(Mat4::diagonal(2, 4, 8, 0.5f)), Mat4::diagonal(0.5f, 0.25f, 0.125f, 2), 0,
                       "diagonal");
    // Transpose of the rotation.
    Mat4 r = Mat4::rotation_z(0.3f), ri = inverse(r);
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            EXPECT_NEAR(ri[4 * c + row], r[4 * row + c], 1e-6f);

    // Column 3 holds the translation (1, 2, 3), so the inverse's is each part negated and divided
    // by its scale: -1/4 in out[12] and -3/8 in out[14].
    double a[16] = {4, 0, 0, 0, 0, 5, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1}, out[16];
    invert_4x4(a, out);
    EXPECT_DOUBLE_EQ(out[0], 0.25);
    EXPECT_DOUBLE_EQ(out[5], 0.2);
    EXPECT_DOUBLE_EQ(out[12], -0.25);
    EXPECT_DOUBLE_EQ(out[14], -0.375);
}

TEST(Mat4DeathTest, SingularMatrixIsAnAssertion)
{
    Mat4 flat = Mat4::scale(1, 0, 1);
    // The inverse runs in a child process, whose error output must match this regular expression,
    // hence the escaped parentheses. The zero y scale makes the determinant exactly 0, not merely
    // small.
    EXPECT_DEATH(inverse(flat), "d!=T\\(0\\)");
    Mat4 repeated = Mat4::identity();
    repeated[4] = 1; // column 1 equals column 0
    repeated[5] = 0;
    EXPECT_DEATH(inverse(repeated), "d!=T\\(0\\)");
}

} // namespace
