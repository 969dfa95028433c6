/*
 * Implements the numeric script functions and the few Math_ functions that other code calls
 * directly. Each F_ function reads its arguments through the Arg helpers and writes its answer to
 * result; plain double functions reach that shape through the F_Unary and F_Binary adapters. The
 * two registration functions at the end bind script names to them. MathEpsilon is shared state:
 * Snap and the inverse sine and cosine read it, and math_set_epsilon changes it for later calls.
 * The random functions share one generator, so the number and order of their draws affect later
 * results.
 */
#include "stdlib/maths/math_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/builtins/padded_arguments.h"
#include "core/errors/script_error.h"
#include "core/runtime/random.h"
#include "core/values/value_compare.h"
#include "core/values/value_copy.h"
#include "platform/system/clock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr float kPiF = static_cast<float>(kPi);

// A result whose magnitude is below the epsilon becomes exactly 0, so dsin(180) is 0.
double Snap(double value) { return std::fabs(value) < MathEpsilon ? 0.0 : value; }

// The wrapped function is a template argument, so each one yields its own function with the
// signature the builtin table takes.
template <double (*Function)(double)>
void F_Unary(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, Function(ArgReal(args, 0)));
}

template <double (*Function)(double, double)>
void F_Binary(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, Function(ArgReal(args, 0), ArgReal(args, 1)));
}

double Abs(double x) { return std::fabs(x); }
// NaN fails both tests and gives -1.
double Sign(double x) { return x > 0 ? 1 : (x == 0 ? 0 : -1); }
double Floor(double x) { return std::floor(x); }
double Ceil(double x) { return std::ceil(x); }
double Square(double x) { return x * x; }
double Exp(double x) { return std::exp(x); }
double Ln(double x) { return std::log(x); }
double Log2(double x) { return std::log(x) / std::log(2.0); }
double Log10(double x) { return std::log10(x); }
// A quotient of two rounded logarithms can miss a whole result: base 10 of 1000 gives
// 2.9999999999999996, which floor turns into 2. Log10 uses the library's own function instead.
double LogN(double base, double x) { return std::log(x) / std::log(base); }
double Power(double x, double n) { return std::pow(x, n); }

// Ties to even; llrint is not defined for NaN, infinities and values outside int64, which give 0.
double Round(double x)
{
    // The range test is negated so that NaN, which fails every comparison, leaves here too. The
    // upper bound is exclusive because 2^63 is one more than INT64_MAX.
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return 0;
    return static_cast<double>(std::llrint(x));
}

// The sign is kept: -1.25 gives -0.25.
double Frac(double x)
{
    double whole;
    return std::modf(x, &whole);
}

double Sin(double x) { return Snap(std::sin(x)); }
double Cos(double x) { return Snap(std::cos(x)); }
double Tan(double x) { return Snap(std::tan(x)); }
double ArcTan(double x) { return Snap(std::atan(x)); }
double ArcTan2(double y, double x) { return Snap(std::atan2(y, x)); }
double DSin(double x) { return Snap(std::sin(x * kPi / 180)); }
double DCos(double x) { return Snap(std::cos(x * kPi / 180)); }
// At 90 degrees the rounded pi / 2 falls just beside the pole, so the result is huge but finite.
double DTan(double x) { return Snap(std::tan(x * kPi / 180)); }
// The snap comes after the conversion, so here the epsilon is measured in degrees, while ArcTan
// measures it in radians.
double DArcTan(double x) { return Snap(std::atan(x) * 180 / kPi); }
double DArcTan2(double y, double x) { return Snap(std::atan2(y, x) * 180 / kPi); }
double DegToRad(double x) { return x * kPi / 180; }
double RadToDeg(double x) { return x * 180 / kPi; }

void F_Sqrt(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const double x = ArgReal(args, 0);
    // The result is 0 before any error is reported, so it holds a number if ScriptError returns.
    // NaN needs its own test because x < 0 is false for it.
    RValueSetReal(&result, 0);
    if (std::isnan(x)) return ScriptError("Cannot apply sqrt to NaN");
    if (x < 0) return ScriptError("Cannot apply sqrt to negative number.");
    RValueSetReal(&result, std::sqrt(x));
}

