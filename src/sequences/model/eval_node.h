// TrackEvalNode: what one track of a playing sequence evaluated to at the current head (its
// transform, colours, audio parameters, image index and speed, and the element it shows), in a
// tree that mirrors the tracks. The evaluation fills the nodes; scripts read them and may override
// values, leaving marks in `flags` and `parametersSet` that the next evaluation honours.
#pragma once

#include "gfx/state/matrix.h"
#include "sequences/model/sequence_object.h"

#include <cstdint>

class CSequence;
class CSequenceBaseTrack;

// Marks in a node's flags byte.
constexpr uint8_t EvalNodeFlag_OriginX = 1;
constexpr uint8_t EvalNodeFlag_OriginY = 2;
constexpr uint8_t EvalNodeFlag_ImageSpeed = 4;
constexpr uint8_t EvalNodeFlag_ImageIndex = 8;

// The local matrix of an origin, a scale, a rotation in degrees and a position, applied in that
// order to row vectors.
void SequenceMatrix_Build(Matrix* out, float originX, float originY, float scaleX, float scaleY, float degrees, float x,
    float y);

class TrackEvalNode : public CSequenceBaseClass {
public:
    TrackEvalNode();
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;

    // Rebuilds the local matrix from the origin, scale, rotation and position, in that order.
    void RebuildMatrix();

    CSequenceBaseTrack* track = nullptr;
    Matrix localMatrix{};
    float lastHead = -1;
    uint8_t flags = 0;
    uint32_t applyOnceMask = 0;
    uint32_t parametersSet = 0;  // bit 1 << parameter id
    float positionX = 0, positionY = 0;
    float rotation = 0;  // degrees
    float scaleX = 1, scaleY = 1;
    float colourMultiply[4] = {1, 1, 1, 1};  // r, g, b, a
    float colourAdd[4] = {0, 0, 0, 0};       // r, g, b, a
    float originX = 0, originY = 0;
    float gain = 1, pitch = 1, falloff = 0;
    float imageIndex = 0, imageSpeed = 1;
    float integratedImageTime = 0;
    // The element, by the track's type.
    int32_t spriteIndex = -1;
    int32_t emitterId = -1, voiceId = -1;
    int32_t instanceId = -4;
    CSequence* sequence = nullptr;
    int32_t sequenceId = -1;
    float frameSizeX = 0, frameSizeY = 0;
    float characterSpacing = 0, lineSpacing = 0, paragraphSpacing = 0;
    TrackEvalNode* nextSibling = nullptr;
    TrackEvalNode* parent = nullptr;
    TrackEvalNode* firstChild = nullptr;
};
