// The saved state: its bytes as an independent decoder reads them, the
// round trip through a load, and loads of partial, broken or hostile chunks.
#include "processor_fixture.h"
#include "state_invariants.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using proctest::load;
using proctest::save;
using proctest::set;
using proctest::allValues;
using proctest::valueOf;

namespace
{
// The stream format of a value tree, read without the framework: type name,
// properties (name, then a variant of a given byte size: a type marker 1 int,
// 4 double or 5 string, then the payload), children; counts and sizes are
// "compressed" ints (a byte count with the sign in its top bit, then the
// bytes, least significant first).
struct Property
{
    std::string name;
    // Says which payload field was filled: 1 fills integer, 4 number and 5 text, while the other
    // two keep their defaults. For another marker no payload is read, so the property passes the
    // size check in node() only if its size is 1, the marker alone.
    int marker = 0;
    int32_t integer = 0;
    double number = 0;
    std::string text;
};

struct Node
{
    std::string type;
    std::vector<Property> properties;
    // Held by value, so a decoded tree owns everything in it and outlives the bytes it came from.
    // std::vector accepts the still incomplete Node as its element type since C++17.
    std::vector<Node> children;
};

// Reads forward through a block it does not own. Errors are sticky: once ok turns false nothing
// sets it back, so a caller may read on and check once at the end.
struct Decoder
{
    const uint8_t* at;
    const uint8_t* end;
    bool ok = true;

    // Past the end it returns 0 and clears ok instead of reading on. That 0 also serves as an end
    // mark for text() and as a count of nothing for compressed(), so the loops above it run out.
    uint8_t byte() { return at < end ? *at++ : (ok = false, 0); }
    // The terminating zero is consumed but not stored. The test of ok ends the loop when the bytes
    // run out before a terminator.
    std::string text() { std::string s; for (uint8_t c = byte(); ok && c != 0; c = byte()) s += (char) c; return s; }
    // For example, 0x01 0x33 gives one byte of value, 51, and 0x81 0x01 gives -1. A lone 0x00 is
    // zero with no bytes after it.
    int compressed() { const int n = byte(), bytes = n & 0x7f; uint32_t v = 0; for (int i = 0; i < bytes; ++i) v |= (uint32_t) byte() << (8 * i); return (n & 0x80) ? -(int) v : (int) v; }
    // Fills the object byte by byte in stream order, so the number comes out right only on a
    // little-endian machine, where the least significant byte also comes first in memory.
    void copy (void* out, size_t size) { for (size_t i = 0; i < size; ++i) static_cast<uint8_t*> (out)[i] = byte(); }

    // Reads in the order of the format: type, properties, then children by recursion. A negative
    // count runs its loop zero times, and a false ok stops both loops.
    Node node()
    {
        Node n;
        n.type = text();
        for (int i = 0, count = compressed(); ok && i < count; ++i)
        {
            Property p;
            p.name = text();
            const int size = compressed();
            // The size includes the marker byte, so the end is worked out before the marker is
            // read. An int has size 5, a double 9, and the text "InputTrim" 11: marker, nine
            // letters and terminator.
            const auto* next = at + size;
            p.marker = byte();
            if (p.marker == 1) copy (&p.integer, 4);
            if (p.marker == 4) copy (&p.number, 8);
            if (p.marker == 5) p.text = text();
            // The payload must end exactly where its size said. Without this check a wrong size
            // field would go unnoticed, since the reads above do not use it.
            ok = ok && at == next;
            n.properties.push_back (p);
        }
        for (int i = 0, count = compressed(); ok && i < count; ++i)
            n.children.push_back (node());
        return n;
    }
};

// Success needs more than a readable root: the decoder must also have used up the block, so a
// single stray byte after the tree makes ok false. The returned Node holds copies, which is why
// callers can pass a temporary block.
Node decode (const juce::MemoryBlock& block, bool& ok)
{
    Decoder decoder { static_cast<const uint8_t*> (block.getData()), static_cast<const uint8_t*> (block.getData()) + block.getSize() };
    auto root = decoder.node();
    ok = decoder.ok && decoder.at == decoder.end;
    return root;
}

// A processor with the input trim as its only parameter.
class TrimOnlyProcessor : public BaseAudioProcessor
{
public:
    // Called from this class's own constructor because a virtual call made during a base
    // constructor would not reach the createParameters override below.
    TrimOnlyProcessor() { initialise(); }
    void createParameters() override { addTrimParam (ParamIds::inputTrim); }
};

// Records where the colour map reaches the views.
class ViewRecordingProcessor : public TovProcessor
{
public:
    // Replaces the base version without calling it and notes three things: how often, on which
    // thread and with which index. The fields are atomic because a test's host thread may read
    // them while the message thread writes.
    void applyColourMapToViews() override
    {
        ++deliveries;
        onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        delivered = colourMapIndex.load();
    }

