// The straight-line and potential-field planners: mp_linear_* walk straight at the goal and stop
// when blocked; mp_potential_* turn away from what blocks them, within a turn limit, after looking
// ahead. The _path variants plan by really moving the calling instance, then put it back. The
// potential settings are shared by every instance for the whole run.
#include "shell/game_builtins/game_builtin_support.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/errors/script_error.h"
#include "motion/paths/path_table.h"
#include "shell/objects/instance_queries.h"

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace {

struct PotentialSettings {
    float maxRotation = 30;
    float rotationStep = 10;
    float ahead = 3;
    bool onSpot = true;
};

PotentialSettings Potential;

// A planned path stops growing here: a tiny step towards a far goal, or a huge factor, would
// otherwise plan for hours.
constexpr size_t MaxPlannedPoints = 100000;
// Steps without the path growing before the potential planner gives up.
constexpr int32_t MaxStalls = 100;

constexpr float DegreesToRadians = std::numbers::pi_v<float> / 180;

// max(1, value), a NaN included.
float AtLeastOne(float value) { return value >= 1 ? value : 1; }

// The direction from a to b: degrees counter-clockwise with y down.
float PointDirection(float ax, float ay, float bx, float by)
{
    const float dx = bx - ax;
    const float dy = by - ay;
    if (dx == 0) return dy > 0 ? 270.0f : dy < 0 ? 90.0f : 0.0f;
    const float theta = std::atan2(dy, dx) * 180 / std::numbers::pi_v<float>;
    return theta <= 0 ? -theta : 360 - theta;
}

// The calling instance and what blocks it: the instances of a target (the _object variants; all
// of them for -3), else every instance (checkall) or the solid ones.
struct Planner {
    CInstance* self;
    std::optional<int32_t> target;
    bool checkAll;

    bool Free(float x, float y) const
    {
        if (target) return !Command_PlaceMeeting(self, *target, x, y);
        return checkAll ? Command_PlaceEmpty(self, x, y, Target_All) : Command_PlaceFree(self, x, y);
    }
    bool AtGoal(float gx, float gy) const { return self->x == gx && self->y == gy; }
    float DistanceTo(float gx, float gy) const { return std::hypot(gx - self->x, gy - self->y); }
    void MoveTo(float x, float y) const
    {
        self->SetDirection(PointDirection(self->x, self->y, x, y));
        self->SetPosition(x, y);
    }
};

// MP_LinearStep: true when the goal is within this step, whether or not the move happened.
bool MP_LinearStep(const Planner& planner, float gx, float gy, float stepSize)
{
    if (planner.AtGoal(gx, gy)) return true;
    const float distance = planner.DistanceTo(gx, gy);
    const bool within = distance <= stepSize;
    const float x = within ? gx : planner.self->x + (gx - planner.self->x) * stepSize / distance;
    const float y = within ? gy : planner.self->y + (gy - planner.self->y) * stepSize / distance;
    if (planner.Free(x, y)) planner.MoveTo(x, y);
    return within;
}

// MP_PotentialTryDirection: moves one step along heading h when the turn is small enough and
// both the look-ahead point and the step point are free.
bool MP_PotentialTryDirection(const Planner& planner, float h, float stepSize)
{
    CInstance* self = planner.self;
    h = std::fmod(h, 360.0f);
    if (h <= 0) h += 360;
    float turn = std::fabs(std::fmod(self->direction, 360.0f) - h);
    if (turn > 180) turn = 360 - turn;
    if (turn > Potential.maxRotation) return false;
    const float c = std::cos(h * DegreesToRadians);
    const float s = std::sin(h * DegreesToRadians);
    const float reach = stepSize * Potential.ahead;
    if (!planner.Free(self->x + c * reach, self->y - s * reach)) return false;
    const float x = self->x + c * stepSize;
    const float y = self->y - s * stepSize;
    if (!planner.Free(x, y)) return false;
    self->SetDirection(h);
    self->SetPosition(x, y);
    return true;
}

// Headings ever further from the goal's direction, on either side; else the turn on the spot.
void PotentialHeadingSearch(const Planner& planner, float gx, float gy, float stepSize)
{
    const float goal = PointDirection(planner.self->x, planner.self->y, gx, gy);
    for (float m = 0; m < 180; m += Potential.rotationStep) {
        if (MP_PotentialTryDirection(planner, goal - m, stepSize)) return;
        if (MP_PotentialTryDirection(planner, goal + m, stepSize)) return;
    }
    if (Potential.onSpot) planner.self->SetDirection(planner.self->direction + Potential.maxRotation);
}

// MP_PotentialStep: true when at or within a step of the goal.
bool MP_PotentialStep(const Planner& planner, float gx, float gy, float stepSize)
{
    if (planner.AtGoal(gx, gy)) return true;
    if (stepSize >= planner.DistanceTo(gx, gy)) {
        if (planner.Free(gx, gy)) planner.MoveTo(gx, gy);
        return true;
    }
    PotentialHeadingSearch(planner, gx, gy, stepSize);
    return false;
}

// The points a planner lays down, with the length they make; written into the path at the end,
// whether the plan succeeded or not, and the instance put back where it was.
class PlannedPath {
public:
    explicit PlannedPath(const Planner& planner)
        : self_(planner.self), x_(self_->x), y_(self_->y), direction_(self_->direction)
    {
        Add(x_, y_);
    }

    void Add(float x, float y)
    {
        if (!points_.empty()) length_ += std::hypot(x - points_.back().x, y - points_.back().y);
        points_.push_back({x, y, 100});
    }
    void AddCurrent() { Add(self_->x, self_->y); }
    float Length() const { return length_; }
    bool Full() const { return points_.size() >= MaxPlannedPoints; }

    bool Finish(CPath& path, bool found)
    {
        path.Load(PathKind_Straight, false, path.GetPrecision(), std::move(points_));
        self_->SetPosition(x_, y_);
        self_->SetDirection(direction_);
        return found;
    }

private:
    CInstance* self_;
    float x_;
    float y_;
    float direction_;
    std::vector<PathPoint> points_;
    float length_ = 0;
};

// MP_LinearPath
bool MP_LinearPath(const Planner& planner, CPath& path, float gx, float gy, float stepSize)
{
    if (!(stepSize > 0)) return false;
    PlannedPath plan(planner);
    while (!plan.Full()) {
        const float x = planner.self->x;
        const float y = planner.self->y;
        if (MP_LinearStep(planner, gx, gy, stepSize)) {
            plan.Add(gx, gy);
            return plan.Finish(path, true);
        }
        if (planner.self->x == x && planner.self->y == y) break;
        plan.AddCurrent();
    }
    return plan.Finish(path, false);
}

// MP_PotentialPath
bool MP_PotentialPath(const Planner& planner, CPath& path, float gx, float gy, float stepSize, float factor)
{
    if (!(factor >= 1) || !(stepSize > 0)) return false;
    const float maxLength = planner.DistanceTo(gx, gy) * factor;
    PlannedPath plan(planner);
    float lastLength = 0;
    int32_t stalls = 0;
    while (!plan.Full()) {
        if (MP_PotentialStep(planner, gx, gy, stepSize)) {
            plan.Add(gx, gy);
            return plan.Finish(path, true);
        }
        plan.AddCurrent();
        if (plan.Length() > maxLength) break;
        if (plan.Length() != lastLength) {
            lastLength = plan.Length();
            stalls = 0;
        } else if (++stalls > MaxStalls) {
            break;
        }
    }
    return plan.Finish(path, false);
}

// The path a _path builtin plans into; null, with the error, when there is none.
CPath* PlanPath(int32_t id)
{
    CPath* path = Path_Get(id);
    if (path == nullptr) ScriptError("Trying to assign to a non-existing path.");
    return path;
}

// The _object variants name their target; the others choose between all and the solid ones.
Planner PlannerOf(KWObjectBase* self, const RValue* args, int32_t at, bool objectVariant)
{
    if (objectVariant) return {AsInstance(self), ArgInt32(args, at), false};
    return {AsInstance(self), std::nullopt, ArgBool(args, at)};
}

template <bool Object>
void F_MpLinearStep(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    const Planner planner = PlannerOf(self, args, 3, Object);
    if (planner.self == nullptr) return;
    result = RValue_Real(MP_LinearStep(planner, ArgFloat(args, 0), ArgFloat(args, 1), ArgFloat(args, 2)) ? 1 : 0);
}

template <bool Object>
void F_MpLinearPath(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    const Planner planner = PlannerOf(self, args, 4, Object);
    CPath* path = PlanPath(ArgInt32(args, 0));
    if (planner.self == nullptr || path == nullptr) return;
    result = RValue_Real(MP_LinearPath(planner, *path, ArgFloat(args, 1), ArgFloat(args, 2), ArgFloat(args, 3)) ? 1 : 0);
}

void F_MpPotentialSettings(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Potential = {AtLeastOne(ArgFloat(args, 0)), AtLeastOne(ArgFloat(args, 1)), AtLeastOne(ArgFloat(args, 2)), ArgBool(args, 3)};
}

template <bool Object>
void F_MpPotentialStep(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    const Planner planner = PlannerOf(self, args, 3, Object);
    if (planner.self == nullptr) return;
    result = RValue_Real(MP_PotentialStep(planner, ArgFloat(args, 0), ArgFloat(args, 1), ArgFloat(args, 2)) ? 1 : 0);
}

template <bool Object>
void F_MpPotentialPath(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    const Planner planner = PlannerOf(self, args, 5, Object);
    CPath* path = PlanPath(ArgInt32(args, 0));
    if (planner.self == nullptr || path == nullptr) return;
    const bool found = MP_PotentialPath(planner, *path, ArgFloat(args, 1), ArgFloat(args, 2), ArgFloat(args, 3), ArgFloat(args, 4));
    result = RValue_Real(found ? 1 : 0);
}

}  // namespace

void PlannerBuiltins_Register()
{
    Builtin_Register("mp_linear_step", F_MpLinearStep<false>, 4);
    Builtin_Register("mp_linear_step_object", F_MpLinearStep<true>, 4);
    Builtin_Register("mp_linear_path", F_MpLinearPath<false>, 5);
    Builtin_Register("mp_linear_path_object", F_MpLinearPath<true>, 5);
    Builtin_Register("mp_potential_settings", F_MpPotentialSettings, 4);
    Builtin_Register("mp_potential_step", F_MpPotentialStep<false>, 4);
    Builtin_Register("mp_potential_step_object", F_MpPotentialStep<true>, 4);
    Builtin_Register("mp_potential_path", F_MpPotentialPath<false>, 6);
    Builtin_Register("mp_potential_path_object", F_MpPotentialPath<true>, 6);
}
