// The body of a debugger packet, written as the debugger writes it, and the watch records of
// command 10 and breakpoints' conditions made from assembled text.
#pragma once

#include "core/collections/little_endian.h"
#include "datafile/bytecode_assembler.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class PacketBody {
public:
    PacketBody& U32(uint32_t value)
    {
        uint8_t bytes[4];
        LittleEndian_Write<uint32_t>(bytes, value);
        bytes_.insert(bytes_.end(), bytes, bytes + 4);
        return *this;
    }
    PacketBody& U64(uint64_t value) { return U32(uint32_t(value)).U32(uint32_t(value >> 32)); }
    PacketBody& F64(double value)
    {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        return U64(bits);
    }
    PacketBody& Text(const std::string& text)
    {
        U32(uint32_t(text.size()));
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    PacketBody& Raw(const std::vector<uint8_t>& bytes)
    {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// The fragment of `text` (assembled): its variables fixed up as kind 0, its functions by name (a
// condition's by the word before the id), its strings through the fragment's table.
inline PacketBody& Fragment(PacketBody& body, const std::string& text, bool condition)
{
    datafile::AssembledCode code = datafile::AssembleBytecode(text);
    body.Text(std::string(code.bytes.begin(), code.bytes.end()));
    body.U32(uint32_t(code.variables.size()));
    for (const datafile::AssembledName& variable : code.variables) body.Text(variable.name).U32(1).U32(0).U32(variable.offset);
    body.U32(uint32_t(code.functions.size()));
    for (const datafile::AssembledName& function : code.functions)
        body.Text(function.name).U32(1).U32(function.offset - (condition ? 4 : 0));
    body.U32(uint32_t(code.strings.size()));
    for (const datafile::AssembledName& text : code.strings) body.Text(text.name);
    body.U32(uint32_t(code.strings.size()));
    for (const datafile::AssembledName& text : code.strings) body.U32(text.offset);
    return body;
}

// A watch record of command 10.
inline PacketBody& Watch(PacketBody& body, uint32_t id, const std::string& text)
{
    return Fragment(body.U32(id).Text("watch"), text, false);
}
