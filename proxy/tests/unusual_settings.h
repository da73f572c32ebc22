#pragma once
// Settings with every value changed from the initial ones, shared by the
// suites that check they are kept.
#include "core/proxy_settings.h"

// Everything changed from the initial settings, with the characters a settings
// file must escape: commas, '=', ';', '#', quotes, backslashes, non-ASCII.
inline ProxySettings Unusual() {
    ProxySettings s;
    s.port = "9123";
    s.maxThreads = "40";
    s.logOn = true;
    s.logPath = "/var/tmp/proxy log; #1.txt";
    s.acceptRemote = true;
    s.connectPorts = "443, 8443";
    s.policy.allowAll = false;
    s.policy.allowText = "Accept: *\r\nHost: *\r\nX-Quote: \"a=b\", c\\d";
    s.policy.changeOn = true;
    s.policy.changeText = "User-Agent: Navigateur/1.0 (été; ναι)";
    s.policy.removeOn = false;
    s.policy.removeText = "";  // emptied by the user: must stay empty
    s.policy.addOn = true;
    s.policy.addText = "X-A: 1, 2\r\nX-B: #not a comment\r\n";
    s.policy.logHeaders = true;
    return s;
}

