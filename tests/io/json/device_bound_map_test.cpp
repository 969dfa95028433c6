/*
 * Saves maps in a form tied to the machine and loads them again, through files and through
 * buffers. The text is a signature built from the machine's identifier followed by the Base64 of
 * the map's JSON, and a load compares the signature before it looks at the JSON. The tests choose
 * the machine by swapping the function that reads the identifier, so the reader set at the time of
 * a save or a load decides the outcome. A load gives a new map or -1, and a failed file load also
 * prints its reason.
 */
#include "io/files/file_builtins_fixture.h"

#include "core/streams/buffer.h"
#include "core/streams/buffer_table.h"
#include "io/json/device_bound_map.h"
#include "io/json/json_conversion.h"
#include "io/os/machine_guid.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_teardown.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

bool ThisMachine(std::string* guid)
{
    *guid = "0c5b6e2a-1f3d-4e8a-9b7c-6d5e4f3a2b1c";
    return true;
}

bool OtherMachine(std::string* guid)
{
    *guid = "7f00aa10-0000-4000-8000-00000000beef";
    return true;
}

bool Unsupported(std::string* guid)
{
    *guid = kMachineGuidUnsupported;
    return false;
}

// A second function with the same answer, so that sharing is shown to depend on the identifier and
// not on which reader gave it.
bool AlsoUnsupported(std::string* guid) { return Unsupported(guid); }

class DeviceBoundMaps : public FileBuiltins {
protected:
    void SetUp() override
    {
        FileBuiltins::SetUp();
        // The table of builtins outlives a single test, so they are registered only when the first
        // test finds them absent.
        if (Builtin_FindIndex("ds_map_secure_save") < 0) DeviceBoundMap_RegisterBuiltins();
        // Each test starts with the same known identifier, which keeps signatures the same
        // wherever the tests run.
        DsSecure_SetMachineGuidReader(ThisMachine);
    }
    void TearDown() override
    {
        DsSecure_SetMachineGuidReader(nullptr);
        // The tests leave their maps and buffers behind, loaded ones included; they are all freed
        // here.
        Ds_DestroyAll();
        Buffer_FreeAll();
        FileBuiltins::TearDown();
    }

