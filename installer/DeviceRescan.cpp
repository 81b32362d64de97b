/*
 * Asks Plug and Play to re-enumerate the device tree from its root node, ignoring any failure.
 */
#include "installer/DeviceRescan.h"

#include <windows.h>
#include <cfgmgr32.h>

namespace rk50inst {

void RescanDevices()
{
    DEVINST root = 0;
    if (CM_Locate_DevNodeW(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL) == CR_SUCCESS)
        CM_Reenumerate_DevNode(root, CM_REENUMERATE_NORMAL);
}

}  // namespace rk50inst
