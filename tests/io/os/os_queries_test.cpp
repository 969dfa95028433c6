/*
 * Checks what the program asks of its host: locale codes, a packed kernel version, headless
 * display defaults, a machine id and video adapter ids. Parsing is mostly tested with tables of
 * fixed texts, so those results do not depend on the machine running them. The MachineIds tests
 * write small id files into a temporary folder and pass their paths in order of preference. The
 * locale test changes the process environment and must put it back for the tests that follow.
 */
#include "io/os/machine_guid.h"
#include "io/os/os_locale.h"
#include "io/os/os_queries.h"
#include "io/os/video_adapter.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(OsLocale, LocaleNamesGiveLanguageAndRegion)
{
    // The language is more than the text before the underscore: "nb" becomes "no", "sr" becomes
    // "hr" and "tl" becomes "fil", while "fa", "C", "POSIX" and null give "--". It is lowercased
    // but the region keeps its case, so "EN_gb" gives "en" and "gb". A missing region is an empty
    // text, not "--".
    const struct {
        const char* locale;
        const char* language;
        const char* region;
    } cases[] = {
        {"da_DK.UTF-8", "da", "DK"},   {"ca_ES@valencia", "ca", "ES"}, {"nb_NO", "no", "NO"},
        {"sr_RS@latin", "hr", "RS"},   {"km_KH.UTF-8", "kh", "KH"},     {"tl_PH", "fil", "PH"},
        {"hsb_DE", "dsb", "DE"},       {"fa_IR", "--", "IR"},           {"C", "--", ""},
        {"C.UTF-8", "--", ""},         {"POSIX", "--", ""},             {nullptr, "--", ""},
        {"en", "en", ""},              {"EN_gb", "en", "gb"},
    };
    for (const auto& test : cases) {
        const char* name = test.locale != nullptr ? test.locale : "(none)";
        EXPECT_EQ(LocaleLanguageCode(test.locale), test.language) << name;
        EXPECT_EQ(LocaleRegionCode(test.locale), test.region) << name;
    }
}

TEST(OsLocale, TheFirstSetVariableWins)
{
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string saved[3];
    bool had[3];
    // The values are copied because the setenv calls below may invalidate what getenv returned,
    // and had[] keeps an unset variable apart from one set to an empty text.
    for (int i = 0; i < 3; ++i) {
        const char* value = std::getenv(names[i]);
        had[i] = value != nullptr;
        if (had[i]) saved[i] = value;
    }
    // An empty LC_ALL counts as unset, so LC_MESSAGES answers first, then LANG once that is
    // removed, and last the "--" default.
    setenv("LC_ALL", "", 1);
    setenv("LC_MESSAGES", "de_AT.UTF-8", 1);
    setenv("LANG", "da_DK.UTF-8", 1);
    EXPECT_EQ(OS_GetLanguageCode(), "de");
    EXPECT_EQ(OS_GetRegionCode(), "AT");
    unsetenv("LC_MESSAGES");
    EXPECT_EQ(OS_GetLanguageCode(), "da");
    unsetenv("LANG");
    EXPECT_EQ(OS_GetLanguageCode(), "--");
    EXPECT_EQ(OS_GetRegionCode(), "");
    for (int i = 0; i < 3; ++i) {
        if (had[i]) setenv(names[i], saved[i].c_str(), 1);
        else unsetenv(names[i]);
    }
}

TEST(OsVersion, ReleaseTextsGiveVersions)
{
    // A version is major * 65536 + minor: "5.15" gives 327680 + 15 = 327695, and anything after
    // the minor number is ignored. Without a numeric minor, or with a major as large as 99999, the
    // answer is -1.
    const struct {
        const char* release;
        double version;
    } cases[] = {{"6.1.0-18-amd64", 6 * 65536 + 1}, {"5.15", 5 * 65536 + 15}, {"garbage", -1}, {"", -1},
                 {"6", -1},                        {"6.x", -1},              {nullptr, -1}, {"99999.1", -1}};
    for (const auto& test : cases)
        EXPECT_EQ(OSVersion_FromRelease(test.release), test.version) << (test.release ? test.release : "(null)");
    EXPECT_GT(OS_GetVersion(), 65536) << "the kernel running the tests";
}

