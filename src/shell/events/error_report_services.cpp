/*
 * Builds the heading of a fatal error report from the event that was running, and stops the game
 * afterwards. The event type picks the wording and also decides whether the object index is read
 * as a room, a timeline or an object. Each text is cut to the caller's buffer size.
 */
#include "core/errors/error_report_services.h"

#include "gfx/state/shader_compile_failure.h"
#include "rooms/rooms/room.h"
#include "script/instances/object_table.h"
#include "sequences/timelines/timeline_names.h"
#include "shell/events/event_context.h"
#include "shell/input/input_state.h"
#include "shell/window/main_window.h"

#include <cstdio>

void ErrorReport_FormatHeader(char* report, size_t size, const char* message)
{
    // The stored index counts from 0 and the report from 1, so index 0 prints as action number 1.
    const int32_t action = CurrentEvent.actionIndex + 1;
    // A shader failure being reported takes precedence over whatever event is running.
    switch (LastShaderCompileFailure.reporting ? EventType_ShaderCompile : CurrentEvent.type) {
    case EventType_RoomCreation:
        std::snprintf(report, size, "%sFATAL ERROR in Room Creation Code for room %s\n\n\n%s\n", "",
                      Room_GetName(CurrentEvent.object), message);
        break;
    case EventType_ShaderCompile:
        // A null shader name becomes empty text, since passing null to %s is undefined.
        std::snprintf(report, size, "%s%s\n\n\n%s\n",
                      LastShaderCompileFailure.fragmentStage ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                                             : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ",
                      LastShaderCompileFailure.shaderName ? LastShaderCompileFailure.shaderName : "", message);
        break;
    case EventType_Timeline:
        // For a timeline the subtype holds the moment's time step.
        std::snprintf(report, size, "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", "",
                      action, CurrentEvent.subtype, TimeLine_GetName(CurrentEvent.object), message);
        break;
    default:
        std::snprintf(report, size, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", "", action,
                      Event_GetName(CurrentEvent.type, CurrentEvent.subtype), Object_GetName(CurrentEvent.object), message);
        break;
    }
}

void ErrorReport_StopGame()
{
    IO_Clear();
    PostQuitToMainWindow();
}
