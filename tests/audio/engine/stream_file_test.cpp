// A stream sound reads the file the sandbox opened when the stream was made: a symbolic link
// swapped in under the save area afterwards cannot lead its length query or its playback outside.
#include "audio/engine/runtime_sounds.h"
#include "audio/engine/sound_asset.h"
#include "audio/engine/voice.h"
#include "audio/layer/al.h"
#include "audio/layer/audio_bus.h"
#include "audio/streaming/ogg_audio.h"
#include "audio/streaming/ogg_decode.h"
#include "core/runtime/startup_settings.h"
#include "io/sandbox/sandbox_folders_fixture.h"

#include "silent_sound_context.h"

#include "../streaming/ogg_fixture_files.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Gives the tests sandbox folders on disk with audio switched on. Stream sounds are freed before
// the base class tears the folders down, so no stream from a test outlives the folders its file
// came from.
class StreamFile : public SandboxFolders {
protected:
    void SetUp() override
    {
        SandboxFolders::SetUp();
        savedAudio = Startup.audio;
        Startup.audio = true;
    }
    void TearDown() override
    {
        Audio_FreeRuntimeSounds();
        Startup.audio = savedAudio;
        SandboxFolders::TearDown();
    }

    // Built from a pair of iterators, so zero bytes inside the Ogg data do not cut the text short.
    static std::string Bytes(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

    // The length the decoder gives the fixture held in memory.
    static float LengthOf(const std::vector<uint8_t>& bytes)
    {
        // The caller owns the sound OggSound returns. Kind 102 marks it as compressed, and reading
        // its info fills in the length without going through a stream or the file system.
        std::unique_ptr<cAudio_Sound> sound(OggSound(bytes, 102));
        Ogg_ReadSoundInfo(sound.get());
        return sound->length;
    }

    // The value from before SetUp, put back so that tests outside this fixture see the setting
    // they had.
    bool savedAudio = false;
};

TEST_F(StreamFile, ALinkSwappedInAfterTheStreamWasMadeIsNeverRead)
{
    const std::vector<uint8_t> inside = OggFixture("short_loop");
    const std::vector<uint8_t> outside = OggFixture("long_220");
    // Guards the test itself: with equal lengths, the last check could not tell which of the two
    // files was read.
    ASSERT_NE(LengthOf(inside), LengthOf(outside));
    WriteFile(saveArea / "music.ogg", Bytes(inside));
    WriteFile(root / "secret.ogg", Bytes(outside));

    const int stream = Audio_CreateStream("music.ogg");
    ASSERT_GE(stream, kStreamBase);
    // The original has to go first, since creating a link fails when the name is taken.
    std::filesystem::remove(saveArea / "music.ogg");
    std::filesystem::create_symlink(root / "secret.ogg", saveArea / "music.ogg");

    // The query comes after the swap, so opening the path again at this point would give the
    // length of the outside file.
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(stream), LengthOf(inside));
}

TEST_F(StreamFile, ALinkLeadingOutsideIsRefusedWhenTheStreamIsMade)
{
    WriteFile(root / "secret.ogg", Bytes(OggFixture("long_220")));
    // Nothing has been written under the save area in this test, and a link cannot be created in a
    // folder that does not exist.
    std::filesystem::create_directories(saveArea);
    // Here the link is in place before the stream is made, so the refusal has to come from opening
    // the file, not from a later length query.
    std::filesystem::create_symlink(root / "secret.ogg", saveArea / "music.ogg");
    EXPECT_EQ(Audio_CreateStream("music.ogg"), -1);
}

TEST_F(StreamFile, AMissingFileOrANameLeadingOutsideMakesNoStream)
{
    // A well-formed Ogg file above the save area, so a name that reaches it is refused for where
    // it leads and not for missing or broken data.
    WriteFile(root / "outside.ogg", Bytes(OggFixture("short_loop")));
    testing::internal::CaptureStdout();
    EXPECT_EQ(Audio_CreateStream("nothing.ogg"), -1);
    EXPECT_EQ(Audio_CreateStream("../outside.ogg"), -1);
    EXPECT_EQ(Audio_CreateStream("../../outside.ogg"), -1);
    // The capture spans the three calls, but just the message for the missing file is compared.
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("audio_create_stream : could not file file 'nothing.ogg'\n"), std::string::npos) << printed;
}

TEST_F(StreamFile, ADestroyedStreamIsNoLongerASoundToPlay)
{
    WriteFile(saveArea / "music.ogg", Bytes(OggFixture("short_loop")));
    const int stream = Audio_CreateStream("music.ogg");
    ASSERT_GE(stream, kStreamBase);
    ASSERT_NE(Audio_GetSound(stream), nullptr);
    EXPECT_EQ(Audio_DestroyStream(stream), 1);
    EXPECT_EQ(Audio_GetSound(stream), nullptr) << "audio_play_sound finds no sound for the id";
    testing::internal::CaptureStdout();
    // The highest id below the stream range. It returns -1 and prints a message, unlike the 1
    // returned for a real stream.
    EXPECT_EQ(Audio_DestroyStream(kStreamBase - 1), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("audio_destroy_stream : Invalid stream id: " +
                                                         std::to_string(kStreamBase - 1)),
              std::string::npos);
}

// A stream playing on a voice stops the moment it is destroyed, and its id no longer plays.
TEST_F(StreamFile, DestroyingAPlayingStreamStopsItAtOnceAndRefusesItsIdAfter)
{
    SilentSoundContext audio;
    // Supplies the current context and the 8 sources that playing needs; its silent sound at index
    // 0 is not used by this test.
    audio.Open(8000, 1.0f, "snd_silence");
    zorove_al::AudioBusManager::Create();
    COggAudio::Init(4, 8);
    WriteFile(saveArea / "music.ogg", Bytes(OggFixture("long_220")));
    const int stream = Audio_CreateStream("music.ogg");
    AudioPlayParams params;
    params.InitPlain(stream, 1.0, true);
    const int voiceId = Audio_PlaySound(params);
    ASSERT_GE(voiceId, kFirstVoiceId);
    // Looked up while the voice is playing and kept, because the check after the stream is
    // destroyed reads the voice through this pointer rather than by its id.
    const CNoise* voice = Audio_FindVoice(voiceId);
    ASSERT_NE(voice, nullptr);
    EXPECT_TRUE(Audio_IsPlaying(voiceId));
    EXPECT_EQ(Audio_DestroyStream(stream), 1);
    EXPECT_TRUE(voice->stopped) << "stopped at once; its streaming channel lets the voice go when it ends";
    EXPECT_FALSE(Audio_IsPlaying(voiceId));
    // Capturing starts after the stream is destroyed, so the text compared below comes from the
    // refused play.
    testing::internal::CaptureStdout();
    params.InitPlain(stream, 1.0, true);
    EXPECT_EQ(Audio_PlaySound(params), -1);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Error: No sound found for asset index " + std::to_string(stream) + "\n"), std::string::npos)
        << printed;
    // Frees the sources and destroys the context opened at the top of the test; the fixture's
    // TearDown does not do this.
    audio.Close();
    zorove_al::AudioBusManager::Destroy();
}

}  // namespace
