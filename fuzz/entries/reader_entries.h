// One function per reader of outside bytes, each feeding the bytes to the runner's own entry point
// and leaving the process as it found it. fuzz_entries.cpp names them as targets.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

// A ".kws" vector sprite file read, drawn, boxed and hit-tested.
void FuzzRead_VectorSprite(std::span<const uint8_t> bytes);
// Skeleton atlas text alone; skeleton JSON over the fixture atlas, posed, drawn and tested when it
// reads.
void FuzzRead_SkeletonAtlas(std::span<const uint8_t> bytes);
void FuzzRead_SkeletonJson(std::span<const uint8_t> bytes);
// Stream receives in pieces (the first byte of each gives its length) through the packet splitter.
void FuzzRead_FramedPackets(std::span<const uint8_t> bytes);
void FuzzRead_ReliableUdp(std::span<const uint8_t> bytes);
// A stream of debugger packets through the packet splitter and the debugger's command dispatch.
void FuzzRead_DebuggerCommands(std::span<const uint8_t> bytes);
// The debug side file's reader, then every record's line lookups and source lines.
void FuzzRead_DebugSideFile(std::span<const uint8_t> bytes);
// WebSocket frames in pieces (the first byte of each gives its length) through the frame reader.
void FuzzRead_WebSocketFrames(std::span<const uint8_t> bytes);
// A server's response to the WebSocket upgrade, whole and halved, through the client's check.
void FuzzRead_WebSocketUpgrade(std::span<const uint8_t> bytes);
// The whole game data file through both loader passes.
void FuzzRead_DataFile(std::span<const uint8_t> bytes);
// The bytes as the body of chunk `tag` in its host game (chunk_hosts.h), through both passes.
void FuzzRead_Chunk(const char* tag, std::span<const uint8_t> bytes);
// The bytes as the timeline chunk of the minimal game, through the timeline reader alone: the
// reader needs nothing the other chunks make, so each input costs far less than a whole load.
void FuzzRead_TimelineChunk(std::span<const uint8_t> bytes);
// The tag reader alone over the minimal game with the chunk after it, whose texts the chunk's
// offsets name, so that an input does not pay for a whole load.
void FuzzRead_TagsChunk(std::span<const uint8_t> bytes);
// The curve reader alone over the minimal game with the chunk after it (the data_file target
// covers it inside the whole load), so that an input takes milliseconds, not a whole load.
void FuzzRead_AnimationCurves(std::span<const uint8_t> bytes);
void FuzzRead_SequenceChunk(std::span<const uint8_t> bytes);
// Image decoding as the texture pages do it.
void FuzzRead_PngImage(std::span<const uint8_t> bytes);
void FuzzRead_FioqImage(std::span<const uint8_t> bytes);
void FuzzRead_JpegImage(std::span<const uint8_t> bytes);
void FuzzRead_GifImage(std::span<const uint8_t> bytes);
// An ini text read and written back three times: the first and third texts must be equal.
void FuzzRead_IniText(std::span<const uint8_t> bytes);
// A JSON text through json_decode and json_parse, in the newer data-file format; what json_parse
// gave, stringified, must parse again to the same values. Every map and list made is destroyed
// and every struct and array collected after the input.
void FuzzRead_JsonText(std::span<const uint8_t> bytes);
// A device-bound map text (the first byte picks how: see the entry), read into a new map.
void FuzzRead_DeviceBoundMap(std::span<const uint8_t> bytes);
// "options.ini" and the command line (NUL-separated arguments).
void FuzzRead_OptionsIni(std::span<const uint8_t> bytes);
void FuzzRead_CommandLine(std::span<const uint8_t> bytes);
// The "-playback" frame file.
void FuzzRead_InputRecording(std::span<const uint8_t> bytes);
// The streams saved state is read from, and the ds text forms (the first byte picks the kind and
// the legacy mode, the rest is the text); a map or grid read is then walked and written back.
void FuzzRead_MemoryStream(std::span<const uint8_t> bytes);
void FuzzRead_ValueStream(std::span<const uint8_t> bytes);
void FuzzRead_DsText(std::span<const uint8_t> bytes);
// An audio group file ("audiogroup1.dat") of a group of three sounds, checked, bound and prepared.
void FuzzRead_AudioGroupFile(std::span<const uint8_t> bytes);
// A compressed sound's Ogg Vorbis data: its information read, then decoded whole into a buffer,
// then sought to its middle and read to its end as a stream channel reads it.
void FuzzRead_OggSound(std::span<const uint8_t> bytes);
// A video file as video_open reads it: opened through the player's reader with its allow-lists
// and limits, then up to 30 pictures decoded and converted.
void FuzzRead_VideoContainer(std::span<const uint8_t> bytes);
// A CSV file's text into a new grid.
void FuzzRead_CsvGrid(std::span<const uint8_t> bytes);
// A zlib-packed input replay, loaded and played to its end.
void FuzzRead_InputReplay(std::span<const uint8_t> bytes);
// A buffer file ("buffer_load" and its partial form) after a header of the buffer's kind, size and
// the offsets the script passes; an in-memory file stream read as the first two bytes choose; a
// zip archive unpacked into the save area. Each file lies in the game's folder of scratch folders.
void FuzzRead_BufferFile(std::span<const uint8_t> bytes);
void FuzzRead_FileStream(std::span<const uint8_t> bytes);
void FuzzRead_ZipArchive(std::span<const uint8_t> bytes);
// An HTTP reply through the header-line collector and the three completions. The sandbox stays
// pointed at the scratch folders between inputs (FuzzKept_HttpReply puts it back).
void FuzzRead_HttpReply(std::span<const uint8_t> bytes);
void FuzzKept_HttpReply();
// A bytecode block checked as its dispatch table is built.
void FuzzRead_BytecodeDispatch(std::span<const uint8_t> bytes);
// "hiscore.dat" in the save area, loaded into the high-score table.
void FuzzRead_HighScoreFile(std::span<const uint8_t> bytes);
// A TrueType or OpenType file added as a font (the first byte picks the size and distance
// fields), with every glyph of its range rendered into the glyph cache on the recording device.
void FuzzRead_FontFile(std::span<const uint8_t> bytes);
// One gamepad mapping line, parsed and written back as text.
void FuzzRead_GamepadMapping(std::span<const uint8_t> bytes);
// An instance's record in a saved game (the first byte asks for relinking), and the saved table
// of virtual keys.
void FuzzRead_InstanceRecord(std::span<const uint8_t> bytes);
void FuzzRead_VirtualKeys(std::span<const uint8_t> bytes);
// The camera block of a saved game.
void FuzzRead_CameraBlock(std::span<const uint8_t> bytes);
// A whole saved game loaded into a running builder-made game (rooms/rooms/saved_game_host.h), as
// the tick carries a queued load out. A refused save must leave the game's fingerprint as it was,
// and a loaded one must save bytes that load again; either fault aborts. The host game is kept
// between inputs (FuzzKept_SavedGame lets go of it).
void FuzzRead_SavedGame(std::span<const uint8_t> bytes);
void FuzzKept_SavedGame();
// The seeds of the saved_game target: saves of its host game in several states, by name.
std::vector<std::pair<std::string, std::vector<uint8_t>>> FuzzSeeds_SavedGames();

