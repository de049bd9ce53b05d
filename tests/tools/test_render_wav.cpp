// The renderer's library: WAV encoding and decoding, configuration field
// names, levels and the circling-noise signal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "tools/render/atomic_file.h"
#include "tools/render/circle_noise.h"
#include "tools/render/config_fields.h"
#include "tools/render/levels.h"
#include "tools/render/render_driver.h"
#include "tools/render/wav_io.h"

using namespace render;

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low byte first, as WAV files store numbers, whatever the byte order of the host:
// 0x1234 goes in as 34 12.
void put16(Bytes& b, uint16_t v) {
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((uint8_t)(v >> (8 * i)));
}
// Copies exactly four bytes and no terminating zero, so the tag has to be at least four characters
// long; "fmt " needs its trailing space.
void putTag(Bytes& b, const char* t) { b.insert(b.end(), t, t + 4); }

// A file image assembled by hand, independently of the writer: RIFF header,
// the given fmt body, any extra chunks, then the data chunk.
Bytes wavImage(const Bytes& fmt, const Bytes& data, const Bytes& extraChunks = {}) {
    Bytes b;
    putTag(b, "RIFF");
    // The RIFF size counts what follows the size field: "WAVE" (4), two chunk headers of 8 and the
    // bodies. With a 16-byte fmt body and 4 bytes of data that is 4 + 8 + 16 + 0 + 8 + 4 = 40, in
    // an image of 48 bytes. No pad byte is added after odd data, and extra chunks must bring their
    // own headers and padding.
    put32(b, (uint32_t)(4 + 8 + fmt.size() + extraChunks.size() + 8 + data.size()));
    putTag(b, "WAVE");
    putTag(b, "fmt ");
    put32(b, (uint32_t)fmt.size());
    b.insert(b.end(), fmt.begin(), fmt.end());
    b.insert(b.end(), extraChunks.begin(), extraChunks.end());
    putTag(b, "data");
    put32(b, (uint32_t)data.size());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Builds the 16-byte basic body. A block align of 0 asks for the derived value, e.g. 2 channels of
// 16 bits give 4. A test passes its own value to plant a contradiction, or for 20-bit samples held
// in 3 bytes, where the integer division would give 2.
Bytes fmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t blockAlign = 0) {
    Bytes f;
    if (blockAlign == 0) blockAlign = (uint16_t)(channels * bits / 8);
    put16(f, tag);
    put16(f, channels);
    put32(f, rate);
    put32(f, rate * blockAlign);
    put16(f, blockAlign);
    put16(f, bits);
    return f;
}