// The inverse sine and cosine take arguments up to the epsilon outside [-1, 1], clamped.
template <bool Sine, bool Degrees>
void F_ArcSinCos(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Only arcsin in radians reads its argument through ArgFloat; arccos and both degree versions
    // use ArgReal.
    const double x = Sine && !Degrees ? ArgFloat(args, 0) : ArgReal(args, 0);
    RValueSetReal(&result, 0);
    // Negated so that NaN is reported as well.
    if (!(x >= -1 - MathEpsilon && x <= 1 + MathEpsilon))
        return ScriptError(Sine ? "Error in function arcsin()." : "Error in function arccos().");
    // With an epsilon of 1e-11, an argument of 1 + 5e-12 passes the test above and becomes exactly
    // 1, giving 90 degrees; unclamped, asin would return NaN.
    const double clamped = std::fmin(std::fmax(x, -1.0), 1.0);
    const double angle = Sine ? std::asin(clamped) : std::acos(clamped);
    RValueSetReal(&result, Snap(Degrees ? angle * 180 / kPi : angle));
}

// The argument with the extreme value, copied with its own kind; ties keep the earliest. Any kind
// that reads as a number takes part, so a text that reads as none is reported here; 0 without any.
template <bool Maximum>
[[gnu::noinline]] void ExtremeOfAnyKinds(RValue& result, int argc, RValue* args)
{
    RValueSetReal(&result, 0);
    if (argc <= 0) return;
    int best = 0;
    double bestValue = ArgReal(args, 0);
    for (int i = 1; i < argc; ++i) {
        const double value = ArgReal(args, i);
        // Strict comparison keeps the earliest of equal values. A NaN never replaces the best and
        // is never replaced once it is the best, so min(NaN, 1) is NaN but min(1, NaN) is 1.
        if (Maximum ? value > bestValue : value < bestValue) {
            best = i;
            bestValue = value;
        }
    }
    // The result holds a number here and is none of the arguments, so no shared array is at stake.
    RValueSet(&result, &args[best]);
}

// ExtremeOfAnyKinds, for arguments that are all plain numbers over a result that holds nothing to
// free (nearly every call in game code), compared in place: with no conversion or release to call,
// there are no registers to save around one.
template <bool Maximum>
void F_Extreme(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // The copy at the end overwrites result without releasing what it held, so a result that may
    // own something takes the slower path.
    if (argc <= 0 || IsReferenceKind(result.kind) || RValueKind(&result) == ValueKind_Ptr)
        return ExtremeOfAnyKinds<Maximum>(result, argc, args);
    const RValue* best = args;
    // Starts at 0 so that the first argument's kind is checked before its real is read; comparing
    // it with itself changes nothing. For max(3, 7, 7) best ends at the first 7.
    for (int i = 0; i < argc; ++i) {
        // Nothing has been written to result yet, so the slower path can start again from the
        // first argument.
        if (RValueKind(&args[i]) != ValueKind_Number) return ExtremeOfAnyKinds<Maximum>(result, argc, args);
        if (Maximum ? args[i].real > best->real : args[i].real < best->real) best = &args[i];
    }
    RValueCopyWords(&result, best);
}

void F_Mean(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    RValueSetReal(&result, 0);
    // Returning here leaves the 0 set above and avoids dividing by a zero count.
    if (argc <= 0) return;
    double sum = 0;
    for (int i = 0; i < argc; ++i) sum += ArgReal(args, i);
    RValueSetReal(&result, sum / argc);
}

// NaN compares equal to everything, so this is no strict weak order: it goes to the C library's
// qsort, which stays inside the array whatever the comparison answers.
int CompareReals(const void* left, const void* right)
{
    const double difference = *static_cast<const double*>(left) - *static_cast<const double*>(right);
    // Only the sign is returned: converting the difference itself to int would make 0.5 count as
    // equal. Two equal infinities subtract to NaN, which also ends as 0.
    return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
}

