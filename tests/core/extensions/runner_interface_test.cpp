/*
 * Creates a map through the runner interface from three triples and reads it back. Two entries
 * result, because "id" occurs twice.
 */
#include "core/extensions/runner_interface.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_teardown.h"

#include <gtest/gtest.h>

#include <string>

TEST(RunnerInterfaceDsMap, TheVariadicCreateTakesTriplesOfKeyNumberAndText)
{
    // Variadic arguments are not converted to the type the callee reads, so numbers must be
    // doubles and a missing text a typed null pointer. With a null text the number is stored.
    const int32_t handle = RunnerInterface_Get()->CreateDsMap(3, "id", 7.0, static_cast<const char*>(nullptr), "status",
                                                              0.0, "done", "id", 9.0, static_cast<const char*>(nullptr));
    CDS_Map* map = DsMap_FromIndex(handle);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size(), 2);
    RValue key;
    key.flags = 0;
    RValueInitString(&key, "id");
    EXPECT_EQ(map->Find(&key)->value.real, 7.0) << "a repeated key keeps its first value";
    RValueSetString(&key, "status");
    EXPECT_EQ(std::string(RValueStringText(&map->Find(&key)->value)), "done");
    RValueFree(&key);
    Ds_DestroyAll();
}
