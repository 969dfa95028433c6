// Native libraries: where they may be loaded from, how functions are bound, and how script values
// cross into and out of native code.
#include "script/extensions/extension_test_support.h"

#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "platform/system/process.h"

#include "temp_folder.h"

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Taken from the executable's path, not the working directory, so the tests find their libraries
// wherever they are started from.
fs::path ProgramFolder() { return fs::path(ExecutablePath()).parent_path(); }

// The returned value owns its text. Hand it to Call, which frees its arguments, or free it
// yourself.
RValue NativeText(const char* text)
{
    RValue value{};
    RValueInitString(&value, text);
    return value;
}

// Borrows the value, so the caller still frees it. A value that is no string, or has no text
// behind it, gives a visible marker instead of an empty string, so an EXPECT_EQ against "" can't
// pass on an undefined result.
std::string TextOf(const RValue& value)
{
    if (RValueKind(&value) != ValueKind_String || value.text == nullptr || value.text->text == nullptr) return "<not text>";
    return value.text->text;
}

// Define binds a function and Call runs it by the index Define gave. Both go through the global
// NativeFunctions table, which the tests also read directly to see what a definition left behind.
class NativeCallTest : public ExtensionTest {
protected:
    // The types come by value because DLL_Define is given a pointer to them and their count; in
    // them 0 declares a number and 1 a text. The index starts at -1, the same value a refused
    // definition returns.
    int32_t Define(const char* library, const char* function, std::vector<int32_t> types, bool resultIsText = false)
    {
        int32_t index = -1;
        output = StdoutOf([&] {
            index = DLL_Define(library, function, true, int32_t(types.size()), types.data(), resultIsText);
        });
        return index;
    }

    // Takes over the arguments and frees them after the call, so a caller must not use them again.
    // The result starts as undefined, which means a number found in it was put there by DLL_Call.
    // A text result belongs to the caller, who frees it.
    RValue Call(int32_t index, std::vector<RValue> args)
    {
        RValue result{};
        result.kind = ValueKind_Undefined;
        DLL_Call(nullptr, nullptr, index, int32_t(args.size()), args.data(), &result);
        for (RValue& arg : args) RValueFree(&arg);
        return result;
    }

    // What the latest Define printed. The next Define replaces it, so check it before defining
    // anything else.
    std::string output;
};

TEST_F(NativeCallTest, LibrariesLoadUnderTheirNameVariantsFromTheProgramFolder)
{
    struct Case {
        const char* name;
        bool loads;
    };
    for (const Case& c : {Case{"libzorovetestext.so", true}, Case{"zorovetestext.dll", true},
                          Case{"zorovetestext.x64.dll", true}, Case{"plaintestext.dll", true},
                          Case{"zorovetestext", false}, Case{"missing.dll", false}}) {
        const int32_t index = Define(c.name, "ext_add", {0, 0});
        EXPECT_EQ(index >= 0, c.loads) << c.name << "\n" << output;
        if (c.loads) {
            // The entry keeps the name as it was asked for, joined to the program folder, even
            // when another spelling of it satisfied the load.
            EXPECT_EQ(NativeFunctions[index].libraryName, (ProgramFolder() / c.name).string());
        } else {
            EXPECT_NE(output.find("LoadLibraryW(\""), std::string::npos) << c.name;
        }
    }
}

TEST_F(NativeCallTest, NamesThatReachOutsideTheProgramFolderAreRefused)
{
    // A copy of the library in another folder (the save area, say) and the folder's own copy named
    // by path: neither may be loaded, however the name is written.
    const TempFolder elsewhere("extension_elsewhere");
    // A real, loadable library is put there, so the refusal can only come from the name and not
    // from a file that is absent.
    fs::copy_file(ProgramFolder() / "libzorovetestext.so", elsewhere / "libzorovetestext.so");
    const std::string elsewhereCopy = (elsewhere / "libzorovetestext.so").string();
    const std::string ownByPath = (ProgramFolder() / "libzorovetestext.so").string();
    // For a program folder called bin this gives "../bin/libzorovetestext.so", a path that leaves
    // the folder and comes back to it.
    const std::string upAndBack = "../" + ProgramFolder().filename().string() + "/libzorovetestext.so";
    for (const std::string& name : {elsewhereCopy, ownByPath, upAndBack, std::string("sub/libzorovetestext.so"),
                                    std::string("..libzorovetestext.so"), std::string("")}) {
        EXPECT_EQ(Define(name.c_str(), "ext_add", {0, 0}), -1) << name;
        EXPECT_NE(output.find("not a plain file name"), std::string::npos) << output;
    }
    // A refused definition must leave no entry, or later indices would shift.
    EXPECT_TRUE(NativeFunctions.empty());
}