// A rollback game state read into a running builder-made game: the first byte chooses a load of a
// state received from elsewhere (a loaded one must save bytes that load and save again alike), the
// state reports against a state the host saved, or player preferences alone. The host game is
// kept between inputs (FuzzKept_RollbackState lets go of it).
void FuzzRead_RollbackState(std::span<const uint8_t> bytes);
void FuzzKept_RollbackState();
// The seeds of the rollback_state target: states its host game saved, with their first bytes.
std::vector<std::pair<std::string, std::vector<uint8_t>>> FuzzSeeds_RollbackStates();

// Calls into the builtin table of a running builder-made game, chosen by the bytes
// (builtin_sweep.h); the host is kept between inputs (FuzzKept_BuiltinSweep lets go of it).
void FuzzRead_BuiltinSweep(std::span<const uint8_t> bytes);
void FuzzKept_BuiltinSweep();

// A host game for targets that read into a running game: loaded through both passes (true when
// it loaded) and kept until forgotten.
bool FuzzHost_LoadGame(std::span<const uint8_t> image);
void FuzzHost_ForgetGame();
// The loaded host game's first room entered afresh, as the current room: its instances come back
// with the same ids.
void FuzzHost_EnterFirstRoom();
// A whole collection, headless or not: the runner skips its forced collection when headless, as
// the targets run, but an input's structs and arrays must go before the next input, or the heap
// grows with every input and libFuzzer looks for leaks after each one.
void FuzzHost_CollectAll();
