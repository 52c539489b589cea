// The PNG check in front of DevIL: good files of every kind pass whole, and
// damaged or truncated ones are refused, quickly, with a reason.
#include "InputFile.h"
#include "PngCheck.h"
#include "low_memory.h"
#include "test_files.h"
#include <IL/il.h>
#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The directory is made on the first call and shared by later ones. mkdtemp writes the final name
// over the X characters, so the pattern has to be a writable array and not a string literal.
std::string temp_dir()
{
    static std::string dir;
    if (dir.empty()) {
        char pattern[] = "/tmp/png_check_test_XXXXXX";
        dir = mkdtemp(pattern);
    }
    return dir;
}

// A file that cannot be opened gives an empty vector, not an error.
Bytes read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::string& path, const Bytes& bytes)
{
    // The temporary stream closes at the end of this statement, so the bytes have reached the file
    // before a caller loads it.
    std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

// Runs its body once per process. Overwriting must be enabled because devil_png saves to the same
// path each time, and DevIL otherwise refuses to replace a file.
void init_devil()
{
    static bool done = false;
    if (!done) {
        ilInit();
        ilEnable(IL_FILE_OVERWRITE);
        done = true;
    }
}

// A PNG written by DevIL (through libpng).
Bytes devil_png(int w, int h, int channels, ILenum format)
{
    init_devil();
    std::vector<uint8_t> px((size_t)w * h * channels);
    // The odd step takes the bytes through all 256 values before they repeat: 7, 60, 113 and so
    // on, wrapping at 256.
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = (uint8_t)(i * 53 + 7);
    ILuint image;
    ilGenImages(1, &image);
    // The calls that set the pixels and save them act on the bound image, so binding comes first.
    ilBindImage(image);
    ilTexImage(w, h, 1, (ILubyte)channels, format, IL_UNSIGNED_BYTE, px.data());
    const std::string path = temp_dir() + "/written.png";
    EXPECT_TRUE(ilSave(IL_PNG, path.c_str()));
    ilDeleteImages(1, &image);
    return read_bytes(path);
}

// PNG stores its integers with the highest byte first, so 100 becomes 0, 0, 0, 100.
void put_be32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

// Lays out a chunk as a 4-byte length, a 4-byte type, the data and a 4-byte CRC, which makes 12
// bytes around the data. The CRC covers type and data but not the length, so the test below can
// alter a length and leave the CRC valid. The start is kept as an offset because resize may move
// the buffer.
void append_chunk(Bytes& png, const char* type, const Bytes& data)
{
    size_t at = png.size();
    png.resize(at + 12 + data.size());
    put_be32(&png[at], (uint32_t)data.size());
    std::copy(type, type + 4, png.begin() + at + 4);
    std::copy(data.begin(), data.end(), png.begin() + at + 8);
    put_be32(&png[at + 8 + data.size()], png_crc(&png[at + 4], 4 + data.size()));
}

// A PNG of chunks built here: signature, IHDR of w x h RGBA, then the rest.
Bytes built_png(uint32_t w, uint32_t h, const std::vector<std::pair<const char*, Bytes>>& chunks)
{
    // The signature's 8 bytes and the IHDR's 12 + 13 bytes put the caller's first chunk at byte
    // 33. The offsets and messages in the tests rely on that.
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes ihdr(13, 0);
    put_be32(&ihdr[0], w);
    put_be32(&ihdr[4], h);
    // Depth 8 and colour type 6 mean RGBA with 8 bits a channel. The three bytes left at 0 select
    // the standard compression and filter methods and no interlacing.
    ihdr[8] = 8;
    ihdr[9] = 6;
    append_chunk(png, "IHDR", ihdr);
    for (const auto& c : chunks)
        append_chunk(png, c.first, c.second);
    return png;
}

// Turns the result into one string to compare: check_png returns 0 for a refused file and fills in
// the reason, and otherwise returns the length up to the end of IEND.
std::string refusal(const Bytes& png)
{
    std::string reason;
    size_t length = check_png(png.data(), png.size(), reason);
    return length ? "passed" : reason;
}

TEST(PngCheck, FilesLibpngWritesPassWhole)
{
    struct Case {
        int w, h, channels;
        ILenum format;
    } cases[] = {{5, 3, 4, IL_RGBA}, {7, 2, 3, IL_RGB}, {1, 1, 1, IL_LUMINANCE}, {64, 40, 4, IL_RGBA}};
    for (const Case& c : cases) {
        Bytes png = devil_png(c.w, c.h, c.channels, c.format);
        std::string reason;
        EXPECT_EQ(check_png(png.data(), png.size(), reason), png.size()) << c.w << "x" << c.h << ": " << reason;
        // Bytes after IEND are not handed on.
        Bytes longer = png;
        longer.insert(longer.end(), {1, 2, 3, 4, 5});
        EXPECT_EQ(check_png(longer.data(), longer.size(), reason), png.size());
    }
}

TEST(PngCheck, EveryTruncationAndEveryDamagedByteIsRefused)
{
    const Bytes png = devil_png(6, 4, 4, IL_RGBA);
    std::string reason;
    // Starts with no bytes at all and stops one short of the whole file, so each prefix lacks at
    // least the last byte of IEND.
    for (size_t n = 0; n < png.size(); ++n)
        EXPECT_EQ(check_png(png.data(), n, reason), 0u) << "cut at " << n;
    for (size_t i = 0; i < png.size(); ++i) {
        Bytes damaged = png;
        // Flips a single bit. A CRC-32 shows such a change in a type, in data or in the stored
        // CRC; a changed length moves the place where the chunk seems to end.
        damaged[i] ^= 0x10;
        EXPECT_EQ(check_png(damaged.data(), damaged.size(), reason), 0u) << "byte " << i;
    }
}

TEST(PngCheck, StructureFaultsAreNamed)
{
    const Bytes idat = {0x78, 0x9c, 0x63, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01}; // any bytes: not decoded here
    Bytes long_trns = built_png(4, 4, {{"tRNS", Bytes(8, 1)}, {"IEND", {}}});
    // The file has 33 + 20 + 12 = 65 bytes, while a chunk at 33 with 100 data bytes would end at
    // 145.
    put_be32(&long_trns[33], 100); // the tRNS length now runs past the end
    Bytes no_ihdr = built_png(4, 4, {{"IEND", {}}});
    // Removes bytes 8 to 32, the whole IHDR chunk, so IEND follows the signature directly.
    no_ihdr.erase(no_ihdr.begin() + 8, no_ihdr.begin() + 33);
    // The digit makes the type invalid, but append_chunk still computes a matching CRC, so the
    // type is the one thing to object to. The type starts 4 bytes into the chunk, hence byte 37 in
    // the message.
    const Bytes bad_type = built_png(4, 4, {{"ID4T", idat}, {"IEND", {}}});
    struct Case {
        const char* what;
        Bytes png;
        const char* reason;
    } cases[] = {
        {"empty", {}, "not a PNG file"},
        {"other signature", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, "not a PNG file"},
        {"signature only", Bytes(long_trns.begin(), long_trns.begin() + 8), "no IEND chunk"},
        {"a chunk running past the end", long_trns, "chunk tRNS at byte 33 runs past the end"},
        {"no IEND", built_png(4, 4, {{"IDAT", idat}}), "no IEND chunk"},
        {"IHDR not first", no_ihdr, "the first chunk is IEND, not IHDR"},
        {"two IHDR", built_png(4, 4, {{"IHDR", Bytes(13, 0)}, {"IEND", {}}}), "a second IHDR chunk at byte 33"},
        {"a chunk type that is not letters", bad_type, "damaged chunk type at byte 37"},
        {"width 0", built_png(0, 4, {{"IEND", {}}}), "image size 0x4 outside 1 to 16384"},
        {"height over 16384", built_png(16, 16385, {{"IEND", {}}}), "image size 16x16385 outside 1 to 16384"},
        // 4097 x 4096 x 4 = 67125248 bytes, past 64 MiB = 67108864.
        {"over 64 MiB as RGBA", built_png(4097, 4096, {{"IEND", {}}}),
         "image size 4097x4096 takes 67125248 bytes as RGBA, more than 67108864"},
        {"16384 a side", built_png(16384, 16384, {{"IEND", {}}}),
         "image size 16384x16384 takes 1073741824 bytes as RGBA, more than 67108864"},
    };
    // The expected text need only occur within the reason.
    for (const Case& c : cases)
        EXPECT_NE(refusal(c.png).find(c.reason), std::string::npos) << c.what << ": " << refusal(c.png);
    // The longest side is allowed when the area is small: 16384 * 1 * 4 = 65536 bytes.
    EXPECT_EQ(refusal(built_png(16384, 1, {{"IDAT", idat}, {"IEND", {}}})), "passed");
    EXPECT_EQ(refusal(built_png(4096, 4096, {{"IDAT", idat}, {"IEND", {}}})), "passed"); // 64 MiB exactly
    Bytes bad_crc = built_png(4, 4, {{"IDAT", idat}, {"IEND", {}}});
    // Skips the chunk's length and type and changes the fourth data byte after the CRC was
    // computed, so the stored CRC no longer matches.
    bad_crc[33 + 8 + 3] ^= 1;
    EXPECT_NE(refusal(bad_crc).find("CRC error in chunk IDAT at byte 33"), std::string::npos) << refusal(bad_crc);
}

// DevIL spins inside libpng on the damaged fixture; through the check it
// fails at once, as does a file that passes the check but does not decode.
TEST(PngCheck, DamagedFilesFailQuicklyWithAReason)
{
    init_devil();
    const std::string not_decodable = temp_dir() + "/no_pixels.png";
    // Without any IDAT chunk the structure passes the check, and the failure has to come from the
    // decoder.
    write_bytes(not_decodable, built_png(4, 4, {{"IEND", {}}}));
    const Bytes good = devil_png(6, 4, 4, IL_RGBA);
    const std::string truncated = temp_dir() + "/truncated.png";
    // The cut takes the 12 bytes of IEND and 8 more from the chunk before it, whose stated length
    // then reaches past the end.
    write_bytes(truncated, Bytes(good.begin(), good.end() - 20));
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {FIXTURE_DIR "/images/trns_past_end.png", "chunk tRNS at byte 33 runs past the end"},
        {truncated, "runs past the end"},
        {not_decodable, "DevIL cannot decode it"},
        {temp_dir() + "/missing.png", "No such file or directory"},
    };
    for (const Case& c : cases) {
        ILuint image;
        ilGenImages(1, &image);
        ilBindImage(image);
        std::string reason;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(il_load_png(c.path.c_str(), reason)) << c.path;
        // The steady clock does not jump when the system time is changed, so a refusal that takes
        // a second or more is what fails here.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0) << c.path;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.path << ": " << reason;
        ilDeleteImages(1, &image);
    }
    ILuint image;
    ilGenImages(1, &image);
    ilBindImage(image);
    const std::string path = temp_dir() + "/good.png";
    write_bytes(path, good);
    std::string reason;
    ASSERT_TRUE(il_load_png(path.c_str(), reason)) << reason;
    // The size is read from the bound image, which shows that il_load_png loads into the image the
    // caller has bound.
    EXPECT_EQ(ilGetInteger(IL_IMAGE_WIDTH), 6);
    EXPECT_EQ(ilGetInteger(IL_IMAGE_HEIGHT), 4);
    ilDeleteImages(1, &image);
}

