#pragma once

// Whether the program can reach the session bus, which it needs to serve
// and reach its peers.
bool ConnectSessionBus();
