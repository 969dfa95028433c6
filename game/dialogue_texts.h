// The pages the dialogue box shows. Every function that hands the box a page takes its text from
// here, so that one list holds them all and each can be measured against the box: a page must
// wrap into at most 4 lines of the box's width in font 0.
#pragma once

namespace dialogue {

// The first pad, before the light panel's door.
inline constexpr char UnlockThisDoor[] =
    "You need to unlock this door.  Use the 'E' button to activate the switches below and make all the lights green to "
    "unlock the door.";

// The second pad, inside the computer room: the power comes back and the computer is explained.
inline constexpr char PowerIsBack[] = "Looks like power has been restored!";
inline constexpr char SecurityReset[] = "Looks like our security system has been reset.";
inline constexpr char ProgramOrla[] =
    "In this room you must program Orla (the computer) to move the robot to the key chip.";
inline constexpr char HaltWithTheKey[] =
    "If the robot has collected the key chip, and the computer HALTs, the security system will be deactivated.";
inline constexpr char RobotMoves[] =
    "The robot can only do one of three things, move forward (11), rotate left, or rotate right.";
inline constexpr char ResetButtons[] = "You can reset the robot/state or clear the tape using the associated reset buttons.";
inline constexpr char GoodLuck[] = "Good luck!";

inline constexpr char PowerRestored[] = "Power has been restored!";

// Every page above, in the order the game stores them.
inline constexpr const char* Pages[] = {UnlockThisDoor, PowerIsBack,  SecurityReset, ProgramOrla, HaltWithTheKey,
                                        RobotMoves,     ResetButtons, GoodLuck,      PowerRestored};

// The lines a page may wrap into: the box is 117 px tall, its text starts 25 px down and font 0's
// lines are 20 px apart.
inline constexpr int MaxLines = 4;

}  // namespace dialogue
