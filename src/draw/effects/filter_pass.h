// The filter pass: what a filter host's "layer_begin" and "layer_end" methods do around the
// drawing of one room layer. In single-layer mode the layer is drawn into a cleared temporary
// surface and composited back through the filter's shader with premultiplied-alpha blending; in
// whole-target mode the filter's shader runs over everything drawn into the target so far. Both run
// only inside the normal draw event. Main thread only. Invariant: a pass leaves the render states,
// the three matrices, the draw depth, the surface stack and the bound shader as it found them.
#pragma once

#include <cstdint>

class FilterHost;

// Single-layer mode only: sends the layer's drawing into a cleared pooled surface of the target's
// size, seen through the view the target has.
void FilterHost_LayerBegin(FilterHost* host, int32_t layerId);
// Runs the filter's shader over the layer's surface (single layer) or the bound target (whole
// target). Levels of the GPU-state and surface stacks the layer's drawing left pushed are popped
// first, with a console line.
void FilterHost_LayerEnd(FilterHost* host, int32_t layerId);