    std::atomic<int> deliveries { 0 };
    std::atomic<bool> onMessageThread { false };
    // Starts at -1, which is no valid map index, so a missing delivery cannot pass for a delivery
    // of map 0.
    std::atomic<int> delivered { -1 };
};

// Serialises a hand-made tree with the framework's own writer, which lets a test put into a chunk
// what a processor's save would not.
juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream stream (block, false);
    tree.writeToStream (stream);
    // The stream can keep its target block larger than what was written until it is flushed. Its
    // destructor runs only after the return value has been formed, so the block has to be trimmed
    // here.
    stream.flush();
    return block;
}

// The value keeps the type of its var in the stream, so callers can store text, a bool, an integer
// or binary data where a save writes a double.
juce::ValueTree parameterChild (const juce::String& id, const juce::var& value)
{
    juce::ValueTree child ("PARAM");
    child.setProperty ("id", id, nullptr);
    child.setProperty ("value", value, nullptr);
    return child;
}

void expectSaneState (BaseAudioProcessor& processor)
{
    // Comparing with an empty text, rather than testing a bool, makes a failure print the
    // violations themselves.
    EXPECT_EQ (proctest::saneStateViolations (processor), "");
}

// Callers run applyPendingChangesNow() first, since a load restores the parameters but the
// engine's set-up is only checked once pending changes are applied. The reference is a new
// processor for each call, so nothing carries over between comparisons.
void expectEngineMatchesParameters (BaseAudioProcessor& processor)
{
    TovProcessor reference;
    EXPECT_EQ (proctest::engineMismatches (processor, reference), "");
}
} // namespace

TEST (State, SavedBytesAsAnIndependentDecoderReadsThem)
{
    TovProcessor processor;
    bool ok = false;
    const auto root = decode (save (processor), ok);
    // Stops here on a decoding failure, as the fields of a half-read tree would only produce
    // misleading follow-up errors.
    ASSERT_TRUE (ok);

    EXPECT_EQ (root.type, "PelloranParams");
    ASSERT_EQ (root.properties.size(), 1u);
    EXPECT_EQ (root.properties[0].name, "ColourMapIndex");
    EXPECT_EQ (root.properties[0].marker, 1);
    EXPECT_EQ (root.properties[0].integer, 0);

    // Fatal on a mismatch, because the loop pairs child i with the processor's parameter i. Adding
    // or removing a parameter means changing this number, also in the partial chunk test.
    ASSERT_EQ (root.children.size(), 51u);
    for (size_t i = 0; i < root.children.size(); ++i)
    {
        const auto& child = root.children[i];
        const auto* parameter = processor.parametersInHostOrder[i];
        EXPECT_EQ (child.type, "PARAM");
        ASSERT_EQ (child.properties.size(), 2u);
        EXPECT_EQ (child.properties[0].name, "id");
        EXPECT_EQ (child.properties[0].marker, 5);
        EXPECT_EQ (child.properties[0].text, parameter->paramID.toStdString());
        EXPECT_EQ (child.properties[1].name, "value");
        EXPECT_EQ (child.properties[1].marker, 4);
        // An exact comparison is right here: a float widens to a double without rounding, so the
        // stored number must equal the default bit for bit in value.
        EXPECT_EQ (child.properties[1].number, (double) BaseAudioProcessor::defaultPlainValue (*parameter)) << parameter->paramID;
        EXPECT_TRUE (child.children.empty());
    }
}

// Pins the format from both sides: a save must produce exactly these bytes, and a load of them
// must give the expected values. A change that altered writer and reader alike would pass a round
// trip but fail here.
TEST (State, GoldenOneParameterChunk)
{
    // One property and one child are each counted as 0x01 0x01, while the child's own lack of
    // children is the single 0x00 at the end.
    const uint8_t golden[] = {
        'P', 'e', 'l', 'l', 'o', 'r', 'a', 'n', 'P', 'a', 'r', 'a', 'm', 's', 0,  0x01, 0x01,
        'C', 'o', 'l', 'o', 'u', 'r', 'M', 'a', 'p', 'I', 'n', 'd', 'e', 'x', 0,  0x01, 0x05, 0x01, 0x03, 0x00, 0x00, 0x00,
        0x01, 0x01, 'P', 'A', 'R', 'A', 'M', 0, 0x01, 0x02,
        'i', 'd', 0, 0x01, 0x0b, 0x05, 'I', 'n', 'p', 'u', 't', 'T', 'r', 'i', 'm', 0,
        'v', 'a', 'l', 'u', 'e', 0, 0x01, 0x09, 0x04, 0, 0, 0, 0, 0, 0, 0xe8, 0x3f,
        0x00,
    };
    // Guards the table against a slip in editing; its rows add up as 17 + 22 + 10 + 16 + 17 + 1 =
    // 83.
    ASSERT_EQ (sizeof golden, 83u);

    TrimOnlyProcessor trimOnly;
    // Only the colour map is moved. The trim stays at its default, which is the 0.75 expected
    // after the load below.
    trimOnly.colourMapIndex = 3;
    const auto saved = save (trimOnly);
    EXPECT_EQ (saved, juce::MemoryBlock (golden, sizeof golden));

    // Loaded into the full processor: the trim and the colour map take the
    // chunk's values, the parameters it does not name their defaults.
    TovProcessor processor;
    // Both values are moved off their defaults first, so that what is found after the load cannot
    // be left over: the trim has to go from 0.5 to 0.75 and the rotation from 0.25 to 1.
    set (processor, ParamIds::inputTrim, 0.5f);
    set (processor, ParamIds::globalRotation, 0.25f);
    processor.setStateInformation (golden, (int) sizeof golden);
    processor.applyPendingChangesNow();

    EXPECT_EQ (valueOf (processor, ParamIds::inputTrim), 0.75f);
    // Parameter and engine use different scales: a trim of 0.75 is a target of 1, and a rotation
    // of 1 is 0 in the engine. Checking both sides shows that the value was converted and not
    // merely stored.
    EXPECT_EQ (processor.trimTarget.load(), 1.0f);
    EXPECT_EQ (valueOf (processor, ParamIds::globalRotation), 1.0f);
    EXPECT_EQ (processor.engineConfig.global_rotation, 0.0f);
    EXPECT_EQ (processor.colourMapIndex.load(), 3);
    expectEngineMatchesParameters (processor);
}

