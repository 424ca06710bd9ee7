/* Ids of the robot's practice target: a frame with Back/Next/Cancel and two pages that share
   the status line 1003. Shared by robot_target.rc, robot_target.cpp and the tests. */
#pragma once

#define TARGET_FRAME 100
#define TARGET_PAGE_ONE 110
#define TARGET_PAGE_TWO 111

#define TARGET_BACK 3
#define TARGET_STATUS 1003
#define TARGET_BOX_KIND 1010
#define TARGET_BOX_KIND_SHOWN 1011
#define TARGET_ASK 1012
#define TARGET_ANSWER 1013
#define TARGET_NAME 1014
#define TARGET_OPTION 1015
#define TARGET_NEVER 1016
#define TARGET_NAME_ECHO 1017
#define TARGET_GREETING 1018
#define TARGET_FOLDER 1019
#define TARGET_FLAVOUR 1020
#define TARGET_FLAVOUR_SHOWN 1021
#define TARGET_BUSY 1022
#define TARGET_BOTH 1023
#define TARGET_STALL 1024

#define TARGET_ABOUT_COMMAND 16

/* Exit codes: the button that ended the frame. */
#define TARGET_EXIT_NEXT 10
#define TARGET_EXIT_CANCEL 20
