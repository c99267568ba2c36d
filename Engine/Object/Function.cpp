/*
 * Calls reflected functions through untyped argument storage and words the errors of refused calls
 * and event bindings. An FFunctionFrame owns one constructed value per parameter and one for the
 * result; ReadParamsFromJson can fill the parameters, Invoke checks the object and the object
 * arguments before the function runs, and WriteParamsToJson turns the parameters back into JSON.
 * The ObjectDetail helpers find functions and check types, answering null or false with a reason
 * in an error string or FCallResult. Event binding goes through the same lookup as a direct call.
 */
#include "Object/Function.h"

#include "Object/Class.h"
#include "Object/Delegate.h"
#include "Object/ObjectLog.h"
#include "Object/PropertyJson.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

UFunction::UFunction(FName InName, uint32 InFlags, std::vector<FFunctionParam> InParams,
                     const FPropertyType* InReturnType, FThunk InThunk)
    : Name(std::move(InName)), Flags(InFlags), Params(std::move(InParams)), ReturnType(InReturnType),
      Thunk(std::move(InThunk))
{
}

namespace ObjectDetail
{
// The value is constructed, not just raw memory, so ReadJson can assign to it at once. Release it
// with FreeValue and the same type: memory from the aligned new must go back through the aligned
// delete.
void* AllocateValue(const FPropertyType& Type)
{
    const FTypeOps& Ops = Type.GetOps();
    void* Memory = ::operator new(Ops.Size, std::align_val_t(Ops.Alignment));
    Ops.Construct(Memory);
    return Memory;
}

void FreeValue(const FPropertyType& Type, void* Value)
{
    const FTypeOps& Ops = Type.GetOps();
    Ops.Destruct(Value);
    ::operator delete(Value, std::align_val_t(Ops.Alignment));
}

// Names are all or nothing. With none given, parameters become Param0, Param1 and so on; two names
// for three parameters is a fatal error.
std::vector<FFunctionParam> NameParams(std::vector<FFunctionParam> Params, std::initializer_list<const char*> Names,
                                       const FName& FunctionName)
{
    if (Names.size() != 0 && Names.size() != Params.size())
    {
        ObjectFatal("the function " + FunctionName.ToString() + " names " + std::to_string(Names.size()) + " of its " +
                    std::to_string(Params.size()) + " parameters");
    }
    std::size_t Index = 0;
    for (FFunctionParam& Param : Params)
    {
        Param.Name = Names.size() != 0 ? FName(Names.begin()[Index]) : FName("Param" + std::to_string(Index));
        ++Index;
    }
    return Params;
}

// Gives "QuarnDoor.Open" for a function Open owned by a class named QuarnDoor, or just "Open"
// without an owner.
static FString FunctionLabel(const UFunction& Function)
{
    const UClass* Owner = Function.GetOwnerClass();
    return (Owner ? Owner->GetName() + "." : FString()) + Function.GetName();
}

FString DescribeArgCount(const UFunction& Function, std::size_t Given)
{
    return FunctionLabel(Function) + " takes " + std::to_string(Function.GetParams().size()) + " arguments, " +
           std::to_string(Given) + " given";
}

// Index counts from 0 but the message counts from 1, so index 0 reads as "argument 1".
FString DescribeArgMismatch(const UFunction& Function, std::size_t Index, const FString& Given)
{
    const FFunctionParam& Param = Function.GetParams()[Index];
    return FunctionLabel(Function) + ": argument " + std::to_string(Index + 1) + " (" + Param.Name.ToString() +
           ") is " + Param.Type->GetName() + ", given " + Given;
}

FString DescribeOutArgMisuse(const UFunction& Function, std::size_t Index)
{
    return FunctionLabel(Function) + ": argument " + std::to_string(Index + 1) + " (" +
           Function.GetParams()[Index].Name.ToString() + ") is an out parameter: pass a variable";
}

// Null is accepted for an object parameter of whatever class, but not for a parameter of another
// kind. The kind test must come first, as the cast below is valid only for object types.
bool CheckObjectArg(const UFunction& Function, std::size_t Index, const UObject* Object, FString& Error)
{
    const FFunctionParam& Param = Function.GetParams()[Index];
    if (Param.Type->GetKind() != EPropertyKind::Object)
    {
        Error = DescribeArgMismatch(Function, Index, "an object");
        return false;
    }
    const UClass* Required = static_cast<const FObjectReferenceType*>(Param.Type)->GetReferencedClass();
    if (Object && !Object->IsA(Required))
    {
        Error = DescribeArgMismatch(Function, Index, Object->GetPathName() + " (" + Object->GetClass()->GetName() + ")");
        return false;
    }
    return true;
}

// Looks the function up in the object's actual class, not the caller's static type. On failure
// only Outcome.Error is set.
const UFunction* FindFunctionForCall(UObject* Object, const FName& Name, FCallResult& Outcome)
{
    if (!IsValid(Object))
    {
        Outcome.Error = "cannot call " + Name.ToString() + ": the object is null or destroyed";
        return nullptr;
    }
    const UFunction* Function = Object->GetClass()->FindFunctionByName(Name);
    if (!Function)
    {
        Outcome.Error = Object->GetClass()->GetName() + " has no function " + Name.ToString();
    }
    return Function;
}

const UFunction* FindStaticFunctionForCall(const UClass* Class, const FName& Name, FCallResult& Outcome)
{
    const UFunction* Function = Class ? Class->FindFunctionByName(Name) : nullptr;
    // An instance function is refused with the same message as a missing one, since there is no
    // object to call it on.
    if (!Function || !Function->HasAnyFunctionFlags(FUNC_Static))
    {
        Outcome.Error = (Class ? Class->GetName() : FString("no class")) + " has no static function " + Name.ToString();
        return nullptr;
    }
    return Function;
}

// Other types must be the very same type instance, but an object result may be of a child class: a
// function returning UPrimaryDataAsset fits a request for UDataAsset, not the reverse. bObject may
// be true only when Wanted is an object reference type, because the cast relies on it.
bool CheckResultType(const UFunction& Function, const FPropertyType& Wanted, bool bObject, FCallResult& Outcome)
{
    const FPropertyType* Returns = Function.GetReturnType();
    bool bFits = Returns == &Wanted;
    if (bObject && Returns && Returns->GetKind() == EPropertyKind::Object)
    {
        const UClass* Made = static_cast<const FObjectReferenceType*>(Returns)->GetReferencedClass();
        bFits = Made->IsChildOf(static_cast<const FObjectReferenceType&>(Wanted).GetReferencedClass());
    }
    if (!bFits)
    {
        Outcome.Error = FunctionLabel(Function) + " returns " + (Returns ? Returns->GetName() : FString("nothing")) +
                        ", not " + Wanted.GetName();
    }
    return bFits;
}

// Checks the name, the object and the argument count; AddDynamic then checks each argument's type.
const UFunction* FindDelegateHandler(UObject* Object, const FName& FunctionName, std::size_t ArgCount,
                                     FString& OutError)
{
    if (FunctionName.IsNone())
    {
        OutError = "a binding needs a function name";
        return nullptr;
    }
    FCallResult Outcome;
    const UFunction* Function = FindFunctionForCall(Object, FunctionName, Outcome);
    if (!Function)
    {
        OutError = Outcome.Error;
        return nullptr;
    }
    // This must hold before the type checks, which index the parameters by event argument without
    // a range check.
    if (Function->GetParams().size() != ArgCount)
    {
        OutError = FunctionLabel(*Function) + " takes " + std::to_string(Function->GetParams().size()) +
                   " arguments, the event passes " + std::to_string(ArgCount);
        return nullptr;
    }
    return Function;
}

// An out parameter is refused even when its type matches, so that reason is given in place of the
// type.
FString DescribeHandlerMismatch(const UFunction& Function, std::size_t Index, const FString& Given)
{
    const FFunctionParam& Param = Function.GetParams()[Index];
    return FunctionLabel(Function) + ": parameter " + std::to_string(Index + 1) + " (" + Param.Name.ToString() +
           ") " + (Param.bOut ? FString("is an out parameter") : "is " + Param.Type->GetName()) +
           ", the event passes " + Given;
}
} // namespace ObjectDetail

