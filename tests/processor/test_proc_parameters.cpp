// The host parameters of a constructed processor: the table in host order,
// the conversions as hosts reach them, the meter values and the state tree
// every session starts from.
#include "parameter_table.h"
#include "processor/TovProcessor.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using Parameter = juce::AudioProcessorValueTreeState::Parameter;

// The parameter as a host reaches it (the float parameter hides these).
juce::AudioProcessorParameter& host (Parameter& parameter)
{
    return parameter;
}

// GoogleTest builds a new fixture for each test, so every test gets its own processor, not yet
// prepared and still at its defaults, and an edit made in one test cannot reach another.
class Parameters : public ::testing::Test
{
protected:
    Parameter& parameterAt (int index)
    {
        auto* parameter = dynamic_cast<Parameter*> (processor->getParameters()[index]);
        EXPECT_NE (parameter, nullptr) << index;
        return *parameter;
    }

    Parameter& parameter (const char* id)
    {
        auto* parameter = dynamic_cast<Parameter*> (processor->valueTreeState.getParameter (id));
        EXPECT_NE (parameter, nullptr) << id;
        return *parameter;
    }

    // The plain value a typed text selects, after the host's normalisation.
    float plainForText (const char* id, const char* text)
    {
        auto& p = parameter (id);
        // The text gives a normalised value; mapping it back also limits it to the range and snaps
        // it to the interval.
        return p.convertFrom0to1 (host (p).getValueForText (text));
    }

    juce::String textForPlain (const char* id, float plain)
    {
        auto& p = parameter (id);
        // convertTo0to1 clamps and snaps the plain value before normalising it, so a value off the
        // grid is shown as its nearest legal step.
        return host (p).getText (p.convertTo0to1 (plain), 0);
    }

    std::unique_ptr<TovProcessor> processor = std::make_unique<TovProcessor>();
};
} // namespace