const uint8_t kGuidPcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                              0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
const uint8_t kGuidFloat[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Extends the basic body to 40 bytes: 16, then the extension size, valid bits, mask and GUID (2 +
// 2 + 4 + 16). The 22 counts only the bytes after the size field itself. Valid bits are set equal
// to the container bits.
Bytes extensibleFmtBody(uint16_t channels, uint32_t rate, uint16_t bits, const uint8_t* guid, uint32_t mask = 0) {
    Bytes f = fmtBody(0xFFFE, channels, rate, bits);
    put16(f, 22);
    put16(f, bits);
    put32(f, mask);
    f.insert(f.end(), guid, guid + 16);
    return f;
}

WavReadResult parse(const Bytes& b, Audio& a) { return parseWav(b.data(), b.size(), a); }

// Samples every encoding represents exactly: multiples of 2^-15 in
// [-1, 1 - 2^-15], the extremes included.
Audio gridAudio(size_t channels, size_t frames, uint32_t rate) {
    // The seed is fixed, so each run tests the same samples.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> code(-32768, 32767);
    Audio a;
    a.rate = rate;
    a.resize(channels, frames);
    for (size_t c = 0; c < channels; ++c)
        for (size_t i = 0; i < frames; ++i) a.channels[c][i] = (float)code(rng) / 32768.0f;
    // The random draw need not hit the extremes or zero, so they are written in afterwards. This
    // needs at least one channel and three frames.
    a.channels[0][0] = -1.0f;
    a.channels[0][1] = 32767.0f / 32768.0f;
    a.channels[0][2] = 0.0f;
    return a;
}

// Labels the failure traces of the tests that loop over encodings; a value outside the enumeration
// comes out as "?".
const char* encodingName(SampleEncoding e) {
    switch (e) {
    case SampleEncoding::Int16: return "int16";
    case SampleEncoding::Int24: return "int24";
    case SampleEncoding::Int32: return "int32";
    case SampleEncoding::Float32: return "float32";
    }
    return "?";
}

} // namespace

// ---------------------------------------------------------------- WAV files

TEST(RenderWav, EveryAcceptedEncodingRoundTripsExactly) {
    // 3 bytes x 3 channels x 1001 frames is 9009, so the 24-bit data chunk also covers the odd
    // length at which RIFF asks for a pad byte.
    const Audio a = gridAudio(3, 1001, 44100); // odd byte count for int24 x 3 x 1001
    for (SampleEncoding e :
         {SampleEncoding::Int16, SampleEncoding::Int24, SampleEncoding::Int32, SampleEncoding::Float32})
        for (bool extensible : {false, true}) {
            SCOPED_TRACE(std::string(encodingName(e)) + (extensible ? " extensible" : " plain"));
            WavFormat f;
            f.encoding = e;
            f.extensible = extensible;
            const Bytes image = encodeWav(a, f);
            Audio back;
            const WavReadResult r = parse(image, back);
            // The checks below index the decoded channels, so a failed parse has to end the test
            // here.
            ASSERT_EQ(r.status, WavReadStatus::Ok) << r.error;
            EXPECT_EQ(r.info.format.encoding, e);
            EXPECT_EQ(r.info.format.extensible, extensible);
            EXPECT_EQ(r.info.channels, 3);
            EXPECT_EQ(r.info.rate, 44100u);
            EXPECT_EQ(r.info.frames, 1001u);
            EXPECT_EQ(back.rate, 44100u);
            ASSERT_EQ(back.channelCount(), 3u);
            // Compares whole vectors with ==, without a tolerance, which holds because the grid
            // samples are exact in each of the four encodings.
            for (size_t c = 0; c < 3; ++c) EXPECT_EQ(back.channels[c], a.channels[c]) << "channel " << c;
        }
}

TEST(RenderWav, FileWrittenAndReadBackThroughTheFileSystem) {
    // The process ID keeps test processes running at the same time from sharing one file.
    const std::string path = testing::TempDir() + "render_wav_roundtrip_" + std::to_string(getpid()) + ".wav";
    Audio a = gridAudio(12, 5000, 48000);
    // This value lies off the 2^-15 grid, so the exact comparison below would fail if the default
    // format stored 16-bit integers.
    a.channels[5][10] = 0.123456789f; // float keeps every bit
    {
        // The inner scope ends the life of the output object before the file is read back; the
        // content is handed over by commit(), which has to follow the write.
        AtomicOutputFile f;
        std::string error;
        ASSERT_TRUE(f.open(path, error)) << error;
        ASSERT_TRUE(writeWav(f.stream(), a, WavFormat{}));
        ASSERT_TRUE(f.commit(error)) << error;
    }
    Audio back;
    const WavReadResult r = readWav(path, back);
    ASSERT_EQ(r.status, WavReadStatus::Ok) << r.error;
    EXPECT_EQ(back.channels, a.channels);
    std::remove(path.c_str());
}

TEST(RenderWav, HandBuiltFilesDecodeToTheirFullScaleValues) {
    { // 16-bit PCM, two channels: -32768, 32767 | 1, -1
        Bytes d;
        // Samples are interleaved by frame, so channel 0 takes the first and third values and
        // channel 1 the second and fourth.
        for (uint16_t v : {0x8000, 0x7FFF, 0x0001, 0xFFFF}) put16(d, v);
        Audio a;
        ASSERT_EQ(parse(wavImage(fmtBody(1, 2, 48000, 16), d), a).status, WavReadStatus::Ok);
        EXPECT_EQ(a.channels[0], (std::vector<float>{-1.0f, 1.0f / 32768}));
        EXPECT_EQ(a.channels[1], (std::vector<float>{32767.0f / 32768, -1.0f / 32768}));
    }
    { // 24-bit PCM, one channel: -2^23, 2^23 - 1, -1
        // Low byte first, 00 00 80 is 0x800000, which only sign extension from bit 23 turns into
        // -2^23; without it the sample would decode as +1.0 instead of -1.0.
        const Bytes d = {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF};
        Audio a;
        ASSERT_EQ(parse(wavImage(fmtBody(1, 1, 48000, 24), d), a).status, WavReadStatus::Ok);
        EXPECT_EQ(a.channels[0], (std::vector<float>{-1.0f, 8388607.0f / 8388608, -1.0f / 8388608}));
    }
    { // 32-bit PCM in an extensible header: INT32_MIN, 2^30
        Bytes d;
        put32(d, 0x80000000u);
        put32(d, 0x40000000u);
        Audio a;
        // The mask is passed in to show that the reader reports it. The samples scale by 2^-31, so
        // 2^30 becomes 0.5.
        const WavReadResult r = parse(wavImage(extensibleFmtBody(1, 96000, 32, kGuidPcm, 0x4), d), a);
        ASSERT_EQ(r.status, WavReadStatus::Ok) << r.error;
        EXPECT_EQ(r.info.format.channelMask, 0x4u);
        EXPECT_EQ(a.channels[0], (std::vector<float>{-1.0f, 0.5f}));
    }
    { // IEEE float: 0.25 = 0x3E800000
        Bytes d;
        put32(d, 0x3E800000u);
        Audio a;
        Bytes f = fmtBody(3, 1, 44100, 32);
        // Makes the fmt body 18 bytes long, so a reader that insists on exactly 16 for a plain
        // format would fail here.
        put16(f, 0); // cbSize, as many writers add
        ASSERT_EQ(parse(wavImage(f, d), a).status, WavReadStatus::Ok);
        EXPECT_EQ(a.channels[0], (std::vector<float>{0.25f}));
    }
}

TEST(RenderWav, UnknownChunksAreSkippedWithTheirPadByte) {
    Bytes list;
    putTag(list, "LIST");
    // The chunk declares 3 bytes but occupies 4. A reader that moved on by 3 would land on the pad
    // byte and miss the "data" tag behind it. The one sample, 0x4000, is 16384 / 32768 = 0.5.
    put32(list, 3);
    list.insert(list.end(), {'a', 'b', 'c', 0});
    Bytes d;
    put16(d, 0x4000);
    Audio a;
    const WavReadResult r = parse(wavImage(fmtBody(1, 1, 48000, 16), d, list), a);
    ASSERT_EQ(r.status, WavReadStatus::Ok) << r.error;
    EXPECT_EQ(a.channels[0], (std::vector<float>{0.5f}));
}

TEST(RenderWav, WrittenFloatFileIsExtensibleWithNoSpeakerMask) {
    Audio a;
    a.rate = 48000;
    a.resize(12, 3);
    const Bytes b = encodeWav(a, WavFormat{});
    // RIFF header 12, chunk header 8 and fmt body 40 make 60 bytes, which is as far as the checks
    // below index: the GUID fills bytes 44 to 59.
    ASSERT_GE(b.size(), 12u + 8 + 40);
    auto at16 = [&](size_t i) { return (unsigned)(b[i] | b[i + 1] << 8); };
    // The top byte is made unsigned before the shift, since shifting a set high bit into the sign
    // of an int is to be avoided.
    auto at32 = [&](size_t i) { return (unsigned)(b[i] | b[i + 1] << 8 | b[i + 2] << 16 | (unsigned)b[i + 3] << 24); };
    EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 16), "fmt ");
    EXPECT_EQ(at32(16), 40u);         // fmt size
    EXPECT_EQ(at16(20), 0xFFFEu);     // WAVE_FORMAT_EXTENSIBLE
    EXPECT_EQ(at16(22), 12u);         // channels
    EXPECT_EQ(at32(24), 48000u);      // rate
    // A frame is 12 channels of 4 bytes, 48 in all, which is also the block align checked next.
    EXPECT_EQ(at32(28), 48000u * 48); // bytes per second
    EXPECT_EQ(at16(32), 48u);         // block align
    EXPECT_EQ(at16(34), 32u);         // container bits
    EXPECT_EQ(at16(36), 22u);         // cbSize
    EXPECT_EQ(at16(38), 32u);         // valid bits
    EXPECT_EQ(at32(40), 0u);          // channel mask
    EXPECT_EQ(0, std::memcmp(&b[44], kGuidFloat, 16));
    // The size leaves out the 8 bytes of the "RIFF" tag and the size field.
    EXPECT_EQ(at32(4), (unsigned)b.size() - 8); // RIFF size
}

