/*
 * Shows the input, question, message, login and file dialogs against a scripted back end and
 * checks what the program gets back. ScriptedDialogs records the requests it is given in started
 * and replies with answers the test has queued. An asynchronous dialog returns an id at once, and
 * Frame polls later and passes the finished event to RecordDialogEvent, which stores it in
 * dialogEvents. Modal and file dialogs return their answer directly. The headless setting is
 * global, so the fixture saves and restores it.
 */
#include "core/memory/memory_manager.h"
#include "core/runtime/startup_settings.h"
#include "core/text/shared_text.h"
#include "core/values/value.h"
#include "core/values/value_copy.h"
#include "io/async/async_requests.h"
#include "io/dialogs/dialogs.h"
#include "io/dialogs/scripted_dialogs.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_map.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <map>
#include <string>

namespace {

// An event's map as texts: strings as they are, numbers printed with %g.
using Fields = std::map<std::string, std::string>;

struct DialogEvent {
    int32_t subtype;
    Fields fields;
};

std::vector<DialogEvent> dialogEvents;

// Leaves out keys the map does not have, so comparing the whole result also proves that a field is
// absent. Keys outside this list go unseen, and an unknown map gives no fields.
Fields FieldsOf(int32_t map)
{
    Fields fields;
    // Held until the fields are copied, because each pair found points into the map.
    DsMutexLock lock;
    const CDS_Map* found = DsMap_FromIndex(map);
    if (found == nullptr) return fields;
    for (const char* key : {"id", "result", "value", "status", "username", "password"}) {
        RValue name{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        RValueInitConstString(&name, key);
        const DsMapPair* pair = found->Find(&name);
        RValueFree(&name);
        if (pair == nullptr) continue;
        if (RValueKind(&pair->value) == ValueKind_String) {
            fields[key] = RValueStringText(&pair->value);
        } else {
            char number[32];
            // %g prints whole numbers up to six digits as std::to_string does, so ids can be
            // compared as text. 1000000 would become "1e+06".
            std::snprintf(number, sizeof number, "%g", pair->value.real);
            fields[key] = number;
        }
    }
    return fields;
}

void RecordDialogEvent(int32_t subtype, int32_t map) { dialogEvents.push_back({subtype, FieldsOf(map)}); }

void Frame() { AsyncEvents_Poll(RecordDialogEvent); }

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialogEvents.clear();
        savedHeadless = Startup.headless;
        // A headless run answers by itself, so it is turned off here to let requests reach the
        // scripted back end.
        Startup.headless = false;
    }
    void TearDown() override
    {
        // Drops dialogs a test left unanswered, so their events cannot turn up in the next test.
        AsyncEvents_Clear();
        Startup.headless = savedHeadless;
    }

    ScriptedDialogs dialogs;
    bool savedHeadless = false;
};

TEST_F(Dialogs, QueuedDialogsShowOneAtATimeOldestFirst)
{
    const int32_t first = InputQuery_ShowAsync("Lab", "first", "a");
    const int32_t second = InputQuery_ShowAsync("Lab", "second", "b");
    const int32_t third = InputQuery_ShowAsync("Lab", "third", "c");
    // The second and third dialogs wait, although their ids have already been given out.
    ASSERT_EQ(dialogs.started.size(), 1u);
    EXPECT_EQ(dialogs.started[0].text, "first");
    EXPECT_EQ(dialogs.started[0].entryText, "a");

    Frame();
    EXPECT_TRUE(dialogEvents.empty()) << "nothing answered yet";
    // Each round answers the open dialog, and its poll delivers the event and lets the next one
    // start. After three rounds all three have been shown in the order they were asked for.
    for (const char* answer : {"one", "two", "three"}) {
        dialogs.Answer(true, answer);
        Frame();
    }
    ASSERT_EQ(dialogEvents.size(), 3u);
    const int32_t ids[] = {first, second, third};
    const char* texts[] = {"one", "two", "three"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(dialogEvents[i].subtype, 63);
        EXPECT_EQ(dialogEvents[i].fields["id"], std::to_string(ids[i]));
        EXPECT_EQ(dialogEvents[i].fields["result"], texts[i]);
    }
    ASSERT_EQ(dialogs.started.size(), 3u);
    EXPECT_EQ(dialogs.started[2].text, "third");
}

