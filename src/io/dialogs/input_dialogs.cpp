/*
 * Runs the asynchronous dialogs as requests in the async request list, and the modal text input.
 * ShowAsync queues a record and shows it if it is alone; PollDialog picks up the answer, and
 * Dialog_Finish or Dialog_FinishLogin stores it and marks the request finished. ProcessDialog then
 * builds the event's map, takes the record off the queue and shows the next one. A dialog that
 * cannot be shown goes through the same finish functions, so its event is built the same way.
 */
#include "io/dialogs/dialogs.h"

#include "core/consoles/console.h"
#include "core/memory/memory_manager.h"
#include "core/text/number_parse.h"
#include "io/async/async_requests.h"
#include "io/dialogs/dialog_runs.h"
#include "platform/window/dialog_program.h"
#include "stdlib/containers/ds_map_producers.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

namespace {

constexpr int32_t kDialogSubtype = 63;
constexpr int32_t kDialogKindMark = 1;

enum class AsyncDialog : int32_t { Input = 0, Question = 1, Message = 2, Login = 3 };

// One queued dialog with its own copies of the caller's texts, since it may be shown long after
// the call that made it has returned.
struct DIALOG_REQ_CONTEXT final : HTTP_REQ_CONTEXT {
    DIALOG_REQ_CONTEXT(AsyncDialog dialogKind, const char* captionText, const char* dialogText,
                       const char* defaultValue);

