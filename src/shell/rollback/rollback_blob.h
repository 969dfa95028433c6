// The rollback game state: a blob holding the frame, the room, every live managed instance with
// its members, the players' last inputs and the random state, and beside it the instance-id list
// that lets the blob name instances by position. The bytes depend only on the simulation: members
// in ascending variable id, objects numbered in first-meeting order, references by position, so
// two machines whose instance ids differ save the same blob. The blob is read as outside input:
// every count is bounded by the bytes left and a short or malformed read fails the load. Problems
// of the simulation's values (a kind that cannot be saved) are reported on the error console and
// the save goes on; nothing here throws. Main thread only.
#pragma once

#include "core/runtime/random.h"
#include "core/values/value.h"

#include <cstdint>
#include <functional>
#include <vector>

class CInstance;

struct RollbackBlobHeader {
    uint64_t frame = 0;
    int32_t room = -1;
};

// What a save wrote: the bytes of the instance part and the number of instances.
struct RollbackSaveFigures {
    int32_t instanceBytes = 0;
    int32_t instanceCount = 0;
};

// Saves the running room's managed instances with the given frame, input snapshot and the live
// random state.
RollbackSaveFigures RollbackBlob_Save(std::vector<uint8_t>& state, std::vector<int32_t>& instanceIds, uint64_t frame,
                                      const std::vector<uint8_t>& inputs);

// Reads the header; false when the blob is too short for it.
bool RollbackBlob_ReadHeader(const uint8_t* state, int32_t size, RollbackBlobHeader& header);

// Loads a blob into the running room: `instanceIds` null marks a blob received from elsewhere.
// `onHeader` sees the frame and room first and may refuse them. `inputs` receives the input
// snapshot (its size is kept) and the live random state is restored. False at the first short or
// malformed read; what was read before stays.
bool RollbackBlob_Load(const uint8_t* state, int32_t size, const std::vector<int32_t>* instanceIds,
                       std::vector<uint8_t>& inputs, const std::function<bool(const RollbackBlobHeader&)>& onHeader);

// A blob decoded for the reports: its instances are detached (in no room, linked to nothing) and
// let go with the record.
struct RollbackDecodedState {
    RollbackBlobHeader header;
    std::vector<CInstance*> instances;
    bool instancesWhole = false;
    std::vector<uint8_t> inputs;
    RandomSnapshot random{};
    bool tailWhole = false;

    RollbackDecodedState() = default;
    RollbackDecodedState(const RollbackDecodedState&) = delete;
    RollbackDecodedState& operator=(const RollbackDecodedState&) = delete;
    ~RollbackDecodedState();
};

// Decodes without an id list, so references show their saved positions; `inputBytes` of input
// snapshot are read after the instances. False when the header cannot be read.
bool RollbackBlob_Decode(const uint8_t* state, int32_t size, int32_t inputBytes, RollbackDecodedState& decoded);

// One value alone, as player preferences keep it.
std::vector<uint8_t> RollbackValue_Encode(const RValue* value);
// out := the decoded value (undefined when the bytes are damaged); false when they are.
bool RollbackValue_Decode(const uint8_t* bytes, int32_t size, RValue* out);