// One row of the table: show starts the dialog, and answers holds one entry for each step, so a
// login has two. The id is known only at run time and is added to expected later.
struct AnswerCase {
    const char* name;
    int32_t (*show)();
    std::vector<DialogAnswer> answers;
    Fields expected;
};

TEST_F(Dialogs, AnswersBecomeTheEventMap)
{
    // Cancelling an input drops the typed text. "2,5" keeps its full text but has the value 2,
    // since the number ends at the comma. A message reports status 1 even when its answer is
    // false. A login gives 4 with a password, 6 with an empty one and 0 when cancelled, and
    // cancelling at the password also drops the name already entered.
    const AnswerCase cases[] = {
        {"input cancelled", [] { return InputQuery_ShowAsync("Lab", "Name?", "x"); }, {{false, "typed"}},
         {{"result", ""}, {"value", "0"}, {"status", "0"}}},
        {"input number", [] { return InputQuery_ShowAsync("Lab", "Count?", ""); }, {{true, "2,5"}},
         {{"result", "2,5"}, {"value", "2"}, {"status", "1"}}},
        {"question yes", [] { return Question_ShowAsync("Lab", "Sure?"); }, {{true, ""}},
         {{"result", "1"}, {"value", "1"}, {"status", "1"}}},
        {"question no", [] { return Question_ShowAsync("Lab", "Sure?"); }, {{false, ""}},
         {{"result", ""}, {"value", "0"}, {"status", "0"}}},
        {"message", [] { return Message_ShowAsync("Lab", "Hello"); }, {{false, ""}}, {{"status", "1"}}},
        {"login, empty password", [] { return Login_ShowAsync("alice", "secret"); }, {{true, "alice"}, {true, ""}},
         {{"username", "alice"}, {"password", ""}, {"status", "6"}}},
        {"login", [] { return Login_ShowAsync("", ""); }, {{true, "bob"}, {true, "p#w"}},
         {{"username", "bob"}, {"password", "p#w"}, {"status", "4"}}},
        {"login cancelled at the password", [] { return Login_ShowAsync("alice", ""); }, {{true, "alice"}, {false, ""}},
         {{"username", ""}, {"password", ""}, {"status", "0"}}},
    };
    // "value" must not follow a locale whose decimal separator is a comma.
    const std::string savedLocale = std::setlocale(LC_NUMERIC, nullptr);
    // Where this locale is not installed, setlocale returns null and changes nothing, and the
    // cases run under the current one.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const AnswerCase& test : cases) {
        dialogEvents.clear();
        const int32_t id = test.show();
        // A login opens its password step only after the name is answered, so each answer gets its
        // own poll.
        for (const DialogAnswer& answer : test.answers) {
            dialogs.answers.push_back(answer);
            Frame();
        }
        // A login shows two dialogs but still ends in a single event.
        ASSERT_EQ(dialogEvents.size(), 1u) << test.name;
        Fields expected = test.expected;
        expected["id"] = std::to_string(id);
        EXPECT_EQ(dialogEvents[0].fields, expected) << test.name;
    }
    // The name was copied into a string first, since a later setlocale call may overwrite the text
    // it returned.
    std::setlocale(LC_NUMERIC, savedLocale.c_str());
}

