/*
 * Checks that input recorded to a file plays back as the same published states, and that damaged
 * or unusable files are handled in a defined way. A session feeds window messages into the live
 * input, and each IO_Update publishes one state and appends one record of fixed size. IO_Shutdown
 * ends the run, after which a second run with playback on takes one record per update and is
 * compared with the states kept from the first. Other tests build or alter records at fixed byte
 * offsets, in memory or on disk, so a change of the record layout means changing those offsets
 * too.
 */
#include "shell/input/input_test_support.h"

#include "core/collections/little_endian.h"
#include "shell/input/input_recording.h"

#include "temp_folder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// In a folder of the program's own, removed as it exits.
std::string FramePath(const char* name)
{
    // Created at the first call and shared by the tests of this program, so each test needs a file
    // name of its own.
    static const TempFolder folder("input_recording");
    return (folder / (std::string(name) + ".rec")).string();
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The stream closes on return, so the bytes are in the file before a caller starts playback
    // from it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A varied stream of window messages: keys, typing, buttons, wheel, motion, shift and a touch.
void DeliverSessionMessages(int frame)
{
    // A key goes down on every fifth frame and up two frames later: 65 at frames 0 and 2, 70 at
    // frames 5 and 7. The release subtracts 2 so that it names the same key.
    if (frame % 5 == 0) WinInput_KeyDown(65 + frame % 26, 0, false);
    if (frame % 5 == 2) WinInput_KeyUp(65 + (frame - 2) % 26, 0);
    if (frame % 7 == 3) WinInput_Char(static_cast<uint32_t>('a' + frame % 26));
    // A code above 0xFFFF, which needs more than 16 bits in the recorded text. The 8 on the next
    // line is a backspace and arrives one frame later.
    if (frame % 11 == 4) WinInput_Char(0x1F600);
    if (frame % 13 == 5) WinInput_Char(8);
    // A button stays down for three frames, for example button 2 from frame 1 to frame 4. The
    // release subtracts 3 to find the same button.
    if (frame % 6 == 1) WinInput_MouseDown(1 + frame % 5, frame, frame);
    if (frame % 6 == 4) WinInput_MouseUp(1 + (frame - 3) % 5, frame, frame);
    bool handled = false;
    if (frame % 4 == 0) WinInput_WheelUp(handled);
    if (frame % 9 == 0) WinInput_WheelDown(handled);
    WinInput_MouseMove(frame * 3, frame * 5);
    // The screen position differs from the client position above, so a mix-up of the two pairs of
    // fields would show.
    WindowDevices_SetCursorPosition({1000 + frame, 500 - frame});
    if (frame == 10) {
        // Shift is given both as a message for the general code 16 and as a held left shift, 160,
        // on the device side; frame 15 undoes both.
        WinInput_KeyDown(16, 0, false);
        WindowDevices_SetKeyDown(160, true);
    }
    if (frame == 15) {
        WinInput_KeyUp(16, 0);
        WindowDevices_SetKeyDown(160, false);
    }
    if (frame == 12) {
        // Pointer 3 is never lifted, so it is still down when a longer session ends.
        Pointer_Down(3, 70, 80);
        Pointer_Down(4, 90, 95);  // slot 1: pointer device 1
    }
    if (frame == 17) Pointer_Up(4, 90, 95);
}

// Both arrays share N, so comparing fields of different lengths does not compile.
template <typename T, std::size_t N>
bool Same(const T (&a)[N], const T (&b)[N])
{
    return std::equal(a, a + N, b);
}

// Every field the frame file carries; pointer positions, any-key flags and the counter are not.
void ExpectSameRecordedFields(const InputState& played, const InputState& recorded, int frame)
{
    SCOPED_TRACE("frame " + std::to_string(frame));
    EXPECT_EQ(played.lastChar, recorded.lastChar);
    EXPECT_TRUE(Same(played.text, recorded.text));
    EXPECT_EQ(played.lastKey, recorded.lastKey);
    EXPECT_EQ(played.key, recorded.key);
    EXPECT_TRUE(Same(played.keyDown, recorded.keyDown));
    EXPECT_TRUE(Same(played.keyPressed, recorded.keyPressed));
    EXPECT_TRUE(Same(played.keyReleased, recorded.keyReleased));
    EXPECT_TRUE(Same(played.lastButton, recorded.lastButton));
    EXPECT_TRUE(Same(played.currentButton, recorded.currentButton));
    EXPECT_TRUE(Same(played.buttonDown, recorded.buttonDown));
    EXPECT_TRUE(Same(played.buttonPressed, recorded.buttonPressed));
    EXPECT_TRUE(Same(played.buttonReleased, recorded.buttonReleased));
    EXPECT_TRUE(Same(played.wheelUp, recorded.wheelUp));
    EXPECT_TRUE(Same(played.wheelDown, recorded.wheelDown));
    EXPECT_EQ(played.cursorScreenX, recorded.cursorScreenX);
    EXPECT_EQ(played.cursorScreenY, recorded.cursorScreenY);
    EXPECT_EQ(played.mouseClientX, recorded.mouseClientX);
    EXPECT_EQ(played.mouseClientY, recorded.mouseClientY);
}

bool AnyEdge(const InputState& state)
{
    // Takes arrays of any length, since keys, buttons and wheels differ in size. Down bytes are
    // left out on purpose: they may last, while the ones checked here belong to a single frame.
    const auto any = [](const auto& bytes) { return std::any_of(std::begin(bytes), std::end(bytes), [](uint8_t b) { return b; }); };
    return any(state.keyPressed) || any(state.keyReleased) || any(state.buttonPressed) ||
           any(state.buttonReleased) || any(state.wheelUp) || any(state.wheelDown);
}

class InputRecordingTest : public InputTest {
protected:
    // Records `frames` updates of the session into `path` and returns the states they published.
    std::vector<InputState> RecordSession(const std::string& path, int frames)
    {
        StartInput(true, false, path);
        std::vector<InputState> published;
        for (int frame = 0; frame < frames; ++frame) {
            DeliverSessionMessages(frame);
            IO_Update();
            // Copied right after the update, so entry n is the state that record n should hold.
            published.push_back(PublishedInput);
        }
        // Ends the recording before the caller looks at the file's size or bytes.
        IO_Shutdown();
        return published;
    }
};

}  // namespace