void F_Median(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    RValueSetReal(&result, 0);
    if (argc <= 0) return;
    std::vector<double> values(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) values[size_t(i)] = ArgReal(args, i);
    std::qsort(values.data(), values.size(), sizeof(double), CompareReals);
    // An even count takes the upper of the two middle values, with no averaging: median(1, 2, 3,
    // 4) is values[2], which is 3.
    RValueSetReal(&result, values[size_t(argc / 2)]);
}

void F_Choose(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    RValueSetReal(&result, 0);
    // An empty call returns before the draw, so the generator does not advance and the remainder
    // below never divides by 0.
    if (argc <= 0) return;
    const uint32_t drawn = Random_Next32() % static_cast<uint32_t>(argc);
    RValueAssign(&result, &args[drawn]);
}

void F_Clamp(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const double value = ArgReal(args, 0), low = ArgReal(args, 1), high = ArgReal(args, 2);
    // The upper bound is applied last and so wins when the bounds are reversed: clamp(5, 10, 1)
    // goes to 10 and then to 1. std::clamp would be undefined there. A NaN value passes through
    // unchanged.
    RValueSetReal(&result, std::min(std::max(value, low), high));
}

void F_Lerp(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const double a = ArgReal(args, 0), b = ArgReal(args, 1), t = ArgReal(args, 2);
    // t is not limited to 0..1, so lerp(10, 20, 1.5) extrapolates to 25.
    RValueSetReal(&result, a + (b - a) * t);
}

void F_Random(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, Random_Real(1) * ArgReal(args, 0));
}

void F_RandomRange(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const double a = ArgReal(args, 0), b = ArgReal(args, 1);
    // The bounds may come in either order: (5, 2) and (2, 5) both scale the draw by 3 and add 2.
    RValueSetReal(&result, Random_Real(1) * std::fabs(b - a) + std::min(a, b));
}

// One step away from 0 on n's side, counted unsigned so that INT64_MAX + 1 and INT64_MIN - 1 fit.
void F_IRandom(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int64_t n = ArgInt64(args, 0);
    // The + 1 makes n itself a possible result: irandom(5) draws below 6, giving 0 to 5.
    if (n >= 0) return RValueSetReal(&result, static_cast<double>(Random_Uint64Below(static_cast<uint64_t>(n) + 1)));
    // For n = -5 the unsigned arithmetic gives 5 + 1 = 6, and the draw of 0 to 5 is negated.
    // Negating n as a signed value would overflow for INT64_MIN.
    const uint64_t magnitude = 0 - static_cast<uint64_t>(n) + 1;
    RValueSetReal(&result, -static_cast<double>(Random_Uint64Below(magnitude)));
}

void F_IRandomRange(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, Math_IRandomRange(ArgInt64(args, 0), ArgInt64(args, 1)));
}

// Reseeding is reported while a rollback session locks the seed, but the seed is set first: the
// report throws once the game runs, and the seed must still change as it does without one.
void SetSeed(uint32_t seed)
{
    Random_SetSeed(seed);
    if (Rollback_SeedLock) ScriptError("The random number seed is set to be read-only");
}

void F_RandomSetSeed(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    SetSeed(ArgUInt32(args, 0));
    RValueSetReal(&result, 0);
}

void F_RandomGetSeed(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    RandomSnapshot snapshot;
    Random_SaveState(&snapshot);
    RValueSetReal(&result, snapshot.seed);
}

void F_Randomize(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    const uint64_t a = static_cast<uint64_t>(MicrosecondClock()) + static_cast<uint64_t>(Timing_StartCounter());
    // Folds the 64-bit sum into 32 bits, with the fast-changing low bits also copied into the
    // upper half. For a = 0x100020003 the three terms are 0x00020004, 0x2 and 0x00030000, giving
    // 0x00010006.
    const auto seed = static_cast<uint32_t>(((a >> 32) + a) ^ ((a >> 16) & 0xFFFF) ^ (a << 16));
    SetSeed(seed);
    // A double holds every 32-bit seed exactly, so the script gets the very value that was set.
    RValueSetReal(&result, seed);
}

