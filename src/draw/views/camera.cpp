#include "draw/views/camera.h"

KWObjectBase* CameraCallbackSelf = nullptr;