TEST_F(InputRecordingTest, FieldsSitAtTheirOffsetsLittleEndian)
{
    InputState state{};
    state.lastChar = 0x11223344;
    // Only two of the four bytes of 0x1F600 are non-zero, which matters for the count at the end
    // of the test.
    state.text[0] = 0x1F600;
    state.text[1024] = 0x55;
    state.lastKey = -2;
    state.key = 0x41;
    state.keyDown[3] = 1;
    state.keyReleased[4] = 1;
    state.keyPressed[5] = 1;
    state.lastButton[2] = 3;
    state.currentButton[9] = 5;
    state.buttonDown[7] = 1;
    state.buttonReleased[8] = 1;
    state.buttonPressed[49] = 1;
    state.wheelUp[1] = 1;
    state.wheelDown[9] = 1;
    state.cursorScreenX = -1920;
    state.cursorScreenY = 0x01020304;
    state.mouseClientX = 0x0A0B0C0D;
    state.mouseClientY = -1;
    // This value and the two after it have no place in the record; if one were written, the count
    // of non-zero bytes would exceed 38.
    state.pointerX[4] = 77;
    state.anyKeyDown = 1;
    state.frameCounter = 99;

    const InputFrameRecord record = InputFrame_Encode(state);
    // Reads byte by byte position rather than through the struct: the fields from 5130 on do not
    // lie on multiples of four.
    const auto word = [&](std::size_t at) { return LittleEndian_Read<uint32_t>(record.data() + at); };
    EXPECT_EQ(record.size(), 5146u);
    EXPECT_EQ(word(0), 0x11223344u);
    EXPECT_EQ(word(4), 0x1F600u);
    EXPECT_EQ(word(4 + 4 * 1024), 0x55u);
    // The text takes 1025 codes of four bytes, so the next field starts at 4 + 4100 = 4104. The
    // value is -2 in two's complement.
    EXPECT_EQ(word(4104), 0xFFFFFFFEu);
    EXPECT_EQ(word(4108), 0x41u);
    EXPECT_EQ(record[4112 + 3], 1);
    // Released keys come before pressed keys in the file, each block 256 bytes long; the button
    // blocks from 5010 and 5060 follow the same order.
    EXPECT_EQ(record[4368 + 4], 1);
    EXPECT_EQ(record[4624 + 5], 1);
    // Ten words of four bytes per button field, so device 2 lies 8 bytes in and device 9 lies 36
    // bytes in.
    EXPECT_EQ(word(4880 + 8), 3u);
    EXPECT_EQ(word(4920 + 36), 5u);
    EXPECT_EQ(record[4960 + 7], 1);
    EXPECT_EQ(record[5010 + 8], 1);
    EXPECT_EQ(record[5060 + 49], 1);
    EXPECT_EQ(record[5110 + 1], 1);
    EXPECT_EQ(record[5120 + 9], 1);
    // -1920 is 0xFFFFF880, so all four of its bytes count as non-zero.
    EXPECT_EQ(word(5130), static_cast<uint32_t>(-1920));
    EXPECT_EQ(word(5134), 0x01020304u);
    EXPECT_EQ(word(5138), 0x0A0B0C0Du);
    EXPECT_EQ(word(5142), 0xFFFFFFFFu);
    // Non-zero bytes of the values above: 4 + 2 + 1 (last character, text), 4 + 1 (keys),
    // 3 key bytes, 1 + 1 buttons, 3 button bytes, 2 wheel bytes, 4 * 4 positions.
    const auto set = std::count_if(record.begin(), record.end(), [](uint8_t b) { return b != 0; });
    EXPECT_EQ(set, 38) << "nothing else (device positions, any-key flags, counter) is written";
}

