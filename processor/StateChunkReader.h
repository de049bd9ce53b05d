// Reads what the processor needs from a saved-state chunk: the framework's
// ValueTree stream (type name, properties with their typed values, children,
// recursively; counts and sizes as "compressed" ints).
//
// Well-formed chunks read exactly as juce::ValueTree::readFromData reads
// them. Chunks come from hosts and files, though, and the framework's reader
// trusts the counts it finds: a corrupted child count makes it reserve room
// for up to 2^31 children, a property count or an array length makes it loop
// up to 2^31 times, and nesting recurses without limit. This reader never
// does more work than the bytes can pay for: it stops at the end of the data,
// skips values it does not need by their stated size, and reads no deeper
// than maxDepth levels.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace StateChunk
{
constexpr int maxDepth = 64;

// A property value as a number, the way the framework converts one: texts
// read as numbers, true 1, false 0, anything else 0.
struct StoredValue
{
    bool present = false;
    double number = 0.0;
};

// One child of the root: its "id" when that is a text (else empty) and its
// "value". When a property occurs twice the later one counts.
struct StoredChild
{
    juce::String id;
    StoredValue value;
};

struct Contents
{
    bool valid = false; // false when the bytes hold no tree at all
    StoredValue colourMapIndex;
    std::vector<StoredChild> children; // the root's children, in order
};

Contents read (const void* data, size_t size);
} // namespace StateChunk
