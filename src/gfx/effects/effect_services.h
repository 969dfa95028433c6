// What the effects need of the code above graphics, declared here and defined there: whether the
// normal draw event runs (defined by the event dispatch, shell/events/effect_services.cpp, which
// keeps the current event). Main thread only.
#pragma once

// The current event is the draw event of subtype 0.
bool FX_InDrawEvent();
