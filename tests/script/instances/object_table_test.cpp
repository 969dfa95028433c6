// The object table freed while instances of its objects are still waiting for the collector.
#include "script/instances/object_table.h"

#include "core/gc/garbage_collector.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"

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

// A change of object completes at the end of a pass; an instance freed before that must leave the
// former object's lists and the pending changes, or both would keep a freed pointer.
TEST(ObjectTable, AnInstanceFreedWithItsObjectChangePendingLeavesEveryList)
{
    ObjectTable_Init();
    Object_InsertNamed(3);
    Object_InsertNamed(4);
    CObjectDef* former = ObjectHash_Find(3);
    auto* instance = new CInstance(0, 0, 100001, 3, true);
    instance->ChangeObject(4);
    instance->Free(false);
    EXPECT_EQ(former->instances.head, nullptr);
    EXPECT_EQ(former->allInstances.head, nullptr);
    EXPECT_TRUE(ChangedObjectInstances.empty());
    Object_FreeAll();
    GC_CollectAll();
}
