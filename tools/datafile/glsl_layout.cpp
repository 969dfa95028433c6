/*
 * Turns one stage's GLSL text into a GlslLayout by cutting text rather than parsing the language.
 * Comments and directives are blanked, the rest is cut into top-level statements and each
 * statement into words, and Glsl_ReadLayout sorts the statements by the words `uniform` and `in`.
 * Blocks go to ReadBlock, which adds up member offsets, while samplers and vertex inputs are read
 * from their last word. Other statements are passed over, but a uniform that fits no pattern
 * throws, so a caller never receives a partial layout.
 */
#include "datafile/glsl_layout.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace datafile {

namespace {

// `line` is where the first non-blank character stands. Glsl_ReadLayout relies on an empty `body`
// to tell a plain declaration from a block or function.
struct Statement {
    std::string text;
    int line;
    std::string body;  // between braces, for a block
};

[[noreturn]] void RefuseLayout(const std::string& file, int line, const std::string& why)
{
    throw std::invalid_argument(file + ":" + std::to_string(line) + ": " + why);
}

// Comments and preprocessor lines become spaces; newlines stay, so lines keep their numbers.
std::string Clean(const std::string& source)
{
    std::string out = source;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out.compare(i, 2, "//") == 0 || (out[i] == '#' && (i == 0 || out[i - 1] == '\n'))) {
            while (i < out.size() && out[i] != '\n') out[i++] = ' ';
        } else if (out.compare(i, 2, "/*") == 0) {
            // A comment that is never closed blanks everything to the end of the text.
            size_t end = out.find("*/", i + 2);
            end = end == std::string::npos ? out.size() : end + 2;
            for (; i < end; ++i)
                if (out[i] != '\n') out[i] = ' ';
        }
    }
    return out;
}

// The top-level statements: text up to ';', or up to a '{' with the body to its '}'.
std::vector<Statement> TopLevel(const std::string& text)
{
    std::vector<Statement> statements;
    Statement current{"", 1, ""};
    int line = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n') ++line;
        // The line keeps moving until the statement has a non-blank character, so blank lines
        // before a declaration don't count as its start.
        if (current.text.find_first_not_of(" \t\r\n") == std::string::npos) current.line = line;
        if (c == ';') {
            statements.push_back(current);
            current = {"", line, ""};
        } else if (c == '{') {
            int depth = 1;
            size_t start = i + 1;
            // Nested braces stay inside the body. The increment in the condition runs once more
            // after the closing brace and leaves i one past it, hence the length i - 1 - start
            // below.
            while (++i < text.size() && depth > 0) {
                if (text[i] == '{') ++depth;
                if (text[i] == '}') --depth;
                if (text[i] == '\n') ++line;
            }
            current.body = text.substr(start, i - 1 - start);
            statements.push_back(current);
            current = {"", line, ""};
            while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
                if (text[i] == '\n') ++line;
                ++i;
            }
            // A ';' straight after the '}' is swallowed by the loop's own increment; for any other
            // character i steps back so that the increment lands on it. A block's instance name
            // thus becomes a statement without `uniform` or `in`, which the caller ignores.
            if (i < text.size() && text[i] != ';') --i;
        } else {
            current.text += c;
        }
    }
    return statements;
}

// Each punctuation character is a word by itself, so `vec4 a[3]` gives the five words vec4, a, [,
// 3 and ]. ReadBlock recognises an array by that count.
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
            word += c;
            continue;
        }
        if (!word.empty()) words.push_back(word), word.clear();
        if (!std::isspace(static_cast<unsigned char>(c))) words.push_back(std::string(1, c));
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// The slot of a name ending in `suffix` and digits within 0..limit-1; -1 otherwise.
int32_t SlotOf(const std::string& name, const std::string& suffix, std::string* base, int32_t limit)
{
    // With suffix _vs, Light_vs12 gives base Light and slot 12. *base is written only on success.
    size_t at = name.rfind(suffix);
    if (at == std::string::npos || at + suffix.size() == name.size()) return -1;
    std::string digits = name.substr(at + suffix.size());
    // Allowing two digits at most also keeps atoi within range.
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 2) return -1;
    int32_t slot = std::atoi(digits.c_str());
    if (slot >= limit) return -1;
    *base = name.substr(0, at);
    return slot;
}

// `align` is for a value outside an array and can exceed `bytes`: a vec3 takes 12 bytes but aligns
// to 16.
struct MemberType {
    int32_t type, columns, rows, bytes, align;
};

