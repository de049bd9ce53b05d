#include "processor/StateChunkReader.h"

#include <cstdint>
#include <cstring>

namespace StateChunk
{
namespace
{
// Type markers of the framework's variant stream.
enum Marker
{
    markerInt = 1,
    markerTrue = 2,
    markerFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6
};

// Reads as the framework's memory stream does: a byte past the end reads 0,
// a number whose bytes are cut short reads 0.
class Cursor
{
public:
    Cursor (const void* data, size_t size)
        : at (static_cast<const uint8_t*> (data)), end (static_cast<const uint8_t*> (data) + size)
    {
    }

    size_t remaining() const { return (size_t) (end - at); }

    uint8_t byte() { return at < end ? *at++ : 0; }

    void skip (size_t count) { at += juce::jmin (count, remaining()); }

    // Little-endian, as written; 0 when fewer bytes are left.
    template <typename Number>
    Number number()
    {
        Number value {};

        if (remaining() < sizeof (Number))
        {
            at = end;
            return value;
        }

        uint8_t bytes[sizeof (Number)];
        for (size_t i = 0; i < sizeof (Number); ++i)
            bytes[i] = juce::ByteOrder::isBigEndian() ? at[sizeof (Number) - 1 - i] : at[i];
        std::memcpy (&value, bytes, sizeof (Number));
        at += sizeof (Number);
        return value;
    }

    int compressed()
    {
        const uint8_t sizeByte = byte();
        const int count = sizeByte & 0x7f;

        if (sizeByte == 0 || count > 4)
            return 0;

        if (remaining() < (size_t) count)
        {
            at = end;
            return 0;
        }

        uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= (uint32_t) byte() << (8 * i);

        // Negated as unsigned: -2^31 has no positive int to negate.
        return (sizeByte & 0x80) != 0 ? (int) (0u - value) : (int) value;
    }

    // UTF-8 up to a terminating zero or the end of the data.
    juce::String text() { return textWithin (remaining(), true); }

    juce::String textWithin (size_t limit, bool consumeTerminator)
    {
        const auto* start = at;
        const auto* stop = at + juce::jmin (limit, remaining());
        const auto* zero = start;

        while (zero < stop && *zero != 0)
            ++zero;

        at = consumeTerminator && zero < stop ? zero + 1 : stop;
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (start), (int) (zero - start));
    }

private:
    const uint8_t* at;
    const uint8_t* end;
};

struct Value
{
    StoredValue stored;
    bool isText = false;
    juce::String text;
};

Value readValue (Cursor& cursor)
{
    Value value;
    value.stored.present = true; // even an empty value is a property

    const int size = cursor.compressed();

    if (size <= 0)
        return value;

    const auto marker = cursor.byte();
    const auto payload = (size_t) size - 1;

    switch (marker)
    {
        case markerInt:
            value.stored.number = cursor.number<int32_t>();
            break;
        case markerInt64:
            value.stored.number = (double) cursor.number<int64_t>();
            break;
        case markerTrue:
            value.stored.number = 1.0;
            break;
        case markerFalse:
            break;
        case markerDouble:
            value.stored.number = cursor.number<double>();
            break;
        case markerString:
            value.isText = true;
            value.text = cursor.textWithin (payload, false);
            value.stored.number = value.text.getDoubleValue();
            break;
        default:
            // Arrays, binary data, undefined: no number, skipped by their size.
            cursor.skip (payload);
            break;
    }

    return value;
}

// Reads one node; properties of the root and of its children go to the
// contents, deeper levels are only passed over. False when the node is
// empty (no type name), which ends its parent's list of children.
bool readNode (Cursor& cursor, int depth, Contents& contents)
{
    if (cursor.text().isEmpty())
        return false;

    StoredChild* child = nullptr;

    if (depth == 1)
    {
        contents.children.emplace_back();
        child = &contents.children.back();
    }

    // Once the data is used up every further property reads as nothing, so
    // no count beyond the bytes left can change the result.
    const int numProperties = juce::jmin (cursor.compressed(), (int) juce::jmin (cursor.remaining(), (size_t) 0x7fffffff));

    for (int i = 0; i < numProperties; ++i)
    {
        const auto name = cursor.text();

        // A property without a name carries no value in the stream.
        if (name.isEmpty())
            continue;

        const auto value = readValue (cursor);

        if (depth == 0 && name == "ColourMapIndex")
            contents.colourMapIndex = value.stored;

        if (child != nullptr && name == "id")
            child->id = value.isText ? value.text : juce::String();

        if (child != nullptr && name == "value")
            child->value = value.stored;
    }

    const int numChildren = cursor.compressed();

    // Nesting this deep is no state of ours: the rest is left unread.
    if (numChildren > 0 && depth == maxDepth)
    {
        cursor.skip (cursor.remaining());
        return true;
    }

    // Each child takes at least a byte, and an empty one ends the list.
    for (int i = 0; i < numChildren; ++i)
        if (! readNode (cursor, depth + 1, contents))
            break;

    return true;
}
} // namespace

Contents read (const void* data, size_t size)
{
    Contents contents;

    if (data == nullptr || size == 0)
        return contents;

    Cursor cursor (data, size);
    contents.valid = readNode (cursor, 0, contents);
    return contents;
}
} // namespace StateChunk
