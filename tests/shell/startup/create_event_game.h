// The restart tests' games: the minimal game whose one object runs given code as its create
// event, written as a data file. Kept apart from runner_child_test.h, whose other users build no
// game and need not parse the data-file builder.
#pragma once

#include "datafile/bytecode_assembler.h"
#include "datafile/writer.h"

#include "data_file_image.h"

#include <cstdint>
#include <filesystem>
#include <string>

inline void WriteCreateEventGame(const std::filesystem::path& file, const std::string& createEvent)
{
    datafile::Game game = datafile::MinimalGame();
    const uint32_t create = datafile::AddAssembledCode(game, "create_event", createEvent);
    game.objects[0]->events.push_back({.type = 0, .subtype = 0, .codeIndex = create});
    WriteImageFile(file, datafile::WriteDataFile(game));
}
