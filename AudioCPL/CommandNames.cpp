/*
 * Maps ASIOWM command codes to the names shown in the panel's status line by a linear search of a
 * fixed table; codes not in the table yield null.
 */
#include "CommandNames.h"

#include "shared/RK50Constants.h"

namespace rk50 {

namespace {

// The names are string literals, so a returned pointer stays valid for the program's life.
struct CommandName {
    unsigned code;
    const char* name;
};

// ASIOWM_BUFDISPOSE is not shown.
const CommandName kShownCommands[] = {
    {ASIOWM_SHOWCPL, "ASIOWM_SHOWCPL"},
    {ASIOWM_SMPLRATECHANGE, "ASIOWM_SMPLRATECHANGE"},
    {ASIOWM_BUFCREATE, "ASIOWM_BUFCREATE"},
    {ASIOWM_START, "ASIOWM_START"},
    {ASIOWM_STOP, "ASIOWM_STOP"},
    {ASIOWM_DRVLOAD, "ASIOWM_DRVLOAD"},
    {ASIOWM_DRVUNLOAD, "ASIOWM_DRVUNLOAD"},
    {ASIOWM_INIT, "ASIOWM_INIT"},
    {ASIOWM_GETBUFSIZE, "ASIOWM_GETBUFSIZE"},
    {ASIOWM_GETCHANNELINFO, "ASIOWM_GETCHANNELINFO"},
};

}  // namespace

const char* ShownCommandName(unsigned code)
{
    for (const CommandName& command : kShownCommands) {
        if (command.code == code)
            return command.name;
    }
    return nullptr;
}

}  // namespace rk50
