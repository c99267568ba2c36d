#pragma once

// Reflected functions and calls by name.
//
// A class registers a member function under a name (TClassBuilder::Function); its
// parameters and result are described by the same descriptors as properties, so a
// call can be made from native arguments (CallFunctionByName, delegates), or from
// JSON (FFunctionFrame: the network layer's requests and multicasts).
//
//     int32 Count = 0;
//     if (FCallResult Result = CallFunctionByNameWithResult(Dungeon, "GetRoomCount", Count); !Result)
//     {
//         Report(Result.Error);
//     }
//     CallFunctionByName(Dungeon, "GenerateWithSeed", int32(42));
//     int32 X, Y, Floor; // out parameters are passed as variables
//     CallFunctionByNameWithResult(Dungeon, "WorldToCell", bInside, Location, X, Y, Floor);
//
// Arguments must have the parameter's exact type (write 1.0f for a float), except
// object pointers (any pointer to an object of the parameter's class, or nullptr) and
// string literals for FString parameters.

#include "Core/CoreTypes.h"
#include "Core/Name.h"
#include "Object/Object.h"
#include "Object/PropertyType.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

struct FClassFactory;

// Function flags. Callable, Pure, AuthorityOnly and Editor describe how scripts would
// see the function (informational); the Net flags tell the network layer that a call
// is a server request, a multicast or a request to the owning client, reliable or not.
enum EFunctionFlags : uint32
{
    FUNC_None = 0,
    FUNC_Callable = 1u << 0,
    FUNC_Pure = 1u << 1,
    FUNC_Const = 1u << 2,  // set for const member functions
    FUNC_Static = 1u << 3, // set for static functions
    FUNC_AuthorityOnly = 1u << 4,
    FUNC_Editor = 1u << 5,
    FUNC_NetServer = 1u << 6,
    FUNC_NetMulticast = 1u << 7,
    FUNC_NetReliable = 1u << 8,
    FUNC_NetClient = 1u << 9,
};

struct FFunctionParam
{
    FName Name;
    const FPropertyType* Type = nullptr;
    bool bOut = false; // a non-const reference: the function writes it
};

class UFunction
{
public:
    // Args[i] points at a value of parameter i's type, Result at a value of the
    // result type (or is null to drop it).
    using FThunk = std::function<void(UObject* Object, void* const* Args, void* Result)>;

    UFunction(FName InName, uint32 InFlags, std::vector<FFunctionParam> InParams, const FPropertyType* InReturnType,
              FThunk InThunk);

    const FName& GetFName() const { return Name; }
    FString GetName() const { return Name.ToString(); }
    uint32 GetFunctionFlags() const { return Flags; }
    bool HasAnyFunctionFlags(uint32 Mask) const { return (Flags & Mask) != 0; }
    const std::vector<FFunctionParam>& GetParams() const { return Params; }
    // Null for a function without result.
    const FPropertyType* GetReturnType() const { return ReturnType; }
    const UClass* GetOwnerClass() const { return OwnerClass; }

    // Runs the function with no checks: the callers below check the object and the
    // argument types.
    void Invoke(UObject* Object, void* const* Args, void* Result) const { Thunk(Object, Args, Result); }

private:
    friend struct FClassFactory;

    FName Name;
    uint32 Flags;
    std::vector<FFunctionParam> Params;
    const FPropertyType* ReturnType;
    FThunk Thunk;
    const UClass* OwnerClass = nullptr;
};

struct FCallResult
{
    bool bSucceeded = false;
    FString Error;

    explicit operator bool() const { return bSucceeded; }
};

// Argument and result storage for a call whose arguments are not native values:
// built from the parameter descriptors, filled from JSON, run, read back.
class FFunctionFrame
{
public:
    explicit FFunctionFrame(const UFunction& InFunction);
    ~FFunctionFrame();
    FFunctionFrame(const FFunctionFrame&) = delete;
    FFunctionFrame& operator=(const FFunctionFrame&) = delete;

