/*
 * Converts between WAV file images and the per-channel float samples of Audio. On reading, readWav
 * loads the file and parseWav walks its chunks, validates the format and decodes the interleaved
 * samples. On writing, makeLayout builds the complete header first, since it holds the sizes, and
 * encodeFrames supplies the sample bytes, either into one image (encodeWav) or in pieces to a
 * stream (writeWav). Multi-byte values are assembled and split byte by byte, so the host's byte
 * order does not matter.
 */
#include "tools/render/wav_io.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace render {

namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;

// The sub-format GUIDs of WAVE_FORMAT_EXTENSIBLE share everything but their
// first two bytes, which repeat the plain format tag.
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint16_t le16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
    // The bytes are widened to unsigned before shifting, because a top byte of 0x80 or more would
    // otherwise be shifted into the sign bit of an int.
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((uint8_t)(v >> (8 * i)));
}
void putTag(std::vector<uint8_t>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

// Builds a failed result; its info keeps the default values, so callers must look at status first.
WavReadResult fail(WavReadStatus status, std::string error) {
    WavReadResult r;
    r.status = status;
    r.error = std::move(error);
    return r;
}

std::string encodingName(uint16_t tag, uint16_t bits) {
    char text[64];
    std::snprintf(text, sizeof text, "format tag 0x%04X with %u-bit samples", (unsigned)tag, (unsigned)bits);
    return text;
}

float decodeSample(const uint8_t* p, SampleEncoding e) {
    switch (e) {
    case SampleEncoding::Int16: return (float)(int16_t)le16(p) * (1.0f / 32768.0f);
    case SampleEncoding::Int24: {
        // Places the 24 bits at the top of the word so that their sign bit becomes bit 31, then
        // shifts back down to spread the sign. Bytes 00 00 80 become 0x80000000, then -8388608,
        // which scales to -1.0.
        int32_t v = (int32_t)((uint32_t)p[0] << 8 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 24) >> 8;
        return (float)v * (1.0f / 8388608.0f);
    }
    // A float cannot hold all 32-bit integers, so the scaling is done in double and rounding
    // happens once, at the end.
    case SampleEncoding::Int32: return (float)((double)(int32_t)le32(p) * (1.0 / 2147483648.0));
    case SampleEncoding::Float32: {
        uint32_t bits = le32(p);
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    }
    return 0.0f;
}

// Rounds to nearest and saturates; NaN becomes 0.
int64_t quantise(float x, double scale, int64_t lo, int64_t hi) {
    if (std::isnan(x)) return 0;
    // The limits are applied while the value is still a double, because casting one outside the
    // integer's range is undefined; infinities saturate the same way. For 16 bits, 1.0 scales to
    // 32768 and is held at 32767, while -1.0 gives exactly -32768.
    const double v = std::nearbyint((double)x * scale);
    if (v <= (double)lo) return lo;
    if (v >= (double)hi) return hi;
    return (int64_t)v;
}

// Writes one sample, low byte first, and touches only as many bytes as the encoding needs. The
// caller must provide that room and advance the pointer itself.
void encodeSample(uint8_t* p, float x, SampleEncoding e) {
    uint32_t u = 0;
    int n = 4;
    switch (e) {
    case SampleEncoding::Int16:
        // Converting a negative value to unsigned keeps its two's complement bits, so the low
        // bytes are already the stored form: -2 becomes 0xFFFFFFFE and is written as FE FF.
        u = (uint32_t)quantise(x, 32768.0, -32768, 32767);
        n = 2;
        break;
    case SampleEncoding::Int24:
        u = (uint32_t)quantise(x, 8388608.0, -8388608, 8388607);
        n = 3;
        break;
    case SampleEncoding::Int32: u = (uint32_t)quantise(x, 2147483648.0, INT32_MIN, INT32_MAX); break;
    case SampleEncoding::Float32: std::memcpy(&u, &x, 4); break;
    }
    for (int i = 0; i < n; ++i) p[i] = (uint8_t)(u >> (8 * i));
}

// The header and sizes of a file to be written. When fits is false the header's size fields may be
// cut to fewer bits, and writeWav refuses the layout.
struct Layout {
    std::vector<uint8_t> header; // everything up to the first data byte
    uint64_t dataBytes = 0;
    bool fits = true;
};

Layout makeLayout(const Audio& audio, const WavFormat& f) {
    Layout l;
    const uint16_t channels = (uint16_t)audio.channelCount();
    const int bytes = bytesPerSample(f.encoding);
    const uint16_t bits = (uint16_t)(8 * bytes);
    const uint16_t blockAlign = (uint16_t)(channels * bytes);
    const bool isFloat = f.encoding == SampleEncoding::Float32;
    const uint16_t plainTag = isFloat ? kTagFloat : kTagPcm;
    l.dataBytes = (uint64_t)audio.frames() * blockAlign;

    std::vector<uint8_t> fmt;
    put16(fmt, f.extensible ? kTagExtensible : plainTag);
    put16(fmt, channels);
    put32(fmt, audio.rate);
    put32(fmt, audio.rate * blockAlign);
    put16(fmt, blockAlign);
    put16(fmt, bits);
    if (f.extensible) {
        // Size of the extension that follows: 2 bytes of valid bits, 4 of channel mask and 16 of
        // sub-format GUID. It brings the fmt chunk to 40 bytes.
        put16(fmt, 22);
        put16(fmt, bits); // valid bits
        put32(fmt, f.channelMask);
        put16(fmt, plainTag);
        fmt.insert(fmt.end(), kGuidTail, kGuidTail + 14);
    } else if (isFloat) {
        // Plain float has an empty extension, giving an 18-byte chunk, while plain PCM stops at
        // 16.
        put16(fmt, 0);
    }

    std::vector<uint8_t>& h = l.header;
    // Chunks are padded to an even length. The pad byte counts towards the RIFF size but not
    // towards the data chunk's own size.
    const uint64_t pad = l.dataBytes & 1;
    // Counts everything after the RIFF size field itself: the WAVE tag, the fmt chunk with its
    // 8-byte head, the 12-byte fact chunk for floats, and the data chunk. For 100 stereo frames in
    // extensible float this is 4 + 8 + 40 + 12 + 8 + 800 = 872, in a file of 880 bytes. The sum is
    // 64-bit so that the limit can be tested before narrowing.
    const uint64_t riffSize = 4 + 8 + fmt.size() + (isFloat ? 12 : 0) + 8 + l.dataBytes + pad;
    // Comparing with the full count catches more than 65535 channels, which the 16-bit field would
    // have wrapped.
    l.fits = riffSize <= 0xFFFFFFFFull && channels > 0 && channels == audio.channelCount();
    putTag(h, "RIFF");
    put32(h, (uint32_t)riffSize);
    putTag(h, "WAVE");
    putTag(h, "fmt ");
    put32(h, (uint32_t)fmt.size());
    h.insert(h.end(), fmt.begin(), fmt.end());
    if (isFloat) {
        putTag(h, "fact");
        put32(h, 4);
        put32(h, (uint32_t)std::min<uint64_t>(audio.frames(), 0xFFFFFFFFu));
    }
    putTag(h, "data");
    put32(h, (uint32_t)l.dataBytes);
    return l;
}

// Interleaves and encodes frames [begin, begin + count) into `out`.
void encodeFrames(const Audio& audio, SampleEncoding e, size_t begin, size_t count, uint8_t* out) {
    // Samples of one frame lie next to each other in channel order. The output must have room for
    // count frames.
    const int bytes = bytesPerSample(e);
    const size_t nch = audio.channelCount();
    for (size_t i = 0; i < count; ++i)
        for (size_t c = 0; c < nch; ++c) {
            encodeSample(out, audio.channels[c][begin + i], e);
            out += bytes;
        }
}

} // namespace

int bytesPerSample(SampleEncoding e) {
    switch (e) {
    case SampleEncoding::Int16: return 2;
    case SampleEncoding::Int24: return 3;
    case SampleEncoding::Int32:
    case SampleEncoding::Float32: return 4;
    }
    return 4;
}

// audio is changed only after every check has passed, so a refused file leaves it as it was. The
// size stored in the RIFF header is not consulted; the bounds come from size alone.
WavReadResult parseWav(const uint8_t* data, size_t size, Audio& audio) {
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return fail(WavReadStatus::NotWav, "not a WAV file (no RIFF/WAVE header)");

    const uint8_t* fmt = nullptr;
    uint32_t fmtSize = 0;
    const uint8_t* samples = nullptr;
    uint64_t sampleBytes = 0;
    size_t pos = 12;
    // Walks the chunks until the data chunk or the end of the image. Because the walk stops at the
    // data, a fmt chunk placed after it is not found.
    while (pos + 8 <= size) {
        const uint8_t* chunk = data + pos;
        const uint64_t chunkSize = le32(chunk + 4);
        const size_t body = pos + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (chunkSize > size - body)
                return fail(WavReadStatus::Malformed, "malformed WAV file: fmt chunk is cut short");
            fmt = data + body;
            fmtSize = (uint32_t)chunkSize;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (chunkSize > size - body)
                return fail(WavReadStatus::Malformed, "malformed WAV file: data chunk runs past the end of the file");
            samples = data + body;
            sampleBytes = chunkSize;
            break;
        }
        // Skips the pad byte after an odd-sized chunk: with the body at 20 and a size of 3, the
        // next chunk starts at 24. The 64-bit sum cannot wrap for a large declared size, and a
        // chunk that runs past the end finishes the walk, leaving the checks below to report what
        // is absent.
        const uint64_t next = (uint64_t)body + chunkSize + (chunkSize & 1);
        if (next > size) break;
        pos = (size_t)next;
    }
    if (fmt == nullptr) return fail(WavReadStatus::Malformed, "malformed WAV file: no fmt chunk before the data");
    if (fmtSize < 16) return fail(WavReadStatus::Malformed, "malformed WAV file: fmt chunk too short");
    if (samples == nullptr) return fail(WavReadStatus::Malformed, "malformed WAV file: no data chunk");

    WavInfo info;
    uint16_t tag = le16(fmt);
    info.channels = le16(fmt + 2);
    info.rate = le32(fmt + 4);
    const uint16_t blockAlign = le16(fmt + 12);
    const uint16_t bits = le16(fmt + 14);
    // Recorded before tag is replaced by the sub-format's tag below.
    info.format.extensible = tag == kTagExtensible;
    info.format.channelMask = 0;
    // The fixed 16 bytes are followed by the extension size at 16, valid bits at 18, the mask at
    // 20 and the GUID at 24, hence the minimum of 40. The valid-bits field is not used; samples
    // are decoded at their full container width.
    if (tag == kTagExtensible) {
        if (fmtSize < 40 || le16(fmt + 16) < 22)
            return fail(WavReadStatus::Malformed, "malformed WAV file: extensible fmt chunk too short");
        info.format.channelMask = le32(fmt + 20);
        const uint8_t* guid = fmt + 24;
        if (std::memcmp(guid + 2, kGuidTail, 14) != 0)
            return fail(WavReadStatus::Unsupported,
                        "unsupported sample format: extensible sub-format is neither PCM nor IEEE float");
        // From here on an extensible file is treated like a plain one, so a single list of
        // accepted encodings serves both.
        tag = le16(guid);
    }
    if (tag == kTagPcm && bits == 16)
        info.format.encoding = SampleEncoding::Int16;
    else if (tag == kTagPcm && bits == 24)
        info.format.encoding = SampleEncoding::Int24;
    else if (tag == kTagPcm && bits == 32)
        info.format.encoding = SampleEncoding::Int32;
    else if (tag == kTagFloat && bits == 32)
        info.format.encoding = SampleEncoding::Float32;
    else
        return fail(WavReadStatus::Unsupported, std::string("unsupported sample format: ") + encodingName(tag, bits) +
                                                    " (16/24/32-bit PCM or 32-bit float expected)");
    if (info.channels == 0) return fail(WavReadStatus::Malformed, "malformed WAV file: zero channels");
    const int bytes = bytesPerSample(info.format.encoding);
    // With the channel count already known to be non-zero, this match also makes blockAlign
    // non-zero for the divisions below. Stereo 24-bit needs 6, so 600 data bytes hold 100 frames.
    if (blockAlign != info.channels * bytes)
        return fail(WavReadStatus::Malformed, "malformed WAV file: block alignment does not match the channel count");
    if (sampleBytes % blockAlign != 0)
        return fail(WavReadStatus::Malformed, "malformed WAV file: data chunk holds a partial sample frame");
    info.frames = sampleBytes / blockAlign;

    audio.rate = info.rate;
    audio.resize(info.channels, (size_t)info.frames);
    const uint8_t* p = samples;
    for (size_t i = 0; i < info.frames; ++i)
        for (size_t c = 0; c < info.channels; ++c) {
            audio.channels[c][i] = decodeSample(p, info.format.encoding);
            p += bytes;
        }
    WavReadResult r;
    r.info = info;
    return r;
}

