// A fixture for the property tests of the sequence objects: reads and writes through the
// accessors a script reaches, arrays of objects to write, and the tables the tests leave behind
// emptied.
#pragma once

#include "core/arrays/array_value.h"
#include "core/gc/collector_test_support.h"
#include "core/methods/property_accessor.h"
#include "sequences/curves/anim_curve_table.h"
#include "sequences/model/sequence_tracks.h"

#include "error_capture.h"

#include <string>
#include <vector>

class SequencePropertyTest : public CollectorTest {
protected:
    void TearDown() override
    {
        CAnimCurveManager::FreeAll();
        CollectorTest::TearDown();
        TrackTable_Reset();
    }

    static KWObjectBase* Accessor(KWObjectBase* object, const char* property)
    {
        // A store holds its accessor as a member of its own; the others' are on their prototypes.
        RValue* member = object->FindMapMember(VarName_Find(property));
        if (member == nullptr) member = object->prototype->FindMemberByName(property);
        EXPECT_NE(member, nullptr) << property;
        return member->object;
    }

    static RValue Read(KWObjectBase* object, const char* property, int32_t index = ArrayIndex_None)
    {
        RValue result = Undefined();
        PropertyAccessor_Get(&result, Accessor(object, property), object, index);
        return result;
    }

    static std::string Write(KWObjectBase* object, const char* property, RValue value, int32_t index = ArrayIndex_None)
    {
        return ErrorsOf([&] { PropertyAccessor_Set(Accessor(object, property), object, &value, index); });
    }

    static RValue Objects(const std::vector<KWObjectBase*>& objects)
    {
        RefDynamicArrayOfRValue* array = NewArray(int32_t(objects.size()));
        for (size_t i = 0; i < objects.size(); ++i) SetElement(array, int32_t(i), ObjectValue(objects[i]));
        return ArrayValue(array);
    }

    static std::vector<KWObjectBase*> ObjectsOf(const RValue& value)
    {
        std::vector<KWObjectBase*> objects;
        for (int32_t i = 0; i < value.array->length; ++i) objects.push_back(value.array->elements[i].object);
        return objects;
    }

};