void F_MathSetEpsilon(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const double epsilon = ArgReal(args, 0);
    // A value outside [0, 1), or NaN, leaves the epsilon as it was. 0 is replaced by 1e-11,
    // because Snap's strict comparison would catch nothing at 0.
    if (epsilon >= 0 && epsilon < 1) MathEpsilon = epsilon == 0 ? 1e-11 : epsilon;
}

void F_MathGetEpsilon(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { RValueSetReal(&result, MathEpsilon); }

// Works in float throughout, so sides beyond about 1.8e19 overflow to infinity when squared.
float Hypotenuse(float x, float y) { return std::sqrt(x * x + y * y); }

void F_PointDistance(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Arguments are x1, y1, x2, y2. The differences are floats, so distances carry about seven
    // significant digits.
    const float dx = ArgFloat(args, 2) - ArgFloat(args, 0), dy = ArgFloat(args, 3) - ArgFloat(args, 1);
    RValueSetReal(&result, Hypotenuse(dx, dy));
}

void F_PointDistance3d(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The first point's three coordinates come before the second's, so matching coordinates are
    // three arguments apart.
    const float dx = ArgFloat(args, 3) - ArgFloat(args, 0), dy = ArgFloat(args, 4) - ArgFloat(args, 1),
                dz = ArgFloat(args, 5) - ArgFloat(args, 2);
    RValueSetReal(&result, std::sqrt(dx * dx + dy * dy + dz * dz));
}

void F_PointDirection(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Goes through the function that compiled code calls directly, so both routes give the same
    // angle; the lengthdir functions below do likewise.
    RValueSetReal(&result, Math_PointDirection(ArgFloat(args, 0), ArgFloat(args, 1), ArgFloat(args, 2), ArgFloat(args, 3)));
}

void F_LengthDirX(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, Math_LengthDirX(ArgFloat(args, 0), ArgFloat(args, 1)));
}

void F_LengthDirY(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, Math_LengthDirY(ArgFloat(args, 0), ArgFloat(args, 1)));
}

void F_DotProduct(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The plain dot products are computed in double, unlike the normalised ones, which use float.
    RValueSetReal(&result, ArgReal(args, 0) * ArgReal(args, 2) + ArgReal(args, 1) * ArgReal(args, 3));
}

void F_DotProduct3d(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, ArgReal(args, 0) * ArgReal(args, 3) + ArgReal(args, 1) * ArgReal(args, 4) +
                          ArgReal(args, 2) * ArgReal(args, 5));
}

// A zero-length vector divides 0 by 0: NaN.
void F_DotProductNormalised(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const float x1 = ArgFloat(args, 0), y1 = ArgFloat(args, 1), x2 = ArgFloat(args, 2), y2 = ArgFloat(args, 3);
    RValueSetReal(&result, (x1 * x2 + y1 * y2) / (Hypotenuse(x1, y1) * Hypotenuse(x2, y2)));
}

void F_DotProduct3dNormalised(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const float x1 = ArgFloat(args, 0), y1 = ArgFloat(args, 1), z1 = ArgFloat(args, 2);
    const float x2 = ArgFloat(args, 3), y2 = ArgFloat(args, 4), z2 = ArgFloat(args, 5);
    // A zero vector makes this 0 and the quotient below NaN, as in the 2D version.
    const float lengths = std::sqrt(x1 * x1 + y1 * y1 + z1 * z1) * std::sqrt(x2 * x2 + y2 * y2 + z2 * z2);
    RValueSetReal(&result, (x1 * x2 + y1 * y2 + z1 * z2) / lengths);
}

void F_AngleDifference(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const float a = ArgFloat(args, 0), b = ArgFloat(args, 1);
    // The signed turn from b to a, in [-180, 180). The inner fmod lies between -360 and 360, so
    // adding 540 makes it positive for the outer one. For 10 and 350: -340 + 540 = 200, and 200 -
    // 180 = 20. Exactly opposite angles give -180.
    RValueSetReal(&result, std::fmod(std::fmod(a - b, 360.0f) + 540.0f, 360.0f) - 180.0f);
}

