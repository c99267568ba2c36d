/*
 * Lists the reflected fields of the core value types and defines by hand how an FText is compared,
 * written and read. The struct blocks only pair a field name with a member, which is all the
 * shared struct code needs. FText cannot be described that way because it has two JSON forms, so
 * FTextPropertyType picks the form from the text when writing and from the JSON value when
 * reading. One shared instance of it is handed out through TPropertyTypeOf.
 */
#include "Object/CoreStructs.h"

#include "Object/PropertyJson.h"

#include <nlohmann/json.hpp>

QUARN_DEFINE_STRUCT(FIntPoint)
{
    Builder.Property("X", &FIntPoint::X);
    Builder.Property("Y", &FIntPoint::Y);
}

QUARN_DEFINE_STRUCT(FIntVector)
{
    Builder.Property("X", &FIntVector::X);
    Builder.Property("Y", &FIntVector::Y);
    Builder.Property("Z", &FIntVector::Z);
}

QUARN_DEFINE_STRUCT(FVector)
{
    Builder.Property("X", &FVector::X);
    Builder.Property("Y", &FVector::Y);
    Builder.Property("Z", &FVector::Z);
}

QUARN_DEFINE_STRUCT(FVector2D)
{
    Builder.Property("X", &FVector2D::X);
    Builder.Property("Y", &FVector2D::Y);
}

QUARN_DEFINE_STRUCT(FRotator)
{
    Builder.Property("Pitch", &FRotator::Pitch);
    Builder.Property("Yaw", &FRotator::Yaw);
    Builder.Property("Roll", &FRotator::Roll);
}

QUARN_DEFINE_STRUCT(FQuat)
{
    Builder.Property("X", &FQuat::X);
    Builder.Property("Y", &FQuat::Y);
    Builder.Property("Z", &FQuat::Z);
    Builder.Property("W", &FQuat::W);
}

// The members are reflected structs themselves, so a transform is written as nested objects.
QUARN_DEFINE_STRUCT(FTransform)
{
    Builder.Property("Rotation", &FTransform::Rotation);
    Builder.Property("Translation", &FTransform::Translation);
    Builder.Property("Scale3D", &FTransform::Scale3D);
}

QUARN_DEFINE_STRUCT(FColor)
{
    Builder.Property("R", &FColor::R);
    Builder.Property("G", &FColor::G);
    Builder.Property("B", &FColor::B);
    Builder.Property("A", &FColor::A);
}

QUARN_DEFINE_STRUCT(FLinearColor)
{
    Builder.Property("R", &FLinearColor::R);
    Builder.Property("G", &FLinearColor::G);
    Builder.Property("B", &FLinearColor::B);
    Builder.Property("A", &FLinearColor::A);
}

QUARN_DEFINE_STRUCT(FBox)
{
    Builder.Property("Min", &FBox::Min);
    Builder.Property("Max", &FBox::Max);
    // The reflected name drops the member's "b": JSON says "IsValid", not "bIsValid".
    Builder.Property("IsValid", &FBox::bIsValid);
}

namespace
{
// Only reading uses this. Changing it would give files that leave out "Namespace" another meaning,
// while written texts name theirs in full.
constexpr const char* DefaultTextNamespace = "Quarn";

// Texts compare by what they would serialise as: kind, namespace, key and source.
class FTextPropertyType final : public FPropertyType
{
public:
    FTextPropertyType() : FPropertyType(EPropertyKind::Text, "FText", MakeTypeOps<FText>()) {}

    // A plain "Open" and a localised text whose source is "Open" are different values, as are two
    // localised texts that share a source but not a key.
    bool Identical(const void* A, const void* B) const override
    {
        const FText& TA = *static_cast<const FText*>(A);
        const FText& TB = *static_cast<const FText*>(B);
        return TA.IsLocalized() == TB.IsLocalized() && TA.GetNamespace() == TB.GetNamespace() &&
               TA.GetKey() == TB.GetKey() && TA.GetSourceString() == TB.GetSourceString();
    }

    void WriteJson(const void* Value, nlohmann::json& Out, FJsonWriteContext& Context) const override
    {
        const FText& Text = *static_cast<const FText*>(Value);
        // The bare string marks the text as plain, since ReadJson tells the two forms apart by
        // JSON type alone.
        if (!Text.IsLocalized())
        {
            TypeOf<FString>().WriteJson(&Text.GetSourceString(), Out, Context);
            return;
        }
        // Replaces whatever Out held, because indexing by field name needs an object or null.
        Out = nlohmann::json::object();
        TypeOf<FString>().WriteJson(&Text.GetNamespace(), Out["Namespace"], Context);
        TypeOf<FString>().WriteJson(&Text.GetKey(), Out["Key"], Context);
        TypeOf<FString>().WriteJson(&Text.GetSourceString(), Out["Source"], Context);
    }

    // Fields are gathered in locals and Value is assigned only at the end, so a refused text
    // leaves it as it was.
    bool ReadJson(void* Value, const nlohmann::json& In, FJsonReadContext& Context) const override
    {
        FText& Text = *static_cast<FText*>(Value);
        if (In.is_string())
        {
            Text = FText::FromString(In.get<std::string>());
            return true;
        }
        if (!In.is_object())
        {
            Context.AddError("expected a string or a localised text object");
            return false;
        }
        FString Namespace = DefaultTextNamespace;
        FString Key;
        FString Source;
        for (auto It = In.begin(); It != In.end(); ++It)
        {
            // Names match exactly: "source" in lower case gives null here and is refused as
            // unknown.
            FString* Target = It.key() == "Namespace" ? &Namespace
                              : It.key() == "Key"     ? &Key
                              : It.key() == "Source"  ? &Source
                                                      : nullptr;
            if (!Target)
            {
                Context.AddError("unknown text field \"" + It.key() + "\"");
                return false;
            }
            if (!It->is_string())
            {
                Context.AddError("text field \"" + It.key() + "\" must be a string");
                return false;
            }
            *Target = It->get<std::string>();
        }
        // Catches both a missing and an empty key. The key alone is enough: {"Key": "OpenChest"}
        // gives namespace "Quarn" and an empty source.
        if (Key.empty())
        {
            Context.AddError("a localised text needs a \"Key\"");
            return false;
        }
        Text = FText::Localized(std::move(Namespace), std::move(Key), std::move(Source));
        return true;
    }
};
} // namespace

const FPropertyType& TPropertyTypeOf<FText>::Get()
{
    // Built on first use, so start-up order does not matter. Its address must stay the same, as
    // delegate binding compares types by pointer.
    static const FTextPropertyType Type;
    return Type;
}