TEST_F(Dialogs, LoginAsksNameThenPasswordAndNeverPassesThePassword)
{
    Login_ShowAsync("alice", "secret");
    dialogs.Answer(true, "alice");
    Frame();
    // One answer and one poll finish the name step and open the password step.
    ASSERT_EQ(dialogs.started.size(), 2u);
    EXPECT_EQ(dialogs.started[0].kind, DialogKind::Entry);
    EXPECT_EQ(dialogs.started[0].entryText, "alice");
    EXPECT_EQ(dialogs.started[1].kind, DialogKind::Password);
    // The password given to Login_ShowAsync must not appear in any text handed to the back end,
    // neither as a title or prompt nor as the prefilled entry.
    for (const DialogRequest& request : dialogs.started) {
        for (const std::string& text : {request.title, request.text, request.entryText})
            EXPECT_EQ(text.find("secret"), std::string::npos);
    }
}

TEST_F(Dialogs, LongAnswersAreCutAtACharacterBoundary)
{
    std::string accents;
    for (int i = 0; i < 4500; ++i) accents += "\xC3\xA9";  // 9000 bytes of 'é'
    InputQuery_ShowAsync("Lab", "Text?", "");
    dialogs.Answer(true, accents);
    Frame();
    ASSERT_EQ(dialogEvents.size(), 1u);
    const std::string result = dialogEvents[0].fields["result"];
    EXPECT_LE(result.size(), kDialogTextLimit);
    // 8192 bytes are 4096 whole characters of two bytes each, so the cut does not split one.
    EXPECT_EQ(result.size(), 8192u);
    // The kept part must be the unchanged start of the answer.
    EXPECT_EQ(accents.compare(0, result.size(), result), 0);

    // A name that fills the whole limit leaves no room for the password.
    dialogEvents.clear();
    Login_ShowAsync("", "");
    dialogs.Answer(true, accents);
    // Both answers are queued in advance, and the two polls below take one step each.
    dialogs.Answer(true, "password");
    Frame();
    Frame();
    ASSERT_EQ(dialogEvents.size(), 1u);
    EXPECT_EQ(dialogEvents[0].fields["username"], result);
    EXPECT_EQ(dialogEvents[0].fields["password"], "");

    // The modal call allocates the answer and the caller owns it, so it goes back through
    // MemoryManager_Free.
    char* modal = nullptr;
    dialogs.Answer(true, accents);
    ASSERT_TRUE(InputQuery_ShowModal("Lab", "Text?", "", &modal));
    EXPECT_EQ(std::string(modal), result);
    MemoryManager_Free(modal);
}

TEST_F(Dialogs, ModalInputWhileAnAsynchronousDialogWaitsKeepsTheirTextsApart)
{
    InputQuery_ShowAsync("Lab", "async prompt", "async default");
    // Starts with allocated text because the call puts its own answer in this pointer. The test
    // frees only what the pointer holds afterwards and leaves the old text to the call.
    char* modal = MemoryManager_StrDup("old");
    // The asynchronous dialog is already open, yet this answer must go to the modal one. The next
    // answer then belongs to the dialog that was waiting.
    dialogs.Answer(true, "modal answer");
    ASSERT_TRUE(InputQuery_ShowModal("Lab", "modal prompt", "modal default", &modal));
    EXPECT_STREQ(modal, "modal answer");
    MemoryManager_Free(modal);
    ASSERT_EQ(dialogs.started.size(), 2u);
    EXPECT_EQ(dialogs.started[1].entryText, "modal default");

    dialogs.Answer(true, "async answer");
    Frame();
    ASSERT_EQ(dialogEvents.size(), 1u);
    EXPECT_EQ(dialogEvents[0].fields["result"], "async answer");
}

TEST_F(Dialogs, AnAnswerForAnIdNoLongerListedChangesNothing)
{
    const int32_t id = Question_ShowAsync("Lab", "Sure?");
    dialogs.Answer(true);
    Frame();
    ASSERT_EQ(dialogEvents.size(), 1u);
    // The event has been delivered and its id is no longer listed, so a late finish of either sort
    // must not produce a second event.
    Dialog_Finish(id, 0, "late");
    Dialog_FinishLogin(id, 3, "abc#d");
    Frame();
    EXPECT_EQ(dialogEvents.size(), 1u);
}