TEST_F (Parameters, TableInHostOrder)
{
    const auto& rows = testtable::parameters();
    ASSERT_EQ (processor->getParameters().size(), (int) rows.size());
    // The check above only compares the table with the processor; the literal also catches a
    // parameter added to or removed from both. The sizes are asserted, not just expected, because
    // the loop uses one index for the two lists.
    ASSERT_EQ (rows.size(), 51u);

    for (int i = 0; i < (int) rows.size(); ++i)
    {
        const auto& row = rows[(size_t) i];
        auto& p = parameterAt (i);
        SCOPED_TRACE (row.id);

        EXPECT_EQ (p.paramID, row.id);
        EXPECT_EQ (p.getName (1024), row.id);
        // The label carries the id too, not a unit; units are part of the value text, as in
        // "-6dB".
        EXPECT_EQ (p.getLabel(), row.id);
        EXPECT_EQ (p.getVersionHint(), 1);
        EXPECT_EQ (p.getParameterIndex(), i);

        const auto& range = p.getNormalisableRange();
        EXPECT_EQ (range.start, row.start);
        EXPECT_EQ (range.end, row.end);
        EXPECT_EQ (range.interval, row.interval);
        EXPECT_EQ (range.skew, 1.0f);
        EXPECT_FALSE (range.symmetricSkew);

        // The plain and the normalised default are checked separately, because a default may lie
        // off the grid, as the 0.335 of FluFruWidth does.
        EXPECT_EQ (BaseAudioProcessor::defaultPlainValue (p), row.defaultValue);
        EXPECT_EQ (p.getDefaultValue(), testtable::normalisedDefault (row));
        EXPECT_EQ (p.isAutomatable(), row.automatable);
        EXPECT_EQ (p.isDiscrete(), row.discrete);
        EXPECT_FALSE (p.isMetaParameter());
        EXPECT_FALSE (p.isBoolean());
        EXPECT_EQ (p.getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (p.getNumSteps(), row.steps);
    }
}

TEST_F (Parameters, IdsAreCaseSensitiveAndMeterNamesAreNoParameters)
{
    EXPECT_EQ (processor->valueTreeState.getParameter ("rotation"), nullptr);
    EXPECT_EQ (processor->valueTreeState.getParameter ("ROTATION"), nullptr);
    EXPECT_NE (processor->valueTreeState.getParameter (ParamIds::globalRotation), nullptr);

    for (const auto* name : { &ParamIds::inputMeter1, &ParamIds::left_OutputMeter, &ParamIds::rru_OutputMeter })
        EXPECT_EQ (processor->valueTreeState.getParameter (*name), nullptr) << *name;
}

TEST_F (Parameters, SixteenIndependentMeterValues)
{
    ASSERT_EQ (processor->meterValues.size(), numMeters);

    for (int i = 0; i < numMeters; ++i)
    {
        EXPECT_TRUE (processor->meterValues[i].getValue().isVoid()) << i;

        // A copied juce::Value refers to the same source as its original, so slots filled from one
        // Value would all change together. Each pair is compared once, with j above i.
        for (int j = i + 1; j < numMeters; ++j)
            EXPECT_FALSE (processor->meterValues.getReference (i).refersToSameSourceAs (processor->meterValues[j]));
    }
}

TEST_F (Parameters, TypedTextsAsHostsApplyThem)
{
    struct Case
    {
        const char* id;
        const char* text;
        float plain;
        // The text of the resulting value, not of the typed one: they differ where the input was
        // clamped, not understood or written another way, as "+3dB" comes back as "3dB".
        const char* shownAfter;
    };

    // Plain values are often not the number shown. The trim cases fit (dB + 30) / 40, so -9
    // becomes 0.525. Rotation is a share of the full circle and wraps, -90 being 270 / 360 = 0.75,
    // while Elevation is centred on 0.5, so -90 gives 0.5 - 0.25. The output format reads a
    // number, not a name; the orientation matches its upper-case name exactly, and both "1" and
    // "horizontal" end at 2.
    const Case cases[] {
        { "FluFruTilt", "-30", 0.5f, "0" },          // below the range start: clamped
        { "Elevation", "90", 0.75f, "90" },
        { "Elevation", "-90", 0.25f, "-90" },
        { "Rotation", "90", 0.25f, "90" },
        { "Rotation", "-90", 0.75f, "-90" },
        { "OutputFormat", "Stereo", 0.0f, "B-Format (FuMa)" }, // a name reads as 0
        { "OutputFormat", "1", 1.0f, "B-Format (AmbiX)" },
        { "InputFormat", "B-Format (AmbiX)", 0.0f, "HX-PA9" },
        { "MicrophoneOrientation", "horizontal", 2.0f, "INVERTED" },
        { "MicrophoneOrientation", "1", 2.0f, "INVERTED" },
        { "MicrophoneOrientation", "HORIZONTAL", 1.0f, "HORIZONTAL" },
        { "InputTrim", "-6 dB", 0.6f, "-6dB" },
        { "InputTrim", "-9", 0.525f, "-9dB" },
        { "InputTrim", "+40dB", 1.0f, "10dB" },         // above the range: clamped
        { "LfeLevel", "+3dB", 3.0f, "3dB" },
        { "LeftRightWidth", "90", 0.5f, "90" },
        { "LeftRightSolo", "1", 1.0f, "On" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " '" + c.text + "'");
        const float plain = plainForText (c.id, c.text);
        EXPECT_NEAR (plain, c.plain, 1.0e-6f);
        EXPECT_EQ (textForPlain (c.id, plain), c.shownAfter);
    }
}

TEST_F (Parameters, PlainValuesShownAsHostsShowThem)
{
    EXPECT_EQ (textForPlain ("LeftRightMute", 2.0f), "On");
    EXPECT_EQ (textForPlain ("LeftRightMute", 0.0f), "Off");
    EXPECT_EQ (textForPlain ("Rotation", 0.5f), "180");
    EXPECT_EQ (textForPlain ("Elevation", 0.25f), "-90");
    EXPECT_EQ (textForPlain ("LeftRightPolar", 1.0f), "1.00");
    EXPECT_EQ (textForPlain ("OutputFormat", 9.0f), "7.1.4");

    // 0.335 lies between two grid steps: held unchanged, shown as 60.
    auto* raw = processor->valueTreeState.getRawParameterValue ("FluFruWidth");
    EXPECT_EQ (raw->load(), 0.335f);
    auto& width = parameter ("FluFruWidth");
    EXPECT_EQ (host (width).getText (host (width).getValue(), 0), "60");
}

// Text to value to text at every grid point returns the same text.
TEST_F (Parameters, TextRoundTripAtEveryGridPoint)
{
    for (const auto& row : testtable::parameters())
    {
        const juce::String id (row.id);
        // The round trip is asked of angles and trims only. Format names, for instance, do not
        // survive it: "Stereo" reads as 0, which is shown as another format.
        const bool angleOrTrim = id == "Rotation" || id == "Elevation" || id == "InputTrim" || id.endsWith ("Width")
                                 || id.endsWith ("Tilt");
        // Ids ending in BeamWidth also end in Width, so the condition above lets them in and they
        // are taken out here.
        if (! angleOrTrim || id.endsWith ("BeamWidth"))
            continue;

        auto& p = parameter (row.id);

        for (int k = 0; k < row.steps; ++k)
        {
            // Dividing by steps - 1 reaches both ends of the range: 181 steps would give 0 at k =
            // 0, 0.5 at 90 and 1 at 180. A row needs at least two steps.
            const float normalised = (float) k / (float) (row.steps - 1);
            const auto text = host (p).getText (normalised, 0);
            const auto again = host (p).getText (host (p).getValueForText (text), 0);
            EXPECT_EQ (again, text) << row.id << " at step " << k;
        }
    }
}

TEST_F (Parameters, ParameterTextsAreThePureConversions)
{
    for (const auto& row : testtable::parameters())
    {
        auto& p = parameter (row.id);

        for (int k = 0; k < row.steps; ++k)
        {
            const float normalised = (float) k / (float) (row.steps - 1);
            // A round trip alone would also pass with a wrong but consistent pair of conversions,
            // so each text is held against the table's own function, called directly with the
            // plain value.
            EXPECT_EQ (host (p).getText (normalised, 0), row.toText (testtable::plainAt (row, normalised)))
                << row.id << " at step " << k;
        }
    }
}

TEST_F (Parameters, StateTreeStartsInHostOrderWithNothingToUndo)
{
    const auto& state = processor->valueTreeState.state;
    const auto& rows = testtable::parameters();

    EXPECT_TRUE (state.hasType ("PelloranParams"));
    ASSERT_EQ (state.getNumChildren(), (int) rows.size());

    for (int i = 0; i < state.getNumChildren(); ++i)
    {
        const auto child = state.getChild (i);
        const auto& row = rows[(size_t) i];
        EXPECT_TRUE (child.hasType ("PARAM")) << i;
        EXPECT_EQ (child.getProperty ("id").toString(), row.id) << i;
        EXPECT_EQ ((float) child.getProperty ("value"), row.defaultValue) << row.id;
        EXPECT_EQ (processor->valueTreeState.getRawParameterValue (row.id)->load(), row.defaultValue) << row.id;
    }

    // Building the tree must leave no transaction behind, or the first undo would take back part
    // of the construction.
    EXPECT_FALSE (processor->undoManager.canUndo());
    EXPECT_FALSE (processor->undoManager.canRedo());
}

TEST_F (Parameters, StateValuesAreBoundToTheParameters)
{
    // A write through the state value reaches the parameter, undoably.
    processor->undoManager.beginNewTransaction();
    // The Value writes the tree property through the undo manager, and the tree tells the
    // parameter within the same call, so the raw value can be read on the next line without
    // pumping messages.
    processor->valueTreeState.getParameterAsValue (ParamIds::lfe_Level).setValue (4.0f);
    EXPECT_EQ (processor->valueTreeState.getRawParameterValue (ParamIds::lfe_Level)->load(), 4.0f);
    EXPECT_TRUE (processor->undoManager.canUndo());

    processor->undoManager.undo();
    EXPECT_EQ (processor->valueTreeState.getRawParameterValue (ParamIds::lfe_Level)->load(), 0.0f);
}