    static int32_t MapOfOnePair()
    {
        const int32_t map = DsMap_Create();
        DsMap_FromIndex(map)->AddFromCStrings("name", 0, "ada");
        return map;
    }
    static std::string Value(int32_t map, const char* key)
    {
        RValue name = MakeString(key);
        // A missing map, a missing key and a value that is not a string all give "(none)". The
        // pair belongs to the map, so the key made for the lookup can be freed before the pair is
        // used.
        const DsMapPair* pair = DsMap_FromIndex(map) ? DsMap_FromIndex(map)->Find(&name) : nullptr;
        RValueFree(&name);
        const char* text = pair ? RValueStringText(&pair->value) : nullptr;
        return text ? text : "(none)";
    }
    std::string Bytes(const char* name) const
    {
        // Binary, so that the bytes are compared exactly; a missing file reads as empty.
        std::ifstream file(saveArea / name, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }
    // The load's result and what it printed.
    static std::pair<double, std::string> Load(const char* name)
    {
        testing::internal::CaptureStdout();
        // The load runs to its end before the capture is taken, so everything it printed is in the
        // second member.
        const double map = Number("ds_map_secure_load", {S(name)});
        return {map, testing::internal::GetCapturedStdout()};
    }
};

TEST_F(DeviceBoundMaps, TheSignatureOfAnIdentifierNeverChanges)
{
    // A changed derivation orphans every file already written.
    EXPECT_EQ(DsSecure_BuildSignature(), "a087d7327770fc563311360cf1da775e9c083fe314335e7b62e964eac3951e31d836ffe7609a1669");
    DsSecure_SetMachineGuidReader(Unsupported);
    EXPECT_EQ(DsSecure_BuildSignature(), "d55d20fd300d6b95a80b9e99b0a8d7cb223caaeee1c5fc7d48674546f3dbcf67cb7be5109a0e24de");
}

TEST_F(DeviceBoundMaps, AMapRoundTripsThroughAFileAndLeavesTheSavedMapAlone)
{
    const int32_t map = MapOfOnePair();
    EXPECT_EQ(Number("ds_map_secure_save", {N(map), S("secure.dat")}), 0);
    const auto [loaded, printed] = Load("secure.dat");
    ASSERT_GE(loaded, 0);
    // Loading makes a map of its own and does not fill the saved one, which is still alive.
    EXPECT_NE(loaded, map);
    EXPECT_EQ(Value(int32_t(loaded), "name"), "ada");
    EXPECT_EQ(Value(map, "name"), "ada");
    // The save adds nothing to the map, neither a signature nor a marker.
    EXPECT_EQ(DsMap_FromIndex(map)->Size(), 1);
    EXPECT_EQ(printed, "");
}

TEST_F(DeviceBoundMaps, TheFileIsTheSignatureAndTheBase64OfTheJsonWithItsNul)
{
    const int32_t map = DsMap_Create();
    std::string json;
    ASSERT_TRUE(DsMapToJsonString(map, &json));
    Number("ds_map_secure_save", {N(map), S("empty.dat")});
    const std::string bytes = Bytes("empty.dat");
    // Base64 turns each group of three bytes, the last one filled up, into four characters. Four
    // bytes of text and NUL make two groups, so 8 characters follow the 80 of the signature.
    EXPECT_EQ(bytes.size(), 80 + 4 * ((json.size() + 1 + 2) / 3));
    EXPECT_EQ(bytes.substr(0, 80), DsSecure_BuildSignature());
    // A handle without a map saves the text of "{ }", whose three characters and NUL take 8.
    Number("ds_map_secure_save", {N(9999), S("none.dat")});
    EXPECT_EQ(Bytes("none.dat"), DsSecure_BuildSignature() + "eyB9AA==");
}

TEST_F(DeviceBoundMaps, DamagedAndForeignFilesLoadAsMinusOneNamingTheReasonAndStayAsTheyWere)
{
    Number("ds_map_secure_save", {N(MapOfOnePair()), S("good.dat")});
    const std::string good = Bytes("good.dat");
    std::string digit = good;
    // Changes one character of the signature to another digit, so the length and the kind of
    // characters stay right and only the comparison can fail.
    digit[5] = digit[5] == '0' ? '1' : '0';
    // The signature depends on the machine alone, so rows that keep the first 80 characters get
    // past it and fail on what follows. In stray.dat the star, which is not a Base64 character,
    // stands after the first group of four.
    struct Case {
        const char* name;
        std::string bytes;
        bool (*machine)(std::string*);
        const char* reason;
    } cases[] = {
        {"digit.dat", digit, ThisMachine, "written on another machine or damaged"},
        {"moved.dat", good, OtherMachine, "written on another machine or damaged"},
        {"short.dat", good.substr(0, 79), ThisMachine, "shorter than a signature"},
        {"stray.dat", good.substr(0, 84) + "*" + good.substr(84), ThisMachine, "not a map in JSON"},
        {"json.dat", good.substr(0, 80) + "eyJhIjogfQA=", ThisMachine, "not a map in JSON"},  // {"a": }
        {"missing.dat", "", ThisMachine, "not found"},
    };
    for (const Case& row : cases) {
        // Empty bytes mean that no file is written, which is the case of the missing file.
        if (!row.bytes.empty()) WriteFile(saveArea / row.name, row.bytes);
        DsSecure_SetMachineGuidReader(row.machine);
        const auto [loaded, printed] = Load(row.name);
        EXPECT_EQ(loaded, -1) << row.name;
        EXPECT_EQ(printed, std::string("ds_map_secure_load: ") + row.name + " not loaded: " + row.reason + "\n");
        if (!row.bytes.empty()) {
            EXPECT_EQ(Bytes(row.name), row.bytes) << row.name;
        }
    }
}

// A sparse file past the whole-file reader's cap costs no disk space.
TEST_F(DeviceBoundMaps, AFileLargerThanTheReaderTakesIsNamedTooLarge)
{
    WriteFile(saveArea / "large.dat", "");
    // One byte over the limit, the smallest size that is refused.
    std::filesystem::resize_file(saveArea / "large.dat", uint64_t(kBufferMaxSize) + 1);
    const auto [loaded, printed] = Load("large.dat");
    EXPECT_EQ(loaded, -1);
    // Only the end is compared, because other text may be printed before this line.
    EXPECT_TRUE(printed.ends_with("ds_map_secure_load: large.dat not loaded: too large\n")) << printed;
    EXPECT_EQ(std::filesystem::file_size(saveArea / "large.dat"), uint64_t(kBufferMaxSize) + 1);
}

TEST_F(DeviceBoundMaps, MachinesWithoutAnIdentifierShareTheirFiles)
{
    DsSecure_SetMachineGuidReader(Unsupported);
    Number("ds_map_secure_save", {N(MapOfOnePair()), S("shared.dat")});
    DsSecure_SetMachineGuidReader(AlsoUnsupported);
    const auto [loaded, printed] = Load("shared.dat");
    ASSERT_GE(loaded, 0) << printed;
    EXPECT_EQ(Value(int32_t(loaded), "name"), "ada");
}

TEST_F(DeviceBoundMaps, AFailedSaveKeepsTheOldFile)
{
    Number("ds_map_secure_save", {N(MapOfOnePair()), S("kept.dat")});
    const std::string old = Bytes("kept.dat");
    std::filesystem::create_directories(saveArea / "folder.dat");
    // A save returns 0 whether or not it succeeded, so the test has to look at the disk to see
    // what happened.
    EXPECT_EQ(Number("ds_map_secure_save", {N(DsMap_Create()), S("folder.dat")}), 0);
    EXPECT_TRUE(std::filesystem::is_directory(saveArea / "folder.dat"));
    // The first half, with a folder in the file's place, has already been checked by now.
    if (geteuid() == 0) GTEST_SKIP() << "the superuser writes into a read-only folder";
    // The file itself stays writable and only its folder is closed, so a save that wrote straight
    // into the old file would succeed here and change it. The new map is empty, so its text would
    // differ from the old bytes.
    std::filesystem::permissions(saveArea, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_EQ(Number("ds_map_secure_save", {N(DsMap_Create()), S("kept.dat")}), 0);
    // The folder is opened again before the check and the teardown, which has to be able to clear
    // it.
    std::filesystem::permissions(saveArea, std::filesystem::perms::owner_all);
    EXPECT_EQ(Bytes("kept.dat"), old);
}

TEST_F(DeviceBoundMaps, AMapRoundTripsThroughABufferFromItsCursor)
{
    const int32_t map = MapOfOnePair();
    // Sixteen bytes cannot hold even the signature, so the save depends on the buffer growing.
    const auto buffer = int32_t(Buffer_Create(16, BufferKind_Grow, 1));
    EXPECT_EQ(Number("ds_map_secure_save_buffer", {N(map), N(buffer)}), 0);
    const std::string text = DeviceBoundMap_Text(map);
    // The cursor moves by exactly the length of the text, so whatever is written next follows it
    // directly.
    EXPECT_EQ(Buffer_Get(buffer)->cursor, int32_t(text.size()));
    // Loading starts at the cursor, which the save left behind the text.
    Buffer_Get(buffer)->Seek(0, 0);
    const double loaded = Number("ds_map_secure_load_buffer", {N(buffer)});
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(Value(int32_t(loaded), "name"), "ada");
    testing::internal::CaptureStdout();
    // This handle has no buffer. The result is -1 as for files, but nothing is printed.
    EXPECT_EQ(Number("ds_map_secure_load_buffer", {N(buffer + 7)}), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