TEST_F(Dialogs, HeadlessDialogsAnswerCancelledAtOnceWithoutStarting)
{
    Startup.headless = true;
    char* answer = nullptr;
    EXPECT_FALSE(InputQuery_ShowModal("Lab", "Name?", "x", &answer));
    // A modal input that was not answered leaves the caller's pointer as it was, here null.
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(ShowOpenFileDialog("Text|*.txt", "a.txt", nullptr, nullptr), nullptr);
    const int32_t input = InputQuery_ShowAsync("Lab", "Name?", "x");
    const int32_t message = Message_ShowAsync("Lab", "Hi");
    EXPECT_TRUE(dialogEvents.empty());
    // Headless answers are ready at once, but their events still wait for the poll, as they do
    // with a real dialog.
    Frame();
    EXPECT_TRUE(dialogs.started.empty());
    ASSERT_EQ(dialogEvents.size(), 2u);
    EXPECT_EQ(dialogEvents[0].fields, (Fields{{"id", std::to_string(input)}, {"result", ""}, {"value", "0"}, {"status", "0"}}));
    EXPECT_EQ(dialogEvents[1].fields, (Fields{{"id", std::to_string(message)}, {"status", "1"}}));
}

TEST_F(Dialogs, ABackEndThatCannotShowAnswersCancelled)
{
    // If the name dialog cannot be shown, the whole login ends as cancelled within one poll and no
    // password is asked for.
    dialogs.canShow = false;
    Login_ShowAsync("alice", "");
    Frame();
    EXPECT_TRUE(dialogs.started.empty());
    ASSERT_EQ(dialogEvents.size(), 1u);
    EXPECT_EQ(dialogEvents[0].fields["status"], "0");
}

TEST_F(Dialogs, SaveDialogProposesTheFilterExtension)
{
    // The extension comes from the first pattern of the first filter, after its "*.":
    // "*.png;*.jpg" gives "png" and "*.*" gives "*". A filter without a pattern, or a pattern
    // without a dot, gives an empty text.
    const struct {
        const char* filter;
        const char* extension;
    } extensions[] = {{"Text|*.txt|All|*.*", "txt"}, {"Images|*.png;*.jpg", "png"}, {"All|*.*", "*"}, {"", ""},
                      {"Text", ""}, {"Text|*", ""}};
    for (const auto& test : extensions)
        EXPECT_EQ(SaveDialog_DefaultExtension(test.filter), test.extension) << test.filter;

    // The extension is added only when the file name has none. The dot in the folder "/lab.d" does
    // not count, so "notes" there still becomes "notes.txt".
    const struct {
        const char* chosen;
        const char* path;
    } names[] = {{"/lab/notes", "/lab/notes.txt"}, {"/lab/notes.md", "/lab/notes.md"}, {"/lab.d/notes", "/lab.d/notes.txt"}};
    for (const auto& test : names) {
        dialogs.Answer(true, test.chosen);
        const char* path = ShowSaveFileDialog("Text|*.txt|All|*.*", "notes", "/lab", "Save");
        ASSERT_NE(path, nullptr);
        EXPECT_STREQ(path, test.path);
    }
    EXPECT_EQ(dialogs.started.back().kind, DialogKind::SaveFile);
    // The folder and the proposed name reach the back end joined as one path.
    EXPECT_EQ(dialogs.started.back().fileName, "/lab/notes");
    // The filter text alternates names and patterns, so its four parts make two filters.
    ASSERT_EQ(dialogs.started.back().filters.size(), 2u);
    EXPECT_EQ(dialogs.started.back().filters[1].patterns, "*.*");

    dialogs.Answer(false);
    EXPECT_EQ(ShowOpenFileDialog("Text|*.txt", "a", nullptr, nullptr), nullptr);
}

}  // namespace
