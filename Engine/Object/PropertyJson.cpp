/*
 * Walks an object's properties to read or write them as JSON, and holds the conversions of text,
 * floats and doubles that the type descriptors use. The descriptor of each property does the work
 * on its value, while the read context carries the path pushed around each nested read. Reads go
 * on after a bad entry, so one pass can report many problems; the false result and the context's
 * error count tell the caller that something failed.
 */
#include "Object/PropertyJson.h"

#include "Object/Class.h"
#include "Object/Object.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <system_error>

using nlohmann::json;

namespace
{
// One more entry can follow these: the note that further problems are not listed.
constexpr std::size_t MaxKeptErrors = 32;
constexpr int MaxJsonDepth = 256;

// The smallest magnitude that rounds to infinity as a float: FLT_MAX plus half of its
// unit in the last place.
constexpr double FloatOverflowLimit = 3.4028235677973366e38;

struct FTooDeep : std::exception
{
};
} // namespace

void FJsonReadContext::AddError(std::string_view Problem)
{
    // Counted before the limit is looked at, so a problem whose text is dropped still counts.
    ++ErrorCount;
    if (Errors.size() > MaxKeptErrors)
    {
        return;
    }
    if (Errors.size() == MaxKeptErrors)
    {
        Errors.push_back("(further problems not listed)");
        return;
    }
    // Fields are joined by dots, indices are not: the segments Rules, 1, Weight give
    // Rules[1].Weight. An empty location or path drops out together with its colon.
    FString Where;
    for (const FSegment& Segment : Path)
    {
        if (Segment.Field)
        {
            if (!Where.empty())
            {
                Where += '.';
            }
            Where += *Segment.Field;
        }
        else
        {
            Where += "[" + std::to_string(Segment.Index) + "]";
        }
    }
    FString Message = Location;
    if (!Where.empty())
    {
        Message += Message.empty() ? Where : ": " + Where;
    }
    if (!Message.empty())
    {
        Message += ": ";
    }
    Message += Problem;
    Errors.push_back(std::move(Message));
}

FString FJsonReadContext::GetErrorText() const
{
    FString Text;
    for (const FString& Error : Errors)
    {
        if (!Text.empty())
        {
            Text += '\n';
        }
        Text += Error;
    }
    return Text;
}

bool ReadObjectPropertiesFromJson(UObject* Object, const json& Properties, FJsonReadContext& Context,
                                  const FPropertyFilter& Filter)
{
    if (!Properties.is_object())
    {
        Context.AddError("the properties must be a JSON object");
        return false;
    }
    const UClass* Class = Object->GetClass();
    bool bOk = true;
    for (auto It = Properties.begin(); It != Properties.end(); ++It)
    {
        const FProperty* Property = Class->FindPropertyByName(FName(It.key()));
        if (!Property || !Filter.Accepts(Property->GetFlags()))
        {
            // The path keeps only the address of the key. The key lives in Properties, which
            // outlasts the matching PopPath.
            Context.PushField(It.key());
            Context.AddError(Property ? "this property is not read from this kind of file"
                                      : "no such property in " + Class->GetName());
            Context.PopPath();
            bOk = false;
            continue;
        }
        Context.PushField(Property->GetName());
        // ReadJson stands before bOk, so an earlier failure does not short-circuit this read.
        // Properties that were read well keep their new values even when the result is false.
        bOk = Property->GetType().ReadJson(Property->GetValuePtr(Object), It.value(), Context) && bOk;
        Context.PopPath();
    }
    return bOk;
}

void WriteObjectPropertiesToJson(const UObject* Object, json& Out, FJsonWriteContext& Context,
                                 const FPropertyFilter& Filter)
{
    // Drops what Out held before, and makes an object without accepted properties come out as {}
    // instead of null.
    Out = json::object();
    for (const FProperty* Property : Object->GetClass()->GetProperties())
    {
        if (Filter.Accepts(Property->GetFlags()))
        {
            Property->GetType().WriteJson(Property->GetValuePtr(Object), Out[Property->GetName()], Context);
        }
    }
}

