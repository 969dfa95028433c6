// Distance, cone, doppler and panning for one source. Single precision except the distance powers.
#include "audio/layer/spatialisation.h"

#include <algorithm>
#include <cmath>

namespace zorove_al {

namespace {

constexpr float kDegreesPerRadian = 180.0f / 3.1415927f;

// Normalised and ALsource_CalcParams pass the address of x to Vector3_Normalise as an array of
// three floats, so x, y and z must stay adjacent and in this order.
struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

float Dot(const Vector3& a, const Vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vector3 Normalised(Vector3 v)
{
    Vector3_Normalise(&v.x);
    return v;
}

Vector3 FromArray(const float* v)
{
    return {v[0], v[1], v[2]};
}

Vector3 Minus(const float* a, const float* b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// The axes of listener space: right, up and backwards.
struct ListenerAxes {
    Vector3 right;
    Vector3 up;
    Vector3 at;

    // The minus sign turns "ahead" into negative z: a point 5 units along `at` comes out with z =
    // -5. Pan negates z again to get the forward part.
    Vector3 Into(const Vector3& v) const { return {Dot(v, right), Dot(v, up), -Dot(v, at)}; }
};

// The source's position, direction and velocity and the listener's velocity, in listener space.
struct Placement {
    Vector3 position;
    Vector3 direction;
    Vector3 sourceVelocity;
    Vector3 listenerVelocity;
};

Placement PlaceSource(const ALsource_struct& source, const ALCcontext_struct& context)
{
    // A relative source already holds listener-space values, so nothing is rotated or shifted. The
    // empty last member leaves the listener's velocity at zero, and doppler then follows the
    // source's own velocity alone.
    if (source.relative) {
        return {FromArray(source.position), FromArray(source.direction), FromArray(source.velocity), {}};
    }
    ListenerAxes axes;
    axes.at = Normalised(FromArray(context.listenerAt));
    axes.up = Normalised(FromArray(context.listenerUp));
    // The order of the cross product decides the side: at (0,0,-1) and up (0,1,0) give right
    // (1,0,0). Parallel at and up give a zero vector, which stays zero, so each x in listener
    // space becomes 0.
    axes.right = Normalised(Cross(axes.at, axes.up));
    // Only the position has the listener's position taken off; directions and velocities are
    // merely rotated.
    return {axes.Into(Minus(source.position, context.listenerPosition)), axes.Into(FromArray(source.direction)),
            axes.Into(FromArray(source.velocity)), axes.Into(FromArray(context.listenerVelocity))};
}

float InverseGain(float d, float r, float f)
{
    // With r = 1 and f = 1, a distance of 3 gives a divisor of 3 and a gain of 1/3. A reference or
    // divisor that is not positive means no attenuation.
    const float divisor = (d - r) * f + r;
    return r > 0.0f && divisor > 0.0f ? r / divisor : 1.0f;
}

float LinearGain(float d, float r, float m, float f)
{
    d = std::min(d, m);
    // With r = 1, m = 11 and f = 1, a distance of 6 gives 1 - 5/10 = 0.5. Equal distances would
    // divide by zero, hence the test. A rolloff above 1 can take the result below zero; the
    // source's minimum gain is applied later, in ALsource_CalcParams.
    return m != r ? 1.0f - (d - r) * f / (m - r) : 1.0f;
}

float ExponentGain(float d, float r, float f)
{
    // With r = 2 and f = 1, a distance of 4 gives 2 to the power -1, or 0.5. Zero distance is kept
    // out because zero to a negative power is infinite.
    return d > 0.0f && r > 0.0f ? static_cast<float>(std::pow(double(d) / r, -double(f))) : 1.0f;
}

// The distance falloff of the layer's own two models. Without a range between the reference and
// the maximum distance the power has no meaning (a division by zero): no falloff.
float RangeFalloff(float d, float r, float m)
{
    if (!(m > r)) {
        return 1.0f;
    }
    // The base runs from 1 at the reference to 0 at the maximum, so the sound is silent at m. For
    // r = 1, m = 11 and d = 6 it is 0.5 to the power 6/11, about 0.69. DistanceGain has already
    // clamped d to r..m; beyond m the base would be negative and the power not a number.
    return static_cast<float>(std::pow((double(m) - d) / (double(m) - r), double(d) / m));
}

float ConeGain(const ALsource_struct& source, const Vector3& toListener, const Vector3& direction)
{
    // Rounding can push the product of two unit vectors slightly past 1, where acos has no value.
    const float cosine = std::clamp(Dot(toListener, direction), -1.0f, 1.0f);
    const float angle = std::acos(cosine) * kDegreesPerRadian;
    const float inner = source.coneInnerAngle;
    const float outer = source.coneOuterAngle;
    if (angle > outer) {
        return source.coneOuterGain;
    }
    // Equal angles make the ramp a step, which starts at full gain.
    if (angle >= inner && outer > inner) {
        // Linear from 1 at the inner angle to the outer gain at the outer one: inner 30, outer 90,
        // outer gain 0.2 and angle 60 give 0.5 * -0.8 + 1 = 0.6.
        return (angle - inner) / (outer - inner) * (source.coneOuterGain - 1.0f) + 1.0f;
    }
    return 1.0f;
}

float DopplerFactor(const ALsource_struct& source, const ALCcontext_struct& context, const Vector3& toListener,
                    const Placement& placement)
{
    const float factor = source.dopplerFactor * context.dopplerFactor;
    // Leaving here also keeps the division by factor below from dividing by zero.
    if (factor == 0.0f) {
        return 1.0f;
    }
    const float speed = context.speedOfSound * context.dopplerVelocity;
    const float limit = speed / factor;
    // A speed at or past the limit is pulled to 1 unit inside it, so the divisor below does not
    // reach zero as the source nears the speed of sound.
    const auto clampSpeed = [limit](float v) { return v >= limit ? limit - 1.0f : v <= -limit ? 1.0f - limit : v; };
    const float sourceSpeed = clampSpeed(Dot(toListener, placement.sourceVelocity));
    const float listenerSpeed = clampSpeed(Dot(toListener, placement.listenerVelocity));
    // Both speeds are measured along the line from source to listener. A source approaching at 34
    // with speed 340 and factor 1 gives 340 / 306, about 1.11; a listener moving the same way
    // flees the sound and lowers the pitch.
    return (speed - listenerSpeed * factor) / (speed - sourceSpeed * factor);
}

void Pan(const ALCdevice_struct& device, Vector3 position, float distance, float reference, float gain, bool pan,
         float* gains)
{
    // Inside the reference distance the scaled position is shorter than 1, which makes the sound
    // less directional as it nears the listener. Dividing by the larger value also keeps its
    // length at 1 or below.
    const float scale = std::max(distance, reference);
    if (scale > 0.0f) {
        position.x /= scale;
        position.z /= scale;
    }
    const int at = PanningTable_Position(-position.z, position.x);
    // Height is left out, so a source straight overhead has directness 0 and spreads evenly. Dead
    // ahead at half the reference distance it is 0.5: half panning table, half even spread.
    const float directness = std::sqrt(position.x * position.x + position.z * position.z);
    // With this share in each of n channels the squares add up to 1, which keeps the power the
    // same for any speaker count.
    const float spread = 1.0f / std::sqrt(static_cast<float>(device.outputChannels));
    for (int i = 0; i < device.outputChannels && i < kMaxSourceChannels; ++i) {
        const int speaker = device.speakerOrder[i];
        // The gains are stored by output channel but the table is read by speaker, hence the
        // speakerOrder lookup. The LFE channel has no direction and takes the plain gain.
        gains[i] = speaker == kLFE || !pan
                       ? gain
                       : (directness * device.panning.gains[at][speaker] + spread * (1.0f - directness)) * gain;
    }
}

}  // namespace

float Vector3_Normalise(float* v)
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0.0f) {
        for (int i = 0; i < 3; ++i) {
            v[i] /= length;
        }
    }
    return length;
}

float DistanceGain(int model, float d, float r, float m, float f)
{
    const bool clamped = model == AL_INVERSE_DISTANCE_CLAMPED || model == AL_LINEAR_DISTANCE_CLAMPED ||
                         model == AL_EXPONENT_DISTANCE_CLAMPED;
    if (clamped) {
        // A clamped model with the maximum below the reference has no valid range, so it does not
        // attenuate.
        if (m < r) {
            return 1.0f;
        }
        d = std::min(std::max(d, r), m);
    }
    switch (model) {
    case AL_INVERSE_DISTANCE:
    case AL_INVERSE_DISTANCE_CLAMPED:
        return InverseGain(d, r, f);
    case AL_LINEAR_DISTANCE:
    case AL_LINEAR_DISTANCE_CLAMPED:
        return LinearGain(d, r, m, f);
    case AL_EXPONENT_DISTANCE:
    case AL_EXPONENT_DISTANCE_CLAMPED:
        return ExponentGain(d, r, f);
    case AL_RANGED_INVERSE_DISTANCE:
    case AL_RANGED_EXPONENT_DISTANCE:
        if (r < m) {
            d = std::min(std::max(d, r), m);
        }
        if (model == AL_RANGED_EXPONENT_DISTANCE) {
            return r > 0.0f ? RangeFalloff(d, r, m) * ExponentGain(d, r, f) : 1.0f;
        }
        // This repeats InverseGain's own test so that a bad divisor yields 1 for the whole
        // product; otherwise the falloff would still be applied alone.
        return r > 0.0f && (d - r) * f + r > 0.0f ? RangeFalloff(d, r, m) * InverseGain(d, r, f) : 1.0f;
    default:
        return 1.0f;
    }
}

SourceParams ALsource_CalcParams(const ALsource_struct& source, const ALCcontext_struct& context,
                                 const ALCdevice_struct& device, float sourceGain, bool pan)
{
    const Placement placement = PlaceSource(source, context);
    const Vector3& p = placement.position;
    Vector3 toListener{-p.x, -p.y, -p.z};
    // One call makes the vector a unit vector and yields the distance. A source at the listener's
    // position keeps a zero vector, which makes both doppler speeds 0 and the pitch factor 1.
    const float distance = Vector3_Normalise(&toListener.x);
    const Vector3 direction = Normalised(placement.direction);

    const float distanceGain = DistanceGain(source.distanceModel, distance, source.referenceDistance,
                                            source.maxDistance, source.rolloffFactor);
    float gain = ConeGain(source, toListener, direction) * distanceGain * sourceGain;
    // The source's limits apply before the listener's gain, so the listener can still scale below
    // minGain: a product of 1.5 with maxGain 1 and listener gain 0.5 ends at 0.5. If the limits
    // cross, minGain wins.
    gain = std::max(std::min(gain, source.maxGain), source.minGain) * context.listenerGain;

    SourceParams params;
    // Distance and cone gain still count here; only panning and doppler are skipped, so
    // pitchFactor keeps its default of 1.
    if (source.noSpatialisation) {
        for (int i = 0; i < device.outputChannels && i < kMaxSourceChannels; ++i) {
            params.gains[i] = gain;
        }
        return params;
    }
    params.pitchFactor = DopplerFactor(source, context, toListener, placement);
    Pan(device, p, distance, source.referenceDistance, gain, pan, params.gains);
    return params;
}

}  // namespace zorove_al