TEST (State, TwoSavesAreIdenticalAndOnlyTheCopyCarriesTheColourMap)
{
    TovProcessor processor;
    set (processor, ParamIds::ls_rs_Width, 0.8f);
    processor.colourMapIndex = 6;

    EXPECT_EQ (save (processor), save (processor));
    // Comes after two saves on purpose: had saving written the index into the live tree, the
    // property would still be there.
    EXPECT_FALSE (processor.valueTreeState.state.hasProperty ("ColourMapIndex"));
}

TEST (State, RoundTripRestoresEveryParameterAndTheEngine)
{
    TovProcessor processor;
    set (processor, ParamIds::inputFormat, 1.0f);
    set (processor, ParamIds::outputFormat, 9.0f);
    set (processor, ParamIds::ls_rs_Width, 0.8f);
    set (processor, ParamIds::inputTrim, 0.6f);
    set (processor, ParamIds::rls_rrs_Mute, 1.0f);
    set (processor, ParamIds::globalRotation, 0.3f);
    processor.colourMapIndex = 5;

    const auto saved = save (processor);
    // Taken before the edits below, as the reference for what the load must bring back.
    const auto values = allValues (processor);

    // Edits through the undo manager, as the editor makes them.
    for (const auto* id : { &ParamIds::outputFormat, &ParamIds::rls_rrs_Mute, &ParamIds::globalRotation })
        processor.valueTreeState.getParameterAsValue (*id).setValue (0.0f);
    processor.applyPendingChangesNow();
    processor.colourMapIndex = 2;
    // These two assertions make the later checks meaningful: there is an undo step for the load to
    // clear, and the engine has really left 7.1.4 before it is expected to return there.
    ASSERT_TRUE (processor.undoManager.canUndo());
    ASSERT_NE (processor.engineSetup.outformat, BaseAudioProcessor::Out7_1_4);

    load (processor, saved);
    // A step that survived the load would let an undo bring back values from the state that was
    // replaced.
    EXPECT_FALSE (processor.undoManager.canUndo());
    // Checked before pending changes are applied: the parameters and the colour map are restored
    // by the load itself, whereas the engine checks wait for applyPendingChangesNow() below.
    EXPECT_EQ (allValues (processor), values);
    EXPECT_EQ (processor.colourMapIndex.load(), 5);

    processor.applyPendingChangesNow();
    EXPECT_EQ (processor.engineSetup.outformat, BaseAudioProcessor::Out7_1_4);
    // Channels 6 and 7 are the pair that rls_rrs_Mute, set to 1 before the save, switches off.
    EXPECT_EQ (processor.channelEnabled[6].load(), 0);
    EXPECT_EQ (processor.channelEnabled[7].load(), 0);
    EXPECT_EQ (save (processor), saved);
    expectEngineMatchesParameters (processor);
}

