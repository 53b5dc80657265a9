/*
 * Tests the automation layer: TkxVariant value conversions, the process-wide factory that turns
 * identifiers into provider objects, the AutoGet, AutoPut and AutoCall helpers that dispatch
 * through IKxAutoObject, and the messages KxAutoError builds. The local Recorder provider answers
 * one property, keeps the last Put and answers each Call with the member name and argument count,
 * so every helper's dispatch shows in its result. ErrorOf turns a thrown EKxError into its
 * message, so failures are compared as plain strings. The factory is shared by the whole test
 * binary, so the test that registers providers removes them at its end.
 */
#include "kxAutoFactory.h"
#include "kxError.h"

#include <gtest/gtest.h>

namespace {
// Get knows only Version and throws NotSupported for any other member, which gives the 'not
// supported' message checked below.
class Recorder : public IKxAutoObject {
public:
    TkxVariant Get(const QString& member) override
    {
        if (member == "Version")
            return QStringLiteral("16.0");
        throw EKxError(KxAutoError::NotSupported(member));
    }
    void Put(const QString& member, const TkxVariant& value) override
    {
        LastPut = member + "=" + value.ToText();
    }
    TkxVariant Call(const QString& member, const TkxVariantList& args) override
    {
        // Name plus argument count, so Open with two arguments gives Open2.
        return member + QString::number(args.size());
    }
    QString LastPut;
};

// Gives the EKxError message, or 'no error' when the call returns normally; any other exception
// type passes through uncaught.
QString ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const EKxError& e) {
        return e.message();
    }
    return "no error";
}
} // namespace

TEST(Variant, ConvertsTheAutomationWay)
{
    EXPECT_EQ(TkxVariant(QStringLiteral("16.0")).ToInt(), 16);
    EXPECT_EQ(TkxVariant(2.5).ToInt(), 2); // banker's rounding
    EXPECT_EQ(TkxVariant(3.5).ToInt(), 4);
    // True converts to -1, and on the way back both the text 'true' and the text '-1' read as
    // true, while an empty variant reads as false.
    EXPECT_EQ(TkxVariant(true).ToInt(), -1);
    EXPECT_TRUE(TkxVariant(QStringLiteral("true")).ToBool());
    EXPECT_TRUE(TkxVariant(QStringLiteral("-1")).ToBool());
    EXPECT_FALSE(TkxVariant().ToBool());
    EXPECT_EQ(TkxVariant(int32_t(7)).ToText(), "7");
    EXPECT_EQ(TkxVariant(false).ToText(), "False");
    // Text that is not wholly a number fails with Type mismatch; a double outside the 32-bit range
    // fails with Overflow, as 1e12 is far above 2147483647.
    EXPECT_EQ(ErrorOf([] { TkxVariant(QStringLiteral("16,0x")).ToInt(); }), "Type mismatch");
    EXPECT_EQ(ErrorOf([] { TkxVariant(1e12).ToInt(); }), "Overflow");
    EXPECT_EQ(ErrorOf([] { TkxVariant(int32_t(1)).ToObject(); }), "Object required");
}

TEST(Automation, FactoryCreatesRegisteredProvidersAndNamesTheIdentifierOnFailure)
{
    auto& factory = TkxAutoFactory::Instance();
    factory.Register("Test.Recorder", [] { return std::make_shared<Recorder>(); });
    factory.Register("Test.Broken", []() -> std::shared_ptr<IKxAutoObject> {
        throw EKxError("Server execution failed");
    });

    // Registered as Test.Recorder and created as test.recorder, so the lookup ignores case.
    TkxVariant app(factory.Create("test.recorder"));
    EXPECT_EQ(AutoGet(app, "Version").ToText(), "16.0");
    AutoPut(app, "Visible", true);
    // ToObject hands back the provider itself, so the cast reaches LastPut; the bool true is
    // written as the text True.
    EXPECT_EQ(static_cast<Recorder&>(*app.ToObject()).LastPut, "Visible=True");
    EXPECT_EQ(AutoCall(app, "Open", {QStringLiteral("a"), false}).ToText(), "Open2");
    EXPECT_EQ(ErrorOf([&] { AutoGet(app, "Slides"); }),
              "Method 'Slides' not supported by automation object");
    // An empty variant holds no object, so the call fails before any provider is asked.
    EXPECT_EQ(ErrorOf([] { AutoGet(TkxVariant(), "Slides"); }), "Object variable not set");

    // A provider's own failure keeps its message, and the identifier is appended to it.
    EXPECT_EQ(ErrorOf([&] { factory.Create("Test.Broken"); }),
              "Server execution failed, ProgID: \"Test.Broken\"");
    // Points the plugin at a path that does not exist, so an identifier that was never registered
    // cannot be served there either and fails with Invalid class string.
    qputenv("CORVO_ENGINE_PLUGIN", "/no/such/plugin.so");
    EXPECT_EQ(ErrorOf([&] { factory.Create("Nobody.Registered"); }),
              "Invalid class string, ProgID: \"Nobody.Registered\"");
    // Removing both entries keeps later tests that use the same shared instance from seeing them.
    factory.Unregister("Test.Recorder");
    factory.Unregister("Test.Broken");
}

TEST(Automation, ErrorDescriptionsAreTrimmedOrNamedByCode)
{
    // Describe drops trailing whitespace and the final period; text left with only dots and blanks
    // falls back to the code, written as eight lowercase hex digits, so 0x1F gives 0000001f.
    EXPECT_EQ(KxAutoError::Describe("The file could not be opened. \r\n", 0x80004005),
              "The file could not be opened");
    EXPECT_EQ(KxAutoError::Describe(" ...\t", 0x80004005), "OLE error 80004005");
    EXPECT_EQ(KxAutoError::Describe("", 0x1F), "OLE error 0000001f");
}