FFunctionFrame::FFunctionFrame(const UFunction& InFunction) : Function(InFunction)
{
    // Params keeps the order of GetParams(); the other methods and the destructor pair a value
    // with its type by index.
    for (const FFunctionParam& Param : Function.GetParams())
    {
        Params.push_back(ObjectDetail::AllocateValue(*Param.Type));
    }
    if (Function.GetReturnType())
    {
        Result = ObjectDetail::AllocateValue(*Function.GetReturnType());
    }
}

FFunctionFrame::~FFunctionFrame()
{
    for (std::size_t I = 0; I < Params.size(); ++I)
    {
        ObjectDetail::FreeValue(*Function.GetParams()[I].Type, Params[I]);
    }
    if (Result)
    {
        ObjectDetail::FreeValue(*Function.GetReturnType(), Result);
    }
}

bool FFunctionFrame::ReadParamsFromJson(const json& Args, FJsonReadContext& Context)
{
    // Arguments go by position, one for each parameter, so a function without parameters needs an
    // empty array. Anything but an array is reported as 0 given.
    if (!Args.is_array() || Args.size() != Params.size())
    {
        Context.AddError(ObjectDetail::DescribeArgCount(Function, Args.is_array() ? Args.size() : 0));
        return false;
    }
    bool bOk = true;
    for (std::size_t I = 0; I < Params.size(); ++I)
    {
        const FFunctionParam& Param = Function.GetParams()[I];
        Context.PushField(Param.Name.GetPlainText());
        // ReadJson stands before "&& bOk" so that it runs even after a failure and one pass
        // reports the errors of every argument. After a false result some parameters may already
        // hold new values.
        bOk = Param.Type->ReadJson(Params[I], Args[I], Context) && bOk;
        Context.PopPath();
    }
    return bOk;
}

