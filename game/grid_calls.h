// ds_grid_width and ds_grid_height as game code calls them, on every pass of the loops that walk
// a grid. While the record is bound to the registered builtin, a plain-number handle of a valid
// grid is answered inline, as the builtin answers it: the result released as every builtin call
// releases it, then the size. That answer reports nothing, so no builtin name is set for it. Every
// other call is made through the record, as CallB makes it. A loop's test `counter < size` takes
// the size where the answer stored it.
#pragma once

#include "core/values/value.h"
#include "core/values/value_copy.h"
#include "game/statements.h"
#include "script/code/compiled_calls.h"
#include "script/code/script.h"
#include "stdlib/containers/ds_grid.h"
#include "stdlib/containers/ds_grid_access.h"
#include "stdlib/containers/ds_grid_builtins.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Every call not answered inline; out of line, so that the loop around an answered call keeps its
// values in registers.
[[gnu::noinline]] inline RValue* CallDsGridThroughRecord(KWObjectBase* self, KWObjectBase* other, RValue* result,
                                                        const LinkRecord& record, const RValue& handle)
{
    return CallCompiledBuiltin(self, other, result, record, handle);
}

// Whether the value's flag and kind words are both 0, as RValue_Real makes them: read as one.
inline bool NumberWithoutFlags(const RValue* value)
{
    static_assert(ValueKind_Number == 0 && offsetof(RValue, kind) == offsetof(RValue, flags) + sizeof(uint32_t));
    uint64_t words;
    std::memcpy(&words, reinterpret_cast<const char*>(value) + offsetof(RValue, flags), sizeof words);
    return words == 0;
}

// The inline answer in `result`; null, with the result untouched, where the call must be made.
// The handle's kind is tested before the binding: where the handle was read just before, as a
// number in place, the read's own test of its kind then answers this one.
template <int32_t CDS_Grid::*Side, BuiltinFn Builtin>
[[gnu::always_inline]] inline RValue* AnswerDsGridSide(RValue* result, const LinkRecord& record, const RValue& handle)
{
    if (RValueKind(&handle) != ValueKind_Number || !CompiledBuiltin_BoundTo(record, Builtin)) return nullptr;
    const CDS_Grid* grid = DsGrid_OfPlainHandle(&handle);
    if (grid == nullptr) return nullptr;
    // A loop's result holds the last pass's answer, a number with no flags: one test of its flag
    // and kind words together passes it.
    if (!NumberWithoutFlags(result)) [[unlikely]] RValueRelease(result);
    *result = RValue_Real(grid->*Side);
    return result;
}

template <int32_t CDS_Grid::*Side, BuiltinFn Builtin>
[[gnu::always_inline]] inline RValue* CallDsGridSide(KWObjectBase* self, KWObjectBase* other, RValue* result,
                                                     const LinkRecord& record, const RValue& handle)
{
    if (RValue* answered = AnswerDsGridSide<Side, Builtin>(result, record, handle)) return answered;
    return CallDsGridThroughRecord(self, other, result, record, handle);
}

// Less(counter, CallDsGridSide(...)), with the answered size compared in the branch that stored
// it: joined after the call, the comparison would read the size back from the result.
template <int32_t CDS_Grid::*Side, BuiltinFn Builtin>
[[gnu::always_inline]] inline bool LessThanDsGridSide(const RValue* counter, KWObjectBase* self, KWObjectBase* other,
                                                      RValue* result, const LinkRecord& record, const RValue& handle)
{
    if (const RValue* answered = AnswerDsGridSide<Side, Builtin>(result, record, handle)) return Less(counter, answered);
    return Less(counter, CallDsGridThroughRecord(self, other, result, record, handle));
}

inline RValue* CallDsGridWidth(KWObjectBase* self, KWObjectBase* other, RValue* result, const LinkRecord& record,
                               const RValue& handle)
{
    return CallDsGridSide<&CDS_Grid::width, F_DsGridWidth>(self, other, result, record, handle);
}

inline RValue* CallDsGridHeight(KWObjectBase* self, KWObjectBase* other, RValue* result, const LinkRecord& record,
                                const RValue& handle)
{
    return CallDsGridSide<&CDS_Grid::height, F_DsGridHeight>(self, other, result, record, handle);
}

inline bool LessThanDsGridWidth(const RValue* counter, KWObjectBase* self, KWObjectBase* other, RValue* result,
                                const LinkRecord& record, const RValue& handle)
{
    return LessThanDsGridSide<&CDS_Grid::width, F_DsGridWidth>(counter, self, other, result, record, handle);
}

inline bool LessThanDsGridHeight(const RValue* counter, KWObjectBase* self, KWObjectBase* other, RValue* result,
                                 const LinkRecord& record, const RValue& handle)
{
    return LessThanDsGridSide<&CDS_Grid::height, F_DsGridHeight>(counter, self, other, result, record, handle);
}
