/*
 * Turns numeric event types, subtypes and key codes into the English text of an error report.
 * EventName picks the wording by type and passes the subtype on to the key, mouse, other or async
 * namer. The first three of those work out runs of consecutive codes by arithmetic and leave the
 * rest to a table, while async names come from their table alone. The tables are built during
 * static initialisation and only read after that, so no other file's static initialiser may ask
 * for a name.
 */
#include "shell/events/event_names.h"

#include "script/instances/object_definition.h"
#include "script/instances/object_table.h"

#include <cstdio>
#include <map>

namespace {

constexpr const char* Unknown = "<unknown>";

// The format must take exactly one integer. snprintf cuts the text at 63 characters instead of
// overrunning the buffer; the longest text made here, an alarm name with a negative ten-digit
// number, is far shorter.
std::string Format(const char* format, int32_t value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A code with no entry gives the placeholder, so a caller can pass on whatever number it has
// without checking it first.
std::string Lookup(const std::map<int32_t, const char*>& names, int32_t code)
{
    const auto found = names.find(code);
    return found != names.end() ? found->second : Unknown;
}

// Holds only codes outside the ranges KeyName works out itself; an entry for 65, say, would never
// be reached. 0 and 1 are not keys but the summary subtypes that KeyboardPass sends after its
// loop.
const std::map<int32_t, const char*> KeyNames = {
    {0, "<no key>"},   {1, "<any key>"},    {8, "<Backspace>"}, {9, "<Tab>"},      {13, "<Enter>"},
    {16, "<Shift>"},   {17, "<Ctrl>"},      {18, "<Alt>"},      {27, "<Escape>"},  {32, "<Space>"},
    {33, "<Page Up>"}, {34, "<Page Down>"}, {35, "<End>"},      {36, "<Home>"},    {37, "<Left>"},
    {38, "<Up>"},      {39, "<Right>"},     {40, "<Down>"},     {45, "<Insert>"},  {46, "<Delete>"},
    {106, "Keypad *"}, {107, "Keypad +"},   {109, "Keypad -"},  {110, "Keypad ."}, {111, "Keypad /"},
};

// The joystick buttons, 21 to 28 and 36 to 43, are absent because MouseEventName numbers them
// before it looks here.
const std::map<int32_t, const char*> MouseNames = {
    {0, "Left Button"},           {1, "Right Button"},         {2, "Middle Button"},       {3, "No Button"},
    {4, "Left Pressed"},          {5, "Right Pressed"},        {6, "Middle Pressed"},      {7, "Left Released"},
    {8, "Right Released"},        {9, "Middle Released"},      {10, "Mouse Enter"},        {11, "Mouse Leave"},
    {16, "Joystick 1 Left"},      {17, "Joystick 1 Right"},    {18, "Joystick 1 Up"},      {19, "Joystick 1 Down"},
    {31, "Joystick 2 Left"},      {32, "Joystick 2 Right"},    {33, "Joystick 2 Up"},      {34, "Joystick 2 Down"},
    {50, "Glob Left Button"},     {51, "Glob Right Button"},   {52, "Glob Middle Button"}, {53, "Glob Left Pressed"},
    {54, "Glob Right Pressed"},   {55, "Glob Middle Pressed"}, {56, "Glob Left Released"}, {57, "Glob Right Released"},
    {58, "Glob Middle Released"}, {60, "Mouse Wheel Up"},      {61, "Mouse Wheel Down"},
};

// 58 is found here and not among the async names, because EventName sends only subtypes above 59
// to those.
const std::map<int32_t, const char*> OtherNames = {
    {0, "Outside Room"}, {1, "Intersect Boundary"}, {2, "Game Start"},    {3, "Game End"},
    {4, "Room Start"},   {5, "Room End"},           {6, "No More Lives"}, {7, "Animation End"},
    {8, "End Of Path"},  {9, "No More Health"},     {30, "Close Button"}, {58, "Animation Update"},
};

const std::map<int32_t, const char*> AsyncNames = {
    {60, "Image Loaded"},    {61, "Sound Loaded"},   {62, "HTTP"},         {63, "Dialog"}, {67, "Cloud"},
    {68, "Networking"},      {69, "Steam"},          {70, "Social"},       {71, "Push"},   {72, "Save-Load"},
    {73, "Audio Recording"}, {74, "Audio Playback"}, {75, "System Event"},  {77, "Rollback Start"}, {78, "Rollback"},
};

}  // namespace

std::string KeyName(int32_t code)
{
    // These codes equal the ASCII codes of the digits and capital letters, so %c prints the key
    // itself: 65 gives "A-key".
    if ((code >= 48 && code <= 57) || (code >= 65 && code <= 90)) return Format("%c-key", code);
    // 96 gives "Keypad-0" and 105 gives "Keypad-9".
    if (code >= 96 && code <= 105) return Format("Keypad-%d", code - 96);
    // Function keys count from one: 112 gives "F1" and 123 gives "F12".
    if (code >= 112 && code <= 123) return Format("F%d", code - 111);
    return Lookup(KeyNames, code);
}

std::string MouseEventName(int32_t subtype)
{
    // Mirrors the sum in JoystickEvents, base + 4 + button: with base 16, button 1 arrives as 21
    // and is named 1 again. The second stick does the same from base 31.
    if (subtype >= 21 && subtype <= 28) return Format("Joystick 1 Button %d", subtype - 20);
    if (subtype >= 36 && subtype <= 43) return Format("Joystick 2 Button %d", subtype - 35);
    return Lookup(MouseNames, subtype);
}

std::string OtherEventName(int32_t subtype)
{
    if (subtype >= 10 && subtype <= 25) return Format("User Defined %d", subtype - 10);
    // Views count from zero, as in OutsideView, which sends 40 + j: 40 is view 0 and 47 is view 7.
    if (subtype >= 40 && subtype <= 47) return Format("Outside View %d", subtype - 40);
    if (subtype >= 50 && subtype <= 57) return Format("Boundary View %d", subtype - 50);
    return Lookup(OtherNames, subtype);
}

std::string AsyncEventName(int32_t subtype) { return Lookup(AsyncNames, subtype); }

std::string EventName(int32_t type, int32_t subtype)
{
    switch (type) {
    case EventType_Create: return "Create Event";
    case EventType_Destroy: return "Destroy Event";
    case EventType_Alarm: return Format("Alarm Event for alarm %d", subtype);
    case EventType_Step: return Format(" Step Event%d", subtype);
    case EventType_Collision: return std::string(" Step Event") + Object_GetName(subtype);
    case EventType_Keyboard: return "Keyboard Event for " + KeyName(subtype) + " Key";
    case EventType_Mouse: return "Mouse Event for " + MouseEventName(subtype);
    case EventType_Other:
        if (subtype > 59) return "Async Event: " + AsyncEventName(subtype);
        return "Other Event: " + OtherEventName(subtype);
    case EventType_Draw: return "Draw Event";
    case EventType_KeyPress: return "Key Press Event for " + KeyName(subtype) + " Key";
    case EventType_KeyRelease: return "Key Release Event for " + KeyName(subtype) + " Key";
    case EventType_PreCreate: return "PreCreate Event";
    default: return "<Unknown Event>";
    }
}