TEST(OsQueries, HeadlessDisplayAndWindowAnswerDefaults)
{
    EXPECT_EQ(Display_GetDpiX(), 96);
    EXPECT_EQ(Display_GetDpiY(), 96);
    EXPECT_FALSE(Window_HasFocus());
}

class MachineIds : public ::testing::Test {
protected:
    std::string Write(const char* name, const std::string& text)
    {
        const fs::path path = folder / name;
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the path is returned.
        std::ofstream(path) << text;
        return path.string();
    }

    const TempFolder folder{"machine"};
};

TEST_F(MachineIds, TheAnswerIsAppSpecificAndFixed)
{
    // A changed answer orphans every device-bound file already written.
    EXPECT_EQ(MachineGuid_FromRawId("0123456789abcdef0123456789abcdef"), "98869f0e-c937-cdf5-740b-c0084b733853");
    EXPECT_EQ(MachineGuid_FromRawId("5f3c2a8e9b1d4c7e8f0a1b2c3d4e5f60"), "b2098ceb-91b9-a92c-24d4-1ec5678b6184");

    const std::string raw = "5f3c2a8e9b1d4c7e8f0a1b2c3d4e5f60";
    std::string guid;
    ASSERT_TRUE(MachineGuid_ReadFrom({Write("machine-id", raw + "\n")}, &guid));
    EXPECT_EQ(guid, "b2098ceb-91b9-a92c-24d4-1ec5678b6184");
    // Slides an eight-character window over the 32 digits at offsets 0, 4 and so on up to 24;
    // eight is the length of the guid's first group, the longest run besides the last.
    for (size_t at = 0; at + 8 <= raw.size(); at += 4)
        EXPECT_EQ(guid.find(raw.substr(at, 8)), std::string::npos) << "no piece of the raw id shows";
}

TEST_F(MachineIds, UnusableIdFilesFallBack)
{
    // Each bad file has one fault: no text, 16 digits instead of 32, or a final "g". A bad file is
    // passed over for the next path, and when none is usable the earlier guid is overwritten with
    // the unsupported value.
    const std::string empty = Write("empty", "");
    const std::string shortId = Write("short", "0123456789abcdef\n");
    const std::string notHex = Write("nothex", "0123456789abcdef0123456789abcdeg\n");
    const std::string good = Write("good", "0123456789abcdef0123456789abcdef");
    std::string guid;
    EXPECT_TRUE(MachineGuid_ReadFrom({empty, good}, &guid));
    EXPECT_EQ(guid, "98869f0e-c937-cdf5-740b-c0084b733853");
    EXPECT_FALSE(MachineGuid_ReadFrom({empty, shortId, notHex, (folder / "absent").string()}, &guid));
    EXPECT_EQ(guid, kMachineGuidUnsupported);
}

TEST(VideoAdapter, SysfsIdTexts)
{
    // The "0x" prefix is required and at most eight digits fit the 32-bit id; anything else gives
    // 0.
    const struct {
        const char* text;
        uint32_t id;
    } cases[] = {{"0x10de", 0x10de}, {"0xC1", 0xc1}, {"10de", 0}, {"0x", 0}, {"0x12345678", 0x12345678},
                 {"0x123456789", 0}, {"0xzz", 0},    {"", 0}};
    for (const auto& test : cases) EXPECT_EQ(VideoAdapter_ParseId(test.text), test.id) << test.text;
    const VideoAdapterIds none = VideoAdapter_ReadIds("/nonexistent");
    EXPECT_EQ(none.vendor + none.device + none.subsystem + none.revision, 0u);
}

}  // namespace