TEST_F(InputRecordingTest, APlayedBackRecordingPublishesTheSameStatesFrameByFrame)
{
    const std::string path = FramePath("session");
    const std::vector<InputState> recorded = RecordSession(path, 40);
    // One record per update and nothing else in the file, neither header nor trailer.
    ASSERT_EQ(fs::file_size(path), 40u * kInputFrameRecordSize);

    StartInput(false, true, path);
    for (int frame = 0; frame < 40; ++frame) {
        // Sent anew each frame and never released, so live input leaking into playback would show
        // as key 90 down in the comparison below.
        WinInput_KeyDown(90, 0, false);  // the live window is not looked at
        WinInput_MouseMove(-5, -5);
        IO_Update();
        ExpectSameRecordedFields(PublishedInput, recorded[frame], frame);
        EXPECT_NE(IO_GetPointerX(0), -5);
    }
    // The session itself holds key 90 at frames 25 and 26 only, so by the last frame the recording
    // has it up as well.
    EXPECT_FALSE(IO_KeyDown(90));

    const InputState last = PublishedInput;
    // Three updates past the last record. Button 3 went down at frame 37 and its release would
    // come at frame 40, so there is a held button whose persistence can be seen.
    for (int frame = 40; frame < 43; ++frame) {
        IO_Update();
        EXPECT_TRUE(Same(PublishedInput.keyDown, last.keyDown)) << "the last record's down state persists";
        EXPECT_TRUE(Same(PublishedInput.buttonDown, last.buttonDown));
        EXPECT_FALSE(AnyEdge(PublishedInput)) << "no edge is seen again after the end";
    }
}

// The record keeps the mouse as its client-area position only; scripts read it as pointer device 0
// and the on-screen keys through the pointer table's mouse slot.
TEST_F(InputRecordingTest, APlayedBackRecordingMovesTheMouseAsRecorded)
{
    const std::string path = FramePath("mouse");
    const std::vector<InputState> recorded = RecordSession(path, 20);

    StartInput(false, true, path);
    for (int frame = 0; frame < 20; ++frame) {
        IO_Update();
        // Pointer positions are not part of a record, so agreement here means that playback
        // derives device 0 from the recorded client position.
        EXPECT_EQ(IO_GetPointerX(0), recorded[frame].pointerX[0]) << "frame " << frame;
        EXPECT_EQ(IO_GetPointerY(0), recorded[frame].pointerY[0]) << "frame " << frame;
        EXPECT_EQ(PointerTable[0].x, frame * 3);
        EXPECT_EQ(PointerTable[0].y, frame * 5);
    }
}

TEST_F(InputRecordingTest, DuringPlaybackDirectKeyQueriesAnswerFromThePlayedBackState)
{
    const std::string path = FramePath("direct");
    InputState held{};
    held.keyDown[39] = 1;  // right arrow, read by the game through the direct query
    {
        // The file holds a single record written without a session. It is closed at the end of
        // this block, before playback opens it.
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(InputFrame_Write(file, held));
        std::fclose(file);
    }
    StartInput(false, true, path);
    WindowDevices_SetKeyDown(37, true);  // the live keyboard holds left arrow
    EXPECT_TRUE(IO_PlaybackActive());
    EXPECT_FALSE(WinInput_KeyDirect(39)) << "nothing played back yet";
    IO_Update();
    EXPECT_TRUE(WinInput_KeyDirect(39));
    // The record has only key 39 down, so a true answer for code 1 means that it asks whether some
    // key is held.
    EXPECT_TRUE(WinInput_KeyDirect(1));
    // The live left arrow is still down at this point and must not show through.
    EXPECT_FALSE(WinInput_KeyDirect(37));
    WindowDevices_SetKeyDown(37, false);
}

