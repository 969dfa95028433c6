// The byte image a data file is built in: little-endian fields appended in order, chunks with
// their length words, list slots filled once their records are placed, and text references that
// resolve to the STRG entries. Used by the chunk writers only.
// Invariant: every offset written is absolute (from the first byte of the file); a text
// reference points at the text, four bytes after its entry's length word.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace datafile {

class ImageWriter {
public:
    // `knownTexts` is the string table in its final order; texts first met later are appended.
    explicit ImageWriter(std::vector<std::string> knownTexts);

    uint32_t Position() const { return static_cast<uint32_t>(bytes.size()); }

    void U8(uint8_t value);
    void U16(uint16_t value);
    void I16(int16_t value);
    void U32(uint32_t value);
    void I32(int32_t value);
    void F32(float value);
    void U64(uint64_t value);
    void Bool(bool value) { U32(value ? 1 : 0); }
    void Bytes(std::span<const uint8_t> data);
    void Zeros(uint32_t count);
    void Align(uint32_t alignment);

    // A reference to a text of the string table.
    void TextRef(const std::string& text);
    void OptionalTextRef(const std::optional<std::string>& text);

    // A u32 written as 0 now and pointed at a later position by PointHere.
    uint32_t Reserve();
    void PointHere(uint32_t slot);

    // {u32 count; u32 offset[count]} with every offset 0; slot i is at the returned position + 4i.
    uint32_t List(uint32_t count);

    void Patch(uint32_t at, uint32_t value);
    uint32_t ReadU32(uint32_t at) const;

    // Chunks: the data of the new chunk starts at a multiple of `dataAlignment` (the previous
    // chunk is lengthened with zeros to get there); EndChunk pads the data to 4 bytes.
    void BeginChunk(const char (&tag)[5], uint32_t dataAlignment = 4);
    void EndChunk();

    const std::vector<std::string>& Texts() const { return texts; }
    // Where each bytecode block of Game::code starts; set by the CODE writer for VARI and FUNC.
    std::vector<uint32_t> codeBlockPositions;
    // Slots that must point at a TPAG entry (by its index); filled in by the TPAG writer.
    std::vector<std::pair<uint32_t, uint32_t>> texturePageRefs;

    void PlaceText(uint32_t index, uint32_t textPosition);

    // The finished image with every text reference resolved.
    std::vector<uint8_t> Finish();

private:
    uint32_t Intern(const std::string& text);

    std::vector<uint8_t> bytes;
    std::vector<std::string> texts;
    std::unordered_map<std::string, uint32_t> textIndex;
    std::vector<std::optional<uint32_t>> textPositions;
    std::vector<std::pair<uint32_t, uint32_t>> textRefs;  // (where, text index)
    std::optional<uint32_t> openChunk;
    std::optional<uint32_t> lastChunk;
};

}  // namespace datafile
