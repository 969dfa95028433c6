// CDS_List: a script list. Only appending is built yet, for the list forms of the instance
// queries; the list keeps its own copy of each value. Main thread only.
#pragma once

#include "core/values/value.h"

#include <vector>

class CDS_List {
public:
    CDS_List() = default;
    ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    void Add(const RValue* value);

    std::vector<RValue> values;
};