bool MemberTypeOf(const std::string& name, MemberType* out)
{
    static const struct {
        const char* prefix;
        int32_t type;
    } scalars[] = {{"float", 3}, {"int", 2}, {"uint", 2}, {"bool", 2}};
    static const struct {
        const char* prefix;
        int32_t type;
    } vectors[] = {{"vec", 3}, {"ivec", 2}, {"uvec", 2}, {"bvec", 2}};
    for (const auto& s : scalars)
        if (name == s.prefix) return *out = {s.type, 1, 1, 4, 4}, true;
    for (const auto& v : vectors) {
        std::string p = v.prefix;
        if (name.size() == p.size() + 1 && name.compare(0, p.size(), p) == 0 && name.back() >= '2' && name.back() <= '4') {
            int32_t n = name.back() - '0';
            return *out = {v.type, n, 1, 4 * n, n == 2 ? 8 : 16}, true;
        }
    }
    if (name == "mat4" || name == "mat4x4") return *out = {5, 4, 4, 64, 16}, true;
    return false;
}

// Expects value >= 0 and to > 0: RoundUp(20, 16) is 35 / 16 * 16 = 32.
int32_t RoundUp(int32_t value, int32_t to) { return (value + to - 1) / to * to; }

void ReadBlock(const Statement& statement, const std::vector<std::string>& words, const std::string& file,
    const std::string& suffix, GlslLayout* layout)
{
    std::string blockName = words.back(), base;
    int32_t slot = SlotOf(blockName, suffix, &base, 14);
    if (slot < 0) RefuseLayout(file, statement.line, "uniform block " + blockName + " does not end in " + suffix + "<0..13>");
    // The block is pushed after its members, so the present count is the index it will get and the
    // one its uniforms store.
    int32_t block = int32_t(layout->blocks.size());
    int32_t offset = 0;
    int line = statement.line;
    std::string text;
    for (char c : statement.body) {
        if (c == '\n') ++line;
        if (c != ';') {
            text += c;
            continue;
        }
        std::vector<std::string> w = Words(text);
        text.clear();
        if (w.empty()) continue;
        MemberType type;
        if (w.size() < 2 || !MemberTypeOf(w[0], &type))
            RefuseLayout(file, line, "member type " + w[0] + " cannot be laid out (float, int, uint, bool, their vectors and mat4)");
        int32_t elements = 0;
        // Zero elements means "not an array". A size written as a name also comes out of atoi as
        // 0, and the check below refuses it.
        if (w.size() == 5 && w[2] == "[" && w[4] == "]") elements = std::atoi(w[3].c_str());
        else if (w.size() != 2) RefuseLayout(file, line, "member " + w[1] + " is not one name with an optional array size");
        if (w.size() == 5 && elements < 1) RefuseLayout(file, line, "array " + w[1] + " needs a size of at least 1");
        int32_t align = elements ? 16 : type.align;
        int32_t stride = RoundUp(type.bytes, 16);
        // The size leaves out the padding after the last element, but the offset moves past it:
        // float w[3] has stride 16, size 16 * 2 + 4 = 36, and advances the offset by 48.
        int32_t size = elements ? stride * (elements - 1) + type.bytes : type.bytes;
        // After a vec3 at 0 the offset is 12, so a float stays at 12 while a vec2 moves up to 16.
        offset = RoundUp(offset, align);
        layout->uniforms.push_back({w[1], block, offset, size, type.type, type.columns, type.rows, elements});
        offset += elements ? stride * elements : type.bytes;
    }
    layout->blocks.push_back({blockName, slot, RoundUp(offset, 16)});
}

}  // namespace

GlslLayout Glsl_ReadLayout(const std::string& source, const std::string& file, bool vertexStage)
{
    GlslLayout layout;
    const std::string suffix = vertexStage ? "_vs" : "_ps";
    for (const Statement& statement : TopLevel(Clean(source))) {
        std::vector<std::string> words = Words(statement.text);
        if (words.empty()) continue;
        bool isUniform = false, isInput = false;
        for (const std::string& word : words) isUniform |= word == "uniform", isInput |= word == "in";
        if (isUniform && !statement.body.empty()) {
            ReadBlock(statement, words, file, suffix, &layout);
        } else if (isUniform) {
            std::string base;
            // The size test comes first so that size() - 2 cannot wrap; `uniform sampler2D
            // albedo_s0` gives base albedo and slot 0.
            int32_t slot = words.size() >= 3 && words[words.size() - 2] == "sampler2D"
                               ? SlotOf(words.back(), "_s", &base, 8) : -1;
            if (slot < 0) RefuseLayout(file, statement.line, "uniform " + words.back() + " is neither in a block nor a sampler2D named _s<0..7>");
            layout.samplers.push_back({base, slot});
        } else if (isInput && vertexStage && statement.body.empty() && words.size() >= 3) {
            const std::string& name = words.back();
            size_t digits = name.find_first_of("0123456789");
            // TEXCOORD1 becomes TEXCOORD with index 1; a name without digits is kept whole with
            // index 0.
            layout.inputs.push_back({name.substr(0, digits), digits == std::string::npos ? 0 : std::atoi(name.c_str() + digits)});
        }
    }
    return layout;
}

}  // namespace datafile
