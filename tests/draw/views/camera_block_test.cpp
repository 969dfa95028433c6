// The camera block of saved games: cameras come back at their old ids with their fields and
// matrices, a method script as no script, and a damaged block leaves no camera at all.
#include "core/streams/buffer.h"
#include "core/values/value_copy.h"
#include "draw/views/camera_manager.h"
#include "script/code/compiled_values.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Only gives MakeMethod a function to point to; the tests save and load cameras but never run
// their scripts.
RValue* ScriptBody(KWObjectBase*, KWObjectBase*, RValue* result, int32_t, RValue**) { return result; }

// MakeCameras fills the global manager, Saved turns it into bytes, and Load reads bytes back into
// it, so a test can damage them in between. The manager outlives a test, and destroying everything
// makes ids start at 0 again, which the tests count on.
class CameraBlock : public testing::Test {
protected:
    void TearDown() override { CameraManager.DestroyAll(); }

    // Cameras at ids 0 and 3 (1 and 2 destroyed), the second with a method and a script index.
    void MakeCameras()
    {
        // Four cameras are made and two destroyed to leave a gap, so a load that packed cameras
        // together would put the last one at id 1 instead of 3.
        for (int i = 0; i < 4; ++i) CameraManager.CreateCamera();
        CameraManager.DestroyById(1, nullptr);
        CameraManager.DestroyById(2, nullptr);
        CCamera* camera = CameraManager.GetCamera(3);
        camera->viewX = 12.5f, camera->viewY = -4, camera->viewWidth = 320, camera->viewHeight = 200;
        camera->angle = 30, camera->hspeed = -1, camera->vspeed = 4, camera->hborder = 32, camera->vborder = 16;
        camera->followObject = 100004;
        // The centre of the view set above: 12.5 + 320 / 2 = 172.5 and -4 + 200 / 2 = 96.
        camera->BuildOrthoFromView(172.5f, 96);
        // Set after the matrices are built, so the block holds finished matrices together with a
        // raised flag, and both have to survive.
        camera->viewDirty = true;
        RValue method{};
        MakeMethod(&method, ScriptBody, nullptr);
        camera->StoreScript(camera->beginScript, method);
        // Ends this function's own hold on the method, which must wait until the camera has stored
        // it.
        RValueRelease(&method);
        camera->StoreScript(camera->updateScript, RValue_Real(6));
    }

    // The saved bytes.
    std::vector<uint8_t> Saved()
    {
        // Starts at 16 bytes, far less than a camera needs, so saving also has to grow the buffer.
        Buffer_Standard buffer(16, BufferKind_Grow, 1);
        CameraManager.Serialise(&buffer);
        // Only the used bytes are copied, as a grown buffer may be larger than what was written.
        // They are copied out because the buffer ends with this function.
        return std::vector<uint8_t>(buffer.data, buffer.data + buffer.usedSize);
    }

    bool Load(std::vector<uint8_t> bytes)
    {
        // The buffer is fixed at exactly the block's size, so a read past a cut block fails
        // instead of finding spare bytes.
        Buffer_Standard buffer(int32_t(bytes.size()), BufferKind_Fixed, 1);
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!bytes.empty()) std::memcpy(buffer.data, bytes.data(), bytes.size());
        return CameraManager.Deserialise(&buffer);
    }
};

// Writes in the machine's own byte order and through memcpy, so the offset need not be aligned.
// The caller must leave four bytes after it.
void PutInt(std::vector<uint8_t>& bytes, size_t at, int32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

// The block's bytes for one camera in slot 0: slot count, presence, id.
constexpr size_t kIdOffset = 8;

}  // namespace

TEST_F(CameraBlock, CamerasComeBackAtTheirIdsWithMethodsLost)
{
    MakeCameras();
    const CCamera& saved = *CameraManager.GetCamera(3);
    // Copied now, because the reference above points to a camera that DestroyAll removes before
    // the comparison.
    const Matrix view = saved.view, invViewProjection = saved.invViewProjection;
    const std::vector<uint8_t> bytes = Saved();
    CameraManager.DestroyAll();
    // A camera already stands at id 0 when the block is loaded, so loading must replace what is
    // there and not add to it.
    CameraManager.CreateCamera();
    ASSERT_TRUE(Load(bytes));
    EXPECT_NE(CameraManager.GetCamera(0), nullptr);
    EXPECT_EQ(CameraManager.GetCamera(1), nullptr);
    EXPECT_EQ(CameraManager.GetCamera(2), nullptr);
    const CCamera* camera = CameraManager.GetCamera(3);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->viewX, 12.5f);
    EXPECT_EQ(camera->viewY, -4);
    EXPECT_EQ(camera->viewWidth, 320);
    EXPECT_EQ(camera->angle, 30);
    EXPECT_EQ(camera->hspeed, -1);
    EXPECT_EQ(camera->vspeed, 4);
    EXPECT_EQ(camera->hborder, 32);
    EXPECT_EQ(camera->vborder, 16);
    EXPECT_EQ(camera->followObject, 100004);
    EXPECT_TRUE(camera->viewDirty);
    EXPECT_TRUE(camera->is2D);
    EXPECT_EQ(std::memcmp(&camera->view, &view, sizeof view), 0);
    EXPECT_EQ(std::memcmp(&camera->invViewProjection, &invViewProjection, sizeof view), 0);
    // A lost method reads as -1, the same as endScript, which was never set; the script index 6 is
    // a plain number and survives.
    EXPECT_EQ(camera->beginScript.real, -1) << "a method is not saved";
    EXPECT_EQ(camera->endScript.real, -1);
    EXPECT_EQ(camera->updateScript.real, 6);
    EXPECT_FALSE(camera->forRoom);
    EXPECT_FALSE(camera->keepWithRoom);
}

TEST_F(CameraBlock, ADamagedBlockLeavesTheCamerasAsTheyWere)
{
    CameraManager.CreateCamera();
    const std::vector<uint8_t> one = Saved();
    CameraManager.DestroyAll();
    CameraManager.CreateCamera();
    // The cameras present differ from the block, which holds one camera at id 0. If a failed load
    // had replaced anything, camera 1 or its 77 would be gone.
    CameraManager.CreateCamera()->viewX = 77;
    struct Damage {
        const char* what;
        size_t at;  // where an int goes, or the size to cut to
        int32_t value;
        bool cut;
    };
    const Damage damages[] = {
        {"a negative slot count", 0, -1, false},
        {"more slots than the bytes left hold", 0, 0x7FFFFFFF, false},
        {"an id past the slots", kIdOffset, 1000, false},
        {"a negative id", kIdOffset, -5, false},
        {"a block cut inside a camera", 100, 0, true},
        {"an empty block", 0, 0, true},
    };
    for (const Damage& damage : damages) {
        std::vector<uint8_t> bytes = one;
        if (damage.cut) bytes.resize(damage.at);
        else PutInt(bytes, damage.at, damage.value);
        // The load must refuse the block before it touches the table, since the checks below want
        // both earlier cameras in place.
        EXPECT_FALSE(Load(bytes)) << damage.what;
        EXPECT_NE(CameraManager.GetCamera(0), nullptr) << damage.what;
        ASSERT_NE(CameraManager.GetCamera(1), nullptr) << damage.what;
        EXPECT_EQ(CameraManager.GetCamera(1)->viewX, 77) << damage.what;
        // Looks past the two cameras for any that a load left behind before it gave up.
        for (int32_t id = 2; id < 20; ++id) EXPECT_EQ(CameraManager.GetCamera(id), nullptr) << damage.what;
    }
}
