#pragma once

#include "device/kxconnect/KxConnection.h"

class UploadSessionHost;

// One upload session on stream 2, begun with the header frame the listener
// took (and that the session releases). Both answer true: keep listening.
bool ReceiveUploadV1(UploadSessionHost& receiver, KxConnection& connection,
                     const KxReceivedFrame& header);
bool ReceiveUploadV2(UploadSessionHost& receiver, KxConnection& connection,
                     const KxReceivedFrame& header);
