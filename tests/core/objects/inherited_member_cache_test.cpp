// Member reads through prototypes after each kind of store that moves where an inherited member
// is found: each read after the store must see what a fresh walk of the chain sees.
#include "core/gc/collector_test_support.h"

#include "core/builtins/builtin_variable_table.h"
#include "core/values/value_test_support.h"
#include "script/variables/variable_reflection.h"

#include <optional>

namespace {

// reader -> middle -> holder, with "shared" on the holder only; `other` is a second chain end.
struct InheritanceChain {
    // Neither middle nor reader gets a "shared" of its own, so a read through reader has to walk
    // two links to reach holder.
    KWObjectBase* holder = NewStruct();
    KWObjectBase* middle = NewStruct();
    KWObjectBase* reader = NewStruct();
    KWObjectBase* other = NewStruct();
    int32_t shared = VarName_FindOrAdd("shared");

    // holder carries 1 and other carries 3, so the number a read gives tells which object answered
    // it.
    InheritanceChain()
    {
        KWObjectBase::AddRealMember(holder, "shared", 1, 7);
        KWObjectBase::AddRealMember(other, "shared", 3, 7);
        middle->SetPrototype(holder);
        reader->SetPrototype(middle);
    }

    // What the reader's "shared" reads as; nothing when no object of its chain has it.
    std::optional<double> Read() const
    {
        RValue out = MakeValue(ValueKind_Unset);
        // A false return means the walk met no such member, and out is then ignored.
        if (!Variable_ReadBySlot(reader, shared, ArrayIndex_None, &out, false, false)) return std::nullopt;
        return out.real;
    }
};

void RemoveShared(KWObjectBase* object)
{
    RValue result = MakeValue(ValueKind_Undefined);
    RValue args[] = {ObjectValue(object), MakeString("shared")};
    F_VariableStructRemove(result, nullptr, nullptr, 2, args);
    // The string made for the call belongs to this function and is released here. The object value
    // is left to the collector.
    RValueFree(&args[1]);
}

void LinkStatic(KWObjectBase* object, KWObjectBase* statics)
{
    RValue result = MakeValue(ValueKind_Undefined);
    RValue args[] = {ObjectValue(object), ObjectValue(statics)};
    F_StaticSet(result, nullptr, nullptr, 2, args);
}

// One row: a label for failure messages, the store to make, and the value expected afterwards,
// with nullopt for a member that is gone.
struct ChainStore {
    const char* name;
    void (*store)(InheritanceChain&);
    std::optional<double> after;
};

const ChainStore kChainStores[] = {
    {"a member added to the middle prototype",
     [](InheritanceChain& c) { KWObjectBase::AddRealMember(c.middle, "shared", 2, 7); }, 2},
    {"the member removed from its holder", [](InheritanceChain& c) { RemoveShared(c.holder); }, std::nullopt},
    {"the member removed and added again",
     [](InheritanceChain& c) {
         // The new value is 6 and not the old 1, so a read still served from the removed cell
         // would show up.
         RemoveShared(c.holder);
         KWObjectBase::AddRealMember(c.holder, "shared", 6, 7);
     },
     6},
    {"the middle prototype linked to another static", [](InheritanceChain& c) { LinkStatic(c.middle, c.other); }, 3},
    {"the reader linked to another static", [](InheritanceChain& c) { LinkStatic(c.reader, c.other); }, 3},
    {"the static written in place",
     [](InheritanceChain& c) {
         // The holder is written while the chain keeps its shape, so the reader must see 5 without
         // any relinking.
         RValue five = RValue_Real(5);
         Variable_WriteBySlot(c.holder, c.shared, ArrayIndex_None, &five);
     },
     5},
    {"the reader given its own member", [](InheritanceChain& c) { KWObjectBase::AddRealMember(c.reader, "shared", 4, 7); }, 4},
};

}  // namespace

TEST_F(CollectorTest, AnInheritedReadAfterAStoreThatMovesTheMemberSeesTheChainAsItIsNow)
{
    for (const ChainStore& c : kChainStores) {
        // A fresh chain per row keeps one store from affecting the next.
        InheritanceChain chain;
        ASSERT_EQ(chain.Read(), 1.0) << c.name;
        ASSERT_EQ(chain.Read(), 1.0) << c.name << ": the second read, from the cache";
        c.store(chain);
        EXPECT_EQ(chain.Read(), c.after) << c.name;
        EXPECT_EQ(chain.Read(), c.after) << c.name << ": read again";
    }
}

TEST_F(CollectorTest, AnInheritedReadThroughAPrototypeMadeAtAFreedOnesAddressFindsOnlyTheNewOne)
{
    InheritanceChain chain;
    ASSERT_EQ(chain.Read(), 1.0);
    // The reader still points at the freed middle here, so it must be relinked before the next
    // read.
    KWObjectBase::FreeObject(chain.middle, false);
    KWObjectBase* fresh = NewStruct();  // the freed object itself where objects are recycled
    chain.reader->SetPrototype(fresh);
    EXPECT_EQ(chain.Read(), std::nullopt);
}

TEST_F(CollectorTest, AnInheritedReadPastAVariableSlotSeesTheSlotOnceItIsSet)
{
    InheritanceChain chain;
    // One slot is created, starting at the id of "shared", so variableSlots[0] stands for that
    // name. While it is unset the read must pass it and give the holder's 1.
    chain.middle->CreateVariableSlots(chain.shared, 1);
    ASSERT_EQ(chain.Read(), 1.0);
    // The slot is assigned directly, with no setter call that could announce the change to a
    // cache.
    chain.middle->variableSlots[0] = RValue_Real(8);
    EXPECT_EQ(chain.Read(), 8.0);
}
