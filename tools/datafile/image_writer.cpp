/*
 * Appends little-endian fields to one growing byte vector and goes back to fill in what is known
 * only later: chunk lengths, list slots, reserved offsets and text references. TextRef writes a
 * zero word and remembers its position with the text's index, PlaceText records where that text
 * ended up, and Finish joins the two. Chunks do not nest: there is one open chunk, which EndChunk
 * closes and keeps as the last one so that BeginChunk can still lengthen it.
 */
#include "datafile/image_writer.h"

#include "core/collections/little_endian.h"

#include <stdexcept>

namespace datafile {

namespace {

template <LittleEndianField T>
void Append(std::vector<uint8_t>& bytes, T value)
{
    bytes.resize(bytes.size() + sizeof value);
    LittleEndian_Write(bytes.data() + bytes.size() - sizeof value, value);
}

}  // namespace

ImageWriter::ImageWriter(std::vector<std::string> knownTexts)
{
    for (const std::string& text : knownTexts) Intern(text);
}

void ImageWriter::U8(uint8_t value)
{
    bytes.push_back(value);
}

void ImageWriter::U16(uint16_t value)
{
    Append(bytes, value);
}

void ImageWriter::I16(int16_t value)
{
    U16(static_cast<uint16_t>(value));
}

void ImageWriter::U32(uint32_t value)
{
    Append(bytes, value);
}

void ImageWriter::I32(int32_t value)
{
    U32(static_cast<uint32_t>(value));
}

void ImageWriter::F32(float value)
{
    Append(bytes, value);
}

void ImageWriter::U64(uint64_t value)
{
    Append(bytes, value);
}

void ImageWriter::Bytes(std::span<const uint8_t> data)
{
    bytes.insert(bytes.end(), data.begin(), data.end());
}

void ImageWriter::Zeros(uint32_t count)
{
    bytes.resize(bytes.size() + count);
}

void ImageWriter::Align(uint32_t alignment)
{
    // The outer remainder keeps an aligned position unchanged: with alignment 4, position 13 gets
    // 3 zeros and position 12 gets none instead of 4.
    Zeros((alignment - Position() % alignment) % alignment);
}

uint32_t ImageWriter::Intern(const std::string& text)
{
    // A repeated text keeps its first index. The position list grows together with the texts, so
    // one index serves both.
    auto [entry, added] = textIndex.try_emplace(text, static_cast<uint32_t>(texts.size()));
    if (added) {
        texts.push_back(text);
        textPositions.emplace_back();
    }
    return entry->second;
}

void ImageWriter::TextRef(const std::string& text)
{
    // The position is taken before the zero word is appended, so it names the word that Finish
    // patches.
    textRefs.emplace_back(Position(), Intern(text));
    U32(0);
}

void ImageWriter::OptionalTextRef(const std::optional<std::string>& text)
{
    if (text) TextRef(*text);
    else U32(0);
}

uint32_t ImageWriter::Reserve()
{
    uint32_t slot = Position();
    U32(0);
    return slot;
}

void ImageWriter::PointHere(uint32_t slot)
{
    Patch(slot, Position());
}

uint32_t ImageWriter::List(uint32_t count)
{
    U32(count);
    uint32_t first = Position();
    Zeros(count * 4);
    return first;
}

void ImageWriter::Patch(uint32_t at, uint32_t value)
{
    LittleEndian_Write(bytes.data() + at, value);
}

uint32_t ImageWriter::ReadU32(uint32_t at) const
{
    return LittleEndian_Read<uint32_t>(bytes.data() + at);
}

void ImageWriter::BeginChunk(const char (&tag)[5], uint32_t dataAlignment)
{
    // The 8 bytes are the tag and length word. At position 100 with alignment 128, 20 zeros put
    // the header at 120 and the data at 128.
    uint32_t misalignment = (Position() + 8) % dataAlignment;
    if (misalignment != 0) {
        if (!lastChunk) throw std::logic_error("the first chunk cannot be realigned");
        Zeros(dataAlignment - misalignment);
        // The zeros now belong to the previous chunk, so its length must grow or a reader would
        // look for the next tag inside them.
        Patch(*lastChunk + 4, Position() - *lastChunk - 8);
    }
    openChunk = Position();
    Bytes({reinterpret_cast<const uint8_t*>(tag), 4});
    U32(0);
}

void ImageWriter::EndChunk()
{
    Align(4);
    Patch(*openChunk + 4, Position() - *openChunk - 8);
    lastChunk = openChunk;
    openChunk.reset();
}

void ImageWriter::PlaceText(uint32_t index, uint32_t textPosition)
{
    textPositions[index] = textPosition;
}

std::vector<uint8_t> ImageWriter::Finish()
{
    for (auto [at, index] : textRefs) {
        if (!textPositions[index]) throw std::logic_error("text \"" + texts[index] + "\" was never placed");
        Patch(at, *textPositions[index]);
    }
    // The bytes are moved out, so the writer cannot be used for the image afterwards.
    return std::move(bytes);
}

}  // namespace datafile
