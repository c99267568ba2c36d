/*
 * Fills the FGlApi table by expanding the function list into one lookup per entry, stopping at the
 * first name the callback cannot supply.
 */
#include "Render/Private/GlApi.h"

bool FGlApi::Load(void* (*GetProcAddress)(const char*), FString& OutMissing)
{
// #Name turns the entry into text, so Clear is looked up as "glClear" and stored in the member
// Clear; the cast supplies the signature unchecked.
#define QUARN_GL_LOAD(Type, Name)                                                                                      \
    Name = reinterpret_cast<Type>(GetProcAddress("gl" #Name));                                                         \
    if (!Name)                                                                                                         \
    {                                                                                                                  \
        OutMissing = "gl" #Name;                                                                                       \
        return false;                                                                                                  \
    }
    // Entries after a missing one are not looked up, so OutMissing names the first gap in list
    // order and is left untouched on success.
    QUARN_GL_FUNCTIONS(QUARN_GL_LOAD)
#undef QUARN_GL_LOAD
    return true;
}
