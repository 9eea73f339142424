#pragma once

#include <QtGlobal>

// The UDP ports of the app link. The defaults are the protocol's; tests may use others.
struct LinkPorts
{
    quint16 appPort = 4309;       // the app side receives here
    quint16 unitPort = 2309;      // the controller unit receives here
    quint16 panelSenderPort = 27309; // the panel sender on the unit's own host
};