// The array has the order ReadParamsFromJson expects. The return value is not part of it.
void FFunctionFrame::WriteParamsToJson(json& Out, FJsonWriteContext& Context) const
{
    Out = json::array();
    for (std::size_t I = 0; I < Params.size(); ++I)
    {
        json Value;
        Function.GetParams()[I].Type->WriteJson(Params[I], Value, Context);
        Out.push_back(std::move(Value));
    }
}

// A refused call returns with the reason in Error before the function has run.
FCallResult FFunctionFrame::Invoke(UObject* Object)
{
    FCallResult Outcome;
    if (!Function.HasAnyFunctionFlags(FUNC_Static))
    {
        if (!IsValid(Object))
        {
            Outcome.Error = "cannot call " + Function.GetName() + ": the object is null or destroyed";
            return Outcome;
        }
        // The frame was made from a function, not looked up on this object, so the object may be
        // of an unrelated class.
        if (!Object->GetClass()->IsChildOf(Function.GetOwnerClass()))
        {
            Outcome.Error = Object->GetClass()->GetName() + " has no function " + Function.GetName();
            return Outcome;
        }
    }
    // Only object parameters need a look here: other values were constructed from the parameter's
    // own type, while a reference can point to an object of another class.
    for (std::size_t I = 0; I < Params.size(); ++I)
    {
        const FFunctionParam& Param = Function.GetParams()[I];
        if (Param.Type->GetKind() == EPropertyKind::Object)
        {
            // An object argument of the wrong class must not reach the function.
            const UObject* Argument = static_cast<const FObjectReferenceType*>(Param.Type)->GetObject(Params[I]);
            if (!ObjectDetail::CheckObjectArg(Function, I, Argument, Outcome.Error))
            {
                return Outcome;
            }
        }
    }
    // A static function gets null even if the caller passed an object. Arguments and result live
    // in the frame, so they can be read until it is destroyed.
    Function.Invoke(Function.HasAnyFunctionFlags(FUNC_Static) ? nullptr : Object, Params.data(), Result);
    Outcome.bSucceeded = true;
    return Outcome;
}