// Only regular files of at most 64 MiB are read; the others are refused at
// once, by what they are, without waiting on them.
TEST(PngCheck, FilesThatAreNotPlainImagesAreRefusedByWhatTheyAre)
{
    const ScratchDir dir("png_kinds");
    // Opening a FIFO for reading normally waits for a writer, and this one has none, so its kind
    // must be found out without such an open.
    ASSERT_TRUE(make_fifo(dir.path / "fifo.png"));
    std::filesystem::create_directory(dir.path / "directory.png");
    // A sparse file reports its full size but needs hardly any disk space. The cast is needed
    // because 6 << 30 does not fit in an int.
    ASSERT_TRUE(make_sparse_file(dir.path / "huge.png", uint64_t(6) << 30));
    ASSERT_TRUE(make_sparse_file(dir.path / "just_over.png", (uint64_t(64) << 20) + 1));
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {(dir.path / "fifo.png").string(), "not a regular file (a FIFO)"},
        {(dir.path / "directory.png").string(), "not a regular file (a directory)"},
        {"/dev/zero", "not a regular file (a character device)"},
        {(dir.path / "huge.png").string(), "the file is 6442450944 bytes, more than 67108864"},
        {(dir.path / "just_over.png").string(), "the file is 67108865 bytes, more than 67108864"},
        {FIXTURE_DIR "/images/side_16384.png",
         "image size 16384x16384 takes 1073741824 bytes as RGBA, more than 67108864"},
    };
    init_devil();
    // The named object lives until the end of the test and so covers each load in the loop.
    const Watchdog watchdog(20);
    for (const Case& c : cases) {
        ILuint image;
        ilGenImages(1, &image);
        ilBindImage(image);
        std::string reason;
        EXPECT_FALSE(il_load_png(c.path.c_str(), reason)) << c.path;
        // Compares the whole reason here, not just a part of it.
        EXPECT_EQ(reason, c.reason) << c.path;
        ilDeleteImages(1, &image);
    }
}

// Memory running out while the file is read is a reason like any other.
TEST(PngCheckDeathTest, MemoryRunningOutIsAReason)
{
    if (!LOW_MEMORY_WORKS)
        GTEST_SKIP() << "the sanitizers abort on a failed allocation";
    const ScratchDir dir("png_memory");
    const std::string path = (dir.path / "forty_mb.png").string();
    // 40 MiB is under the 64 MiB file limit, so the size check lets the file through and the
    // failure comes from the allocation of 41943040 bytes.
    ASSERT_TRUE(make_sparse_file(path, 40 << 20));
    // The block runs in a child process, so the limit does not touch the other tests. DevIL is
    // initialised before memory is limited, so that its own setup is not what fails. Exit code 2
    // marks a limit that could not be set, and the leading 0 in the expected output is the false
    // result of the load.
    EXPECT_EXIT(
        {
            init_devil();
            if (!limit_address_space(8 << 20))
                std::exit(2);
            std::string reason;
            const bool loaded = il_load_png(path.c_str(), reason);
            std::fprintf(stderr, "%d %s\n", loaded, reason.c_str());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^0 out of memory for 41943040 bytes\n$");
}

} // namespace
