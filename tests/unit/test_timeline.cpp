// The frame loop's decisions, driven by a fake clock and fake scenes.
#include "Timeline.h"
#include <gtest/gtest.h>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

// One log shared by all fake scenes, destructors included. A test that compares it must clear it
// first, because deletions made while an earlier test tidied up are still in it.
std::vector<std::string> events;
// Tells which scenes still exist by address alone, so a test can find out whether the loop deleted
// one without dereferencing a dangling pointer.
std::set<const Scene*> live_scenes;

// Records the calls that the loop makes and does nothing else. The time fields the tests read are
// therefore written by the loop, not by the scene.
class FakeScene : public Scene {
public:
    explicit FakeScene(std::string n) : name(std::move(n)) { live_scenes.insert(this); }
    ~FakeScene() override
    {
        events.push_back("delete " + name);
        live_scenes.erase(this);
    }
    void load() override { events.push_back("load " + name); }
    void start() override { events.push_back("start " + name); }
    void render() override {}
    void update() override { events.push_back("update " + name); }
    void unload() override {}
    std::string name;
};

struct Frame {
    uint32_t ms;
    bool quit;
};

// One run of the loop: the timeline to build, the frames to feed it and what must be seen
// afterwards. A null current means that no scene may be current, and switch_ms is then not
// checked.
struct LoopCase {
    const char* what;
    std::vector<uint32_t> starts; // one scene per start, then the end mark
    uint32_t end_ms;
    int null_at;                  // index of a null scene, or -1
    std::vector<Frame> frames;
    std::vector<std::string> expected_events; // updates collapsed as "update X xN"
    FrameLoop::Step last_step;
    const char* current;          // name of the current scene after the last frame
    uint32_t switch_ms;
};

// Collapses runs of identical updates so the table stays readable.
std::vector<std::string> collapse(const std::vector<std::string>& in)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < in.size();) {
        // [i, j) is a run of equal events. Three "update A" become "update A x3", while other
        // events are copied one by one, so a scene started twice would still show up as two
        // entries.
        size_t j = i;
        while (j < in.size() && in[j] == in[i])
            ++j;
        if (in[i].rfind("update", 0) == 0)
            out.push_back(in[i] + " x" + std::to_string(j - i));
        else
            for (size_t k = i; k < j; ++k)
                out.push_back(in[k]);
        i = j;
    }
    return out;
}

class FrameLoopCases : public ::testing::TestWithParam<LoopCase> {};

TEST_P(FrameLoopCases, SwitchesAndUpdates)
{
    const LoopCase& c = GetParam();
    std::vector<FakeScene*> scenes;
    std::vector<TimelineEntry> timeline;
    for (size_t i = 0; i < c.starts.size(); ++i) {
        // The letter comes from the index, so a null entry leaves a gap: with null_at = 1 the
        // scenes are A and C.
        FakeScene* s = (int)i == c.null_at ? nullptr : new FakeScene(std::string(1, char('A' + i)));
        scenes.push_back(s);
        timeline.push_back({s, c.starts[i]});
    }
    timeline.push_back({nullptr, c.end_ms});
    // The previous case deleted its leftover scenes after its comparison, which added "delete"
    // events to the log.
    events.clear();

    FrameLoop loop(timeline.data(), nullptr);
    FrameLoop::Step step = FrameLoop::Step::Render;
    for (const Frame& f : c.frames) {
        step = loop.frame(f.ms, f.quit);
        // Frames after the end are not fed in, so the log and the current scene stay as the ending
        // frame left them.
        if (step == FrameLoop::Step::End)
            break;
    }
    EXPECT_EQ(collapse(events), c.expected_events) << c.what;
    EXPECT_EQ(step, c.last_step) << c.what;
    if (c.current) {
        ASSERT_NE(loop.current(), nullptr) << c.what;
        // The cast holds because every non-null scene in this timeline was created above as a
        // FakeScene.
        EXPECT_EQ(static_cast<FakeScene*>(loop.current())->name, c.current) << c.what;
        EXPECT_EQ(loop.switch_time(), c.switch_ms) << c.what;
    } else {
        EXPECT_EQ(loop.current(), nullptr) << c.what;
    }
    // The current scene and those never reached.
    for (FakeScene* s : scenes)
        if (live_scenes.count(s))
            delete s;
}