TEST(RenderWav, IntegerEncodingsSaturateAndRound) {
    Audio a;
    a.rate = 8000;
    a.resize(1, 6);
    // +1.0 would need the code 32768, one more than 16 bits hold, so it clips to 32767, while -1.0
    // fits exactly. Both 2.0 values clip and NaN becomes 0. The last sample is about 0.503 of a
    // 16-bit step, just beyond the tie, so rounding gives 1 where truncation would give 0.
    a.channels[0] = {1.0f, -1.0f, 2.0f, -2.0f, NAN, 0.5f / 32768.0f + 1e-7f};
    struct Case {
        SampleEncoding e;
        std::vector<float> want;
    } cases[] = {
        {SampleEncoding::Int16, {32767.0f / 32768, -1.0f, 32767.0f / 32768, -1.0f, 0.0f, 1.0f / 32768}},
        {SampleEncoding::Int24,
         {8388607.0f / 8388608, -1.0f, 8388607.0f / 8388608, -1.0f, 0.0f, 0.5f / 32768.0f + 1e-7f}},
        {SampleEncoding::Int32,
         {(float)(2147483647.0 / 2147483648.0), -1.0f, (float)(2147483647.0 / 2147483648.0), -1.0f, 0.0f,
          0.5f / 32768.0f + 1e-7f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(encodingName(c.e));
        WavFormat f;
        f.encoding = c.e;
        Audio back;
        ASSERT_EQ(parse(encodeWav(a, f), back).status, WavReadStatus::Ok);
        // Rounding to 24 bits can miss by half a step, hence the limit of 0.6 steps. The 16-bit
        // wants lie on the grid already, and half a 32-bit step is about 2.3e-10, so 1e-9 is
        // enough for those two.
        for (size_t i = 0; i < c.want.size(); ++i)
            EXPECT_NEAR(back.channels[0][i], c.want[i], c.e == SampleEncoding::Int24 ? 0.6 / 8388608 : 1e-9) << i;
    }
}

TEST(RenderWav, RefusalsNameTheProblem) {
    Bytes d16;
    put16(d16, 0);
    put16(d16, 0);
    Bytes truncated = wavImage(fmtBody(1, 1, 48000, 16), d16);
    // Removes the last sample, while the data header still promises 4 bytes and only 2 are left.
    truncated.resize(truncated.size() - 2);
    Bytes riffSizeOnly = wavImage(fmtBody(1, 1, 48000, 16), d16);
    // Byte 8 follows the "RIFF" tag and the size, so it is the first letter of "WAVE".
    riffSizeOnly[8] = 'A'; // "AAVE"
    Bytes noFmt;
    putTag(noFmt, "RIFF");
    // "WAVE" (4) and an empty data chunk's header (8) make 12, so the missing fmt chunk is the
    // only defect.
    put32(noFmt, 12);
    putTag(noFmt, "WAVE");
    putTag(noFmt, "data");
    put32(noFmt, 0);
    Bytes badGuid = extensibleFmtBody(1, 48000, 16, kGuidPcm);
    // The GUID starts at byte 24 of the body (16 + 2 + 2 + 4), so this flips its last byte. Its
    // first bytes still match the PCM one, and a reader that compared only those would accept the
    // file.
    badGuid[24 + 15] ^= 0xFF;
    const std::string text = "hello, this is not audio";
    // `says` is a fragment that the message has to contain, which leaves the rest of the wording
    // free.
    struct Case {
        const char* name;
        Bytes image;
        WavReadStatus status;
        const char* says;
    } cases[] = {
        {"text", Bytes(text.begin(), text.end()), WavReadStatus::NotWav, "not a WAV file"},
        {"empty", Bytes{}, WavReadStatus::NotWav, "not a WAV file"},
        {"RIFF but not WAVE", riffSizeOnly, WavReadStatus::NotWav, "not a WAV file"},
        {"8-bit PCM", wavImage(fmtBody(1, 1, 48000, 8), {0x80, 0x80}), WavReadStatus::Unsupported, "8-bit"},
        {"64-bit float", wavImage(fmtBody(3, 1, 48000, 64), Bytes(8, 0)), WavReadStatus::Unsupported, "64-bit"},
        {"A-law", wavImage(fmtBody(6, 1, 8000, 8), {0x55}), WavReadStatus::Unsupported, "0x0006"},
        {"20-bit PCM", wavImage(fmtBody(1, 1, 48000, 20, 3), {0, 0, 0}), WavReadStatus::Unsupported, "20-bit"},
        {"foreign sub-format", wavImage(badGuid, d16), WavReadStatus::Unsupported, "sub-format"},
        {"data past the end", truncated, WavReadStatus::Malformed, "past the end"},
        {"partial frame", wavImage(fmtBody(1, 2, 48000, 16), {0, 0, 0}), WavReadStatus::Malformed, "partial"},
        {"block align", wavImage(fmtBody(1, 2, 48000, 16, 6), Bytes(6, 0)), WavReadStatus::Malformed, "alignment"},
        {"no fmt chunk", noFmt, WavReadStatus::Malformed, "no fmt chunk"},
        {"zero channels", wavImage(fmtBody(1, 0, 48000, 16), {}), WavReadStatus::Malformed, "zero channels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Audio a;
        const WavReadResult r = parse(c.image, a);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos);
    }
}

// ------------------------------------------------------ configuration fields

TEST(RenderConfigFields, All59FieldsHaveDistinctNamesAndWords) {
    ASSERT_EQ(configFieldCount(), 59u);
    std::set<std::string> names;
    std::set<size_t> offsets;
    for (size_t i = 0; i < configFieldCount(); ++i) {
        const ConfigField& f = configFields()[i];
        names.insert(f.name);
        offsets.insert(f.offset);
        // Compares addresses: the lookup has to return the table's own entry, which also fails if
        // an earlier entry has the same name.
        EXPECT_EQ(findConfigField(f.name), &f);
    }
    EXPECT_EQ(names.size(), 59u);
    EXPECT_EQ(offsets.size(), 59u);
    // The set is sorted, so its last element is the highest offset. A four-byte field appended to
    // the struct but not to the table would move the struct's end and fail here.
    EXPECT_EQ(*offsets.rbegin(), sizeof(vz_abdec_config) - 4);
    EXPECT_EQ(findConfigField("no_such_field"), nullptr);
    // Field names are case-sensitive.
    EXPECT_EQ(findConfigField("BF_ON"), nullptr);
}

TEST(RenderConfigFields, ValuesLandInTheirOwnFieldsAndBadNumbersAreRefused) {
    vz_abdec_config c{};
    std::string error;
    ASSERT_TRUE(setConfigField(c, *findConfigField("bf_on"), "7", error)) << error;
    ASSERT_TRUE(setConfigField(c, *findConfigField("lr_width"), "-1.5e2", error)) << error;
    ASSERT_TRUE(setConfigField(c, *findConfigField("lim_threshold"), "-3", error)) << error;
    EXPECT_EQ(c.bf_on, 7);
    EXPECT_EQ(c.lr_width, -150.0f);
    EXPECT_EQ(c.lim_threshold, -3.0f);
    EXPECT_EQ(formatConfigField(c, *findConfigField("lr_width")), "-150");

    const vz_abdec_config before = c;
    // Covers text that is no number, a fraction for an integer field, and values out of range:
    // 99999999999 exceeds 32 bits and 1e39 exceeds the largest float, about 3.4e38. Leading
    // spaces, trailing units and empty text are refused too.
    const struct {
        const char* field;
        const char* text;
    } bad[] = {
        {"bf_on", "1.5"},     {"bf_on", "x"},       {"bf_on", ""},       {"bf_on", "99999999999"},
        {"lr_width", "abc"},  {"lr_width", "1e39"}, {"lr_width", "nan"}, {"lr_width", "inf"},
        {"lr_width", "12dB"}, {"lr_width", " 12"},  {"lr_width", ""},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(std::string(b.field) + "=" + b.text);
        // Cleared so that the message of the case before cannot satisfy the checks of this one.
        error.clear();
        EXPECT_FALSE(setConfigField(c, *findConfigField(b.field), b.text, error));
        EXPECT_NE(error.find("bad number"), std::string::npos) << error;
        EXPECT_NE(error.find(b.field), std::string::npos) << error;
    }
    // Compares every byte of the struct, so a refused value must not have touched its own field or
    // a neighbour.
    EXPECT_EQ(0, std::memcmp(&c, &before, sizeof c));
}

TEST(RenderConfigFields, FloatsPrintInTheirShortestExactForm) {
    vz_abdec_config c{};
    for (float v : {0.1f, 1.0f / 3.0f, -180.0f, 24000.0f, 1e-30f}) {
        c.band_low = v;
        const std::string text = formatConfigField(c, *findConfigField("band_low"));
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), v) << text;
    }
    // Reading back exactly is not enough to be shortest: nine digits would give 0.100000001, which
    // is the same float.
    c.band_low = 0.1f;
    EXPECT_EQ(formatConfigField(c, *findConfigField("band_low")), "0.1");
}

