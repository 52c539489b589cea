// The room scene: a room lit from a colour volume computed from its own
// mesh, its materials flashing on a 21-hit rhythm, five cuts on the music,
// two text objects and the logo assembling from its Voronoi cells.
#pragma once
#include "FrameChain.h"
#include "Mat.h"
#include "Mesh.h"
#include "Model.h"
#include "RenderTargets.h"
#include "Scene.h"
#include "Shader.h"
#include "TextObjects.h"
#include "VoronoiLogo.h"
#include <cstdint>
#include <vector>

constexpr int room_num_beats = 256;
constexpr int room_num_events = 5;
constexpr int room_volume_size = 64;
constexpr size_t room_volume_bytes = (size_t)room_volume_size * room_volume_size * room_volume_size * 4;
constexpr double room_beat_step = 0.18181818181818182; // 2/11 s
extern const char room_beat_pattern[33];                // 'X' marks a hit, step s at s mod 32

// Scene times of the first 256 hits.
void room_beat_times(double beat_times[room_num_beats]);

// The five music moments, in scene time.
struct RoomEvents {
    float e[room_num_events];
};
RoomEvents room_events(float start_time);
// How many events lie before t.
int room_event_index(float t, const RoomEvents& events);
// The accumulation's "brightness": 0 at an event, 1 from half a second away.
float room_brightness(float t, const RoomEvents& events);

// The white the composite adds while the scene fades in: (1 - time)^2 over the first second.
float room_white_fade(float time);

// The jittered projection: 90 degrees across, shifted by up to half a pixel.
Mat4 room_projection(float r1, float r2, uint32_t window_width, uint32_t window_height);
// The swaying camera M0: a shake dying as 1/t (none at t <= 0) and a fine tremor.
Mat4 room_sway(double t);
// The camera M of the last event passed and the mirror mode "kal" it selects.
struct RoomCamera {
    Mat4 modelview;
    int kal;
};
RoomCamera room_camera(double t, const RoomEvents& events, const Mat4& sway);
// The two text placements (both ride on the sway, not on the event camera).
Mat4 room_invite_modelview(double t, const Mat4& sway); // "brannok_invites", from 30 s
Mat4 room_name_modelview(const Mat4& sway);             // "selvenhof.", from 35.5 s

// The flash of each of the three slots at frame time tau: 1 while its beat is
// ahead, fading within 1/3 s after it; 0 for slots that hold no beat yet.
void room_flash_factors(double tau, const double beat_times[room_num_beats], float factors[3]);
// The flashes' fade at the end of the scene: 1 to 31.5 s, 0.1 by 32.75 s, 0 from 37 s.
float room_fade(double tau);
// The base flash colour of a slot for an event index.
Vec3 room_flash_base(int event_index, int slot);

// Distance from p to the triangle (v0, v1, v2) as the voxeliser measures it.
float room_triangle_distance(Vec3 p, Vec3 v0, Vec3 v1, Vec3 v2);
// Per triangle of model, in its order: the min x, y, z and max x, y, z of its
// corners, starting from 10000 and -10000 (so farther coordinates clamp).
std::vector<float> room_triangle_boxes(const Model& model);
// The z-slices [first, end) of thread k of n in the voxeliser and in the dilation.
struct SliceRange {
    int first, end;
};
SliceRange voxelise_slices(int thread, int threads);
SliceRange dilate_slices(int thread, int threads);
// The next mip level of an RGBA8 volume, in place: each texel of the d^3 level
// is the floored mean of its eight texels in the (2d)^3 level before it.
void room_volume_next_level(uint8_t* volume, int d);

class RoomScene;

struct VoxeliseArgs {
    RoomScene* scene;
    float h;            // half a voxel of the room's largest extent
    const float* boxes; // per triangle: min x, y, z, max x, y, z
};
struct DilateArgs {
    RoomScene* scene;
    const uint8_t* snapshot; // the volume before this pass
};
// The bodies of the parallel regions, run by thread k of n with the same arguments.
void voxelise_body(const VoxeliseArgs& args, int thread, int threads);
void dilate_body(const DilateArgs& args, int thread, int threads);

// Resets the file's sample generator (tests).
void reset_room_file_state();

class RoomScene : public Scene, public RenderTargets, public TextObjects, public VoronoiLogo, public SampleSource {
public:
    static constexpr int max_materials = 16;
    static constexpr int max_submesh_indices = 4096;
    static constexpr int max_submesh_vertices = 4096;

    ChainShaders chain_shaders; // gaussblur, composite and the mirroring accumulation
    Shader room_shader;         // raymarches the colour volume on proxy_mesh
    Shader room_object_shader;  // the room mesh's materials
    Shader room_logo_shader;
    Shader text_shader;
    Mat4 view;
    int num_samples;
    float shutter;
    int event_index;
    float sample_time;
    Mesh proxy_mesh;
    Vec3 volume_box_min, volume_box_max;
    Model room_mesh;
    uint8_t* volume_data; // 64^3 RGBA8, x fastest, then y, then z
    int num_materials;
    int num_submesh_indices;
    int num_submesh_vertices;
    uint16_t material_starts[max_materials];
    uint16_t submesh_indices[max_submesh_indices];
    Vec3 submesh_vertices[max_submesh_vertices];
    Vec3 submesh_normals[max_submesh_vertices];
    Vec3 material_colours[max_materials];
    double beat_times[room_num_beats];
    GLuint volume_tex;
    // The logo's x extent, fixed from the window size by the first
    // build_voronoi_logo.
    bool logo_rect_fixed;
    float logo_x_left, logo_x_right;

    RoomScene();
    ~RoomScene() override;

    void load() override;
    void start() override;
    void render() override;
    void update() override;
    void unload() override;

    // SampleSource
    void draw_sample(float t) override;
    void sample_drawn(int i, int n) override;

    void init_shaders();
    // The room model from path, centred, then its volume and draw arrays. No GL.
    void load_room(const char* path);
    // Fills volume_box_min, volume_box_max and volume_data from room_mesh.
    void build_volume();
    // Material ranges, vertices and smooth normals from room_mesh.
    void build_submesh();
    void create_textures();

    void draw_room(const Mat4& modelview);
    void draw_voronoi(float x);
    // The logo's cells at x = t - 31.5 into the voronoi arrays (fixing the
    // logo's rectangle on the first call). No GL.
    void build_voronoi_logo(float x);
    void draw_text_object(const char* key, float brightness);
};

extern Scene* room_scene;
