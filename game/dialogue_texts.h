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
// The computer's own page: besides the task, how the tape is read and written and the codes, so
// that the controls can be worked without the sign under the maze in view.
inline constexpr char ProgramOrla[] =
    "In this room you must program Orla (the computer) to move the robot to the key chip.  She reads the tape two "
    "cells at a time from her head, and the switch beside the head flips the cell under it.  Codes: 11 forward, 10 "
    "left, 01 right, 00 HALT.";
inline constexpr char HaltWithTheKey[] =
    "If the robot has collected the key chip, and the computer HALTs, the security system will be deactivated.";
inline constexpr char RobotMoves[] =
    "The robot can only do one of three things, move forward (11), rotate left, or rotate right.";
inline constexpr char ResetButtons[] = "You can reset the robot/state or clear the tape using the associated reset buttons.";
inline constexpr char GoodLuck[] = "Good luck!";

inline constexpr char PowerRestored[] = "Power has been restored!";

// The laboratory's opening: the announcer, the reactor test, and the power cut.
inline constexpr char ReactorTest[] =
    "Today the greatest scientist of our time will start his first prototype nuclear Flusion reactor, which could "
    "power two or three large cities!  Tripp, are you ready?";
inline constexpr char GiveItAWhirl[] = "I believe so, lets give it a whirl!";
inline constexpr char HowIsItLooking[] = "That was incredible!  How's it looking?";
inline constexpr char SystemsNominal[] = "All systems are nonimal. Energy output is as expected.  We have acheived nuclear Flusion!";
inline constexpr char PowerIsOut[] =
    "Oh no, they've taken the power out!  Emergency backup should kick on soon.  Let's get out of this lab, it's no "
    "longer safe here.";
inline constexpr char TakeTheGun[] = "P.S. Pick up the electrogun on the way out.  You'll need it to fight off the goons of Vex.";

// Every page above, in the order the game stores them.
inline constexpr const char* Pages[] = {UnlockThisDoor, PowerIsBack,    SecurityReset,  ProgramOrla,    HaltWithTheKey,
                                        RobotMoves,     ResetButtons,   GoodLuck,       PowerRestored,  ReactorTest,
                                        GiveItAWhirl,   HowIsItLooking, SystemsNominal, PowerIsOut,     TakeTheGun};

// The lines a page may wrap into: the box is 117 px tall, its text starts 25 px down and font 0's
// lines are 20 px apart.
inline constexpr int MaxLines = 4;

}  // namespace dialogue
