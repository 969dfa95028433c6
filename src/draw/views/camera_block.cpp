// The camera block of saved games. Every field is a typed buffer item (s32 or f32), so the block
// reads back on any machine; the reader checks each read, since the bytes come from a file.
#include "draw/views/camera_manager.h"

#include "core/streams/buffer_record.h"
#include "core/text/number_truncation.h"
#include "core/values/value_conversion.h"

#include <memory>

namespace {

// The fewest bytes a slot takes: its presence flag.
constexpr int64_t kSlotBytes = 4;

// A method is not saved: it comes back as no script.
int32_t ScriptIndex(const RValue& script)
{
    return RValueKind(&script) == ValueKind_Object ? -1 : ClampToInt32(RValueToReal(&script));
}

Matrix* SavedMatrices(CCamera& camera, size_t index)
{
    Matrix* matrices[] = {&camera.projection, &camera.view, &camera.viewProjection, &camera.invProjection,
        &camera.invView, &camera.invViewProjection};
    return matrices[index];
}

void WriteCamera(BufferRecordWriter& out, CCamera& camera)
{
    out.Int(camera.id);
    for (size_t i = 0; i < 6; ++i)
        for (float element : SavedMatrices(camera, i)->m) out.Float(element);
    for (float field : {camera.viewX, camera.viewY, camera.viewWidth, camera.viewHeight, float(camera.hspeed),
             float(camera.vspeed), float(camera.hborder), float(camera.vborder), camera.angle})
        out.Float(field);
    out.Int(camera.followObject);
    for (const RValue* script : {&camera.beginScript, &camera.endScript, &camera.updateScript})
        out.Int(ScriptIndex(*script));
    out.Flag(camera.is2D);
    out.Flag(camera.viewDirty);
}

// The fields after the id, into a camera with the initial values.
void ReadCamera(BufferRecordReader& in, CCamera& camera)
{
    for (size_t i = 0; i < 6; ++i)
        for (float& element : SavedMatrices(camera, i)->m) element = in.Float();
    for (float* field : {&camera.viewX, &camera.viewY, &camera.viewWidth, &camera.viewHeight}) *field = in.Float();
    for (int32_t* field : {&camera.hspeed, &camera.vspeed, &camera.hborder, &camera.vborder})
        *field = ClampToInt32(in.Float());
    camera.angle = in.Float();
    camera.followObject = in.Int();
    for (RValue* script : {&camera.beginScript, &camera.endScript, &camera.updateScript})
        *script = RValue_Real(in.Int());
    camera.is2D = in.Flag();
    camera.viewDirty = in.Flag();
}

}  // namespace

void CCameraManager::Serialise(IBuffer* writer) const
{
    BufferRecordWriter out(writer);
    out.Int(int32_t(cameras_.size()));
    for (CCamera* camera : cameras_) {
        out.Int(camera != nullptr ? 1 : 0);
        if (camera != nullptr) WriteCamera(out, *camera);
    }
}

bool CCameraManager::Deserialise(IBuffer* reader)
{
    CCameraManager staged;
    if (!staged.ReadBlock(reader)) {
        staged.DestroyAll();
        return false;
    }
    Adopt(staged);
    return true;
}

// The default camera is made once per game and saved with its id, so the adopted table holds it
// again at that id.
void CCameraManager::Adopt(CCameraManager& staged)
{
    const int32_t defaultId = defaultCameraId;
    DestroyAll();
    cameras_.swap(staged.cameras_);
    if (GetCamera(defaultId) != nullptr) defaultCameraId = defaultId;
}

bool CCameraManager::ReadBlock(IBuffer* reader)
{
    BufferRecordReader in(reader);
    const int32_t slots = in.Int();
    if (!in.CountFits(slots, kSlotBytes)) return false;
    for (int32_t slot = 0; slot < slots; ++slot) {
        if (!in.Flag()) {
            if (!in.Whole()) return false;
            continue;
        }
        const int32_t id = in.Int();
        auto camera = std::make_unique<CCamera>();
        ReadCamera(in, *camera);
        if (!in.Whole() || id < 0 || id >= slots) return false;
        InsertAt(camera.release(), id, nullptr);
    }
    return true;
}