    const UFunction& GetFunction() const { return Function; }
    void* GetParam(std::size_t Index) { return Params[Index]; }
    const void* GetParam(std::size_t Index) const { return Params[Index]; }
    // Null for a function without result.
    void* GetResult() { return Result; }

    // A JSON array with one value per parameter, out parameters included.
    bool ReadParamsFromJson(const nlohmann::json& Args, FJsonReadContext& Context);
    void WriteParamsToJson(nlohmann::json& Out, FJsonWriteContext& Context) const;

    // Checks the object (alive and of the function's class; ignored for a static
    // function) and runs the function on the frame's values.
    FCallResult Invoke(UObject* Object);

private:
    const UFunction& Function;
    std::vector<void*> Params;
    void* Result = nullptr;
};

namespace ObjectDetail
{
void* AllocateValue(const FPropertyType& Type);
void FreeValue(const FPropertyType& Type, void* Value);

template <class A>
struct TParamTraits
{
    using Storage = std::remove_cvref_t<A>;
    static constexpr bool bOut = std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>;
    static_assert(!std::is_rvalue_reference_v<A>,
                  "reflected functions take parameters by value, const reference or reference");
    static_assert(!(bOut && std::is_pointer_v<Storage>), "object pointers cannot be out parameters");
};

std::vector<FFunctionParam> NameParams(std::vector<FFunctionParam> Params, std::initializer_list<const char*> Names,
                                       const FName& FunctionName);

template <class A>
typename TParamTraits<A>::Storage& ArgFromSlot(void* Slot)
{
    return *static_cast<typename TParamTraits<A>::Storage*>(Slot);
}

template <class R, class... A, class TCall, std::size_t... I>
void InvokeIndexed(const TCall& Call, UObject* Object, void* const* Args, void* Result, std::index_sequence<I...>)
{
    if constexpr (std::is_void_v<R>)
    {
        Call(Object, ArgFromSlot<A>(Args[I])...);
    }
    else if (Result)
    {
        *static_cast<std::remove_cvref_t<R>*>(Result) = Call(Object, ArgFromSlot<A>(Args[I])...);
    }
    else
    {
        (void)Call(Object, ArgFromSlot<A>(Args[I])...);
    }
}

template <class R, class... A, class TCall>
std::unique_ptr<UFunction> MakeFunction(FName Name, uint32 Flags, std::initializer_list<const char*> Names,
                                        TCall Call)
{
    std::vector<FFunctionParam> Params{
        FFunctionParam{FName(), &TypeOf<typename TParamTraits<A>::Storage>(), TParamTraits<A>::bOut}...};
    const FPropertyType* ReturnType = nullptr;
    if constexpr (!std::is_void_v<R>)
    {
        ReturnType = &TypeOf<std::remove_cvref_t<R>>();
    }
    UFunction::FThunk Thunk = [Call](UObject* Object, void* const* Args, void* Result)
    { InvokeIndexed<R, A...>(Call, Object, Args, Result, std::index_sequence_for<A...>{}); };
    return std::make_unique<UFunction>(Name, Flags, NameParams(std::move(Params), Names, Name), ReturnType,
                                       std::move(Thunk));
}

template <class T, class R, class O, class... A>
std::unique_ptr<UFunction> MakeMethod(FName Name, R (O::*Method)(A...), uint32 Flags,
                                      std::initializer_list<const char*> Names)
{
    static_assert(std::is_base_of_v<O, T>, "the function must be a member of the class");
    return MakeFunction<R, A...>(Name, Flags, Names, [Method](UObject* Object, auto&... Args) -> R
                                 { return (static_cast<T*>(Object)->*Method)(Args...); });
}

template <class T, class R, class O, class... A>
std::unique_ptr<UFunction> MakeMethod(FName Name, R (O::*Method)(A...) const, uint32 Flags,
                                      std::initializer_list<const char*> Names)
{
    static_assert(std::is_base_of_v<O, T>, "the function must be a member of the class");
    return MakeFunction<R, A...>(Name, Flags | FUNC_Const, Names, [Method](UObject* Object, auto&... Args) -> R
                                 { return (static_cast<const T*>(Object)->*Method)(Args...); });
}

template <class R, class... A>
std::unique_ptr<UFunction> MakeStaticFunction(FName Name, R (*Function)(A...), uint32 Flags,
                                              std::initializer_list<const char*> Names)
{
    return MakeFunction<R, A...>(Name, Flags | FUNC_Static, Names,
                                 [Function](UObject*, auto&... Args) -> R { return Function(Args...); });
}

// Calling with native arguments.

template <class TArg>
constexpr bool IsObjectPointerArg()
{
    using D = std::remove_cvref_t<TArg>;
    if constexpr (std::is_null_pointer_v<D>)
    {
        return true;
    }
    else if constexpr (std::is_pointer_v<D>)
    {
        return std::is_base_of_v<UObject, std::remove_cv_t<std::remove_pointer_t<D>>>;
    }
    return false;
}

template <class TArg>
constexpr bool IsTextArg()
{
    using D = std::decay_t<TArg>;
    return std::is_same_v<D, const char*> || std::is_same_v<D, char*>;
}

struct FArgSlot
{
    void* Ptr = nullptr;
    alignas(void*) unsigned char PointerStorage[sizeof(void*)] = {};
    FString Text;
};

// Error texts shared by the call paths.
FString DescribeArgCount(const UFunction& Function, std::size_t Given);
FString DescribeArgMismatch(const UFunction& Function, std::size_t Index, const FString& Given);
FString DescribeOutArgMisuse(const UFunction& Function, std::size_t Index);
bool CheckObjectArg(const UFunction& Function, std::size_t Index, const UObject* Object, FString& Error);

template <class TArg>
bool BindArg(const UFunction& Function, std::size_t Index, TArg&& Arg, FArgSlot& Slot, FString& Error)
{
    const FFunctionParam& Param = Function.GetParams()[Index];
    using D = std::remove_cvref_t<TArg>;
    if constexpr (IsObjectPointerArg<TArg>())
    {
        const UObject* Object = nullptr;
        if constexpr (!std::is_null_pointer_v<D>)
        {
            Object = Arg;
        }
        if (!CheckObjectArg(Function, Index, Object, Error))
        {
            return false;
        }
        static_cast<const FObjectReferenceType*>(Param.Type)->SetObject(Slot.PointerStorage,
                                                                        const_cast<UObject*>(Object));
        Slot.Ptr = Slot.PointerStorage;
        return true;
    }
    else if constexpr (IsTextArg<TArg>())
    {
        if (Param.Type != &TypeOf<FString>())
        {
            Error = DescribeArgMismatch(Function, Index, "text");
            return false;
        }
        if (Param.bOut)
        {
            Error = DescribeOutArgMisuse(Function, Index);
            return false;
        }
        if constexpr (std::is_array_v<std::remove_reference_t<TArg>>)
        {
            Slot.Text = FString(Arg);
        }
        else
        {
            Slot.Text = Arg ? FString(Arg) : FString();
        }
        Slot.Ptr = &Slot.Text;
        return true;
    }
    else
    {
        const FPropertyType& Given = TypeOf<D>();
        if (Param.Type != &Given)
        {
            Error = DescribeArgMismatch(Function, Index, Given.GetName());
            return false;
        }
        if (Param.bOut && (!std::is_lvalue_reference_v<TArg> || std::is_const_v<std::remove_reference_t<TArg>>))
        {
            Error = DescribeOutArgMisuse(Function, Index);
            return false;
        }
        // Parameters that are not out parameters are only read by the thunk.
        Slot.Ptr = const_cast<void*>(static_cast<const void*>(std::addressof(Arg)));
        return true;
    }
}

template <class... TArgs>
FCallResult InvokeWithArgs(const UFunction& Function, UObject* Object, void* Result, TArgs&&... Args)
{
    FCallResult Outcome;
    if (Function.GetParams().size() != sizeof...(TArgs))
    {
        Outcome.Error = DescribeArgCount(Function, sizeof...(TArgs));
        return Outcome;
    }
    std::array<FArgSlot, sizeof...(TArgs)> Slots;
    std::array<void*, sizeof...(TArgs) + 1> Pointers{};
    std::size_t Index = 0;
    bool bBound = true;
    ((bBound = bBound && BindArg(Function, Index, std::forward<TArgs>(Args), Slots[Index], Outcome.Error), ++Index),
     ...);
    if (!bBound)
    {
        return Outcome;
    }
    for (std::size_t I = 0; I < sizeof...(TArgs); ++I)
    {
        Pointers[I] = Slots[I].Ptr;
    }
    Function.Invoke(Object, Pointers.data(), Result);
    Outcome.bSucceeded = true;
    return Outcome;
}

// Finds the function on a live object's class; null with the reason otherwise.
const UFunction* FindFunctionForCall(UObject* Object, const FName& Name, FCallResult& Outcome);
const UFunction* FindStaticFunctionForCall(const UClass* Class, const FName& Name, FCallResult& Outcome);
bool CheckResultType(const UFunction& Function, const FPropertyType& Wanted, bool bObject, FCallResult& Outcome);

template <class TResult, class... TArgs>
FCallResult InvokeWithResult(const UFunction& Function, UObject* Object, TResult& OutResult, TArgs&&... Args)
{
    FCallResult Outcome;
    if constexpr (std::is_pointer_v<TResult> && std::is_base_of_v<UObject, std::remove_pointer_t<TResult>>)
    {
        if (!CheckResultType(Function, TypeOf<TResult>(), true, Outcome))
        {
            return Outcome;
        }
        alignas(void*) unsigned char Storage[sizeof(void*)] = {};
        Outcome = InvokeWithArgs(Function, Object, Storage, std::forward<TArgs>(Args)...);
        if (Outcome)
        {
            const auto* ReturnType = static_cast<const FObjectReferenceType*>(Function.GetReturnType());
            OutResult = static_cast<TResult>(ReturnType->GetObject(Storage));
        }
        return Outcome;
    }
    else
    {
        if (!CheckResultType(Function, TypeOf<TResult>(), false, Outcome))
        {
            return Outcome;
        }
        return InvokeWithArgs(Function, Object, &OutResult, std::forward<TArgs>(Args)...);
    }
}
} // namespace ObjectDetail