// ------------------------------------------------------------------ levels

TEST(RenderLevels, FullScaleSquareAndSine) {
    Audio a;
    a.rate = 48000;
    a.resize(3, 48000);
    // One period of the sine is 48 samples, so one second holds 1000 whole periods and the RMS is
    // 1 / sqrt 2, or -3.0103 dBFS. Sample 12 falls on the crest, which gives the 0 dBFS peak.
    // Channel 2 is left untouched as the silent case.
    for (size_t i = 0; i < 48000; ++i) {
        a.channels[0][i] = (i / 24) % 2 ? 1.0f : -1.0f;
        a.channels[1][i] = (float)std::sin(2.0 * M_PI * 1000.0 * (double)i / 48000.0);
    }
    const std::vector<Level> l = measureLevels(a, 0, a.frames());
    EXPECT_NEAR(toDbfs(l[0].rms), 0.0, 1e-9);
    EXPECT_NEAR(toDbfs(l[1].rms), -3.0103, 1e-3);
    EXPECT_NEAR(toDbfs(l[1].peak), 0.0, 1e-6);
    // The second argument is the field width, filled from the left; silence prints as -inf.
    EXPECT_EQ(formatDbfs(l[2].rms, 6), "  -inf");
    EXPECT_EQ(formatDbfs(0.1, 6), "-20.00");
}