bool ParseJsonText(std::string_view Text, json& Out, FString& OutError)
{
    try
    {
        Out = json::parse(Text.begin(), Text.end(),
                          [](int Depth, json::parse_event_t, json&)
                          {
                              // The parser calls this while it builds the value, so the exception
                              // ends the parse at the first place that is too deep, before the
                              // rest of the text is built.
                              if (Depth > MaxJsonDepth)
                              {
                                  throw FTooDeep();
                              }
                              return true;
                          });
        return true;
    }
    catch (const FTooDeep&)
    {
        OutError = "the JSON nests deeper than " + std::to_string(MaxJsonDepth) + " levels";
    }
    catch (const json::exception& Error)
    {
        OutError = FString("malformed JSON: ") + Error.what();
    }
    // After a failure the caller finds null here, not what Out held before the call.
    Out = json();
    return false;
}

FString DumpJsonText(const json& Value)
{
    // The replace handler matters: the library's default throws on a string that is not valid
    // UTF-8.
    return Value.dump(4, ' ', false, json::error_handler_t::replace) + "\n";
}

json FloatToJson(float Value)
{
    // JSON has no literal for non-finite numbers and the library would dump them as null, so they
    // travel as the strings that DoubleFromJson knows.
    if (std::isnan(Value))
    {
        return "NaN";
    }
    if (std::isinf(Value))
    {
        return Value > 0 ? "Infinity" : "-Infinity";
    }
    // JSON numbers are doubles to the parser. The double nearest to the float's
    // shortest decimal form prints short ("0.1", not "0.10000000149011612"); it is
    // used when it converts back to the very same float, else the float's exact value.
    char Buffer[64];
    const std::to_chars_result Printed = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value);
    double Near = 0.0;
    const std::from_chars_result Parsed = std::from_chars(Buffer, Printed.ptr, Near);
    if (Printed.ec == std::errc() && Parsed.ec == std::errc())
    {
        const float Back = static_cast<float>(Near);
        // Compared as bits, so that -0.0 must come back as -0.0; a comparison with == would also
        // accept 0.0.
        if (std::memcmp(&Back, &Value, sizeof(float)) == 0)
        {
            return Near;
        }
    }
    return static_cast<double>(Value);
}

json DoubleToJson(double Value)
{
    if (std::isnan(Value))
    {
        return "NaN";
    }
    if (std::isinf(Value))
    {
        return Value > 0 ? "Infinity" : "-Infinity";
    }
    return Value;
}

bool DoubleFromJson(const json& In, double& Out, FString& OutError)
{
    if (In.is_string())
    {
        const std::string& Text = In.get_ref<const std::string&>();
        if (Text == "NaN")
        {
            Out = std::numeric_limits<double>::quiet_NaN();
            return true;
        }
        // The spelling must match exactly, case included: "infinity" or "inf" ends in the error
        // below.
        if (Text == "Infinity" || Text == "-Infinity")
        {
            Out = Text[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
            return true;
        }
        OutError = "expected a number, got the string \"" + Text + "\"";
        return false;
    }
    if (!In.is_number())
    {
        OutError = "expected a number";
        return false;
    }
    const double Value = In.get<double>();
    if (!std::isfinite(Value))
    {
        // A literal too large for a double.
        OutError = "the number is out of range";
        return false;
    }
    Out = Value;
    return true;
}

bool FloatFromJson(const json& In, float& Out, FString& OutError)
{
    double Value = 0.0;
    if (!DoubleFromJson(In, Value, OutError))
    {
        return false;
    }
    // Infinity and NaN given by name pass this test; only finite doubles can be too large. 3.5e38
    // is refused, while 3.4028235e38 lies below the limit and rounds to FLT_MAX.
    if (std::isfinite(Value) && std::fabs(Value) >= FloatOverflowLimit)
    {
        OutError = "the number is out of range for a float";
        return false;
    }
    Out = static_cast<float>(Value);
    return true;
}
