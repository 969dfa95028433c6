// The instance group of builtin variables: what scripts read and write of the instance they run
// as (position and motion, drawing, alarms, flags, path and timeline, layer and sequence), with
// the physics variables between event_data and display_aa. Main thread only.
#pragma once

// Registers the group in its fixed order; start-up hands it to Variable_InitBuiltins.
void InstanceVariables_Register();
