// The audio layer's objects: one context per output device with its listener, the sources it
// plays and the buffers that refer to sample memory in place. The names keep the al/alc forms of
// the interface the engine is written against, inside a namespace of our own so that no OpenAL
// library loaded by another library can bind to them or take them. Every field of a context, its
// sources and its buffers is guarded by the context's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct CriticalSection;

namespace zorove_al {

constexpr int AL_NO_ERROR = 0;
constexpr int AL_INVALID_NAME = 0xA001;
constexpr int AL_INVALID_ENUM = 0xA002;
constexpr int AL_INVALID_VALUE = 0xA003;
constexpr int AL_INVALID_OPERATION = 0xA004;

constexpr int AL_SOURCE_RELATIVE = 0x202;
constexpr int AL_CONE_INNER_ANGLE = 0x1001;
constexpr int AL_CONE_OUTER_ANGLE = 0x1002;
constexpr int AL_PITCH = 0x1003;
constexpr int AL_POSITION = 0x1004;
constexpr int AL_DIRECTION = 0x1005;
constexpr int AL_VELOCITY = 0x1006;
constexpr int AL_LOOPING = 0x1007;
constexpr int AL_BUFFER = 0x1009;
constexpr int AL_GAIN = 0x100A;
constexpr int AL_MIN_GAIN = 0x100D;
constexpr int AL_MAX_GAIN = 0x100E;
constexpr int AL_ORIENTATION = 0x100F;
constexpr int AL_SOURCE_STATE = 0x1010;
constexpr int AL_INITIAL = 0x1011;
constexpr int AL_PLAYING = 0x1012;
constexpr int AL_PAUSED = 0x1013;
constexpr int AL_STOPPED = 0x1014;
constexpr int AL_BUFFERS_QUEUED = 0x1015;
constexpr int AL_BUFFERS_PROCESSED = 0x1016;
constexpr int AL_REFERENCE_DISTANCE = 0x1020;
constexpr int AL_ROLLOFF_FACTOR = 0x1021;
constexpr int AL_CONE_OUTER_GAIN = 0x1022;
constexpr int AL_MAX_DISTANCE = 0x1023;
constexpr int AL_SEC_OFFSET = 0x1024;
constexpr int AL_SAMPLE_OFFSET = 0x1025;
constexpr int AL_BYTE_OFFSET = 0x1026;
constexpr int AL_SOURCE_TYPE = 0x1027;
constexpr int AL_UNDETERMINED = 0x1030;

constexpr int AL_FREQUENCY = 0x2001;
constexpr int AL_BITS = 0x2002;
constexpr int AL_CHANNELS = 0x2003;
constexpr int AL_SIZE = 0x2004;

constexpr int AL_DISTANCE_MODEL = 0xD000;
constexpr int AL_INVERSE_DISTANCE = 0xD001;
constexpr int AL_INVERSE_DISTANCE_CLAMPED = 0xD002;
constexpr int AL_LINEAR_DISTANCE = 0xD003;
constexpr int AL_LINEAR_DISTANCE_CLAMPED = 0xD004;
constexpr int AL_EXPONENT_DISTANCE = 0xD005;
constexpr int AL_EXPONENT_DISTANCE_CLAMPED = 0xD006;
// The layer's own keys and distance models beside the standard ones.
constexpr int AL_SOURCE_DOPPLER_FACTOR = 0xC000;
constexpr int AL_SOURCE_NO_SPATIALISATION = 0xE000;
constexpr int AL_RANGED_INVERSE_DISTANCE = 0xD007;
constexpr int AL_RANGED_EXPONENT_DISTANCE = 0xD008;
constexpr int AL_LAST_DISTANCE_MODEL = AL_RANGED_EXPONENT_DISTANCE;

constexpr int AL_FORMAT_MONO8 = 0x1100;
constexpr int AL_FORMAT_MONO16 = 0x1101;
constexpr int AL_FORMAT_STEREO8 = 0x1102;
constexpr int AL_FORMAT_STEREO16 = 0x1103;
constexpr int AL_FORMAT_QUAD8 = 0x1204;
constexpr int AL_FORMAT_QUAD16 = 0x1205;
constexpr int AL_FORMAT_QUAD32 = 0x1206;
constexpr int AL_FORMAT_51CHN8 = 0x120A;
constexpr int AL_FORMAT_51CHN16 = 0x120B;
constexpr int AL_FORMAT_51CHN32 = 0x120C;
constexpr int AL_FORMAT_61CHN8 = 0x120D;
constexpr int AL_FORMAT_61CHN16 = 0x120E;
constexpr int AL_FORMAT_61CHN32 = 0x120F;
constexpr int AL_FORMAT_71CHN8 = 0x1210;
constexpr int AL_FORMAT_71CHN16 = 0x1211;
constexpr int AL_FORMAT_71CHN32 = 0x1212;
constexpr int AL_FORMAT_QUAD8_LOKI = 0x10004;
constexpr int AL_FORMAT_QUAD16_LOKI = 0x10005;
constexpr int AL_FORMAT_MONO_FLOAT32 = 0x10010;
constexpr int AL_FORMAT_STEREO_FLOAT32 = 0x10011;
constexpr int AL_FORMAT_MONO_DOUBLE_EXT = 0x10012;
constexpr int AL_FORMAT_STEREO_DOUBLE_EXT = 0x10013;

constexpr int kMaxSourceChannels = 9;

struct ALCdevice_struct;
class AudioBus;

struct ALbuffer_struct {
    ALbuffer_struct* newer = nullptr;  // queue neighbours in the one source queue holding it
    ALbuffer_struct* older = nullptr;
    const uint8_t* data = nullptr;
    bool ownsData = false;
    int size = 0;
    int format = 0;
    int frequency = 0;
    int frameSize = 0;
    int frames = 0;
    int loopStart = 0;
    int id = 0;
    std::string debugName;