// A chunk with a few parameters only: those it names take its values, a
// child without a value and every parameter it does not name take their
// defaults (never 0), and the engine ends equal to what the parameters say.
TEST (State, PartialChunkLeavesTheEngineEqualToTheParameters)
{
    TovProcessor processor;
    // Each of these four is moved off its default and then not given a value by the chunk, so a
    // load that only overwrote what it found would leave them standing.
    set (processor, ParamIds::centre_Polar, 0.2f);
    set (processor, ParamIds::centre_Mute, 1.0f);
    set (processor, ParamIds::ls_rs_Tilt, 0.9f);
    set (processor, ParamIds::globalRotation, 0.25f);

    // Of another type, and accepted all the same.
    juce::ValueTree tree ("SomeOtherState");
    // An unknown property and a child of another type have to be passed over. Neither may turn up
    // in the next save, which the counts at the end check.
    tree.setProperty ("Version", 7, nullptr);
    tree.appendChild (juce::ValueTree ("Unrelated"), nullptr);
    tree.appendChild (parameterChild (ParamIds::outputFormat, 4.0), nullptr);
    tree.appendChild (parameterChild (ParamIds::leftRight_Width, 0.25), nullptr);
    tree.appendChild (parameterChild (ParamIds::lfe_Mute, 1.0), nullptr);
    // Names its parameter but has no value. Reading the missing value as a number would give 0, so
    // the 0.5 expected below, instead of 0 or the earlier 0.9, tells the default apart from both.
    juce::ValueTree noValue ("PARAM");
    noValue.setProperty ("id", ParamIds::ls_rs_Tilt, nullptr);
    tree.appendChild (noValue, nullptr);

    load (processor, bytesOf (tree));
    processor.applyPendingChangesNow();

    EXPECT_EQ (valueOf (processor, ParamIds::outputFormat), 4.0f);
    EXPECT_EQ (processor.engineSetup.outformat, BaseAudioProcessor::Out5_1);
    EXPECT_EQ (valueOf (processor, ParamIds::leftRight_Width), 0.25f);
    EXPECT_EQ (valueOf (processor, ParamIds::ls_rs_Tilt), 0.5f);
    EXPECT_EQ (valueOf (processor, ParamIds::centre_Polar), 0.75f);
    EXPECT_EQ (valueOf (processor, ParamIds::globalRotation), 1.0f);
    EXPECT_EQ (processor.channelEnabled[2].load(), 1); // the centre: unmuted by default
    EXPECT_EQ (processor.channelEnabled[3].load(), 0); // the LFE: muted by the chunk
    // The chunk has no ColourMapIndex, and a missing index reads as 0.
    EXPECT_EQ (processor.colourMapIndex.load(), 0);
    expectEngineMatchesParameters (processor);

    // The next save is a whole state of this processor again.
    bool ok = false;
    const auto root = decode (save (processor), ok);
    ASSERT_TRUE (ok);
    // The root type is again the processor's own and not the loaded tree's SomeOtherState.
    EXPECT_EQ (root.type, "PelloranParams");
    EXPECT_EQ (root.properties.size(), 1u);
    ASSERT_EQ (root.children.size(), 51u);
    for (size_t i = 0; i < root.children.size(); ++i)
    {
        EXPECT_EQ (root.children[i].properties.size(), 2u);
        EXPECT_EQ (root.children[i].properties[0].text, processor.parametersInHostOrder[i]->paramID.toStdString());
    }
}

TEST (State, ChunksWithoutATreeChangeNothing)
{
    TovProcessor processor;
    // Width and colour map are moved off their starting values, so a rejected chunk that still
    // reset something would show in the comparison with the earlier save.
    set (processor, ParamIds::rls_rrs_Width, 0.9f);
    processor.colourMapIndex = 4;
    const auto before = save (processor);

    // The first byte ends the type name at once, and a tree without a type name is no tree.
    const char nothing[] = { 0, 1, 2, 3 };
    processor.setStateInformation (nothing, sizeof nothing);
    // The pointer is good but the length is zero; the next call is the reverse, a length of 12
    // with no bytes behind it. Both must return without reading.
    processor.setStateInformation (nothing, 0);
    processor.setStateInformation (nullptr, 12);
    processor.applyPendingChangesNow();

    EXPECT_EQ (save (processor), before);
    EXPECT_EQ (processor.colourMapIndex.load(), 4);
}

TEST (State, ValuesOutOfReachAreBroughtBack)
{
    TovProcessor processor;
    const double nan = std::numeric_limits<double>::quiet_NaN();

    juce::ValueTree tree ("PelloranParams");
    // Two kinds of bad number are treated differently. NaN and infinity say nothing usable and
    // give the default, while finite numbers go to the nearest end of the range: 11 becomes 9 and
    // -5 becomes 0.
    tree.appendChild (parameterChild (ParamIds::globalRotation, nan), nullptr);
    tree.appendChild (parameterChild (ParamIds::outputFormat, 11.0), nullptr);
    tree.appendChild (parameterChild (ParamIds::inputTrim, -5.0), nullptr);
    tree.appendChild (parameterChild (ParamIds::leftRight_Width, std::numeric_limits<double>::infinity()), nullptr);
    // Text that does not start with a number reads as 0, which lies within the width's range and
    // is therefore taken as it is.
    tree.appendChild (parameterChild (ParamIds::ls_rs_Width, "wide"), nullptr);
    // Finite as a double but far beyond the largest float, about 3.4e38. It must still end at the
    // upper limit of 10 and not be mistaken for infinity, which would give the default.
    tree.appendChild (parameterChild (ParamIds::centre_Level, 1.0e300), nullptr);
    tree.setProperty ("ColourMapIndex", 99, nullptr);

    load (processor, bytesOf (tree));
    processor.applyPendingChangesNow();
    expectSaneState (processor);

    EXPECT_EQ (valueOf (processor, ParamIds::globalRotation), 1.0f); // the default
    EXPECT_EQ (processor.engineConfig.global_rotation, 0.0f);
    EXPECT_EQ (valueOf (processor, ParamIds::outputFormat), 9.0f);
    EXPECT_EQ (processor.engineSetup.outformat, BaseAudioProcessor::Out7_1_4);
    EXPECT_EQ (valueOf (processor, ParamIds::inputTrim), 0.0f);
    EXPECT_EQ (valueOf (processor, ParamIds::leftRight_Width), 0.5f); // the default
    EXPECT_EQ (valueOf (processor, ParamIds::ls_rs_Width), 0.0f);
    EXPECT_EQ (valueOf (processor, ParamIds::centre_Level), 10.0f);
    EXPECT_EQ (processor.colourMapIndex.load(), 13);

    // The tree says what the parameters hold.
    for (auto* parameter : processor.parametersInHostOrder)
        EXPECT_EQ ((double) processor.valueTreeState.getParameterAsValue (parameter->paramID).getValue(),
                   (double) valueOf (processor, parameter->paramID))
            << parameter->paramID;
}

