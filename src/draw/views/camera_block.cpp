// The camera block of saved games. Every field is a typed buffer item (s32 or f32), so the block
// reads back on any machine; the reader checks each read, since the bytes come from a file.
#include "draw/views/camera_manager.h"

#include "core/streams/buffer.h"
#include "core/text/number_truncation.h"
#include "core/values/value_conversion.h"

#include <memory>

namespace {

// The fewest bytes a slot takes: its presence flag.
constexpr int64_t kSlotBytes = 4;

void WriteInt(IBuffer* writer, int32_t value)
{
    const RValue item = RValue_Real(value);
    writer->Write(BufferType_S32, &item);
}

void WriteFloat(IBuffer* writer, float value)
{
    const RValue item = RValue_Real(value);
    writer->Write(BufferType_F32, &item);
}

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

void WriteCamera(IBuffer* writer, CCamera& camera)
{
    WriteInt(writer, camera.id);
    for (size_t i = 0; i < 6; ++i)
        for (float element : SavedMatrices(camera, i)->m) WriteFloat(writer, element);
    for (float field : {camera.viewX, camera.viewY, camera.viewWidth, camera.viewHeight, float(camera.hspeed),
             float(camera.vspeed), float(camera.hborder), float(camera.vborder), camera.angle})
        WriteFloat(writer, field);
    WriteInt(writer, camera.followObject);
    for (const RValue* script : {&camera.beginScript, &camera.endScript, &camera.updateScript})
        WriteInt(writer, ScriptIndex(*script));
    WriteInt(writer, camera.is2D ? 1 : 0);
    WriteInt(writer, camera.viewDirty ? 1 : 0);
}

// Reads in the block's order; the first failed read fails every later one.
class BlockReader {
public:
    explicit BlockReader(IBuffer* reader) : reader_(reader) {}

    double Next(int32_t type)
    {
        RValue item = RValue_Real(0);
        if (ok_ && reader_->Read(type, &item) != 0) ok_ = false;
        return ok_ ? RValueToReal(&item) : 0.0;
    }
    int32_t Int() { return ClampToInt32(Next(BufferType_S32)); }
    float Float() { return float(Next(BufferType_F32)); }
    bool Flag() { return Next(BufferType_S32) > 0.5; }
    bool Ok() const { return ok_; }
    int64_t BytesLeft() const { return int64_t{reader_->size} - reader_->cursor; }

private:
    IBuffer* reader_;
    bool ok_ = true;
};

// The fields after the id, into a camera with the initial values.
void ReadCamera(BlockReader& in, CCamera& camera)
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
    WriteInt(writer, int32_t(cameras_.size()));
    for (CCamera* camera : cameras_) {
        WriteInt(writer, camera != nullptr ? 1 : 0);
        if (camera != nullptr) WriteCamera(writer, *camera);
    }
}

bool CCameraManager::Deserialise(IBuffer* reader)
{
    DestroyAll();
    if (ReadBlock(reader)) return true;
    DestroyAll();
    return false;
}

bool CCameraManager::ReadBlock(IBuffer* reader)
{
    BlockReader in(reader);
    const int32_t slots = in.Int();
    if (!in.Ok() || slots < 0 || slots > in.BytesLeft() / kSlotBytes) return false;
    for (int32_t slot = 0; slot < slots; ++slot) {
        if (!in.Flag()) {
            if (!in.Ok()) return false;
            continue;
        }
        const int32_t id = in.Int();
        auto camera = std::make_unique<CCamera>();
        ReadCamera(in, *camera);
        if (!in.Ok() || id < 0 || id >= slots) return false;
        InsertAt(camera.release(), id, nullptr);
    }
    return true;
}
