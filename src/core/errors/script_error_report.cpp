// The report of one runtime error: where it happened (the running event and the trace frames),
// then either the error struct thrown as a KWVSLException or, before the game data loads, the
// report shown at once.
#include "core/errors/script_error.h"

#include "core/arrays/array_value.h"
#include "core/consoles/console.h"
#include "core/errors/error_report_services.h"
#include "core/errors/script_exception.h"
#include "core/errors/stack_trace.h"
#include "core/gc/garbage_collector.h"
#include "core/methods/property_model.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/object_prototypes.h"
#include "core/objects/struct_text.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr size_t ReportSize = 32768;
constexpr uint32_t ErrorMemberFlags = 0;  // fixed: the protocol neither writes nor deletes them

// Built when the first error struct is made and shared by the later ones.
KWObjectBase* errorPrototype;

// A snapshot of the trace: the frame texts are copies, but the function name is still the pointer
// held by the trace frame.
struct ErrorPlace {
    const char* function = nullptr;  // the innermost frame's name
    int32_t line = 0;
    std::vector<std::string> frames;  // innermost first
};

ErrorPlace FindPlace()
{
    ErrorPlace place;
    for (const StackTraceFrame* frame = StackTraceHead; frame; frame = frame->previous) {
        if (!place.function) {
            place.function = frame->functionName;
            place.line = frame->line;
        }
        if (frame->line < 0) {
            place.frames.emplace_back(frame->functionName);
            continue;
        }
        char text[1024];
        std::snprintf(text, sizeof text, "%s (line %d)", frame->functionName, frame->line);
        place.frames.emplace_back(text);
    }
    return place;
}

// Makes a script array of strings in the order of the frames, so element 0 is the innermost. An
// empty trace gives an array to which no element is written.
RValue StackTraceArray(const std::vector<std::string>& frames)
{
    RValue array;
    array.array = Array_Create();
    array.flags = 0;
    array.kind = ValueKind_Array;
    for (size_t i = 0; i < frames.size(); ++i) {
        RValueSetString(Array_WritableElement(&array, static_cast<int32_t>(i)), frames[i].c_str());
    }
    return array;
}

// Builds the object that scripts catch. The short message and the full report become separate
// members, and the trace is stored as an array beside the innermost function and line.
RValue ErrorStruct(const char* message, const char* longMessage, const ErrorPlace& place)
{
    KWObjectBase* error = KWObjectBase::Allocate(0, ValueKind_Unset, ObjectKind_Struct, false);
    InstallDefaultPropertyHooks(error);
    error->className = "KWVSLException";
    if (!errorPrototype) Prototype_BuildShared(&errorPrototype, "[[KWVSLException]]", F_StructOwnText);
    error->SetPrototype(errorPrototype);
    // Follows the store above, because it tells the collector that the new object now refers to
    // the shared prototype.
    GcWriteBarrier(error, errorPrototype);
    KWObjectBase::AddStringMember(error, "message", message, ErrorMemberFlags);
    KWObjectBase::AddStringMember(error, "longMessage", longMessage, ErrorMemberFlags);
    KWObjectBase::AddStringMember(error, "script", place.function ? place.function : "unknown", ErrorMemberFlags);
    KWObjectBase::AddRealMember(error, "line", place.line, ErrorMemberFlags);
    RValue stacktrace = StackTraceArray(place.frames);
    KWObjectBase::AddValueMember(error, "stacktrace", &stacktrace, ErrorMemberFlags);
    // Released only after AddValueMember has read it.
    RValueFree(&stacktrace);
    RValue value;
    value.object = error;
    value.flags = 0;
    value.kind = ValueKind_Object;
    return value;
}

}  // namespace

bool (*ErrorReport_BytecodePlace)(const char** name, int32_t* line, std::string* text) = nullptr;

// Collects the trace, writes the header and message, adds the bytecode's place when there is one,
// and then either shows the result or throws it. When it throws, the code after the call that
// raised the error does not run.
void ShowErrorReport(const char* message)
{
    // Zeroed so that the text is terminated even if the header writes nothing.
    char report[ReportSize] = {};
    ErrorPlace place = FindPlace();
    ErrorReport_FormatHeader(report, sizeof report, message);
    TErrStreamConsole longText;
    longText.Output("%s\n", report);
    // Bytecode with debug information names its source line and shows its text.
    const char* name = nullptr;
    int32_t line = -1;
    std::string text;
    if (ErrorReport_BytecodePlace != nullptr && ErrorReport_BytecodePlace(&name, &line, &text)) {
        longText.Output(" at %s (line %d) - %s\n", name ? name : "unknown", line, text.c_str());
        // The bytecode's line replaces the one from the trace: if the innermost frame says 12 and
        // the bytecode says 40, the struct's line member is 40 while its stacktrace text still
        // says 12. The script member keeps the frame's name.
        place.line = line;
    }
    // The text belongs to longText, which lives until this call returns.
    if (!ScriptErrors.throwing) return ShowErrorText(longText.Text());
    // The struct is built before unwinding destroys longText, whose text it reads.
    throw KWVSLException{ErrorStruct(message, longText.Text(), place)};
}