    std::string caption;
    std::string text;
    std::string defaultText;
    AsyncDialog kind;
    // Set only while a dialog of this record is on screen; null before it starts and once it is
    // answered.
    std::unique_ptr<DialogRun> run;
    // A login takes two dialogs in a row on one record: first the name, kept in `userName`, then
    // the password.
    bool askingPassword = false;
    std::string userName;
};

// Oldest first; the front one is on screen.
std::deque<DIALOG_REQ_CONTEXT*> dialogQueue;

DIALOG_REQ_CONTEXT* Queued(int32_t requestId)
{
    auto found = std::find_if(dialogQueue.begin(), dialogQueue.end(),
                              [&](const DIALOG_REQ_CONTEXT* record) { return record->id == requestId; });
    return found != dialogQueue.end() ? *found : nullptr;
}

// Erasing a record that has already left the queue does nothing, so it does no harm that the base
// also receives this function.
void Unqueue(HTTP_REQ_CONTEXT* record) { std::erase(dialogQueue, static_cast<DIALOG_REQ_CONTEXT*>(record)); }

// Gives each kind the answer it would have had if the player had cancelled. A message has nothing
// to cancel and reports 1 with "OK".
void FinishCancelled(const DIALOG_REQ_CONTEXT& record)
{
    switch (record.kind) {
    case AsyncDialog::Login:
        Dialog_FinishLogin(record.id, 0, "");
        break;
    case AsyncDialog::Message:
        Dialog_Finish(record.id, 1, "OK");
        break;
    default:
        Dialog_Finish(record.id, 0, "");
        break;
    }
}

DialogRequest RequestFor(const DIALOG_REQ_CONTEXT& record)
{
    DialogRequest request;
    request.title = record.caption;
    request.text = record.text;
    switch (record.kind) {
    case AsyncDialog::Input:
        request.kind = DialogKind::Entry;
        request.entryText = record.defaultText;
        break;
    case AsyncDialog::Question:
        request.kind = DialogKind::Question;
        break;
    case AsyncDialog::Message:
        request.kind = DialogKind::Message;
        break;
    case AsyncDialog::Login:
        request.kind = DialogKind::Entry;
        request.text = "Username";
        request.entryText = record.defaultText;
        break;
    }
    return request;
}

// Also starts the password step of a login. A dialog that fails to start is finished as cancelled;
// otherwise it would stay at the front unanswered and hold up those behind it.
void Start(DIALOG_REQ_CONTEXT& record, const DialogRequest& request)
{
    record.run = Dialogs_BackEnd().Start(request);
    if (record.run == nullptr) FinishCancelled(record);
}

void ShowOldest()
{
    if (dialogQueue.empty()) return;
    DIALOG_REQ_CONTEXT& record = *dialogQueue.front();
    // A dialog on screen must not start twice, and a finished one is only waiting for its event.
    if (record.run != nullptr || record.status == AsyncStatus_Finished) return;
    if (!Dialogs_MayShow(record.caption, record.text)) {
        FinishCancelled(record);
        return;
    }
    Start(record, RequestFor(record));
}

void AnswerLogin(DIALOG_REQ_CONTEXT& record, const DialogAnswer& answer)
{
    if (!answer.accepted) {
        Dialog_FinishLogin(record.id, 0, "");
        return;
    }
    // The first accepted answer is the name. The request stays unfinished while the password
    // dialog runs, and the next accepted answer comes past this block.
    if (!record.askingPassword) {
        record.userName = answer.text;
        record.askingPassword = true;
        DialogRequest request;
        request.kind = DialogKind::Password;
        request.title = record.caption;
        request.text = "Password";
        Start(record, request);
        return;
    }
    // "ann" and "pw" become "ann#pw" with a name length of 3. The length, not the '#', marks the
    // split, so a name may itself contain '#'.
    std::string combined = record.userName + "#" + answer.text;
    DialogText_Cut(combined);
    // When the cut fell inside the name, the name length shrinks to what is left.
    Dialog_FinishLogin(record.id, std::min(record.userName.size(), combined.size()), combined.c_str());
}

void Answer(DIALOG_REQ_CONTEXT& record, const DialogAnswer& answer)
{
    // Must come before the switch: AnswerLogin may put the password dialog's run into the same
    // field, and a later reset would destroy it.
    record.run.reset();
    switch (record.kind) {
    case AsyncDialog::Input: {
        std::string text = answer.accepted ? answer.text : std::string();
        DialogText_Cut(text);
        Dialog_Finish(record.id, answer.accepted ? 1 : 0, text.c_str());
        break;
    }
    case AsyncDialog::Question:
        DebugConsolePrintf(answer.accepted ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
        Dialog_Finish(record.id, answer.accepted ? 1 : 0, answer.accepted ? "1" : "");
        break;
    case AsyncDialog::Message:
        Dialog_Finish(record.id, 1, "OK");
        break;
    case AsyncDialog::Login:
        AnswerLogin(record, answer);
        break;
    }
}

// Each frame, under the request list's lock: the dialog on screen may have been answered.
void PollDialog(HTTP_REQ_CONTEXT* listed)
{
    // The static cast holds because only DIALOG_REQ_CONTEXT installs this function as its poll.
    auto* record = static_cast<DIALOG_REQ_CONTEXT*>(listed);
    DialogAnswer answer;
    if (record->run != nullptr && record->run->Poll(&answer)) Answer(*record, answer);
}

double ValueOf(const char* text)
{
    // Read without the locale, whose decimal separator may not be '.'.
    double value = 0;
    ParseDouble(text, &value);
    return value;
}

// Turns the stored answer into the map the event hands to scripts. `httpStatus` carries the
// dialog's status here, and a request without data reads as an empty text.
int32_t BuildMap(const DIALOG_REQ_CONTEXT& record)
{
    const char* data = record.data != nullptr ? reinterpret_cast<const char*>(record.data) : "";
    const double id = record.id;
    const double status = record.httpStatus;
    switch (record.kind) {
    // The entered text appears twice, as typed and as a number: "12.5" gives "result" "12.5" and
    // "value" 12.5.
    case AsyncDialog::Input: {
        const DsMapEntry entries[] = {{"id", id, nullptr}, {"result", 0, data}, {"value", ValueOf(data), nullptr},
                                      {"status", status, nullptr}};
        return CreateDsMap(entries);
    }
    case AsyncDialog::Question: {
        // "value" repeats the status, so Yes gives 1 and No gives 0; "result" is "1" or empty.
        const DsMapEntry entries[] = {{"id", id, nullptr}, {"result", 0, data}, {"value", status, nullptr},
                                      {"status", status, nullptr}};
        return CreateDsMap(entries);
    }
    case AsyncDialog::Message: {
        const DsMapEntry entries[] = {{"id", id, nullptr}, {"status", status, nullptr}};
        return CreateDsMap(entries);
    }
    case AsyncDialog::Login: {
        // The name ends at the split; the password, when the cut left one, follows it.
        const bool split = record.dataLength > 0 && record.dataLength < record.dataCapacity;
        const std::string name(data, split ? size_t(record.dataLength) : 0);
        // For "ann#pw" the capacity is 7 and the split 3, so the password starts at 4. A name that
        // fills all 8193 bytes has capacity 8194 and its split at the final NUL, which leaves no
        // password to read.
        const bool hasPassword = split && record.dataLength + 1 < record.dataCapacity;
        const char* password = hasPassword ? data + record.dataLength + 1 : "";
        const DsMapEntry entries[] = {{"id", id, nullptr}, {"username", 0, name.c_str()},
                                      {"password", 0, password}, {"status", status, nullptr}};
        return CreateDsMap(entries);
    }
    }
    return -1;
}

int32_t ProcessDialog(HTTP_REQ_CONTEXT* listed, void*, int32_t* map)
{
    auto* record = static_cast<DIALOG_REQ_CONTEXT*>(listed);
    *map = BuildMap(*record);
    // The finished record has to leave first: ShowOldest looks only at the front and would stop at
    // it, leaving the next dialog unshown.
    Unqueue(record);
    ShowOldest();
    return kDialogSubtype;
}

DIALOG_REQ_CONTEXT::DIALOG_REQ_CONTEXT(AsyncDialog dialogKind, const char* captionText, const char* dialogText,
                                       const char* defaultValue)
    : HTTP_REQ_CONTEXT(nullptr, ProcessDialog, Unqueue, nullptr, true),
      caption(captionText != nullptr ? captionText : ""),
      text(dialogText != nullptr ? dialogText : ""),
      defaultText(defaultValue != nullptr ? defaultValue : ""),
      kind(dialogKind)
{
    kindMark = kDialogKindMark;
    poll = PollDialog;
}

int32_t ShowAsync(AsyncDialog kind, const char* caption, const char* text, const char* defaultText)
{
    auto* record = new DIALOG_REQ_CONTEXT(kind, caption, text, defaultText);
    const int32_t id = record->id;
    dialogQueue.push_back(record);
    // With others ahead, the dialog waits until ProcessDialog has removed them. Alone, it starts
    // now, or finishes as cancelled before this call returns.
    if (dialogQueue.size() == 1) ShowOldest();
    return id;
}

// Takes a text into a request's data, with its NUL.
void Attach(HTTP_REQ_CONTEXT& record, const char* text)
{
    const size_t length = std::strlen(text);
    // The old block is freed before the copy, so `text` must not point into the record's own data.
    MemoryManager_Free(record.data);
    record.data = static_cast<uint8_t*>(MemoryManager_AllocNoClear(length + 1));
    std::memcpy(record.data, text, length + 1);
    record.dataCapacity = static_cast<int32_t>(length + 1);
}

// The listed request still waiting for that answer, under "HttpMutex".
DIALOG_REQ_CONTEXT* Unanswered(int32_t requestId)
{
    DIALOG_REQ_CONTEXT* record = Queued(requestId);
    // The first answer wins: a finished request stays queued until its event, and a second answer
    // must not replace its data.
    return record != nullptr && record->status != AsyncStatus_Finished ? record : nullptr;
}

}  // namespace

void Dialog_Finish(int32_t requestId, int32_t status, const char* text)
{
    CriticalSectionLock lock(&HttpMutex);
    DIALOG_REQ_CONTEXT* record = Unanswered(requestId);
    if (record == nullptr) return;
    Attach(*record, text != nullptr ? text : "");
    // For these kinds the length counts the NUL too: "OK" gives 3.
    record->dataLength = record->dataCapacity;
    record->httpStatus = status;
    // Set after the text and status are in place, all under the lock, so whoever sees the request
    // finished under that lock finds a complete answer.
    record->status = AsyncStatus_Finished;
}

void Dialog_FinishLogin(int32_t requestId, size_t userNameLength, const char* text)
{
    CriticalSectionLock lock(&HttpMutex);
    DIALOG_REQ_CONTEXT* record = Unanswered(requestId);
    if (record == nullptr) return;
    Attach(*record, text != nullptr ? text : "");
    // The capacity without its NUL is the text's length, so the terminator written at `length`
    // stays inside the block.
    const auto length = static_cast<int32_t>(std::min(userNameLength, size_t(record->dataCapacity - 1)));
    record->dataLength = length;
    // Overwrites the '#', which splits "ann#pw" into "ann" and "pw" within one block.
    if (length != 0) record->data[length] = 0;
    // "ann" gives status 4, the name with its NUL. An empty name gives 0, the same as a cancelled
    // login.
    record->httpStatus = length != 0 ? length + 1 : 0;
    record->status = AsyncStatus_Finished;
}

bool InputQuery_ShowModal(const char* caption, const char* prompt, const char* defaultText, char** result)
{
    DialogRequest request;
    request.kind = DialogKind::Entry;
    request.title = caption != nullptr ? caption : "";
    request.text = prompt != nullptr ? prompt : "";
    request.entryText = defaultText != nullptr ? defaultText : "";
    DialogAnswer answer;
    // Not shown or not accepted: `*result` keeps its old text.
    if (!Dialogs_RunModal(request, &answer)) return false;
    DialogText_Cut(answer.text);
    MemoryManager_Free(*result);
    *result = MemoryManager_StrDup(answer.text.c_str());
    return true;
}

int32_t InputQuery_ShowAsync(const char* caption, const char* prompt, const char* defaultText)
{
    return ShowAsync(AsyncDialog::Input, caption, prompt, defaultText);
}

int32_t Question_ShowAsync(const char* caption, const char* text)
{
    return ShowAsync(AsyncDialog::Question, caption, text, nullptr);
}

int32_t Message_ShowAsync(const char* caption, const char* text)
{
    return ShowAsync(AsyncDialog::Message, caption, text, nullptr);
}

int32_t Login_ShowAsync(const char* userName, const char*)
{
    // The user name travels as the default text and so becomes the starting text of the first
    // dialog.
    return ShowAsync(AsyncDialog::Login, "Login", "Username", userName);
}
