/*
 * Checks that TkxPropList reads and writes an object's declared properties as text, finding names
 * without regard to case. Reads give booleans as "True"/"False", integers in decimal and
 * enumerations as their key names. Writes parse the text by the property's kind and leave the
 * property as it was when the text does not fit. Each test wraps a fresh TkxTestControl, and the
 * accessor reads the live object, so a field changed after construction shows in the next read.
 */
#include "kxPropList.h"
#include "kxOptionList.h"
#include "kxTestControl.h"

#include <gtest/gtest.h>

namespace {

TEST(TkxPropList, ReadsEachKindAsTextByNameIgnoringCase)
{
    TkxTestControl control;
    control.Text = "/in/ä *.pptx";
    control.Checked = true;
    control.Count = -42;
    control.SpeedValue = TkxTestControl::Fast;
    const TkxPropList accessor(&control);
    EXPECT_EQ(accessor.GetPropText("Text"), "/in/ä *.pptx");
    // "CHECKED" still finds the property declared as "checked", so lookup folds case.
    EXPECT_EQ(accessor.GetPropText("CHECKED"), "True");
    EXPECT_EQ(accessor.GetPropText("count"), "-42");
    // The enumeration reads as its key name, not as its number.
    EXPECT_EQ(accessor.GetPropText("Speed"), "Fast");
    EXPECT_EQ(accessor.GetPropText("Fixed"), "fixed");
    // An unknown name and an empty name both read as empty text instead of failing.
    EXPECT_EQ(accessor.GetPropText("Missing"), "");
    EXPECT_EQ(accessor.GetPropText(""), "");
    // The accessor keeps the object, not its values, so flipping the field changes the next read.
    control.Checked = false;
    EXPECT_EQ(accessor.GetPropText("Checked"), "False");
}

TEST(TkxPropList, WritesOnlyValuesTheKindAccepts)
{
    // Each row gives a property, the text to write and the three field values expected afterwards.
    // Every run starts at Checked true, Slow and Count 5, so a row that expects those values means
    // the write was refused.
    const struct {
        const char* Property;
        QString Value;
        bool Checked;
        TkxTestControl::Speed Speed;
        int Count;
    } cases[] = {
        // Booleans take "True"/"False" in any case; empty clears; numbers are no key names.
        {"Checked", "true", true, TkxTestControl::Slow, 5},
        {"checked", "FALSE", false, TkxTestControl::Slow, 5},
        {"Checked", "", false, TkxTestControl::Slow, 5},
        {"Checked", "1", true, TkxTestControl::Slow, 5},
        {"Checked", "yes", true, TkxTestControl::Slow, 5},
        // Enumerations take a key name in any case; anything else leaves them.
        {"Speed", "fast", true, TkxTestControl::Fast, 5},
        {"Speed", "OFF", true, TkxTestControl::Off, 5},
        {"Speed", "", true, TkxTestControl::Slow, 5},
        {"Speed", "2", true, TkxTestControl::Slow, 5},
        {"Speed", "Fastest", true, TkxTestControl::Slow, 5},
        // Integers take numbers only.
        {"Count", "$10", true, TkxTestControl::Slow, 16},
        {"Count", "many", true, TkxTestControl::Slow, 5},
        // Wrong names and read-only properties change nothing.
        {"Missing", "True", true, TkxTestControl::Slow, 5},
        {"Fixed", "other", true, TkxTestControl::Slow, 5},
    };
    for (const auto& c : cases) {
        // A fresh control for each row keeps one row's write from reaching the next.
        TkxTestControl control;
        control.Checked = true;
        control.Count = 5;
        TkxPropList accessor(&control);
        accessor.SetPropText(c.Property, c.Value);
        const std::string what = std::string(c.Property) + "=" + c.Value.toStdString();
        EXPECT_EQ(control.Checked, c.Checked) << what;
        EXPECT_EQ(control.SpeedValue, c.Speed) << what;
        // The "$10" row expects 16, so a leading "$" makes the text read as hexadecimal: 1×16 + 0
        // = 16.
        EXPECT_EQ(control.Count, c.Count) << what;
        // Writing to the read-only "Fixed" must not change what it reads.
        EXPECT_EQ(accessor.GetPropText("Fixed"), "fixed") << what;
    }
}

TEST(TkxPropList, TextTakesAnyValueAndTheNumberOneIsNoBoolean)
{
    TkxTestControl control;
    TkxPropList accessor(&control);
    // Text is stored verbatim: leading and trailing spaces, quotes, commas and non-Latin
    // characters all survive.
    accessor.SetPropText("TEXT", " spaced, \"quoted\" 日本 ");
    EXPECT_EQ(control.Text, " spaced, \"quoted\" 日本 ");
    accessor.SetPropText("Text", "");
    EXPECT_EQ(control.Text, "");

    // The same text reads as true for an option and is refused by a check box.
    control.Checked = false;
    // The boolean property refuses "1", so Checked stays false, while ParseBool with default false
    // takes "1" as true; the two parsers differ on purpose.
    accessor.SetPropText("Checked", "1");
    EXPECT_FALSE(control.Checked);
    EXPECT_TRUE(ParseBool("1", false));
}

TEST(TkxPropList, NoInstanceIsHarmless)
{
    // With no object, writes are dropped and reads give empty text.
    TkxPropList accessor(nullptr);
    accessor.SetPropText("Text", "x");
    EXPECT_EQ(accessor.GetPropText("Text"), "");
}

} // namespace