// The update counts follow from a clock that starts at 0 and gains 10 for each update while it is
// below ms. At 25 it runs 0, 10, 20 and stops at 30, which is three updates. At 95 it reaches 100,
// so a frame at 104 needs one more, and after 91 it is also at 100, so a frame at 100 needs none.
const LoopCase loop_cases[] = {
    {"first frame switches to entry 0 without an update", {0, 100}, 200, -1,
     {{0, false}}, {"start A"}, FrameLoop::Step::Render, "A", 0},
    {"updates catch up in 10 ms steps, running ahead of ms", {0, 100}, 200, -1,
     {{0, false}, {25, false}}, {"start A", "update A x3"}, FrameLoop::Step::Render, "A", 0},
    {"a due entry switches at this frame's ms and deletes the previous scene", {0, 100}, 200, -1,
     {{0, false}, {95, false}, {104, false}},
     {"start A", "update A x10", "delete A", "start B", "update B x1"}, FrameLoop::Step::Render, "B", 104},
    {"the update clock is not reset: the new scene's first frame may get no update", {0, 100}, 200, -1,
     {{0, false}, {91, false}, {100, false}},
     {"start A", "update A x10", "delete A", "start B"}, FrameLoop::Step::Render, "B", 100},
    {"several due entries are started and deleted in turn, then a burst of updates", {0, 100, 200}, 300, -1,
     {{0, false}, {250, false}},
     {"start A", "delete A", "start B", "delete B", "start C", "update C x25"}, FrameLoop::Step::Render, "C",
     250},
    {"the end mark coming due ends the show before any update", {0, 100}, 200, -1,
     {{0, false}, {150, false}, {200, false}},
     {"start A", "delete A", "start B", "update B x15"}, FrameLoop::Step::End, "B", 150},
    {"a null scene ends the show where it comes due", {0, 100, 200}, 300, 1,
     {{0, false}, {50, false}, {120, false}},
     {"start A", "update A x5"}, FrameLoop::Step::End, "A", 0},
    {"Escape in a frame with a due switch still switches, then ends", {0, 100}, 200, -1,
     {{0, false}, {100, true}},
     {"start A", "delete A", "start B"}, FrameLoop::Step::End, "B", 100},
    {"before the first entry there is no scene", {100}, 200, -1,
     {{50, false}}, {}, FrameLoop::Step::NoScene, nullptr, 0},
};

INSTANTIATE_TEST_SUITE_P(Timeline, FrameLoopCases, ::testing::ValuesIn(loop_cases));

TEST(FrameLoop, TimesWrittenIntoTheScene)
{
    FakeScene* a = new FakeScene("A");
    FakeScene* b = new FakeScene("B");
    // The loop takes over the scenes: switching to b deletes a, so only b is left for the test to
    // delete.
    TimelineEntry timeline[] = {{a, 0}, {b, 1000}, {nullptr, 5000}};
    FrameLoop loop(timeline, nullptr);
    loop.frame(0, false);
    // b becomes current at 2345, so its time starts there.
    ASSERT_EQ(loop.frame(2345, false), FrameLoop::Step::Render);
    EXPECT_EQ(loop.current(), b);
    EXPECT_FLOAT_EQ(b->music_time, 2.345f);
    EXPECT_FLOAT_EQ(b->time, 0.0f);
    loop.frame(3456, false);
    // Scene time counts from the frame that made the switch, not from the entry's start of 1000:
    // 3456 - 2345 = 1111 ms.
    EXPECT_FLOAT_EQ(b->time, (float)(1111 * 0.001));
    // 111 fits 1111 ms at 10 ms a step. The 235 updates that b received in its first frame, while
    // the clock caught up from 0 to 2350, are not in it.
    EXPECT_EQ(b->frame_num, 111u);
    // The clock stops at the first multiple of 10 that is not below 3456.
    EXPECT_EQ(loop.update_clock(), 3460u);
    delete b;
}

