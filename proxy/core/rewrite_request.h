#pragma once

#include <QByteArray>

#include "core/conn_slot.h"
#include "core/header_policy.h"

class RequestLog;

struct RewriteResult {
    bool ok = true;
    QByteArray reason;  // why the head cannot be forwarded (shown on the 400 page)
};

// Applies the header policy to the slot's head and body. On success fills
// strRequest (request line in origin form, the kept and added header lines,
// the blank line and the body), strHost and intPort. For CONNECT the target
// names the server and strRequest holds only the bytes that followed the head.
// On failure nothing may be sent anywhere: strHost is left empty.
//
// With header logging on and the log open, every received header line is
// logged (credential values hidden), also the ones the policy drops.
RewriteResult RewriteRequest(ConnSlot& slot, const CompiledPolicy& policy, RequestLog* log);
RewriteResult RewriteRequest(ConnSlot& slot, const HeaderPolicy& policy, RequestLog* log);

// Splits "host", "host:port", "[v6]" or "[v6]:port". False when the port is not
// a number from 1 to 65535 or the host is empty.
bool SplitHostPort(const QByteArray& authority, int defaultPort, QByteArray* host, int* port);