// A length whose fractional part is below 0.0001 keeps only its integer part.
float DropTinyFraction(float value)
{
    float whole;
    const float fraction = std::modf(value, &whole);
    // Only fractions just past a whole number are dropped: 3.00005 becomes 3, but 2.99995 stays.
    // This also clears the residue of a cosine at 90 degrees, where length 100 leaves only a few
    // millionths.
    return std::fabs(fraction) < 0.0001f ? whole : value;
}

}  // namespace

double Math_IRandomRange(int64_t a, int64_t b)
{
    const int64_t low = std::min(a, b), high = std::max(a, b);
    // The span wraps to 0 only for the whole int64 range, which Random_Uint64Below takes as 2^64.
    const uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low) + 1;
    // The addition is unsigned so that it may wrap. For -3 and 2 the span is 6, and a draw of 4
    // added to 2^64 - 3 wraps to 1. Results beyond 2^53 are rounded by the conversion to double.
    return static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(low) + Random_Uint64Below(span)));
}

float Math_LengthDirX(float length, float direction)
{
    return DropTinyFraction(length * std::cos(direction * kPiF / 180.0f));
}

float Math_LengthDirY(float length, float direction)
{
    // Negated because y grows downwards: length 10 at direction 90, which is up, gives -10.
    return DropTinyFraction(-(length * std::sin(direction * kPiF / 180.0f)));
}

float Math_PointDirection(float x1, float y1, float x2, float y2)
{
    const float dx = x2 - x1, dy = y2 - y1;
    // Vertical lines get exact angles with no rounding from atan2, and two equal points give 0.
    if (dx == 0) return dy > 0 ? 270.0f : (dy < 0 ? 90.0f : 0.0f);
    const float angle = std::atan2(dy, dx) * 180.0f / kPiF;
    // atan2 turns clockwise on a screen whose y grows downwards, so the sign is flipped and the
    // angle moved to the 0 to 360 range. A step of (1, -1) gives -45 and returns 45; (1, 1) gives
    // 45 and returns 315.
    return angle <= 0 ? -angle : 360.0f - angle;
}

double Math_DegToRad(double degrees) { return DegToRad(degrees); }

