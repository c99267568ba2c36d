#pragma once

// Reflected values as JSON: the one format of assets, content classes, maps and save
// games.
//
// Property, field and enum entry names match ignoring ASCII case, like names.
//
// Forms: bool as true/false; integers as JSON integers (range-checked, never
// fractions); float and double as numbers written so that they read back bit for bit
// (non-finite values as "NaN", "Infinity", "-Infinity"; NaN payloads are not kept);
// FString and FName as strings ("None" for the none name); enums by entry name;
// structs as objects of their fields (a missing field keeps its value, an unknown one
// is an error); arrays as arrays (the JSON replaces the whole array); hard and weak
// object references as the referenced asset's path or null; soft references as their
// path or null; class references as the class path or null. Strings that are not
// valid UTF-8 are written with U+FFFD in place of the bad bytes.

#include "Core/CoreTypes.h"
#include "Object/PropertyType.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

class UObject;
class UClass;

// Collects the problems of one read with the place each was found: "Location:
// Settings.RoomRules[1].Weight: expected a number, got a string".
class FJsonReadContext
{
public:
    FJsonReadContext() = default;
    explicit FJsonReadContext(FString InLocation) : Location(std::move(InLocation)) {}

    // Where the JSON came from; prefixed to every message.
    FString Location;

    // Turns the JSON of a hard or weak object reference into an object of Class or a
    // subclass. Unset: the value is an asset path, loaded by the content loader (the
    // world sets its own to resolve actors of a map, the network layer net ids).
    std::function<UObject*(const nlohmann::json& Value, UClass& Class, FString& OutError)> ResolveObject;

    void AddError(std::string_view Problem);
    bool HasErrors() const { return ErrorCount > 0; }
    // At most a few dozen messages are kept; the rest are counted.
    const std::vector<FString>& GetErrors() const { return Errors; }
    // The messages on separate lines.
    FString GetErrorText() const;

    // The property path of the messages, kept by the type descriptors.
    void PushField(const FString& FieldName) { Path.push_back({&FieldName, 0}); }
    void PushIndex(std::size_t Index) { Path.push_back({nullptr, Index}); }
    void PopPath() { Path.pop_back(); }

private:
    struct FSegment
    {
        const FString* Field;
        std::size_t Index;
    };
    std::vector<FSegment> Path;
    std::vector<FString> Errors;
    std::size_t ErrorCount = 0;
};

class FJsonWriteContext
{
public:
    // Writes a hard or weak object reference (the object is not null). Unset: an
    // asset's path, null for any other object.
    std::function<void(const UObject& Object, nlohmann::json& Out)> WriteObject;
};

// Which of an object's properties a read or write touches: those with every
// Required flag and no Excluded flag.
struct FPropertyFilter
{
    uint32 Required = CPF_None;
    uint32 Excluded = CPF_Transient;

    bool Accepts(uint32 Flags) const { return (Flags & Required) == Required && (Flags & Excluded) == 0; }
};

// Reads a JSON object of property values into an object. Unknown properties and
// properties outside the filter are errors.
bool ReadObjectPropertiesFromJson(UObject* Object, const nlohmann::json& Properties, FJsonReadContext& Context,
                                  const FPropertyFilter& Filter = {});
// Writes every property the filter accepts, in registration order.
void WriteObjectPropertiesToJson(const UObject* Object, nlohmann::json& Out, FJsonWriteContext& Context,
                                 const FPropertyFilter& Filter = {});

template <class T>
bool ReadValueFromJson(T& Value, const nlohmann::json& In, FJsonReadContext& Context)
{
    return TypeOf<T>().ReadJson(&Value, In, Context);
}

template <class T>
nlohmann::json WriteValueToJson(const T& Value, FJsonWriteContext& Context)
{
    nlohmann::json Out;
    TypeOf<T>().WriteJson(&Value, Out, Context);
    return Out;
}

template <class T>
nlohmann::json WriteValueToJson(const T& Value)
{
    FJsonWriteContext Context;
    return WriteValueToJson(Value, Context);
}

// Parses JSON text; false with a message for malformed text or nesting deeper than
// 256 levels.
bool ParseJsonText(std::string_view Text, nlohmann::json& Out, FString& OutError);
// Indented text with a final line feed.
FString DumpJsonText(const nlohmann::json& Value);

// The JSON of one float or double (exact round trip) and back.
nlohmann::json FloatToJson(float Value);
nlohmann::json DoubleToJson(double Value);
bool FloatFromJson(const nlohmann::json& In, float& Out, FString& OutError);
bool DoubleFromJson(const nlohmann::json& In, double& Out, FString& OutError);