// The framework takes doubles closer together than its epsilon for one
// value and never overwrites one with the other, so a stored value that near
// zero stayed in the tree while its parameter snapped to 0: the save then
// said something the parameter did not hold.
TEST (State, ValuesTooCloseToZeroForTheTreeLoadAsZero)
{
    struct Row
    {
        const juce::String* id;
        double stored;
    };

    // The stored values differ from zero by less than double's epsilon, about 2.22e-16, with
    // 2.0e-16 just inside it. The negative zero is a case of its own: it compares equal to 0 and
    // differs only in its sign bit.
    const Row rows[] = {
        { &ParamIds::rlu_rru_BeamWidth, 6.2038545941477076e-25 },
        { &ParamIds::leftRight_Level, -1.0e-30 },
        { &ParamIds::centre_Polar, 1.0e-17 },
        { &ParamIds::ls_rs_Width, 2.0e-16 },
        { &ParamIds::globalRotation, -0.0 },
    };

    juce::ValueTree tree ("PelloranParams");
    for (const auto& row : rows)
        tree.appendChild (parameterChild (*row.id, row.stored), nullptr);

    TovProcessor processor;
    load (processor, bytesOf (tree));
    processor.applyPendingChangesNow();

    bool ok = false;
    // Looks at the saved bytes and not only at the parameters, because the two could disagree: a
    // tiny number left in the tree would be written out while the parameter already read 0.
    const auto root = decode (save (processor), ok);
    ASSERT_TRUE (ok);

    for (const auto& row : rows)
    {
        EXPECT_EQ (valueOf (processor, *row.id), 0.0f) << *row.id;

        for (const auto& child : root.children)
            if (child.properties.size() == 2 && child.properties[0].text == row.id->toStdString())
            {
                const double saved = child.properties[1].number;
                EXPECT_EQ (saved, 0.0) << *row.id;
                // Needed besides the comparison above, which -0.0 would pass.
                EXPECT_FALSE (std::signbit (saved)) << *row.id;
            }
    }
}

TEST (State, ColourMapIndexIsClampedIntoTheFourteenMaps)
{
    struct Row
    {
        juce::var stored;
        int index;
    };

    // A void entry stands for a chunk without the property. Fractions are cut off, so 7.9 gives 7;
    // text is read as a number; 1.0e12, which does not fit an int, ends at the last map, 13,
    // instead of wrapping; NaN gives 0.
    const Row rows[] = {
        { juce::var(), 0 },  { 20, 13 },   { -3, 0 },  { 7.9, 7 }, { std::numeric_limits<double>::quiet_NaN(), 0 },
        { "5", 5 },          { 13, 13 },   { 1.0e12, 13 },
    };

    for (const auto& row : rows)
    {
        TovProcessor processor;
        // The index 9 is not the expected result of any row, so an index the load did not touch
        // fails in each of them.
        processor.colourMapIndex = 9;
        juce::ValueTree tree ("PelloranParams");
        if (! row.stored.isVoid())
            tree.setProperty ("ColourMapIndex", row.stored, nullptr);
        // No applyPendingChangesNow() follows: the index has to be in place when the load returns.
        load (processor, bytesOf (tree));
        EXPECT_EQ (processor.colourMapIndex.load(), row.index) << row.stored.toString();
    }
}

// A host thread's load reaches the views on the message thread.
TEST (State, ColourMapReachesTheViewsOnTheMessageThread)
{
    ViewRecordingProcessor processor;
    TovProcessor source;
    source.colourMapIndex = 8;
    const auto chunk = save (source);

    std::thread host ([&] { load (processor, chunk); });
    // The message thread is blocked in this join and pumps nothing, so the load must be able to
    // return without waiting for it for good. The delivery is still outstanding and arrives in the
    // loop below.
    host.join();

    // Stops at the first delivery and gives up after 50 rounds, so a delivery that does not come
    // fails the test instead of hanging it.
    for (int i = 0; i < 50 && processor.deliveries.load() == 0; ++i)
        proctest::pumpMessages (10);

    EXPECT_EQ (processor.deliveries.load(), 1);
    EXPECT_TRUE (processor.onMessageThread.load());
    EXPECT_EQ (processor.delivered.load(), 8);

    // Destroyed before the delivery runs: nothing reaches a dead processor.
    {
        auto doomed = std::make_unique<ViewRecordingProcessor>();
        std::thread other ([&] { load (*doomed, chunk); });
        other.join();
        // Destroyed before messages are pumped again, while a delivery may still be queued for it.
        doomed.reset();
    }
    // Gives a queued delivery its chance to run. There is nothing to compare afterwards: a
    // callback that still used the destroyed processor would show up as a crash or in a memory
    // checker.
    proctest::pumpMessages (30);
}

