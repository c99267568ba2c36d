/*
 * Binds an attempt's replaceable steps to the context's and layout's own methods, and runs a
 * request with them when the caller passes none.
 */
#include "Layout/QuarnGenerator.h"

FQuarnAttemptSteps FQuarnAttemptSteps::Standard()
{
    FQuarnAttemptSteps Steps;
    Steps.Generate = [](FQuarnGenContext& Context) {
        return Context.Settings.Mode == EQuarnMode::Kit ? Context.GenerateKit() : Context.GenerateFromTemplates();
    };
    Steps.AssignRoles = [](FQuarnGenContext& Context) { return Context.AssignRoles(); };
    Steps.Validate = [](const FQuarnLayout& Layout, std::vector<FString>& Errors) { return Layout.Validate(Errors); };
    return Steps;
}

FQuarnLayout GenerateWithAttempts(const FQuarnGenRequest& Request)
{
    // Built on the first call and shared by later ones, whatever their thread.
    static const FQuarnAttemptSteps Standard = FQuarnAttemptSteps::Standard();
    return GenerateWithAttempts(Request, Standard);
}