TEST(RenderLevels, ChannelNamesFollowTheEngineOrder) {
    const char* const k714[] = {"L", "R", "C", "LFE", "Ls", "Rs", "Rls", "Rrs", "Flu", "Fru", "Rlu", "Rru"};
    // The first argument is the output format code, the second a channel index from 0. The same
    // index names different channels by format: 1 is X in format 0 but Y in format 1.
    for (int c = 0; c < 12; ++c) EXPECT_EQ(outputChannelName(9, c), k714[c]);
    EXPECT_EQ(outputChannelName(6, 6), "Flu");
    EXPECT_EQ(outputChannelName(8, 9), "Rru");
    EXPECT_EQ(outputChannelName(1, 1), "Y");
    EXPECT_EQ(outputChannelName(0, 1), "X");
    EXPECT_EQ(outputChannelName(3, 1), "R");
    EXPECT_EQ(outputChannelName(2, 0), "C");
    // Index 2 is beyond the two channels of format 3, so the name falls back to the number counted
    // from 1.
    EXPECT_EQ(outputChannelName(3, 2), "ch3");
}

// ------------------------------------------------------------ test signal

TEST(RenderCircleNoise, PlaneWaveCirclingCounterClockwiseOnce) {
    const Audio a = makeCircleNoise();
    ASSERT_EQ(a.channelCount(), 4u);
    ASSERT_EQ(a.frames(), 192000u);
    EXPECT_EQ(a.rate, 48000u);
    double sumW2 = 0.0;
    for (size_t i = 0; i < a.frames(); ++i) {
        const double w = a.channels[0][i], x = a.channels[1][i], y = a.channels[2][i];
        ASSERT_EQ(a.channels[3][i], 0.0f);
        // A plane wave: |(X, Y)| = sqrt 2 W, same sign of s.
        ASSERT_NEAR(x * x + y * y, 2.0 * w * w, 1e-6);
        sumW2 += w * w;
    }
    // s at -20 dBFS RMS, so W at -23 dBFS.
    EXPECT_NEAR(toDbfs(std::sqrt(2.0 * sumW2 / a.frames())), -20.0, 0.1);
    // The azimuth of (X, Y) / W: ahead, left (+90), behind, right (-90).
    const auto azimuth = [&](size_t i) {
        // W is s / sqrt 2, so this recovers the signed source sample. Dividing by it cancels the
        // sign; otherwise a negative sample would turn the angle by 180 degrees. The sample must
        // not be zero.
        const double s = a.channels[0][i] * std::sqrt(2.0);
        return std::atan2(a.channels[2][i] / s, a.channels[1][i] / s) * 180.0 / M_PI;
    };
    // A quarter turn is 48000 samples. One sample turns by 360 / 192000 = 0.001875 degrees, so
    // reading one sample past the quarter stays within the 0.01 tolerance.
    const size_t q = a.frames() / 4;
    for (size_t i = 1; i < 100; ++i) // first nonzero sample
        if (a.channels[0][i] != 0.0f) {
            EXPECT_NEAR(azimuth(i), 0.0, 0.01);
            break;
        }
    EXPECT_NEAR(azimuth(q + 1), 90.0, 0.01);
    // Just past 180 degrees atan2 jumps to nearly -180, hence the absolute value.
    EXPECT_NEAR(std::fabs(azimuth(2 * q + 1)), 180.0, 0.01);
    EXPECT_NEAR(azimuth(3 * q + 1), -90.0, 0.01);
    EXPECT_EQ(makeCircleNoise().channels, a.channels) << "the signal must not change between runs";
}

