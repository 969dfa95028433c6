/*
 * Appends copies of values to a script list and frees them with it.
 */
#include "stdlib/ds/ds_list.h"

#include "core/values/value_copy.h"

CDS_List::~CDS_List()
{
    for (RValue& value : values) RValueFree(&value);
}

void CDS_List::Add(const RValue* value)
{
    RValue copy{};
    RValueSet(&copy, value);
    values.push_back(copy);
}