TEST_F(InputRecordingTest, RecordAndPlaybackTogetherPlayBackAndRecordNothing)
{
    const std::string path = FramePath("both");
    RecordSession(path, 3);
    const std::vector<uint8_t> before = ReadBytes(path);
    StartInput(true, true, path);
    // Five updates against three records, so the run also passes the end of the file. The bytes
    // must be neither truncated nor extended by that.
    for (int frame = 0; frame < 5; ++frame) IO_Update();
    IO_Shutdown();
    EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(InputRecordingTest, AFileThatCannotBeOpenedIsNamedAndTheGameRunsOnItsLiveInput)
{
    const struct {
        bool record;
        const char* name;
        bool folder;  // the name is a folder that exists
        // Used as the format string below, so each message needs exactly one %s for the path.
        const char* message;
    } cases[] = {
        {false, "missing_never_written", false, "Input playback file %s cannot be opened; the game runs without playback\n"},
        {false, "a_folder", true, "Input playback file %s cannot be opened; the game runs without playback\n"},
        {true, "no_such_folder/frames", false, "Input recording file %s cannot be opened; the game runs without recording\n"},
    };
    for (const auto& c : cases) {
        const std::string path = FramePath(c.name);
        if (c.folder) fs::create_directories(path);
        testing::internal::CaptureStdout();
        // Each case asks for either recording or playback, never both.
        StartInput(c.record, !c.record, path);
        const std::string console = testing::internal::GetCapturedStdout();
        char expected[512];
        std::snprintf(expected, sizeof expected, c.message, path.c_str());
        EXPECT_EQ(console, expected);
        WinInput_KeyDown(65, 0, false);
        IO_Update();
        EXPECT_EQ(IO_KeyDown(65), c.record) << "a playback run ignores live input, a recording run keeps it";
        // Releases the key before the shutdown, so the next case does not begin with 65 already
        // held.
        WinInput_KeyUp(65, 0);
        IO_Shutdown();
        // A failed open must not leave a file behind; only the folder made for its own case
        // exists.
        EXPECT_EQ(fs::exists(path), c.folder) << path;
        if (c.folder) fs::remove(path);
    }
}

TEST_F(InputRecordingTest, ATruncatedFileIsPlayedUpToItsLastWholeRecord)
{
    const std::string path = FramePath("truncated");
    const std::vector<InputState> recorded = RecordSession(path, 12);
    // Leaves 11 whole records and 2573 of the 5146 bytes of the twelfth.
    fs::resize_file(path, 11 * kInputFrameRecordSize + kInputFrameRecordSize / 2);

    StartInput(false, true, path);
    for (int frame = 0; frame < 11; ++frame) IO_Update();
    ExpectSameRecordedFields(PublishedInput, recorded[10], 10);
    const InputState last = PublishedInput;
    testing::internal::CaptureStdout();
    // The first of these updates meets the half record. The second shows that the state stays put
    // afterwards and that no edge returns.
    IO_Update();
    IO_Update();
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("ends inside a frame"), std::string::npos) << console;
    EXPECT_EQ(PublishedInput.lastChar, last.lastChar);
    EXPECT_TRUE(Same(PublishedInput.text, last.text));
    EXPECT_TRUE(Same(PublishedInput.keyDown, last.keyDown));
    EXPECT_FALSE(AnyEdge(PublishedInput));
}

TEST_F(InputRecordingTest, AFileShorterThanOneRecordChangesNothing)
{
    const std::string path = FramePath("short");
    // Filled with ones so that using the bytes would be visible: the last character would read
    // 0x01010101 instead of 0.
    WriteBytes(path, std::vector<uint8_t>(100, 1));
    StartInput(false, true, path);
    testing::internal::CaptureStdout();
    IO_Update();
    // The captured text is dropped; capturing only keeps the message out of the test's output.
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Same(PublishedInput.keyDown, InputState{}.keyDown));
    EXPECT_EQ(PublishedInput.lastChar, 0u);
}