// ------------------------------------------------------------ block driver

TEST(RenderDriver, LengthAndAlignmentWithAndWithoutCompensation) {
    vz_abdec_setup s;
    vz_abdec_config c;
    vz_abdec_defaultconfig(&s, &c, 0);
    s.informat = VZ_IN_FUMA;
    s.blocksize = 100;
    EnginePtr engine;
    ASSERT_EQ(createEngine(s, c, engine), 0);
    Audio in;
    in.rate = 48000;
    in.resize(4, 3000);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    for (auto& ch : in.channels)
        for (float& x : ch) x = u(rng);

    Audio full;
    renderBlocks(engine.get(), s, in, 100, false, full);
    // Without compensation the output is longer than the input by the latency of 960 samples.
    ASSERT_EQ(full.frames(), 3000u + 960);
    // Silence before the delayed input, up to the transforms' rounding.
    for (size_t i = 0; i < 960; ++i) ASSERT_NEAR(full.channels[0][i], 0.0f, 1e-6) << i;

    // A new engine is needed because the first one still carries the state of the signal it has
    // processed.
    EnginePtr second;
    ASSERT_EQ(createEngine(s, c, second), 0);
    Audio aligned;
    const RenderStats stats = renderBlocks(second.get(), s, in, 37, true, aligned);
    ASSERT_EQ(aligned.frames(), 3000u);
    // The time covers the 960 extra samples that push the delayed end of the input out, although
    // the compensated output has only 3000.
    EXPECT_NEAR(stats.audioSeconds, 3960.0 / 48000.0, 1e-12);
    // The first check allows for rounding on the way through the engine. The second is exact:
    // blocks of 37 and of 100 must give identical samples, shifted by the latency. Neither 3000
    // nor 3960 is a multiple of 37, so a short last block is covered too.
    for (size_t ch = 0; ch < 4; ++ch)
        for (size_t i = 0; i < 3000; ++i) {
            ASSERT_NEAR(aligned.channels[ch][i], in.channels[ch][i], 1e-5) << ch << " " << i;
            ASSERT_EQ(aligned.channels[ch][i], full.channels[ch][i + 960]) << ch << " " << i;
        }
}

TEST(RenderDriver, RefusedSetupsAreDescribedWithTheirCode) {
    vz_abdec_setup s;
    vz_abdec_config c;
    vz_abdec_defaultconfig(&s, &c, 0);
    s.samplerate = 8000;
    EnginePtr engine;
    const int code = createEngine(s, c, engine);
    EXPECT_EQ(code, -7);
    EXPECT_EQ(engine, nullptr);
    EXPECT_NE(describeInitFailure(s, code).find("8000 Hz"), std::string::npos);
    EXPECT_NE(describeInitFailure(s, code).find("code -7"), std::string::npos);
    // The rate is made valid again so that only the output format is left to refuse.
    s.samplerate = 48000;
    s.outformat = 12;
    EXPECT_NE(
        describeInitFailure(s, createEngine(s, c, engine)).find("output format 12 refused by the engine (code -8"),
        std::string::npos);
}