// A host thread's save and load while the message loop runs: the tree work
// happens on the message thread, and each call is complete when it returns
// (values restored, colour map delivered, the same bytes as the source's).
TEST (State, HostThreadCallsAreCompleteWhenTheyReturn)
{
    ViewRecordingProcessor processor;
    TovProcessor source;
    set (source, ParamIds::outputFormat, 8.0f);
    set (source, ParamIds::flu_fru_Width, 0.7f);
    set (source, ParamIds::inputTrim, 0.4f);
    source.colourMapIndex = 11;
    const auto chunk = save (source);
    const auto values = allValues (source);

    // Set last by the host thread and polled by this one. The other results are plain variables,
    // which is sound because they are read only after the join.
    std::atomic<bool> returned { false };
    std::vector<float> valuesOnReturn;
    int deliveriesOnReturn = 0;
    juce::MemoryBlock savedOnReturn;

    std::thread host ([&] {
        load (processor, chunk);
        // Taken on the host thread straight after the load, so that work finished only later
        // cannot hide an incomplete return.
        valuesOnReturn = allValues (processor);
        deliveriesOnReturn = processor.deliveries.load();
        savedOnReturn = save (processor);
        returned = true;
    });

    // The loop has to run before the join: joining first would block the message thread that the
    // load and the save hand their tree work to.
    while (! returned.load())
        proctest::pumpMessages (5);
    host.join();

    EXPECT_EQ (valuesOnReturn, values);
    // Exactly 1, seen from the host thread: the delivery took place before the load returned, and
    // it was not repeated.
    EXPECT_EQ (deliveriesOnReturn, 1);
    EXPECT_TRUE (processor.onMessageThread.load());
    EXPECT_EQ (processor.delivered.load(), 11);
    EXPECT_EQ (savedOnReturn, chunk);

    processor.applyPendingChangesNow();
    EXPECT_EQ (processor.engineSetup.outformat, BaseAudioProcessor::Out5_1_4);
    expectEngineMatchesParameters (processor);
}

TEST (State, UnderAaxTheTrackDecidesTheOutputFormat)
{
    TovProcessor stereoSession;
    const auto chunk = save (stereoSession);

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
    TovProcessor processor;
    // The wrapper type is a setting outside the processor, so it is put back at once; otherwise
    // processors built later on this thread would also take themselves for AAX.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_TRUE (proctest::applyLayout (processor, juce::AudioChannelSet::discreteChannels (4), juce::AudioChannelSet::create5point1()));

    load (processor, chunk);
    processor.applyPendingChangesNow();
    // The 5.1 output layout applied above wins over the format stored in the chunk. Format 4 is
    // the value that stands for Out5_1.
    EXPECT_EQ (valueOf (processor, ParamIds::outputFormat), 4.0f);
    EXPECT_EQ (processor.engineSetup.outformat, BaseAudioProcessor::Out5_1);
}

// Truncated and scrambled chunks leave every value usable, and a load of
// what such a load saves changes nothing more.
TEST (State, BrokenChunksLeaveASaneAndStableState)
{
    TovProcessor source;
    set (source, ParamIds::outputFormat, 8.0f);
    set (source, ParamIds::flu_fru_Tilt, 0.9f);
    set (source, ParamIds::centre_Mute, 2.0f);
    source.colourMapIndex = 11;
    const auto good = save (source);

    std::vector<juce::MemoryBlock> chunks;
    // Cuts at 1, 38, 75 and so on, always short of the full length. A step of 37 moves the cut
    // through names, sizes and payloads alike.
    for (size_t length = 1; length < good.getSize(); length += 37)
        chunks.emplace_back (good.getData(), length);

    // The fixed seed makes the same scrambled chunks on each run, so a failure can be repeated.
    juce::Random random (17);
    for (int i = 0; i < 12; ++i)
    {
        auto scrambled = good;
        // Overwrites up to eight bytes, fewer if a position comes up twice. The length stays the
        // same, so these chunks break the content and not the end.
        for (int k = 0; k < 8; ++k)
            static_cast<uint8_t*> (scrambled.getData())[random.nextInt ((int) scrambled.getSize())] = (uint8_t) random.nextInt (256);
        chunks.push_back (scrambled);
    }

    // One processor takes all the chunks in turn, so each load starts from whatever the broken one
    // before it left behind.
    TovProcessor processor;
    for (const auto& chunk : chunks)
    {
        SCOPED_TRACE ("chunk of " + juce::String ((int) chunk.getSize()) + " bytes");
        load (processor, chunk);
        processor.applyPendingChangesNow();
        expectSaneState (processor);

        // What is saved after a broken load must be a fixed point: loading it and saving again has
        // to give the same bytes.
        const auto once = save (processor);
        load (processor, once);
        processor.applyPendingChangesNow();
        EXPECT_EQ (save (processor), once);
    }
}