void Math_RegisterNumberBuiltins()
{
    // F_ functions that index args without looking at argc are wrapped in WithArguments, whose
    // number has to cover the highest index they read.
    Builtin_Register("random", WithArguments<1, F_Random>, 1);
    Builtin_Register("random_range", WithArguments<2, F_RandomRange>, 2);
    Builtin_Register("irandom", WithArguments<1, F_IRandom>, 1);
    Builtin_Register("irandom_range", WithArguments<2, F_IRandomRange>, 2);
    Builtin_Register("random_set_seed", WithArguments<1, F_RandomSetSeed>, 1);
    Builtin_Register("random_get_seed", F_RandomGetSeed, 0);
    Builtin_Register("randomize", F_Randomize, 0);
    Builtin_Register("randomise", F_Randomize, 0);
    Builtin_Register("abs", WithArguments<1, F_Unary<Abs>>, 1);
    Builtin_Register("round", WithArguments<1, F_Unary<Round>>, 1);
    Builtin_Register("floor", WithArguments<1, F_Unary<Floor>>, 1);
    Builtin_Register("ceil", WithArguments<1, F_Unary<Ceil>>, 1);
    Builtin_Register("sign", WithArguments<1, F_Unary<Sign>>, 1);
    Builtin_Register("frac", WithArguments<1, F_Unary<Frac>>, 1);
    Builtin_Register("sqrt", WithArguments<1, F_Sqrt>, 1);
    Builtin_Register("sqr", WithArguments<1, F_Unary<Square>>, 1);
    Builtin_Register("exp", WithArguments<1, F_Unary<Exp>>, 1);
    Builtin_Register("ln", WithArguments<1, F_Unary<Ln>>, 1);
    Builtin_Register("log2", WithArguments<1, F_Unary<Log2>>, 1);
    Builtin_Register("log10", WithArguments<1, F_Unary<Log10>>, 1);
    Builtin_Register("sin", WithArguments<1, F_Unary<Sin>>, 1);
    Builtin_Register("cos", WithArguments<1, F_Unary<Cos>>, 1);
    Builtin_Register("tan", WithArguments<1, F_Unary<Tan>>, 1);
    Builtin_Register("arcsin", WithArguments<1, F_ArcSinCos<true, false>>, 1);
    Builtin_Register("arccos", WithArguments<1, F_ArcSinCos<false, false>>, 1);
    Builtin_Register("arctan", WithArguments<1, F_Unary<ArcTan>>, 1);
    Builtin_Register("arctan2", WithArguments<2, F_Binary<ArcTan2>>, 2);
    Builtin_Register("dsin", WithArguments<1, F_Unary<DSin>>, 1);
    Builtin_Register("dcos", WithArguments<1, F_Unary<DCos>>, 1);
    Builtin_Register("dtan", WithArguments<1, F_Unary<DTan>>, 1);
    Builtin_Register("darcsin", WithArguments<1, F_ArcSinCos<true, true>>, 1);
    Builtin_Register("darccos", WithArguments<1, F_ArcSinCos<false, true>>, 1);
    Builtin_Register("darctan", WithArguments<1, F_Unary<DArcTan>>, 1);
    Builtin_Register("darctan2", WithArguments<2, F_Binary<DArcTan2>>, 2);
    Builtin_Register("degtorad", WithArguments<1, F_Unary<DegToRad>>, 1);
    Builtin_Register("radtodeg", WithArguments<1, F_Unary<RadToDeg>>, 1);
    Builtin_Register("power", WithArguments<2, F_Binary<Power>>, 2);
    Builtin_Register("logn", WithArguments<2, F_Binary<LogN>>, 2);
    // Registered unwrapped and with -1, as are the four builtins that follow: these functions take
    // any number of arguments and rely on argc.
    Builtin_Register("min", F_Extreme<false>, -1);
    Builtin_Register("max", F_Extreme<true>, -1);
    Builtin_Register("mean", F_Mean, -1);
    Builtin_Register("median", F_Median, -1);
    Builtin_Register("choose", F_Choose, -1);
    Builtin_Register("clamp", WithArguments<3, F_Clamp>, 3);
    Builtin_Register("lerp", WithArguments<3, F_Lerp>, 3);
}

void Math_RegisterGeometryBuiltins()
{
    Builtin_Register("point_distance", WithArguments<4, F_PointDistance>, 4);
    Builtin_Register("point_direction", WithArguments<4, F_PointDirection>, 4);
    Builtin_Register("lengthdir_x", WithArguments<2, F_LengthDirX>, 2);
    Builtin_Register("lengthdir_y", WithArguments<2, F_LengthDirY>, 2);
    Builtin_Register("point_distance_3d", WithArguments<6, F_PointDistance3d>, 6);
    Builtin_Register("dot_product", WithArguments<4, F_DotProduct>, 4);
    // Both spellings are bound to the same function, here and for the 3D version.
    Builtin_Register("dot_product_normalised", WithArguments<4, F_DotProductNormalised>, 4);
    Builtin_Register("dot_product_normalized", WithArguments<4, F_DotProductNormalised>, 4);
    Builtin_Register("dot_product_3d", WithArguments<6, F_DotProduct3d>, 6);
    Builtin_Register("dot_product_3d_normalised", WithArguments<6, F_DotProduct3dNormalised>, 6);
    Builtin_Register("dot_product_3d_normalized", WithArguments<6, F_DotProduct3dNormalised>, 6);
    Builtin_Register("math_set_epsilon", WithArguments<1, F_MathSetEpsilon>, 1);
    Builtin_Register("math_get_epsilon", F_MathGetEpsilon, 0);
    Builtin_Register("angle_difference", WithArguments<2, F_AngleDifference>, 1);
}
