// The bytecode assembler: one function's text in, the bytes of its block out, in the current
// encoding (format 15) or in the older words the loader translates. One instruction per line:
//   mnemonic[.type[.type]] [operands]   ; comment
//   label:
// Mnemonics and type suffixes are those of the instruction listing ("push.d 1.5", "push.i.e 7",
// "push.l.v local.i", "add.v.v", "b loop"); the fields the listing leaves out are named operands:
//   binary operators: "rule1", "rule2" (rule-based modes); shr: "logical";
//   neg, not: "rule1", "rule2"; conv: "tobool", "tonumber";
//   set: "lt" "le" "eq" "ne" "ge" "gt" (typed), "rlt" "rgt" "rle" "rge" "in" "req" "rne" "seq" "sne";
//   dup: an item count (1 to 32768), or "swap a b";
//   pop with first type e: "swap" (exchange of the top two items of the second type);
//   call.i: a function and the argument count; call.v: the argument count;
//   pushenv: ["struct"] label; popenv: label, or "exit";
//   break operations by name: "chkindex", "pushaf", "popaf", "pushac", "setowner", "isstaticok",
//   "setstatic", "savearef", "restorearef", "testnull", "break".
// Variables are "scope.name": scope self, other, all, noone, global, builtin, local, localorself,
// stackvalue, container, none, argbuiltin, static, or an object index; "arg n level" is an
// argument slot. After the variable: "index" (the array index is on the stack), "stackscope" (the
// scope is on the stack), "ref" (reference mode), "instance" (scope + 100000). A name written
// "#n" is the numeric id n and makes no occurrence; a function "#n" likewise; a string "#n" is a
// string-table index. "pos N" names the source position (a code point index into the code's
// source text) of the instructions after it, for the debug side file. Anything that cannot be encoded throws std::invalid_argument naming the line.
#pragma once

#include "datafile/game.h"

#include <cstdint>
#include <string>
#include <vector>

namespace datafile {

// A name the bytecode uses at `offset`, where the loader's chain expects it.
struct AssembledName {
    std::string name{};
    uint32_t offset = 0;
    int32_t scope = 0;  // variables: the scope they were written with
};

// A "pos" directive: the instructions from `offset` on come from source position `position` (a
// code point index into the code's source text).
struct CodePosition {
    uint32_t offset = 0;
    uint32_t position = 0;
};

struct AssembledCode {
    std::vector<uint8_t> bytes{};
    std::vector<AssembledName> variables{};  // ascending offsets
    std::vector<AssembledName> functions{};  // ascending offsets
    // String constants; `offset` is the operand that holds the position in this list.
    std::vector<AssembledName> strings{};
    std::vector<CodePosition> positions{};  // the "pos" directives, ascending offsets
};

constexpr uint8_t CurrentBytecodeFormat = 15;

AssembledCode AssembleBytecode(const std::string& text, uint8_t format = CurrentBytecodeFormat);

// Assembles into a new block of the game's CODE (in the game's own format) and adds the entry
// (its block replaced, its name set), the variable and function occurrences and the string
// constants. Returns the code index.
uint32_t AddAssembledCode(Game& game, const std::string& name, const std::string& text, CodeEntry entry = {});

}  // namespace datafile
