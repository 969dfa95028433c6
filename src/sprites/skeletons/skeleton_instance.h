// CSkeletonInstance: the skeletal animation state of an instance with a skeletal sprite, owned by
// the instance and made on first use by the sprite code.
#pragma once

class CSkeletonInstance {
public:
    virtual ~CSkeletonInstance() = default;
};
