// The end of a script exception that no script caught: the game's handler, or its report shown
// like any error; then the end of the process with the runner's threads stopped first.
#include "core/errors/script_error.h"

#include "core/arrays/array_value.h"
#include "core/consoles/console.h"
#include "core/errors/fatal_exit.h"
#include "core/errors/script_exception.h"
#include "core/methods/compiled_frame.h"
#include "core/methods/method_call.h"
#include "core/objects/global_object.h"
#include "core/objects/kw_object_base.h"
#include "core/runtime/startup_settings.h"
#include "core/text/text_buffer.h"
#include "core/values/script_mode_conversion.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"
#include "core/values/value_text.h"

#include <cstring>
#include <string>

namespace {

constexpr int RuleLength = 92;

bool IsErrorStruct(const RValue* value)
{
    return RValueKind(value) == ValueKind_Object && value->object && value->object->className &&
           std::strcmp(value->object->className, "KWVSLException") == 0;
}

std::string TextOf(const RValue* value)
{
    ScopedTextBuffer text;
    RValueToText(&text.buffer, value);
    return text.buffer.data ? text.buffer.data : "";
}

// The text a script's own conversion gives; a value whose conversion throws in turn is shown by
// its value text, so that the report still appears.
std::string ScriptText(const RValue* value)
{
    const ScriptStateAtTry state;
    RValue text{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    try {
        ToString(&text, value);
    } catch (KWVSLException& exception) {
        state.Restore();
        RValueFree(&exception.value);
        return TextOf(value);
    }
    std::string result = RValueKind(&text) == ValueKind_String && text.text && text.text->text ? text.text->text : "";
    RValueFree(&text);
    return result;
}

std::string MemberText(KWObjectBase* object, const char* name)
{
    RValue* member = object->FindMemberByName(name);
    return member ? TextOf(member) : std::string();
}

void ReportErrorStruct(TErrStreamConsole& report, KWObjectBase* error)
{
    const std::string rule(RuleLength, '#');
    report.Output("%s\n", rule.c_str());
    report.Output("%s", MemberText(error, "longMessage").c_str());
    report.Output("%s\n", rule.c_str());
    RValue* stacktrace = error->FindMemberByName("stacktrace");
    if (!stacktrace) return;
    for (int32_t i = 0; const RValue* frame = Array_ElementAddress(stacktrace, i); ++i) {
        report.Output("%s\n", TextOf(frame).c_str());
    }
}

// The handler's result as the exit code. A handler that throws in turn leaves the exception to the
// report, so that the process still ends.
bool RunHandler(const RValue* value, int32_t* exitCode)
{
    const RValue& handler = ScriptErrors.unhandledHandler;
    if (!JS_IsCallable(&handler)) return false;
    RValue result{.real = 1.0, .flags = 0, .kind = ValueKind_Number};
    RValue argument;
    RValueSetUnset(&argument);
    RValueAssign(&argument, value);
    bool answered = true;
    const ScriptStateAtTry state;
    try {
        CallMethodObject(GlobalObject, GlobalObject, &result, handler.object, 1, &argument);
    } catch (KWVSLException& exception) {
        state.Restore();
        RValueFree(&exception.value);
        answered = false;
    }
    RValueFree(&argument);
    if (answered) {
        ScriptErrors.suppressed = true;
        *exitCode = RValueToInt32(&result);
    }
    RValueFree(&result);
    return answered;
}

void ShowReport(const RValue* value)
{
    TErrStreamConsole report;
    if (IsErrorStruct(value)) {
        ReportErrorStruct(report, value->object);
    } else {
        report.Output("%s\n", ScriptText(value).c_str());
    }
    ShowErrorText(report.Text());
}

}  // namespace

void HandleUncaughtException(const RValue* value)
{
    int32_t exitCode = 1;
    if (!RunHandler(value, &exitCode)) ShowReport(value);
    Startup.exitCode = exitCode;
    FatalExit(Startup.exitCode);
}
