// What the effects need of the code above graphics, declared here and defined there: whether the
// normal draw event runs (defined by the event dispatch, shell/events/effect_services.cpp, which
// keeps the current event), and the construction of a scripted effect's struct (defined by the
// code layer, script/code/effect_scripts.cpp, which holds the scripts). Main thread only.
#pragma once

class KWObjectBase;

// The current event is the draw event of subtype 0.
bool FX_InDrawEvent();
// A new struct made by calling the script of that name as a constructor with `self` as self;
// null when no script has that name.
KWObjectBase* FX_ConstructFromScript(const char* scriptName, KWObjectBase* self);