// Well-formed chunks read as the framework reads them.
TEST (StateChunkReader, ReadsWhatTheFrameworkReads)
{
    TovProcessor source;
    set (source, ParamIds::ls_rs_Width, 0.8f);
    source.colourMapIndex = 12;

    juce::ValueTree crafted ("Elsewhere");
    crafted.setProperty ("ColourMapIndex", "7", nullptr);
    // An array has no use in the state, but the reader must step over it by its size to find what
    // follows.
    crafted.setProperty ("Other", juce::Array<juce::var> { 1, "two", 3.0 }, nullptr);
    // The inner PARAM sits one level down. It must be skipped without being listed, or the number
    // of children would differ from the framework's count of direct children.
    auto nested = parameterChild (ParamIds::globalRotation, 0.25);
    nested.appendChild (parameterChild (ParamIds::globalElevation, 0.5), nullptr);
    crafted.appendChild (nested, nullptr);
    // From here on come values that are not doubles: a bool, a 64-bit integer, text with a number
    // in front, and binary data. The expected number is whatever the framework's own conversion
    // gives.
    crafted.appendChild (parameterChild (ParamIds::inputTrim, true), nullptr);
    crafted.appendChild (parameterChild (ParamIds::centre_Level, (juce::int64) -4), nullptr);
    crafted.appendChild (parameterChild (ParamIds::lfe_Level, "3.5 dB"), nullptr);
    crafted.appendChild (parameterChild (ParamIds::ls_rs_Level, juce::MemoryBlock (5, true)), nullptr);
    juce::ValueTree numericId ("PARAM");
    // An id that is a number and not text: the framework could turn it into "42", but the reader
    // is expected to report an empty id.
    numericId.setProperty ("id", 42, nullptr);
    numericId.setProperty ("value", 1.0, nullptr);
    crafted.appendChild (numericId, nullptr);
    juce::ValueTree noValue ("PARAM");
    noValue.setProperty ("id", ParamIds::rls_rrs_Level, nullptr);
    crafted.appendChild (noValue, nullptr);

    for (const auto& chunk : { save (source), bytesOf (crafted) })
    {
        // The framework's parse of the same bytes is the reference, so the expected values need
        // not be written out by hand.
        const auto tree = juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
        const auto contents = StateChunk::read (chunk.getData(), chunk.getSize());

        ASSERT_TRUE (contents.valid);
        EXPECT_EQ (contents.colourMapIndex.present, tree.hasProperty ("ColourMapIndex"));
        // If the property is absent the framework's empty var converts to 0, so the reader's
        // number must be 0 as well. The same holds for the child without a value further down.
        EXPECT_EQ (contents.colourMapIndex.number, (double) tree.getProperty ("ColourMapIndex"));
        ASSERT_EQ ((int) contents.children.size(), tree.getNumChildren());

        for (int i = 0; i < tree.getNumChildren(); ++i)
        {
            const auto child = tree.getChild (i);
            const auto& read = contents.children[(size_t) i];
            const auto id = child.getProperty ("id");
            EXPECT_EQ (read.id, id.isString() ? id.toString() : juce::String()) << i;
            EXPECT_EQ (read.value.present, child.hasProperty ("value")) << i;
            EXPECT_EQ (read.value.number, (double) child.getProperty ("value")) << i;
        }
    }
}

// Counts that the bytes cannot hold, nesting without end: read within the
// bytes, in no time and without reserving memory for what is not there.
TEST (StateChunkReader, HostileCountsAndNestingStayWithinTheBytes)
{
    std::vector<juce::MemoryBlock> chunks;

    auto chunk = [] (std::initializer_list<int> bytes) {
        juce::MemoryBlock block;
        // Appends the first byte of the int, which is its low byte on a little-endian machine.
        for (int b : bytes)
            block.append (&b, 1);
        return block;
    };

    // 2^31 - 1 properties; 2^31 - 1 children; a value of 2^31 - 1 bytes;
    // an array of 2^31 - 1 values; a binary value claiming 2 GB.
    chunks.push_back (chunk ({ 'A', 0, 0x04, 0xff, 0xff, 0xff, 0x7f }));
    // The bytes after the count form one complete child: type B, no properties, no children. The
    // rest of the claimed children do not exist.
    chunks.push_back (chunk ({ 'A', 0, 0x00, 0x04, 0xff, 0xff, 0xff, 0x7f, 'B', 0, 0, 0 }));
    chunks.push_back (chunk ({ 'A', 0, 0x01, 0x01, 'x', 0, 0x04, 0xff, 0xff, 0xff, 0x7f, 0x05, 'y' }));
    // The value's size of 6 is honest, covering the marker and the five bytes of the count. Only
    // the array inside it claims more than that size can hold.
    chunks.push_back (chunk ({ 'A', 0, 0x01, 0x01, 'x', 0, 0x01, 0x06, 0x07, 0x04, 0xff, 0xff, 0xff, 0x7f }));
    chunks.push_back (chunk ({ 'A', 0, 0x01, 0x01, 'x', 0, 0x04, 0xff, 0xff, 0xff, 0x7f, 0x08 }));
    // Counts of -2^31 (no int negates it) and -1, for properties, children
    // and a value's size.
    chunks.push_back (chunk ({ 'A', 0, 0x84, 0x00, 0x00, 0x00, 0x80, 0x01, 0x01, 'B', 0, 0, 0 }));
    chunks.push_back (chunk ({ 'A', 0, 0x00, 0x84, 0x00, 0x00, 0x00, 0x80, 'B', 0, 0, 0 }));
    chunks.push_back (chunk ({ 'A', 0, 0x01, 0x01, 'x', 0, 0x84, 0x00, 0x00, 0x00, 0x80, 0x05, 'y' }));
    // 0x81 0x01 is -1, once as the number of properties and once as the number of children.
    chunks.push_back (chunk ({ 'A', 0, 0x81, 0x01, 0x81, 0x01 }));

    // 100000 levels of nesting.
    juce::MemoryBlock deep;
    // Each level takes five bytes: the name N with its terminator, no properties, and a count of
    // one child. The length is passed because the text contains zeros. A reader that called itself
    // for each level would need 100000 stack frames.
    for (int level = 0; level < 100000; ++level)
        deep.append ("N\0\0\x01\x01", 5);
    chunks.push_back (deep);

    TovProcessor processor;
    for (const auto& hostile : chunks)
    {
        const auto contents = StateChunk::read (hostile.getData(), hostile.getSize());
        // The chunk counts as valid although its numbers are wrong: the root is readable, and what
        // follows is read as far as the bytes go.
        EXPECT_TRUE (contents.valid);
        EXPECT_LE (contents.children.size(), hostile.getSize());

        // Opened after the direct read, so only the load is counted. The limit equals the number
        // of levels in the deep chunk, so even one allocation per level would exceed it.
        testsupport::AllocationScope scope;
        load (processor, hostile);
        EXPECT_LT (scope.counts().operatorNews + scope.counts().mallocs, 100000);
        processor.applyPendingChangesNow();
        expectSaneState (processor);
    }
}