WavReadResult readWav(const std::string& path, Audio& audio) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return fail(WavReadStatus::IoError, "cannot open '" + path + "': " + std::strerror(errno));
    std::vector<uint8_t> bytes;
    uint8_t block[1 << 16];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + got);
    const bool bad = std::ferror(f) != 0;
    // Saved before fclose, which may change errno.
    const int err = errno;
    std::fclose(f);
    if (bad) return fail(WavReadStatus::IoError, "cannot read '" + path + "': " + std::strerror(err));
    WavReadResult r = parseWav(bytes.data(), bytes.size(), audio);
    // parseWav does not know the path, so it is added here; the two I/O messages above already
    // contain it.
    if (r.status != WavReadStatus::Ok) r.error = path + ": " + r.error;
    return r;
}

std::vector<uint8_t> encodeWav(const Audio& audio, const WavFormat& format) {
    Layout l = makeLayout(audio, format);
    std::vector<uint8_t> out = l.header;
    const size_t start = out.size();
    // The zero fill also supplies the pad byte when the data length is odd, since encodeFrames
    // does not write there.
    out.resize(start + l.dataBytes + (l.dataBytes & 1), 0);
    encodeFrames(audio, format.encoding, 0, audio.frames(), out.data() + start);
    return out;
}

bool writeWav(std::FILE* file, const Audio& audio, const WavFormat& format) {
    Layout l = makeLayout(audio, format);
    // Checked before the first write, so data that does not fit leaves the stream untouched. A
    // later failure can leave a partial file, which the caller has to deal with. The stream is
    // neither flushed nor closed here.
    if (!l.fits) return false;
    if (std::fwrite(l.header.data(), 1, l.header.size(), file) != l.header.size()) return false;
    const size_t frameBytes = audio.channelCount() * (size_t)bytesPerSample(format.encoding);
    // Encoding in pieces keeps the extra memory to 4096 frames, whatever the length of the signal.
    const size_t chunkFrames = 4096;
    std::vector<uint8_t> buffer(chunkFrames * frameBytes);
    for (size_t pos = 0; pos < audio.frames(); pos += chunkFrames) {
        const size_t n = std::min(chunkFrames, audio.frames() - pos);
        encodeFrames(audio, format.encoding, pos, n, buffer.data());
        if (std::fwrite(buffer.data(), 1, n * frameBytes, file) != n * frameBytes) return false;
    }
    if (l.dataBytes & 1) {
        if (std::fputc(0, file) == EOF) return false;
    }
    return true;
}

} // namespace render