TEST_F(NativeCallTest, DefinitionLimitsAreRefusedWithTheirMessages)
{
    // 17 is one past the limit. The symbol exists and takes six numbers, so the message shows that
    // the declared count is judged, not the real signature.
    EXPECT_EQ(Define(TestLibrary, "ext_sum6", std::vector<int32_t>(17, 0)), -1);
    EXPECT_EQ(output, "ERROR :: DLL_Define :: function ext_sum6 has too many parameters (limit 16) - has 17\n");
    // Five parameters are allowed only when all are numbers; the single 1 in the third place is
    // enough to refuse them. The six zeros used for the same function in the crossing test are
    // accepted.
    EXPECT_EQ(Define(TestLibrary, "ext_sum6", {0, 0, 1, 0, 0}), -1);
    EXPECT_EQ(output, "ERROR :: DLL_Define :: function ext_sum6 has more than 4 parameters and they are not all numbers\n");
    EXPECT_TRUE(NativeFunctions.empty());
}

TEST_F(NativeCallTest, AMissingSymbolIsReportedWithItsArgumentTypes)
{
    EXPECT_EQ(Define(TestLibrary, "ext_absent", {1, 0}), -1);
    // The types are printed as the codes passed in, so text then number reads [1, 0], and the
    // library appears with its full path.
    EXPECT_EQ(output, "Could not find function \"ext_absent\" in \"" + (ProgramFolder() / TestLibrary).string() +
                          "\" with argument types [1, 0].\n");
    EXPECT_TRUE(NativeFunctions.empty());
}

TEST_F(NativeCallTest, NumbersAndTextsCrossInBothDirections)
{
    const int32_t add = Define(TestLibrary, "ext_add", {0, 0});
    const int32_t join = Define(TestLibrary, "ext_join", {1, 0, 1}, true);
    const int32_t length = Define(PlainLibrary, "ext_length", {1});
    const int32_t sum = Define(TestLibrary, "ext_sum6", {0, 0, 0, 0, 0, 0});
    const int32_t nullText = Define(TestLibrary, "ext_null_text", {}, true);

    EXPECT_EQ(Call(add, {Number(1.5), Number(2.25)}).real, 3.75);
    RValue joined = Call(join, {NativeText("left"), Number(3), NativeText("right")});
    EXPECT_EQ(TextOf(joined), "left|3|right");
    RValueFree(&joined);
    // A number where a text is declared reaches native code as an empty text, a text where a
    // number is declared as 0.
    RValue mixed = Call(join, {Number(9), NativeText("7"), NativeText("x")});
    // The declared types {1, 0, 1} decide the conversion, not the kinds passed: 9 in a text place
    // becomes empty, "7" in a number place becomes 0 and is not parsed, and "x" passes through.
    EXPECT_EQ(TextOf(mixed), "|0|x");
    RValueFree(&mixed);
    EXPECT_EQ(Call(length, {NativeText("four")}).real, 4.0);
    EXPECT_EQ(Call(sum, {Number(1), Number(2), Number(3), Number(4), Number(5), Number(6)}).real, 21.0);
    RValue empty = Call(nullText, {});
    // A null pointer from native code arrives as an empty string value. An undefined result would
    // read as "<not text>" here.
    EXPECT_EQ(TextOf(empty), "");
    RValueFree(&empty);
}

TEST_F(NativeCallTest, CallsThatCannotBeMadeGiveTheNumberZero)
{
    const int32_t add = Define(TestLibrary, "ext_add", {0, 0});
    // In order: one argument where two are declared, a negative index, and the index just past the
    // only entry.
    for (RValue result : {Call(add, {Number(1)}), Call(-1, {}), Call(add + 1, {Number(1), Number(2)})}) {
        EXPECT_EQ(RValueKind(&result), ValueKind_Number);
        EXPECT_EQ(result.real, 0.0);
    }
    // The switch is turned back on before the library is freed, so the last zero below comes from
    // the missing library and not from the switch.
    Startup.extensionCalls = false;
    EXPECT_EQ(Call(add, {Number(1), Number(2)}).real, 0.0);
    Startup.extensionCalls = true;
    DLL_Free(TestLibrary);
    // Freeing clears the library but leaves the entry in place, so indices already handed out stay
    // in range and a call through one gives 0.
    EXPECT_EQ(NativeFunctions[add].library, nullptr);
    EXPECT_EQ(Call(add, {Number(1), Number(2)}).real, 0.0);
}

TEST_F(NativeCallTest, AnExceptionOfTheLibraryStopsAtTheCallAndGivesZero)
{
    const int32_t thrower = Define(TestLibrary, "ext_throw_native", {0});
    RValue result{};
    const std::string printed = StdoutOf([&] { result = Call(thrower, {Number(1)}); });
    EXPECT_EQ(RValueKind(&result), ValueKind_Number);
    EXPECT_EQ(result.real, 0.0);
    // The line names the function only; the exception's own text, "the library failed", is not
    // part of it.
    EXPECT_EQ(printed, "extension function ext_throw_native raised a native exception\n");
}

