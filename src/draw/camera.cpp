/*
 * Defines one global object pointer, which starts out as null.
 */
#include "draw/camera.h"

KWObjectBase* CameraCallbackSelf = nullptr;