TEST(FrameLoop, SpaceSeeksToTheNextEntryNotYetStarted)
{
    FakeScene* a = new FakeScene("A");
    FakeScene* b = new FakeScene("B");
    TimelineEntry timeline[] = {{a, 0}, {b, 1000}, {nullptr, 5000}};
    FrameLoop loop(timeline, nullptr);
    EXPECT_EQ(loop.space_target_ms(), 0u);
    loop.frame(0, false);
    EXPECT_EQ(loop.space_target_ms(), 1000u);
    loop.frame(1000, false);
    // During the last scene Space seeks to the end mark.
    EXPECT_EQ(loop.space_target_ms(), 5000u);
    // Ending the show leaves the last scene alive and current, so the test has to delete b itself.
    EXPECT_EQ(loop.frame(5000, false), FrameLoop::Step::End);
    delete b;
}

TEST(FrameLoop, ClockAheadSceneReadsItsStartEarlyAndItsTimeAhead)
{
    // This scene is on the stack and must never be deleted by a loop. The first loop therefore
    // only loads an entry and runs no frame.
    FakeScene a("A");
    FakeScene* tunnel = new FakeScene("T");
    TimelineEntry timeline[] = {{&a, 0}, {tunnel, 96574}, {nullptr, 138082}};
    FrameLoop loop(timeline, tunnel);
    events.clear();
    // Loading gives the scene the entry's true start in seconds, without the 5 s lead, along with
    // the window size.
    loop.load_entry(timeline[1], 1280, 720);
    EXPECT_FLOAT_EQ(tunnel->start_time, 96.574f);
    EXPECT_EQ(tunnel->window_width, 1280u);
    EXPECT_EQ(tunnel->window_height, 720u);
    timeline[0].scene = nullptr; // a lives on the stack
    // A timeline holding just this scene makes it current in the first frame, with no earlier
    // scene to switch away from.
    TimelineEntry from_tunnel[] = {{tunnel, 96574}, {nullptr, 138082}};
    FrameLoop loop2(from_tunnel, tunnel);
    loop2.frame(96600, false);
    // Once the scene runs, its start reads 5 s early, as 91.574, and its time begins at 5 instead
    // of 0. The switch happens at 96600, so the frame at 97600 gives 1 + 5 = 6.
    EXPECT_FLOAT_EQ(tunnel->start_time, 96.574f - 5.0f);
    EXPECT_FLOAT_EQ(tunnel->time, 5.0f);
    loop2.frame(97600, false);
    EXPECT_FLOAT_EQ(tunnel->time, 6.0f);
    delete tunnel;
}

TEST(FrameLoop, ShowTimelineOrder)
{
    TimelineEntry timeline[timeline_length];
    build_timeline(timeline);
    const uint32_t starts[timeline_length] = {0,      79943,  91574,  96574,  138082, 161369, 173000,
                                              196287, 234123, 280656, 315574, 350451, 383686};
    for (int i = 0; i < timeline_length; ++i)
        EXPECT_EQ(timeline[i].start_ms, starts[i]) << i;
    EXPECT_EQ(timeline[timeline_length - 1].scene, nullptr);
    // 1 min 19 s is 79000 ms, and the other 943 are 23 times 41 ms.
    EXPECT_EQ(time_code(1, 19, 23), 79943u);
}

TEST(FrameLoop, ShowEndsAtTheFirstEntryWithoutAScene)
{
    TimelineEntry timeline[timeline_length];
    build_timeline(timeline);
    EXPECT_EQ(show_end_ms(timeline), 383686u);
    // Kept so that the entry can be restored before the next check; otherwise the null at index 7
    // would still be in the table.
    Scene* const room = timeline[7].scene;
    timeline[7].scene = nullptr;
    EXPECT_EQ(show_end_ms(timeline), 196287u);
    timeline[7].scene = room;
    timeline[0].scene = nullptr;
    // The end is the start of the first null entry, whatever follows it, so a null at index 0
    // gives a show of length 0.
    EXPECT_EQ(show_end_ms(timeline), 0u);
}

TEST(FrameLoop, PositionToMilliseconds)
{
    // Negative and NaN positions must be caught before the conversion, since casting them to an
    // unsigned integer is undefined. Fractions are cut off, not rounded: 79.9439 s is 79943 ms.
    struct {
        double seconds;
        uint32_t ms;
    } cases[] = {{-0.5, 0}, {0.0, 0}, {std::nan(""), 0}, {0.0125, 12}, {79.9439, 79943}, {383.6865, 383686}};
    for (auto& c : cases)
        EXPECT_EQ(position_to_ms(c.seconds), c.ms) << c.seconds;
}

} // namespace
