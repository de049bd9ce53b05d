// WAV files in and out.
//
// Reading accepts RIFF/WAVE files whose samples are 16-, 24- or 32-bit
// signed integers or 32-bit IEEE floats, tagged WAVE_FORMAT_PCM (1),
// WAVE_FORMAT_IEEE_FLOAT (3) or WAVE_FORMAT_EXTENSIBLE (0xFFFE) with the PCM
// or IEEE-float sub-format. Integers are scaled by 2^-(bits-1), so full scale
// reads as -1.0 .. 1.0 - 2^-(bits-1). Unknown chunks are skipped.
//
// Writing produces the same encodings (plain or extensible); integers are
// rounded to nearest and saturate, so 1.0 becomes the largest code. Float
// files carry a "fact" chunk with the frame count.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/render/audio.h"

namespace render {

enum class SampleEncoding { Int16, Int24, Int32, Float32 };

struct WavFormat {
    SampleEncoding encoding = SampleEncoding::Float32;
    bool extensible = true;
    uint32_t channelMask = 0; // extensible only: speaker positions, 0 = none assigned
};

// What a file declared, as read.
struct WavInfo {
    WavFormat format;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint64_t frames = 0;
};

enum class WavReadStatus { Ok, NotWav, Unsupported, Malformed, IoError };

struct WavReadResult {
    WavReadStatus status = WavReadStatus::Ok;
    std::string error; // one line, empty on success
    WavInfo info;
};

// Decodes a whole file image.
WavReadResult parseWav(const uint8_t* data, size_t size, Audio& audio);
// Reads and decodes the file at `path`.
WavReadResult readWav(const std::string& path, Audio& audio);

// Encodes `audio` as a complete file image.
std::vector<uint8_t> encodeWav(const Audio& audio, const WavFormat& format);
// Writes `audio` to an open stream; false on a write error or when the data
// would not fit a RIFF file (4 GiB).
bool writeWav(std::FILE* file, const Audio& audio, const WavFormat& format);

int bytesPerSample(SampleEncoding encoding);

} // namespace render
