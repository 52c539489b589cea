// The three-word 64-bit generator "Ran" (Numerical Recipes, 3rd ed.).
#pragma once
#include <cstdint>

struct Rng {
    uint64_t u, v, w;

    explicit Rng(uint64_t seed)
    {
        v = 4101842887655102017ULL;
        w = 1;
        u = seed ^ v;
        next_u64();
        v = u;
        next_u64();
        w = v;
        next_u64();
    }
    Rng(uint64_t u0, uint64_t v0, uint64_t w0) : u(u0), v(v0), w(w0) {}

    uint64_t next_u64()
    {
        u = u * 2862933555777941757ULL + 7046029254386353087ULL;
        v ^= v >> 17;
        v ^= v << 31;
        v ^= v >> 8;
        w = 4294957665U * (w & 0xffffffff) + (w >> 32);
        uint64_t x = u ^ (u << 21);
        x ^= x >> 35;
        x ^= x << 4;
        return (x + v) ^ w;
    }

    // A float in [0, 1]; 1.0 occurs when the roundings carry up.
    float unit() { return (float)((double)next_u64() * 0x1p-64); }
};

// Fixed starting states; each source file makes its own instances of these.
struct RngState {
    uint64_t u, v, w;
    Rng make() const { return Rng(u, v, w); }
};

constexpr RngState scene_rng_state = {0xdfd47fa83d78b4c3ULL, 0xe32ec48cff57601aULL, 0x0a0cc6d787f7c0f4ULL};
constexpr RngState noise_texture_rng_state = {0x39dfcf9d2d24b30eULL, 0x6607128cbcc3c58cULL, 0x4ae5d5b9c95f77a6ULL};
constexpr RngState param_sequence_rng_state = {0xd6723a44900e939cULL, 0x7c5013b180186d83ULL, 0x91e69d9a84fd750cULL};
constexpr RngState particle_start_rng_state = {0x089d598732b38fdaULL, 0x128fcd199140a1d0ULL, 0xd172b28910408325ULL};
constexpr RngState flood_fill_rng_state = {0x77f8ac02ed28ea6cULL, 0x2f7324c2889b6c6fULL, 0x521c60939aad938fULL};