    ~ALbuffer_struct();
};

struct ALsource_struct {
    ALbuffer_struct* queueHead = nullptr;  // oldest queued buffer
    ALbuffer_struct* queueTail = nullptr;  // newest
    int queuedCount = 0;
    int processedCount = 0;
    int listenerMask = 0;
    int id = 0;
    int state = AL_INITIAL;
    bool firstBlock = false;
    bool noSpatialisation = false;
    float channelGains[kMaxSourceChannels] = {};
    float appliedPitchFactor = 1.0f;
    int64_t playStamp = 0;
    int framesToMix = 0;
    float pitch = 1.0f;
    float gain = 1.0f;
    float gainTarget = 1.0f;
    float coneOuterGain = 0.0f;
    float minGain = 0.0f;
    float maxGain = 1.0f;
    float coneInnerAngle = 360.0f;
    float coneOuterAngle = 360.0f;
    float referenceDistance = 1.0f;
    float maxDistance = 3.4028235e38f;
    float rolloffFactor = 1.0f;
    float position[3] = {};
    float velocity[3] = {};
    float direction[3] = {};
    bool relative = false;
    bool looping = false;
    int distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
    uint32_t offset = 0;    // sample frames into the current buffer
    uint32_t fraction = 0;  // 14 bits of a frame
    float dopplerFactor = 1.0f;
    ALbuffer_struct* currentBuffer = nullptr;
    int sourceType = AL_UNDETERMINED;
    float pitchFactor = 1.0f;  // for the next block
    AudioBus* bus = nullptr;
};

struct ALCcontext_struct {
    int error = AL_NO_ERROR;
    int distanceModel = 0;
    float listenerPosition[3] = {};
    float listenerVelocity[3] = {};
    float listenerUp[3] = {0.0f, 1.0f, 0.0f};
    float listenerAt[3] = {0.0f, 0.0f, -1.0f};
    float listenerGain = 1.0f;
    float dopplerFactor = 1.0f;
    float dopplerVelocity = 1.0f;
    float speedOfSound = 343.3f;
    int playMask = 1;
    CriticalSection* lock = nullptr;
    std::vector<std::unique_ptr<ALsource_struct>> sources;      // creation order
    std::vector<std::unique_ptr<ALsource_struct>> freeSources;  // most recently deleted last
    // The mixer's list of the sources it plays this block. Its capacity covers every source record
    // and grows only when sources are made, so the device thread never allocates for it.
    std::vector<ALsource_struct*> mixList;
    int nextSourceId = 1;
    std::vector<std::unique_ptr<ALbuffer_struct>> buffers;  // creation order
    int nextBufferId = 1;
    ALCdevice_struct* device = nullptr;

    ~ALCcontext_struct();
};

}  // namespace zorove_al