// The fuzz target's seed corpus under tests/fuzz/seeds: saves of this
// processor and cuts of them, which must not fall behind what it saves.
// PELLORAN_WRITE_FUZZ_SEEDS=1 in the environment writes them afresh.
TEST (State, FuzzSeedsAreCurrentSaves)
{
    // Each entry is a file name in the seed folder with the exact bytes that file must hold.
    std::vector<std::pair<juce::String, juce::MemoryBlock>> seeds;

    TovProcessor fresh;
    const auto defaultSave = save (fresh);
    seeds.emplace_back ("default-save", defaultSave);

    TrimOnlyProcessor trimOnly;
    // The same set-up as in the golden chunk test, so this seed has the same 83 bytes.
    trimOnly.colourMapIndex = 3;
    seeds.emplace_back ("trim-only", save (trimOnly));

    seeds.emplace_back ("empty", juce::MemoryBlock());

    // Cut inside the root's name, after it, inside the colour map, after
    // the first child, halfway and one byte short.
    for (size_t length : { (size_t) 7, (size_t) 15, (size_t) 30, (size_t) 77, defaultSave.getSize() / 2, defaultSave.getSize() - 1 })
        seeds.emplace_back ("default-save-cut-" + juce::String ((int) length), juce::MemoryBlock (defaultSave.getData(), length));

    TovProcessor session;
    set (session, ParamIds::inputFormat, 1.0f);
    set (session, ParamIds::outputFormat, 9.0f);
    set (session, ParamIds::rls_rrs_Mute, 1.0f);
    set (session, ParamIds::flu_fru_Tilt, 0.9f);
    set (session, ParamIds::inputTrim, 0.6f);
    set (session, ParamIds::beamFormingOn, 1.0f);
    session.colourMapIndex = 7;
    seeds.emplace_back ("session-7-1-4", save (session));

    // A front tilt off the centre in a format that tilts it.
    TovProcessor tilted;
    set (tilted, ParamIds::outputFormat, 4.0f);
    set (tilted, ParamIds::leftRight_Tilt, 0.75f);
    seeds.emplace_back ("session-5-1-tilt", save (tilted));

    const auto folder = juce::File (PELLORAN_SOURCE_ROOT).getChildFile ("tests/fuzz/seeds");
    // Without the variable the test only compares and writes nothing.
    const bool rewrite = juce::SystemStats::getEnvironmentVariable ("PELLORAN_WRITE_FUZZ_SEEDS", {}) == "1";

    for (const auto& [name, bytes] : seeds)
    {
        const auto file = folder.getChildFile (name);

        if (rewrite)
        {
            // The framework deletes a file replaced by no data.
            const bool written = bytes.isEmpty() ? file.deleteFile() && file.create().wasOk()
                                                 : file.replaceWithData (bytes.getData(), bytes.getSize());
            ASSERT_TRUE (folder.createDirectory() && written) << name;
        }

        // Read back from the disk in both modes, so a rewrite is checked as well.
        juce::MemoryBlock committed;
        // Not covered by the comparison below: a missing file leaves the block empty, which would
        // match the seed named empty. It is an expectation and not an assertion, so one run
        // reports all the outdated seeds.
        EXPECT_TRUE (file.existsAsFile()) << name;
        file.loadFileAsData (committed);
        EXPECT_EQ (committed, bytes) << name << ": run with PELLORAN_WRITE_FUZZ_SEEDS=1 to write the seeds afresh";
    }
}
