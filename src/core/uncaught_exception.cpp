// The end of a script exception that no script caught: its report, shown like any error, and the
// end of the process with the runner's threads stopped first.
#include "core/script_error.h"

#include "core/array_value.h"
#include "core/console.h"
#include "core/garbage_collector.h"
#include "core/kw_object_base.h"
#include "core/text_buffer.h"
#include "core/value_text.h"
#include "shell/command_line.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int RuleLength = 92;

// The tests run left to right, so the class name is compared only once the kind, the object and
// the name are known to be present.
bool IsErrorStruct(const RValue* value)
{
    return RValueKind(value) == ValueKind_Object && value->object && value->object->className &&
           std::strcmp(value->object->className, "KWVSLException") == 0;
}

// The text is copied into the string before the scoped buffer frees it; data is still null when
// nothing was appended.
std::string TextOf(const RValue* value)
{
    ScopedTextBuffer text;
    RValueToText(&text.buffer, value);
    return text.buffer.data ? text.buffer.data : "";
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
    // No newline is added after the message, unlike the other lines of the report.
    report.Output("%s", MemberText(error, "longMessage").c_str());
    report.Output("%s\n", rule.c_str());
    RValue* stacktrace = error->FindMemberByName("stacktrace");
    if (!stacktrace) return;
    // The loop has no length of its own: it ends at the first index for which no element address
    // comes back.
    for (int32_t i = 0; const RValue* frame = Array_ElementAddress(stacktrace, i); ++i) {
        report.Output("%s\n", TextOf(frame).c_str());
    }
}

}  // namespace

// The inner block destroys the console report before std::exit, which does not unwind local
// objects. The collector thread is stopped ahead of the exit, which runs the static destructors.
void HandleUncaughtException(const RValue* value)
{
    {
        TErrStreamConsole report;
        if (IsErrorStruct(value)) {
            ReportErrorStruct(report, value->object);
        } else {
            report.Output("%s\n", TextOf(value).c_str());
        }
        ShowErrorText(report.Text());
    }
    Startup.exitCode = 1;
    GcStopThread();
    std::exit(Startup.exitCode);
}
