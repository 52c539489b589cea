// The load-time check of the scenes' GL tests: each program built, each
// sampler uniform present and set to its unit.
#pragma once
#include "Shader.h"
#include "gl_context.h"
#include <gtest/gtest.h>
#include <initializer_list>

struct SamplerUnit {
    const Shader& shader;
    const char* name;
    int unit;
};

inline void expect_sampler_units(std::initializer_list<SamplerUnit> samplers)
{
    for (const SamplerUnit& s : samplers) {
        SCOPED_TRACE(s.name);
        ASSERT_NE(s.shader.program, 0u);
        ASSERT_GE(glGetUniformLocation(s.shader.program, s.name), 0);
        EXPECT_EQ(uniform_int(s.shader.program, s.name), s.unit);
    }
}