// Calls a reflected function of a live object; a result is dropped.
template <class... TArgs>
FCallResult CallFunctionByName(UObject* Object, const FName& Name, TArgs&&... Args)
{
    FCallResult Outcome;
    const UFunction* Function = ObjectDetail::FindFunctionForCall(Object, Name, Outcome);
    return Function ? ObjectDetail::InvokeWithArgs(*Function, Object, nullptr, std::forward<TArgs>(Args)...)
                    : Outcome;
}

// Calls a reflected function and stores its result, which must have OutResult's type
// (an object result: a class OutResult's class accepts).
template <class TResult, class... TArgs>
FCallResult CallFunctionByNameWithResult(UObject* Object, const FName& Name, TResult& OutResult, TArgs&&... Args)
{
    FCallResult Outcome;
    const UFunction* Function = ObjectDetail::FindFunctionForCall(Object, Name, Outcome);
    return Function ? ObjectDetail::InvokeWithResult(*Function, Object, OutResult, std::forward<TArgs>(Args)...)
                    : Outcome;
}

// Calls a static reflected function of a class.
template <class TResult, class... TArgs>
FCallResult CallStaticFunctionByNameWithResult(const UClass* Class, const FName& Name, TResult& OutResult,
                                               TArgs&&... Args)
{
    FCallResult Outcome;
    const UFunction* Function = ObjectDetail::FindStaticFunctionForCall(Class, Name, Outcome);
    return Function ? ObjectDetail::InvokeWithResult(*Function, nullptr, OutResult, std::forward<TArgs>(Args)...)
                    : Outcome;
}