TEST_F(InputRecordingTest, RecordsHoldingValuesNoRecordingHoldsAreRefused)
{
    struct Damage {
        const char* what;
        std::size_t offset;
        uint32_t value;
        std::size_t size;
    };
    // Several offsets point at the last element of their block, such as 4624 + 255 or 4960 + 49,
    // so a check that stops one short would be noticed. Flag bytes may be 0 or 1, and keys must
    // lie within 0 to 255.
    const Damage damages[] = {
        {"a down byte of 2", 4112 + 70, 2, 1},
        {"a released byte of 255", 4368, 255, 1},
        {"a pressed byte of 2", 4624 + 255, 2, 1},
        {"a button down byte of 3", 4960 + 49, 3, 1},
        {"a wheel byte of 2", 5120 + 9, 2, 1},
        {"a last button of 6", 4880, 6, 4},
        {"a current button of -1", 4920 + 36, 0xFFFFFFFF, 4},
        {"a key of 256", 4108, 256, 4},
        {"a key of -1", 4108, 0xFFFFFFFF, 4},
    };
    InputState base{};
    base.lastChar = 'k';
    base.keyDown[65] = 1;
    const InputFrameRecord good = InputFrame_Encode(base);
    for (const Damage& damage : damages) {
        InputFrameRecord record = good;
        // Flags are single bytes, while keys and button numbers are four-byte words and have to be
        // written as such.
        if (damage.size == 1) record[damage.offset] = static_cast<uint8_t>(damage.value);
        else LittleEndian_Write<uint32_t>(record.data() + damage.offset, damage.value);
        InputState state{};
        // Differs from the 'k' in the record. The last character is the first field, ahead of
        // every damaged one, so a decoder that fills the state while still checking would leave a
        // 'k' here.
        state.lastChar = 'z';
        EXPECT_FALSE(InputFrame_Decode(record, state)) << damage.what;
        EXPECT_EQ(state.lastChar, static_cast<uint32_t>('z')) << damage.what << " changed the state";
        EXPECT_EQ(state.keyDown[65], 0) << damage.what << " changed the state";
    }
    InputState state{};
    // The undamaged record is accepted, so each refusal above comes from its one changed value.
    EXPECT_TRUE(InputFrame_Decode(good, state));
    EXPECT_EQ(state.keyDown[65], 1);
}

TEST_F(InputRecordingTest, ATextWithoutItsEndingCodeIsEndedOnRead)
{
    InputFrameRecord record = InputFrame_Encode(InputState{});
    // Fills every code, including the last one, which normally holds the ending 0.
    for (int i = 0; i < kTypedTextCodes; ++i) LittleEndian_Write<uint32_t>(record.data() + 4 + 4 * i, 'w');
    InputState state{};
    ASSERT_TRUE(InputFrame_Decode(record, state));
    EXPECT_EQ(state.text[kTypedTextCodes - 1], 0u);
    // IO_GetKeyboardString answers from the published state, so the decoded one is put there
    // directly.
    PublishedInput = state;
    EXPECT_EQ(std::string(IO_GetKeyboardString()), std::string(kTypedTextMaxLength, 'w'));
}

TEST_F(InputRecordingTest, PlaybackStopsAtADamagedRecord)
{
    const std::string path = FramePath("damaged");
    const std::vector<InputState> recorded = RecordSession(path, 6);
    std::vector<uint8_t> bytes = ReadBytes(path);
    // Byte 3 * 5146 + 4122 = 19560, the down byte of key 10 in the fourth record. Only 0 and 1 are
    // valid there.
    bytes[3 * kInputFrameRecordSize + 4112 + 10] = 7;  // fourth record
    WriteBytes(path, bytes);

    StartInput(false, true, path);
    for (int frame = 0; frame < 3; ++frame) IO_Update();
    ExpectSameRecordedFields(PublishedInput, recorded[2], 2);
    const InputState last = PublishedInput;
    testing::internal::CaptureStdout();
    // The fifth and sixth records are intact, so these three updates would move on if playback
    // skipped the bad one and continued.
    for (int frame = 3; frame < 6; ++frame) IO_Update();
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("damaged frame"), std::string::npos) << console;
    EXPECT_EQ(PublishedInput.lastChar, last.lastChar);
    EXPECT_TRUE(Same(PublishedInput.keyDown, last.keyDown)) << "the later whole records are not played";
    // Frame 2 recorded 1002 here and frame 5 recorded 1005, so a later record being played would
    // change this value.
    EXPECT_EQ(PublishedInput.cursorScreenX, last.cursorScreenX);
}
