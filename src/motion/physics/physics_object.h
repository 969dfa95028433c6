// CPhysicsObject: an instance's physics body record, owned by the instance. The physics world
// builds and steps it; the instance only deletes it.
#pragma once

class CPhysicsObject {
public:
    virtual ~CPhysicsObject() = default;
};
