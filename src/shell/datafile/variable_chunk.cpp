// VARI: the names of the game's variables and the chains of bytecode words that receive their ids.
#include "core/consoles/console.h"
#include "core/data_image/data_file_format.h"
#include "core/data_image/game_data.h"
#include "core/objects/variable_names.h"
#include "shell/datafile/code_rewrites.h"
#include "shell/datafile/game_data_chunks.h"

#include <algorithm>

namespace {

// A shorter chunk binds nothing.
constexpr uint32_t MinimumLength = 32;
constexpr uint32_t HeaderSize = 12;
constexpr uint32_t VariableRecordSize = 20;
constexpr uint32_t OldRecordSize = 12;

// The id goes into the low 27 bits; the top 5 bits of the word stay.
uint32_t PatchVariable(uint32_t oldWord, int32_t id) { return (oldWord & 0xF8000000u) | (uint32_t(id) & 0x07FFFFFFu); }

constexpr OccurrenceChain VariableChain = {4, 0x0FFFFFFF, PatchVariable};
constexpr OccurrenceChain OldVariableChain = {4, 0x1FFFFFFF, PatchVariable};

// `countAt` holds the occurrence count; the first occurrence's offset follows it.
void BindVariableOccurrences(const DataImageReader& reader, uint32_t countAt, const char* name, int32_t id, const OccurrenceChain& chain)
{
    if (id < 0) throw DataFileError{std::string("Error on load\nUnable to find variable ") + name};
    CodeRewrites_PatchChain(reader, chain, reader.U32(countAt, "occurrence count"), reader.U32(countAt + 4, "first occurrence"), id);
}

// The header's counts size the name tables; a file cannot hold more variables than records.
int32_t BoundedCount(uint32_t count, uint32_t records) { return int32_t(std::min(count, records)); }

void LoadNewer(DataImageReader& reader)
{
    const DataChunk& chunk = reader.Chunk();
    const uint32_t records = (chunk.length + 7) / VariableRecordSize;
    const uint32_t instanceCount = reader.U32(chunk.data + 4, "instance variable count");
    GameData.variableGlobalCount = BoundedCount(reader.U32(chunk.data, "global variable count"), records);
    GameData.variableInstanceCount = BoundedCount(instanceCount == 0 ? 2 : instanceCount, records);
    GameData.variableMaxLocals = BoundedCount(reader.U32(chunk.data + 8, "maximum local count"), records);
    VarName_InitTables(GameData.variableGlobalCount, int32_t(records));
    uint32_t index = 0;
    for (uint32_t at = chunk.data + HeaderSize; chunk.End() - at >= VariableRecordSize; at += VariableRecordSize, ++index) {
        reader.SetRecord("variable", index);
        if (reader.U32(at, "name") == 0) break;
        const char* name = reader.Text(at, "name");
        BindVariableOccurrences(reader, at + 12, name, VarName_Resolve(name), VariableChain);
    }
}

void LoadOlder(DataImageReader& reader)
{
    const DataChunk& chunk = reader.Chunk();
    uint32_t index = 0;
    for (uint32_t at = chunk.data; chunk.End() - at >= OldRecordSize; at += OldRecordSize, ++index) {
        reader.SetRecord("variable", index);
        const char* name = reader.Text(at, "name");
        BindVariableOccurrences(reader, at + 4, name, VarName_FindOrAddOld(name), OldVariableChain);
    }
}

}  // namespace

void VARI_Load(DataImageReader& reader)
{
    DebugConsolePrintf("VARI_Load()\n");
    const DataChunk& chunk = reader.Chunk();
    if (chunk.length < MinimumLength) {
        VarName_InitTables(0, 0);
    } else if (DataFileFormat15) {
        LoadNewer(reader);
    } else {
        LoadOlder(reader);
    }
    GameData.variables = chunk;
    GameData.variableEntryCount = chunk.length / 4;
}