TEST_F(NativeCallTest, DefiningTheSameFunctionAgainReusesItsEntryWithTheNewSignature)
{
    const int32_t first = Define(TestLibrary, "ext_add", {0, 0});
    // The third parameter exists only to change the signature. The function really takes two
    // numbers, so the entry is inspected and not called.
    const int32_t again = Define(TestLibrary, "ext_add", {0, 0, 0});
    EXPECT_EQ(first, again);
    EXPECT_EQ(NativeFunctions.size(), 1u);
    EXPECT_EQ(NativeFunctions[again].argCount, 3);
}

TEST_F(NativeCallTest, AFunctionDefinedAgainAfterItsLibraryWasFreedCallsTheLibraryLoadedAgain)
{
    const int32_t add = Define(TestLibrary, "ext_add", {0, 0});
    DLL_Free(TestLibrary);
    // The same index comes back, so a script that kept it from before the free reaches the
    // reloaded library.
    EXPECT_EQ(Define(TestLibrary, "ext_add", {0, 0}), add);
    EXPECT_NE(NativeFunctions[add].library, nullptr) << "the entry holds the library, so freeing it releases it";
    EXPECT_EQ(Call(add, {Number(1.5), Number(2.25)}).real, 3.75);
    DLL_Free(TestLibrary);
    EXPECT_EQ(NativeFunctions[add].library, nullptr);
}

TEST_F(NativeCallTest, RegisterCallbacksFunctionsReceiveTheirFourEntries)
{
    // The test makes no call to this function itself, so the pointers have to arrive while it is
    // being defined. ext_registered then counts those that were not null: 4.
    Define(TestLibrary, "ext_RegisterCallbacks", {0, 0, 0, 0});
    EXPECT_EQ(Call(Define(TestLibrary, "ext_registered", {}), {}).real, 4.0);
}

// Files that cannot be native libraries for this program, and what is said of each.
TEST(LibraryDiagnosis, NamesWhatIsWrongWithTheFile)
{
    const TempFolder folder("library_diagnosis");
    // Writes the leading bytes padded with zeros to the given size and returns the path. The
    // stream is a temporary that closes at the end of its statement, so the file is complete
    // before it is diagnosed.
    auto write = [&](const char* name, std::vector<uint8_t> bytes, size_t size) {
        bytes.resize(size);
        std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return (folder / name).string();
    };
    std::vector<uint8_t> otherElf = {0x7F, 'E', 'L', 'F'};
    otherElf.resize(20);
    // Offset 18 holds the machine type that the expected message reports as 183.
    otherElf[18] = 183;
    struct Case {
        std::string path;
        std::string diagnosis;
    };
    // The size is judged apart from the signature: 64 bytes with a proper ELF start are too few,
    // while the 200-byte files get as far as their signature or machine type. Signatures are read
    // as little-endian 16-bit numbers, so 'h' 'i' (0x68, 0x69) is reported as 0x6968 and 0xCF 0xFA
    // as 0xfacf.
    const Case cases[] = {
        {(folder / "absent.so").string(), "File doesn't exist."},
        {folder.string(), "Path points to a directory, not a file."},
        {write("empty.so", {}, 0), "The file is empty."},
        {write("small.so", {0x7F, 'E', 'L', 'F'}, 64), "The file is too small to be a valid DLL."},
        {write("windows.dll", {'M', 'Z'}, 200), "Windows library, cannot be loaded on Linux."},
        {write("arm.so", otherElf, 200), "Machine type mismatch - library is type 183, game is type 62 (x64/AMD64)."},
        {write("mac.dylib", {0xCF, 0xFA, 0xED, 0xFE}, 200),
         "The file is not a valid library (got a signature of 0xfacf). Looks like a Mac binary (DyLib)."},
        {write("text.so", {'h', 'i'}, 200), "The file is not a valid library (got a signature of 0x6968)."},
        {(ProgramFolder() / "libzorovetestext.so").string(), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(DiagnoseLibraryFile(c.path), c.diagnosis) << c.path;
}

TEST_F(NativeCallTest, AWindowsLibraryBesideTheProgramFailsWithItsDiagnosis)
{
    // Written beside the program because libraries are loaded from that folder only; a temporary
    // folder would be refused by name before the file was looked at.
    const fs::path dll = ProgramFolder() / "zorove_windows_only.dll";
    std::vector<char> bytes(200, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    std::ofstream(dll, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    EXPECT_EQ(Define("zorove_windows_only.dll", "Start", {}), -1);
    EXPECT_NE(output.find("LoadLibraryW(\"" + dll.string() + "\") for function \"Start\" failed"), std::string::npos) << output;
    EXPECT_NE(output.find(". Windows library, cannot be loaded on Linux."), std::string::npos) << output;
    // The checks above are EXPECTs, which let the test go on after a failure, so the file is still
    // removed from the program folder.
    fs::remove(dll);
}

}  // namespace
