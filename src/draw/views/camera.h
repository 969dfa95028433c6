// Cameras: what the runtime core needs of them. Main thread only.
#pragma once

class KWObjectBase;

// The object used as self when camera scripts run.
extern KWObjectBase* CameraCallbackSelf;
