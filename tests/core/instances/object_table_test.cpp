// The object table freed while instances of its objects are still waiting for the collector.
#include "core/instances/object_table.h"

#include "core/gc/garbage_collector.h"
#include "core/instances/instance.h"

#include <gtest/gtest.h>

TEST(ObjectTable, AnInstanceLeftAfterItsObjectIsFreedGoesWithoutReachingTheObject)
{
    ObjectTable_Init();
    Object_InsertNamed(3);
    auto* instance = new CInstance(0, 0, 100001, 3, true);
    Object_FreeAll();
    EXPECT_EQ(instance->objectDefinition, nullptr);
    instance->Free(false);
    GC_CollectAll();
}
