// Dialogs shown by an outside dialog program, one child process per dialog, so a dialog never
// blocks the frame loop unless its caller waits, and a dialog that crashes cannot take the game
// down. The zenity back end is the one on the desktop; tests put a scripted back end in its place
// (io/dialogs takes whichever it is handed). Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

enum class DialogKind { Entry, Password, Question, Message, OpenFile, SaveFile };

// One description and its patterns as the game wrote them ("*.png;*.jpg").
struct DialogFilter {
    std::string description;
    std::string patterns;
};

struct DialogRequest {
    DialogKind kind = DialogKind::Message;
    std::string title;
    std::string text;
    std::string entryText;  // the entry's starting text; never used for a password
    std::string fileName;   // the chooser's starting folder and name
    std::vector<DialogFilter> filters;
};

struct DialogAnswer {
    bool accepted = false;  // OK, Yes, or a file chosen
    std::string text;       // the entered text or the chosen path, without the program's line feed
};

// A dialog on screen.
class DialogRun {
public:
    virtual ~DialogRun() = default;
    // True once the dialog has been answered, with the answer.
    virtual bool Poll(DialogAnswer* answer) = 0;
};

// Polls until the dialog is answered, calling `pump` about every 16 ms meanwhile so the desktop
// does not take the game for hung.
DialogAnswer DialogRun_Wait(DialogRun& run, void (*pump)());

class DialogBackEnd {
public:
    virtual ~DialogBackEnd() = default;
    // Whether a dialog can reach a person now.
    virtual bool CanShow() = 0;
    // The dialog shown, or null when it could not start (it then counts as cancelled).
    virtual std::unique_ptr<DialogRun> Start(const DialogRequest& request) = 0;
};

// zenity on the PATH: shows when the video driver shows windows (or, before the video system is
// up, the one it will start with would), a display is named and the program exists.
DialogBackEnd& ZenityDialogs();

// The program's argument vector for a request, the program's name first. Each text is one
// "--name=value" element, so a text starting with '-' stays a value, and bytes that are not
// UTF-8 become U+FFFD.
std::vector<std::string> ZenityArguments(const DialogRequest& request, const char* program = "zenity");

// Runs `program` (a stand-in for zenity in tests) with the request's arguments.
std::unique_ptr<DialogRun> ZenityStart(const DialogRequest& request, const char* program);
