// What a game run in a child process tells its test: the child writes lines to a probe file, and
// the parent reads them back once the child has ended.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

// The probe file of the current test; each test sets it before it starts the child.
inline std::filesystem::path& ProbeFile()
{
    static std::filesystem::path file;
    return file;
}

// Appends one line.
inline void Probe(const std::string& line) { std::ofstream(ProbeFile(), std::ios::app) << line << "\n"; }

// The file's "name=number" lines by name; other lines are passed over.
inline std::map<std::string, int64_t> ReadProbeValues()
{
    std::map<std::string, int64_t> values;
    std::ifstream lines(ProbeFile());
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = std::stoll(line.substr(equals + 1));
    }
    return values;
}
