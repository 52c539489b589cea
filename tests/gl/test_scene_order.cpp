// Scenes run in any order outside the show: every built entry is loaded, in
// timeline order, before any starts, and null entries are skipped instead of
// ending the run. Then every built scene of the show loads, starts and draws.
#include "Log.h"
#include "gl_context.h"
#include "scene_runner.h"
#include <gtest/gtest.h>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

std::string events;

// Records its calls; its start needs the scene it names to have loaded.
class RecordingScene : public Scene {
public:
    RecordingScene(char n, const RecordingScene* needs) : name(n), needs_loaded(needs) {}
    void load() override
    {
        events += std::string("load ") + name + ";";
        loaded = true;
    }
    void start() override
    {
        demo_assert(!needs_loaded || needs_loaded->loaded);
        events += std::string("start ") + name + ";";
    }
    void render() override
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glClearColor(0.5f, 0.25f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        events += std::string("render ") + name + ";";
    }
    void update() override {}
    void unload() override {}

    bool loaded = false;

private:
    char name;
    const RecordingScene* needs_loaded;
};

} // namespace

TEST(SceneOrder, NullEntriesAreSkippedAndAllLoadBeforeAnyStarts)
{
    RecordingScene c('c', nullptr);
    RecordingScene a('a', &c); // starts before c but needs c's load
    TimelineEntry timeline[timeline_length] = {};
    timeline[0] = {&a, 0};
    for (int i = 1; i < timeline_length; ++i)
        timeline[i] = {nullptr, 1000u * i};
    timeline[timeline_length - 2].scene = &c; // the last scene, after nulls

    std::vector<TimelineScene> scenes = timeline_scenes(timeline);
    ASSERT_EQ(scenes.size(), (size_t)timeline_length - 1);
    EXPECT_STREQ(scenes.back().name, "UnfoldingScene");
    EXPECT_FLOAT_EQ(scenes.back().start_s, 11.0f);
    EXPECT_FLOAT_EQ(scenes.back().duration_s, 1.0f);

    events.clear();
    LoadedScenes loaded(scenes);
    ASSERT_EQ(loaded.entries().size(), 2u);
    EXPECT_EQ(loaded.runner("CaveScene"), nullptr);
    SceneRunner* last = loaded.runner(&c);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last, loaded.runner("UnfoldingScene"));
    EXPECT_EQ(events, "load a;load c;");

    loaded.runner(&a)->start();
    last->start();
    last->render_at(0.5);
    EXPECT_EQ(events, "load a;load c;start a;start c;render c;");
    EXPECT_FLOAT_EQ(c.start_time, 11.0f);
    EXPECT_FLOAT_EQ(c.music_time, 11.5f);
    PixelStats stats = pixel_stats(last->frame());
    EXPECT_NEAR(stats.mean[0], 128, 1);
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}

// Every built scene of the show: its programs compile and link on this GL, it
// starts after all have loaded, and a frame in its middle draws without error.
// The closing scene is black from 11 s to the end mark: its frame is earlier.
TEST(SceneOrder, EveryBuiltSceneOfTheShowLoadsStartsAndDraws)
{
    char pattern[] = "/tmp/scene_order_XXXXXX";
    const std::string log_path = std::string(mkdtemp(pattern)) + "/error_log.txt";
    open_log(log_path.c_str());
    LoadedScenes loaded(timeline_scenes());
    EXPECT_GE(loaded.entries().size(), 1u);
    for (const TimelineScene& entry : loaded.entries()) {
        SCOPED_TRACE(entry.name);
        SceneRunner& runner = *loaded.runner(entry.scene);
        runner.start();
        const bool ends_black = std::strcmp(entry.name, "UnfoldingScene") == 0;
        runner.render_at(ends_black ? 6.5 : entry.duration_s * 0.5);
        EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
        PixelStats stats = pixel_stats(runner.frame());
        EXPECT_GT(stats.max_luma, 10.0);
    }
    close_log();
    // The Voronoi cell builder logs its counts and points; nothing else may appear.
    std::ifstream in(log_path);
    const std::regex cell_line(R"(\d+ edges|-?\d+\.\d{6} -?\d+\.\d{6})");
    std::string line, log;
    while (std::getline(in, line))
        if (!std::regex_match(line, cell_line))
            log += line + "\n";
    EXPECT_EQ(log, "") << "shader files missing, or failing to compile or link";
}
