// The log file: write-through, silent when closed, text exactly as given;
// assertions report the condition as written, the bare file name and the line.
#include "Log.h"
#include "test_files.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

namespace {

std::string temp_log_path()
{
    // mkdtemp writes the directory's name over the six X's, so the pattern has to be a writable
    // array and not a pointer to a literal. Each call yields a new directory, which keeps the
    // tests out of each other's files.
    char pattern[] = "/tmp/log_test_XXXXXX";
    return std::string(mkdtemp(pattern)) + "/error_log.txt";
}

TEST(Log, MessagesAreFlushedAtOnceAndRunOnWithoutLineEnds)
{
    std::string path = temp_log_path();
    open_log(path.c_str());
    ASSERT_NE(error_log, nullptr);
    write_log("Could not open shader file '%s'.", "shaders/x.glsl");
    // Readable before the log is closed.
    EXPECT_EQ(file_bytes(path), "Could not open shader file 'shaders/x.glsl'.");
    write_log("GL_VERSION = '%s'\n", "4.5");
    close_log();
    EXPECT_EQ(file_bytes(path), "Could not open shader file 'shaders/x.glsl'.GL_VERSION = '4.5'\n");
}

TEST(Log, EachStartMakesTheFileAnew)
{
    // Both runs use one path, so the second open_log has to empty the file; appending would leave
    // both lines in it.
    std::string path = temp_log_path();
    open_log(path.c_str());
    write_log("first run\n");
    close_log();
    open_log(path.c_str());
    write_log("second run\n");
    close_log();
    EXPECT_EQ(file_bytes(path), "second run\n");
}

TEST(Log, AFailedOpenSilencesLoggingAndSaysSoOnceOnStderr)
{
    // The capture has to start before open_log, which prints the message. As the captured text
    // must match as a whole, the two writes and the close after the failed open may add nothing to
    // it.
    testing::internal::CaptureStderr();
    open_log("/nonexistent/dir/error_log.txt");
    EXPECT_EQ(error_log, nullptr);
    write_log("nothing %d\n", 1); // must not crash
    write_log("nothing %d\n", 2);
    close_log();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Could not write the log file '/nonexistent/dir/error_log.txt': No such file or directory; "
              "going on without it.\n");
}

// The log is never opened through a symbolic link (the file it names stays
// as it was), nor does its open wait on a FIFO; each is said once on stderr.
TEST(Log, ALinkOrAFifoInItsPlaceIsNotOpened)
{
    const ScratchDir dir("log_kinds");
    // The target gets some text first, so that an open that follows the link and empties the file
    // shows up in the check at the end.
    write_file(dir.path / "elsewhere.txt", "keep me\n");
    std::filesystem::create_symlink(dir.path / "elsewhere.txt", dir.path / "linked_log.txt");
    std::filesystem::create_symlink(dir.path / "nothing_there.txt", dir.path / "dangling_log.txt");
    ASSERT_TRUE(make_fifo(dir.path / "fifo_log.txt"));
    struct Case {
        const char* name;
        const char* reason;
    } cases[] = {
        {"linked_log.txt", "it is a symbolic link"},
        {"dangling_log.txt", "it is a symbolic link"},
        {"fifo_log.txt", "No such device or address"}, // no reader
    };
    // It stands before the loop because an open that waits for a reader of the FIFO would never
    // return.
    const Watchdog watchdog(20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir.path / c.name).string();
        // The capture begins anew for each case, so every message is checked by itself.
        testing::internal::CaptureStderr();
        open_log(path.c_str());
        EXPECT_EQ(error_log, nullptr);
        write_log("nothing\n");
        close_log();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Could not write the log file '" + path + "': " + c.reason + "; going on without it.\n");
    }
    EXPECT_EQ(file_bytes(dir.path / "elsewhere.txt"), "keep me\n");
    // Opening the dangling link for writing would have created its target.
    EXPECT_FALSE(std::filesystem::exists(dir.path / "nothing_there.txt"));
}

TEST(Log, AFailedWriteIsReportedOnceAndLoggingGoesOn)
{
    // On Linux /dev/full opens normally and then fails each write with ENOSPC. So error_log is set
    // here, unlike after a failed open, and three failing lines must still give a single message.
    testing::internal::CaptureStderr();
    open_log("/dev/full");
    ASSERT_NE(error_log, nullptr);
    for (int i = 0; i < 3; ++i)
        write_log("line %d\n", i);
    close_log();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Could not write the log file '/dev/full': No space left on device; going on without it.\n");
}

TEST(Log, ErrorsGoToTheLogAndToStderr)
{
    std::string path = temp_log_path();
    open_log(path.c_str());
    testing::internal::CaptureStderr();
    // The same formatted text must reach both places, so stderr and the file are compared with the
    // same string.
    report_error("Could not load image '%s': %s.\n", "images/x.png", "not a PNG file");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not load image 'images/x.png': not a PNG file.\n");
    close_log();
    EXPECT_EQ(file_bytes(path), "Could not load image 'images/x.png': not a PNG file.\n");
}

TEST(Log, PercentSignsInArgumentsStayText)
{
    std::string path = temp_log_path();
    open_log(path.c_str());
    // The percent signs arrive as an argument. If the finished text were used as a format again,
    // its %d would read an argument that was never passed.
    write_log("%s", "100% of %d");
    close_log();
    EXPECT_EQ(file_bytes(path), "100% of %d");
}

TEST(AssertionDeathTest, ReportsConditionBareFileAndLine)
{
    // Zero makes the condition false. The pattern has the file name right after "file ", so a path
    // before it would not match, while the line number is left open.
    int audio_stream = 0;
    EXPECT_DEATH(demo_assert(audio_stream != 0),
                 "Assertion failed: audio_stream != 0, file test_log.cpp, line [0-9]+");
}

} // namespace
